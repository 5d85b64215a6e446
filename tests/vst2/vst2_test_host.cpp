/*
 * Loads a VST2 effect from an entry function or a shared library, drives it through its
 * dispatcher, and answers its host callbacks with fixed replies while recording each one. The
 * static callback finds its host through AEffect::user, or through the thread-local loading_host
 * while the entry is still running and user is unset. load or load_library must come before start
 * and dispatch, since dispatch calls through effect_ without a check. unload, also run by the
 * destructor, suspends and closes the effect and then closes the library. The call record is
 * guarded by calls_lock_, so it can be read while the effect calls back from another thread.
 */
#include "vst2_test_host.h"

#include <dlfcn.h>

#include <cstring>

namespace {
// The host being loaded: while the entry runs the effect has no record yet,
// so the first callbacks cannot find their host through AEffect::user.
thread_local Vst2TestHost* loading_host = nullptr;
}  // namespace

Vst2TestHost::~Vst2TestHost() { unload(); }

VstIntPtr KD19_VST_CALL Vst2TestHost::callback(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                               float opt) {
  // The effect's own record wins; a null effect or an unset user falls back to the host being
  // loaded.
  Vst2TestHost* host = e != nullptr && e->user != nullptr ? static_cast<Vst2TestHost*>(e->user) : loading_host;
  return host != nullptr ? host->answer(opcode, index, value, ptr, opt) : 0;
}

VstIntPtr Vst2TestHost::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  {
    // Only the push is locked, so on_call can itself call snapshot without deadlocking on the
    // non-recursive mutex.
    std::lock_guard<std::mutex> l(calls_lock_);
    calls.push_back({opcode, index, value, opt});
  }
  if (on_call) on_call({opcode, index, value, opt});
  switch (opcode) {
    case audioMasterVersion:
      return kVstVersion;
    case audioMasterGetSampleRate:
      return 48000;
    case audioMasterGetBlockSize:
      return 512;
    case audioMasterGetCurrentProcessLevel:
      return 1;
    case audioMasterGetVendorString:
      if (ptr != nullptr) std::strcpy(static_cast<char*>(ptr), "KD19 tests");
      return 1;
    case audioMasterGetProductString:
      if (ptr != nullptr) std::strcpy(static_cast<char*>(ptr), "vst2 test host");
      return 1;
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    case audioMasterUpdateDisplay:
    case audioMasterSizeWindow:
      return 1;
    default:
      return 0;
  }
}

bool Vst2TestHost::load(VstPluginMainProc entry) {
  loading_host = this;
  effect_ = entry(&Vst2TestHost::callback);
  // Cleared at once, so later callbacks on this thread that lack a user reach no host.
  loading_host = nullptr;
  if (effect_ == nullptr || effect_->magic != kEffectMagic) {
    error_ = "entry returned no effect";
    // Left null so that unload skips the suspend and close.
    effect_ = nullptr;
    return false;
  }
  effect_->user = this;
  return true;
}

bool Vst2TestHost::load_library(const std::string& path, const char* symbol) {
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) {
    const char* why = dlerror();
    error_ = why != nullptr ? why : "dlopen failed";
    return false;
  }
  auto entry = reinterpret_cast<VstPluginMainProc>(dlsym(library_, symbol));
  if (entry == nullptr) {
    // The library stays open here; unload closes it.
    error_ = std::string("no ") + symbol;
    return false;
  }
  return load(entry);
}

void Vst2TestHost::start(float rate, int block) {
  dispatch(effOpen);
  dispatch(effSetSampleRate, 0, 0, nullptr, rate);
  dispatch(effSetBlockSize, 0, block);
  // Rate and block size are set while suspended, before mains-on resumes the effect.
  dispatch(effMainsChanged, 0, 1);
  dispatch(effStartProcess);
}

void Vst2TestHost::unload() {
  if (effect_ != nullptr) {
    dispatch(effMainsChanged, 0, 0);
    dispatch(effClose);
    // Cleared so that a second unload, such as the destructor's after an explicit call, sends
    // nothing.
    effect_ = nullptr;
  }
  if (library_ != nullptr) {
    dlclose(library_);
    library_ = nullptr;
  }
}

VstIntPtr Vst2TestHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string Vst2TestHost::text(VstInt32 opcode, VstInt32 index, VstIntPtr value) {
  // Hosts hand out generous buffers; the sentinel shows whether anything was written.
  char buf[256];
  std::memset(buf, 0, sizeof(buf));
  // An untouched buffer returns "#", while a write of an empty string returns "".
  buf[0] = '#';
  dispatch(opcode, index, value, buf);
  return buf;
}

float Vst2TestHost::gain_reduction() {
  // Stays 12345 if the effect writes nothing.
  float db = 12345.0f;
  dispatch(effVendorSpecific, 0, kd19_fourcc('G', 'R', 'd', 'B'), &db);
  return db;
}

std::array<int, 4> Vst2TestHost::editor_rect() {
  ERect* rect = nullptr;
  // The effect stores a pointer to its own rectangle in rect; any reply but 1, or a null pointer,
  // gives all -1.
  if (dispatch(effEditGetRect, 0, 0, &rect) != 1 || rect == nullptr) return {-1, -1, -1, -1};
  return {rect->top, rect->left, rect->bottom, rect->right};
}

std::vector<HostCall> Vst2TestHost::snapshot() const {
  std::lock_guard<std::mutex> l(calls_lock_);
  return calls;
}

void Vst2TestHost::clear_calls() {
  std::lock_guard<std::mutex> l(calls_lock_);
  calls.clear();
}

std::vector<HostCall> Vst2TestHost::calls_with(VstInt32 opcode) const {
  std::lock_guard<std::mutex> l(calls_lock_);
  std::vector<HostCall> out;
  for (const HostCall& c : calls)
    if (c.opcode == opcode) out.push_back(c);
  return out;
}
