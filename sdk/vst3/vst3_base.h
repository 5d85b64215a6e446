// Binary declarations of the base layer of the VST3 plug-in interface:
// basic types, result codes, interface identifiers, FUnknown, streams and the
// plug-in factory. Written from the published binary interface: every
// interface is a pure-virtual struct whose methods sit in the published slot
// order, with no virtual destructor, so a host's vtable calls land where it
// expects them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32) && !defined(_WIN64)
#define PLUGIN_API __stdcall
#else
#define PLUGIN_API
#endif

namespace vst3 {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using TSize = int64;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using tresult = int32;
using FIDString = const char8*;
using TUID = char[16];

// Result codes: on Windows the interface is COM-compatible and uses the COM
// HRESULT values; elsewhere small integers.
#if defined(_WIN32)
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002L);
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057L);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001L);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005L);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFL);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000EL);
#else
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

// A 16-byte class or interface identifier, built from the four 32-bit words
// in which identifiers are published. Windows stores the first word and the
// two halves of the second in little-endian order (the COM GUID layout);
// the other platforms store all four words big-endian.
struct Uid {
  char bytes[16];
  constexpr operator const char*() const { return bytes; }
};

constexpr Uid make_uid_com(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
  auto b = [](uint32 v, int shift) { return static_cast<char>((v >> shift) & 0xFF); };
  return Uid{{b(l1, 0), b(l1, 8), b(l1, 16), b(l1, 24), b(l2, 16), b(l2, 24), b(l2, 0), b(l2, 8), b(l3, 24), b(l3, 16),
              b(l3, 8), b(l3, 0), b(l4, 24), b(l4, 16), b(l4, 8), b(l4, 0)}};
}

constexpr Uid make_uid_plain(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
  auto b = [](uint32 v, int shift) { return static_cast<char>((v >> shift) & 0xFF); };
  return Uid{{b(l1, 24), b(l1, 16), b(l1, 8), b(l1, 0), b(l2, 24), b(l2, 16), b(l2, 8), b(l2, 0), b(l3, 24), b(l3, 16),
              b(l3, 8), b(l3, 0), b(l4, 24), b(l4, 16), b(l4, 8), b(l4, 0)}};
}

constexpr Uid make_uid(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
#if defined(_WIN32)
  return make_uid_com(l1, l2, l3, l4);
#else
  return make_uid_plain(l1, l2, l3, l4);
#endif
}

inline bool uid_equal(const char* a, const char* b) {
  return a != nullptr && b != nullptr && std::memcmp(a, b, 16) == 0;
}

// The interfaces a plug-in implements are declared from lists of their
// methods, one X(result, name, (parameters), (arguments)) each in slot order:
// the plug-in's guard (the layer every call of a host passes through) is
// made from the same lists, so a method added to an interface is guarded as
// soon as it exists. The interfaces only the host implements are written out.
#define VST3_PURE_METHOD(ret, name, params, args) virtual ret PLUGIN_API name params = 0;

#define VST3_FUNKNOWN_METHODS(X)                                       \
  X(tresult, queryInterface, (const TUID iid, void** obj), (iid, obj)) \
  X(uint32, addRef, (), ())                                            \
  X(uint32, release, (), ())

struct FUnknown {
  static constexpr Uid iid = make_uid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
  VST3_FUNKNOWN_METHODS(VST3_PURE_METHOD)
};

enum IStreamSeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

struct IBStream : FUnknown {
  static constexpr Uid iid = make_uid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
  virtual tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
  virtual tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
  virtual tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) = 0;
  virtual tresult PLUGIN_API tell(int64* pos) = 0;
};

#define VST3_IPLUGINBASE_METHODS(X)                       \
  X(tresult, initialize, (FUnknown * context), (context)) \
  X(tresult, terminate, (), ())

struct IPluginBase : FUnknown {
  static constexpr Uid iid = make_uid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
  VST3_IPLUGINBASE_METHODS(VST3_PURE_METHOD)
};

// ---- factory ----

struct PFactoryInfo {
  enum FactoryFlags : int32 {
    kNoFlags = 0,
    kClassesDiscardable = 1 << 0,
    kLicenseCheck = 1 << 1,
    kComponentNonDiscardable = 1 << 3,
    kUnicode = 1 << 4
  };
  char8 vendor[64];
  char8 url[256];
  char8 email[128];
  int32 flags;
};

struct PClassInfo {
  enum ClassCardinality : int32 { kManyInstances = 0x7FFFFFFF };
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
};

struct PClassInfo2 {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char8 vendor[64];
  char8 version[64];
  char8 sdkVersion[64];
};

struct PClassInfoW {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char16 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdkVersion[64];
};

#define VST3_IPLUGINFACTORY_METHODS(X)                                      \
  X(tresult, getFactoryInfo, (PFactoryInfo * info), (info))                 \
  X(int32, countClasses, (), ())                                            \
  X(tresult, getClassInfo, (int32 index, PClassInfo * info), (index, info)) \
  X(tresult, createInstance, (FIDString cid, FIDString iid, void** obj), (cid, iid, obj))

struct IPluginFactory : FUnknown {
  static constexpr Uid iid = make_uid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
  VST3_IPLUGINFACTORY_METHODS(VST3_PURE_METHOD)
};

#define VST3_IPLUGINFACTORY2_METHODS(X) X(tresult, getClassInfo2, (int32 index, PClassInfo2 * info), (index, info))

struct IPluginFactory2 : IPluginFactory {
  static constexpr Uid iid = make_uid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
  VST3_IPLUGINFACTORY2_METHODS(VST3_PURE_METHOD)
};

#define VST3_IPLUGINFACTORY3_METHODS(X)                                             \
  X(tresult, getClassInfoUnicode, (int32 index, PClassInfoW * info), (index, info)) \
  X(tresult, setHostContext, (FUnknown * context), (context))

struct IPluginFactory3 : IPluginFactory2 {
  static constexpr Uid iid = make_uid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
  VST3_IPLUGINFACTORY3_METHODS(VST3_PURE_METHOD)
};

// Signature of the module's exported factory getter.
using GetFactoryProc = IPluginFactory*(PLUGIN_API*)();

static_assert(sizeof(PFactoryInfo) == 452);
static_assert(offsetof(PFactoryInfo, url) == 64 && offsetof(PFactoryInfo, email) == 320 &&
              offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116);
static_assert(offsetof(PClassInfo, category) == 20 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440);
static_assert(offsetof(PClassInfo2, classFlags) == 116 && offsetof(PClassInfo2, subCategories) == 120 &&
              offsetof(PClassInfo2, vendor) == 248 && offsetof(PClassInfo2, version) == 312 &&
              offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(PClassInfoW) == 696);
static_assert(offsetof(PClassInfoW, name) == 52 && offsetof(PClassInfoW, classFlags) == 180 &&
              offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, vendor) == 312 &&
              offsetof(PClassInfoW, version) == 440 && offsetof(PClassInfoW, sdkVersion) == 568);

}  // namespace vst3
