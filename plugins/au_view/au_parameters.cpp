/*
 * Converts between the unit's parameter values and the shared view's 0 ... 99 control scale, maps
 * meter levels and the size parameter, and lays out the resizable frame.
 */
#include "au_parameters.h"

#include <algorithm>

#include "front_panel_geometry.h"

namespace {

// Switch positions of the switches among ids 0 ... 8; 0 for the gain and
// threshold knobs, which scale linearly.
constexpr int kPositions[kd19_au_rotary_count] = {0, 0, 0, 0, 3, 3, 6, 6, 3};

// The unit's full scale of the two linear knob pairs.
float linear_range(int id) { return id < 2 ? 20.0f : 10.0f; }

}  // namespace

float kd19_au_control_value(int id, float x) {
  if (id < 0 || id >= kd19_au_rotary_count) return 0.0f;
  const int n = kPositions[id];
  // Linear knobs: a gain of 10 on the range of 20 gives 10 / 20 * 99 = 49.5.
  if (n == 0) return x / linear_range(id) * 99.0f;
  return kd19_view_switch_position_to_fract(n, static_cast<int>(x)) * 99.0f;
}

bool kd19_au_unit_value(int id, float f, float* out) {
  if (id >= 0 && id < kd19_au_rotary_count) {
    const int n = kPositions[id];
    *out = n == 0 ? f * linear_range(id) : static_cast<float>(kd19_view_fract_to_switch_value(n, f));
    return true;
  }
  switch (id) {
    case kd19_au_bypass:
      *out = f > 0.5f ? 0.0f : 1.0f;
      return true;  // switch in = not bypassed
    case kd19_au_power:
      *out = f > 0.5f ? 1.0f : 0.0f;
      return true;
    case kd19_au_ui_size:
      *out = f + 1.0f;
      return true;
    default:
      return false;
  }
}

// -20 dB maps to 1 and 0 dB maps to 66.
float kd19_au_meter_value(float db) { return (db + 20.0f) / 20.0f * 65.0f + 1.0f; }

float kd19_au_size_fraction(float x) { return std::clamp(x - 1.0f, 0.0f, 1.0f); }

kd19_au_view_size kd19_au_view_frame(float s) {
  s = std::max(1.0f, s);
  // A scale of 1.5 gives 993 + 40 = 1033 wide and 546 high; any scale below 1 counts as 1.
  return {static_cast<int>(662.0f * s + 20.0f + 20.0f + 0.5f), static_cast<int>(364.0f * s + 0.5f)};
}

// Centres the scaled panel: w 1033 at m 1.5 gives (1033 - 993) >> 1 = 20.
int kd19_au_panel_x(int w, float m) { return (w - static_cast<int>(m * 662.0f + 0.5f)) >> 1; }

float kd19_au_double_click_value(int id) {
  // Reset values on the 0 ... 99 scale: 29.7 is 0.3 of it, 49.5 is half, and all other ids reset
  // to 0.
  switch (id) {
    case kd19_au_in_gain_left:
    case kd19_au_in_gain_right:
      return 29.7f;
    case kd19_au_meter_sel_left:
    case kd19_au_meter_sel_right:
    case kd19_au_mode:
      return 49.5f;
    default:
      return 0.0f;
  }
}
