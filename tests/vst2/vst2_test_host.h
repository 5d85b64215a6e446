// A small VST2 host for tests: loads an effect through its entry (a function
// in the test program or a shared object's VSTPluginMain), answers the host
// opcodes a plug-in asks at start-up and records every callback in order.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "aeffect.h"

struct HostCall {
  VstInt32 opcode;
  VstInt32 index;
  VstIntPtr value;
  float opt;
};

class Vst2TestHost {
public:
  Vst2TestHost() = default;
  ~Vst2TestHost();
  Vst2TestHost(const Vst2TestHost&) = delete;
  Vst2TestHost& operator=(const Vst2TestHost&) = delete;

  // Creates the effect through entry; false when it returned no valid record.
  bool load(VstPluginMainProc entry);
  // dlopens path and loads through `symbol`; false (and error()) on failure.
  bool load_library(const std::string& path, const char* symbol = "VSTPluginMain");
  // Opens the effect the way hosts do: open, sample rate, block size, mains on.
  void start(float rate = 48000.0f, int block = 512);
  // Closes (the effect deletes itself) and unloads the library.
  void unload();

  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);
  std::string text(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0);
  std::string param_name(int index) { return text(effGetParamName, index); }
  std::string param_display(int index) { return text(effGetParamDisplay, index); }
  void set(int index, float v) { effect_->setParameter(effect_, index, v); }
  float get(int index) { return effect_->getParameter(effect_, index); }
  VstIntPtr can_do(const char* what) { return dispatch(effCanDo, 0, 0, const_cast<char*>(what)); }
  float gain_reduction();
  // effEditGetRect as {top, left, bottom, right}; all -1 when no rectangle came.
  std::array<int, 4> editor_rect();
  void process(float** in, float** out, int frames) { effect_->processReplacing(effect_, in, out, frames); }

  AEffect* effect() const { return effect_; }
  const std::string& error() const { return error_; }
  // Every callback in order. An editor may call from its own thread: read
  // through calls_with (or snapshot) while one is open.
  std::vector<HostCall> calls;
  std::vector<HostCall> calls_with(VstInt32 opcode) const;
  std::vector<HostCall> snapshot() const;
  void clear_calls();
  // Forgets the effect without closing it, as a host that only unloads the
  // library does; unload() then just dlcloses.
  void forget_effect() { effect_ = nullptr; }
  // Runs after each callback was recorded, on the thread that made it, as a
  // host that answers with calls of its own; set it while no call can come.
  std::function<void(const HostCall&)> on_call;

private:
  static VstIntPtr KD19_VST_CALL callback(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                          float opt);
  VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

  AEffect* effect_ = nullptr;
  void* library_ = nullptr;
  mutable std::mutex calls_lock_;
  std::string error_;
};
