/*
 * Maps a ten-value program record onto named keys of the XML preset engine and moves values
 * between the record and preset files through it. Each save and load first clears the engine's
 * error flag and pushes the record's values in, so the flag afterwards reports only that call.
 * Checking a file uses a separate, freshly configured engine, so the caller's engine is left
 * untouched.
 */
#include "program_presets.h"

#include <iterator>
#include <string>
#include <vector>

#include "preset_file_io.h"
#include "xml_preset_engine.h"

// Index i of this array is record value i; reordering it would swap values between keys in every
// file.
const char* const kd19_preset_keys[CPlugProgram::value_count] = {
    "meter_sel_left", "meter_sel_right", "input_gain_left", "input_gain_right",
    "threshold_left", "threshold_right", "time_const_left", "time_const_right",
    "mode",           "bypass_switch",
};

void kd19_configure_preset_engine(XML_preset_engine& engine) {
  engine.set_name(kd19_preset_name);
  engine.set_type(kd19_preset_type);
  engine.set_plugin(kd19_preset_plugin);
  for (const char* key : kd19_preset_keys) engine.add_parameter(key, 0.0f);
  engine.set_max_value(99.0f);
  engine.set_min_value(0.0f);
  engine.set_verbose(false);
}

namespace {
void set_program_values(XML_preset_engine& engine, const CPlugProgram& program) {
  engine.clear_error();
  for (int i = 0; i < CPlugProgram::value_count; ++i) engine.set_parameter(kd19_preset_keys[i], program.get_value(i));
}
}  // namespace

bool kd19_save_program_preset(XML_preset_engine& engine, const CPlugProgram& program, const char* path) {
  set_program_values(engine, program);
  engine.save_preset(path);
  // The result rests only on the error flag, cleared in set_program_values, so an earlier failure
  // does not leak in.
  return !engine.get_error();
}

bool kd19_save_program_preset_to(XML_preset_engine& engine, const CPlugProgram& program, Kd19SaveTarget& target) {
  set_program_values(engine, program);
  engine.save_preset_to(target);
  return !engine.get_error();
}

bool kd19_holds_program_preset(const Kd19SaveTarget& target) {
  std::string text;
  // Reads through the target's own descriptor; an unreadable file or one over the size limit
  // counts as not ours.
  if (!target.read(kd19_settings_file_max_bytes, text)) return false;
  XML_preset_engine probe;
  kd19_configure_preset_engine(probe);
  const std::vector<std::string> keys(std::begin(kd19_preset_keys), std::end(kd19_preset_keys));
  // The probe fills these and they are discarded: only whether it read the buffer matters.
  std::vector<float> values(keys.size(), 0.0f);
  return probe.read_preset_buffer(text.data(), text.size(), keys, values);
}

bool kd19_load_program_preset(XML_preset_engine& engine, CPlugProgram& program, const char* path) {
  engine.clear_error();
  // Seeding from the record makes keys that the file leaves out keep the
  // record's values, not whatever the engine held from an earlier file.
  for (int i = 0; i < CPlugProgram::value_count; ++i) engine.set_parameter(kd19_preset_keys[i], program.get_value(i));
  if (engine.get_error()) return false;
  engine.load_preset(path);
  if (engine.get_error()) return false;
  // The engine accepts 0 ... 99 (files of older versions may use it); the
  // record holds fractions.
  for (int i = 0; i < CPlugProgram::value_count; ++i) {
    float v = engine.get_parameter(kd19_preset_keys[i]);
    // For example, 0.5 stays 0.5, 42 becomes 1 and -0.2 becomes 0.
    program.set_value(i, v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v);
  }
  return !engine.get_error();
}
