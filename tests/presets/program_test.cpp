// The program record in the build variant it is compiled for (see CMakeLists.txt).
#include "control_texts.h"
#include "plug_program.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

#ifndef EXPECTED_EFFECT_DEFAULT
#error "EXPECTED_EFFECT_DEFAULT must name the variant's default effect value"
#endif
#ifndef EXPECTED_NAME_SIZE
#error "EXPECTED_NAME_SIZE must name the variant's name size"
#endif

// Checks the default record's name and bypass value against the build variant's macros, and its
// nine values through their panel texts.
TEST(PlugProgram, DefaultRecordShowsThePanelsStartingPoint) {
  CPlugProgram p;
  EXPECT_EQ(sizeof p.name, static_cast<std::size_t>(EXPECTED_NAME_SIZE));
  EXPECT_STREQ(p.name, "Default");
  EXPECT_FLOAT_EQ(p.bypass_switch, EXPECTED_EFFECT_DEFAULT);

  // The panel texts of the defaults: Zero, -14 dB, 0.0, 1, Linked.
  const char* expected[9] = {
      "Left-Lat Metering  Zero",       "Right-Vert Metering  Zero", "Left-Lat Input Gain  -14 dB",
      "Right-Vert Input Gain  -14 dB", "Left-Lat Threshold  0.0",   "Right-Vert Threshold  0.0",
      "Left-Lat Time Const  1",        "Right-Vert Time Const  1",  "Mode  Linked"};
  for (int i = 0; i < 9; ++i) {
    char text[kd19_banner_text_size];
    // get_value gives a fraction that times 99 reaches the panel's scale; mode's 64/99 becomes 64,
    // shown as "Linked", and the right input gain's 0.3 becomes 29.7, shown as "-14 dB".
    ASSERT_TRUE(kd19_parameter_banner_text(i, p.get_value(i) * 99.0f, text, sizeof text));
    EXPECT_STREQ(text, expected[i]);
  }
  EXPECT_FLOAT_EQ(p.meter_sel_left, 64.0f / 99.0f);
  EXPECT_FLOAT_EQ(p.input_gain_right, 0.3f);
  EXPECT_FLOAT_EQ(p.mode, 64.0f / 99.0f);
}

TEST(PlugProgram, ValuesInRecordOrder) {
  CPlugProgram p;
  // Gives each index a distinct value, from 0.01 at index 0 to 0.10 at bypass_switch, so any
  // fields taken in the wrong order show as a mismatch.
  for (int i = 0; i < CPlugProgram::value_count; ++i) p.set_value(i, 0.01f * static_cast<float>(i + 1));
  const float fields[10] = {p.meter_sel_left, p.meter_sel_right, p.input_gain_left, p.input_gain_right,
                            p.threshold_left, p.threshold_right, p.time_const_left, p.time_const_right,
                            p.mode,           p.bypass_switch};
  for (int i = 0; i < CPlugProgram::value_count; ++i) {
    EXPECT_FLOAT_EQ(fields[i], 0.01f * static_cast<float>(i + 1));
    EXPECT_FLOAT_EQ(p.get_value(i), fields[i]);
  }
  // Indices 10 and -1 lie outside the record; the test expects reading index 10 afterwards to give
  // 0.
  p.set_value(10, 5.0f);
  p.set_value(-1, 5.0f);
  EXPECT_EQ(p.get_value(10), 0.0f);
}

TEST(PlugProgram, NameIsCopiedWithinItsBound) {
  CPlugProgram p;
  std::string long_name(EXPECTED_NAME_SIZE + 6, 'x');  // 30 characters for the 24-byte name
  p.set_program_name(long_name.c_str());
  // Only size minus one characters are kept, leaving room for the terminating zero.
  EXPECT_EQ(std::string(p.name), long_name.substr(0, EXPECTED_NAME_SIZE - 1));
  p.set_program_name("Kick");
  EXPECT_STREQ(p.name, "Kick");
  // A null name is expected to leave the name empty.
  p.set_program_name(nullptr);
  EXPECT_STREQ(p.name, "");
}

}  // namespace
