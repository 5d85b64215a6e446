// The editor's host callback: switch positions and the calls on the core.
#include "host_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

// One setter call. Int and bool arguments are widened to float so every setter records the same
// type. operator== compares floats exactly, which holds because the test values are exact.
struct Call {
  std::string setter;
  float value;
  bool operator==(const Call& o) const { return setter == o.setter && value == o.value; }
};

// Lets gtest print mismatching call lists readably.
std::ostream& operator<<(std::ostream& os, const Call& c) { return os << c.setter << "(" << c.value << ")"; }

// Stands in for CQvFx: records every setter call.
struct RecordingCore {
  // In the order the setters were called, so order is part of every comparison.
  std::vector<Call> calls;
  void qvs_meter_modeL(int m) { calls.push_back({"meter_modeL", float(m)}); }
  void qvs_meter_modeR(int m) { calls.push_back({"meter_modeR", float(m)}); }
  void qvs_input_attenL(int i) { calls.push_back({"input_attenL", float(i)}); }
  void qvs_input_attenR(int i) { calls.push_back({"input_attenR", float(i)}); }
  void qvs_ac_threshL(float x) { calls.push_back({"ac_threshL", x}); }
  void qvs_ac_threshR(float x) { calls.push_back({"ac_threshR", x}); }
  void qvs_timeconstL(int n) { calls.push_back({"timeconstL", float(n)}); }
  void qvs_timeconstR(int n) { calls.push_back({"timeconstR", float(n)}); }
  void qvs_mode(int m) { calls.push_back({"mode", float(m)}); }
  void qvs_comp_in(bool on) { calls.push_back({"comp_in", on ? 1.0f : 0.0f}); }
};

// The rows pin the band edges. With 3 positions over 0..2, a value at 33/99 of the range still
// gives position 0 and one at 34/99 gives 1. For 6 positions over 1..6, 3.5 gives position 2, not
// 3.
TEST(HostParameters, ConvertsValuesToSwitchPositions) {
  // n, min, max, v -> position
  const std::vector<std::tuple<int, int, int, float, int>> cases = {
      {3, 0, 2, 0.0f, 0},
      {3, 0, 2, 1.0f, 1},
      {3, 0, 2, 2.0f, 2},
      {3, 0, 2, 2.0f * 33 / 99, 0},  // control value 33: still the first position
      {3, 0, 2, 2.0f * 34 / 99, 1},  // 34: the second
      {3, 0, 2, 2.0f * 67 / 99, 2},
      {21, 0, 20, 0.0f, 0},
      {21, 0, 20, 6.0f, 6},
      {21, 0, 20, 20.0f, 20},
      {21, 0, 20, 20.0f * 29.7f / 99, 6},  // the input gain's default
      {6, 1, 6, 1.0f, 0},
      {6, 1, 6, 6.0f, 5},
      {6, 1, 6, 3.5f, 2},
  };
  for (const auto& [n, min, max, v, expected] : cases)
    EXPECT_EQ(host_convert_switch_value(n, min, max, v), expected) << "n " << n << " v " << v;
}

// Indices 0 to 8 and 11 each make exactly one call. Float setters get v unchanged (7.25), int ones
// a switch position. Index 11 turns comp_in on only above 0.5 (0.5 off, 0.51 on). Indices 9, 10,
// 12 and -1 make no call.
TEST(HostParameters, EachIndexDrivesItsSetter) {
  const std::vector<std::tuple<int, float, std::vector<Call>>> cases = {
      {0, 2.0f, {{"meter_modeL", 2}}},
      {1, 1.0f, {{"meter_modeR", 1}}},
      {2, 20.0f, {{"input_attenL", 20}}},
      {3, 6.0f, {{"input_attenR", 6}}},
      {4, 7.25f, {{"ac_threshL", 7.25f}}},
      {5, 0.0f, {{"ac_threshR", 0.0f}}},
      {6, 1.0f, {{"timeconstL", 1}}},
      {7, 6.0f, {{"timeconstR", 6}}},
      {8, 2.0f, {{"mode", 2}}},
      {11, 1.0f, {{"comp_in", 1}}},
      {11, 0.5f, {{"comp_in", 0}}},
      {11, 0.51f, {{"comp_in", 1}}},
      {9, 1.0f, {}},
      {10, 1.0f, {}},
      {12, 1.0f, {}},
      {-1, 1.0f, {}},
  };
  for (const auto& [index, v, expected] : cases) {
    // A new core for each row, so calls from one row cannot show up in the next.
    RecordingCore core;
    host_apply_parameter(core, index, v);
    EXPECT_EQ(core.calls, expected) << "index " << index << " value " << v;
  }
}

TEST(HostParameters, StartupSettingsAreTheApplicationDefaults) {
  RecordingCore core;
  host_apply_startup_settings(core);
  const std::vector<Call> expected = {
      {"input_attenL", 6}, {"input_attenR", 6}, {"ac_threshL", 0},  {"ac_threshR", 0}, {"timeconstL", 1},
      {"timeconstR", 1},   {"meter_modeL", 1},  {"meter_modeR", 1}, {"mode", 1},       {"comp_in", 1},
  };
  // The whole sequence must match, both the values and the order.
  EXPECT_EQ(core.calls, expected);
}

}  // namespace
