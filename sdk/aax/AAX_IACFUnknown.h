// The reference-counted base of the objects a host hands a plug-in's editor:
// the editor asks the host's object for the interfaces it needs by their
// interface identifiers, as with any component object of the platform.
#pragma once

#include <cstdint>
#include <cstring>

#include "AAX.h"

struct acfIID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

inline bool operator==(const acfIID& a, const acfIID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class IACFUnknown {
public:
  // AAX_SUCCESS and an interface that stays valid while this object does,
  // or an error and null.
  virtual AAX_Result QueryInterface(const acfIID& iid, void** ppOut) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

protected:
  ~IACFUnknown() = default;
};

// What this layer's editor base asks the host's object for: the controller
// (AAX_IController) and the effect's parameter object (AAX_IEffectParameters).
inline constexpr acfIID AAX_IID_Controller = {
    0x4b443139, 0x0001, 0x4143, {0x81, 0x00, 0x41, 0x41, 0x58, 0x43, 0x54, 0x4c}};
inline constexpr acfIID AAX_IID_EffectParameters = {
    0x4b443139, 0x0002, 0x4143, {0x81, 0x00, 0x41, 0x41, 0x58, 0x50, 0x52, 0x4d}};
