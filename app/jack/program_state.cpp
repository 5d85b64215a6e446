/*
 * Holds the current program for a run without a front panel, saves and loads it through the preset
 * engine, and sends every value to the host callback after each successful load.
 */
#include "program_state.h"

#include "control_texts.h"
#include "program_presets.h"

CProgramState::CProgramState(host_callback_t callback, void* user_data) : callback_(callback), user_data_(user_data) {
  kd19_configure_preset_engine(engine_);
}

bool CProgramState::save_preset_file(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  return kd19_save_program_preset(engine_, program_, path);
}

bool CProgramState::load_preset_file(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  // Loading into a copy leaves program_ unchanged when the load fails.
  CPlugProgram loaded = program_;
  if (!kd19_load_program_preset(engine_, loaded, path)) return false;
  program_ = loaded;
  send_program();
  return true;
}

void CProgramState::send_program() {
  if (callback_ == nullptr) return;
  for (int i = 0; i < CPlugProgram::value_count; ++i) {
    // Indices 0 ... 8 keep their own number; every index from 9 on goes to host_param_effect_in.
    const int parameter = i < 9 ? i : host_param_effect_in;
    float value;
    // Values kd19_host_value refuses are skipped; each sent value is a 4-byte float.
    if (kd19_host_value(parameter, program_.get_value(i), &value)) callback_(user_data_, parameter, 4, 0, &value);
  }
}
