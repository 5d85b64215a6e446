/*
 * Turns control values (0 ... 99) into banner texts and host values. Each value is clamped first,
 * then either mapped to a switch position or scaled. Every text goes through snprintf and is
 * truncated to the caller's size.
 */
#include "control_texts.h"

#include <charconv>
#include <cstdio>

#include "kd19_c_number.h"

namespace {

// The row is chosen by parameter (0 left, 1 right) and the column by the three-position switch.
// Positions 0 and 2 both read Bal.
const char* const meter_sel_texts[2][3] = {
    {"Left-Lat Metering  Bal", "Left-Lat Metering  Zero", "Left-Lat Metering  Bal"},
    {"Right-Vert Metering  Bal", "Right-Vert Metering  Zero", "Right-Vert Metering  Bal"},
};
const char* const mode_texts[3] = {"Mode  Left / Right", "Mode  Linked", "Mode  Lat / Vert"};

float clamp_control(float v) {
  if (!(v >= 0.0f)) return 0.0f;  // also NaN
  return v > 99.0f ? 99.0f : v;
}

void put(char* out, std::size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

// "%.1f" in the C notation: the X11 engine runs under the user's locale.
void put_threshold(char* out, std::size_t size, const char* label, float control_value) {
  // Maps 0 ... 99 onto 0.0 ... 10.0, so 49.5 shows as 5.0.
  float shown = control_value / 99.0f * 10.0f;
  char number[32];
  // One byte is held back so the terminator written on the next line always fits.
  auto r = kd19_fixed_chars(number, number + sizeof number - 1, static_cast<double>(shown), 1);
  *r.ptr = '\0';
  std::snprintf(out, size, "%s  %s", label, number);
}

}  // namespace

int kd19_switch_position(float control_value, int n) {
  if (n <= 0) return 0;
  // Truncates: 29.7 with 21 positions gives 6.237, so position 6, shown as -14 dB; 99 with 3
  // positions gives 2.97, so position 2.
  int position = static_cast<int>(clamp_control(control_value) / 100.0f * static_cast<float>(n));
  return position >= n ? n - 1 : position;
}

bool kd19_parameter_banner_text(int parameter, float control_value, char* out, std::size_t size) {
  if (out == nullptr || size == 0) return false;
  float v = clamp_control(control_value);
  switch (parameter) {
    case 0:
    case 1:
      put(out, size, meter_sel_texts[parameter][kd19_switch_position(v, 3)]);
      return true;
    case 2:
      std::snprintf(out, size, "Left-Lat Input Gain  -%d dB", 20 - kd19_switch_position(v, 21));
      return true;
    case 3:
      std::snprintf(out, size, "Right-Vert Input Gain  -%d dB", 20 - kd19_switch_position(v, 21));
      return true;
    case 4:
      put_threshold(out, size, "Left-Lat Threshold", v);
      return true;
    case 5:
      put_threshold(out, size, "Right-Vert Threshold", v);
      return true;
    case 6:
      std::snprintf(out, size, "Left-Lat Time Const  %d", kd19_switch_position(v, 6) + 1);
      return true;
    case 7:
      std::snprintf(out, size, "Right-Vert Time Const  %d", kd19_switch_position(v, 6) + 1);
      return true;
    case 8:
      put(out, size, mode_texts[kd19_switch_position(v, 3)]);
      return true;
    case 11:
      put(out, size, v / 99.0f > 0.5f ? " Effect In " : " Effect Out");
      return true;
    default:
      // size is above zero here, so writing the empty text stays in bounds.
      out[0] = '\0';
      return false;
  }
}

const char* kd19_status_banner_text(float control_value) {
  return control_value / 99.0f > 0.5f ? kd19_version_caption : kd19_blank_banner_text;
}

bool kd19_host_value(int parameter, float f, float* out) {
  float v;
  switch (parameter) {
    case 0:
    case 1:
    case 8:
      v = 2.0f * f;
      break;
    case 2:
    case 3:
      v = 20.0f * f;
      break;
    case 4:
    case 5:
      v = 10.0f * f;
      break;
    case 6:
    case 7:
      v = 5.0f * f + 1.0f;
      break;
    case 11:
      v = f > 0.5f ? 1.0f : 0.0f;
      break;
    default:
      return false;
  }
  // A null out still returns true, so callers can ask whether a parameter sends at all. For
  // example, parameter 6 at f 0.4 gives 3.
  if (out != nullptr) *out = v;
  return true;
}

// Host value 0 gives 1 and host value 1.15 gives 75.75.
float kd19_meter_control_value(float host_value) { return host_value * 65.0f + 1.0f; }
