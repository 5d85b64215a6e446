// Parameter tags of the VST3 plug-in and the arithmetic both halves share:
// the processor turns normalized values into core settings with it, the edit
// controller its display texts, so the two always agree.
#pragma once

#include "kd_records.h"
#include "vst3_vst.h"

namespace kd19vst3 {

using vst3::ParamID;

enum Tag : ParamID {
  kTagMeterSelL = 0,
  kTagMeterSelR = 1,
  kTagInGainL = 2,
  kTagInGainR = 3,
  kTagThreshL = 4,
  kTagThreshR = 5,
  kTagTimeConstL = 6,
  kTagTimeConstR = 7,
  kTagMode = 8,
  kTagMeterL = 9,
  kTagMeterR = 10,
  kTagEffect = 11,
  kTagPreset = 12,
  kTagHostBypass = 97,
  kTagEditorWidth = 98,   // not a parameter: a view's width in pixels
  kTagEditorHeight = 99,  // not a parameter: a view's height in pixels
};

inline constexpr int kMinEditorWidth = 702;
inline constexpr int kMinEditorHeight = 364;
inline constexpr int kFactoryProgramCount = 6;

// Whether a fresh instance has the effect in (and its meters at 1.0): set per
// deliverable by the build.
#ifndef KD19_VST3_EFFECT_IN_DEFAULT
#define KD19_VST3_EFFECT_IN_DEFAULT 1
#endif

// What a fresh processor holds, which the controller declares as the
// parameters' defaults so that hosts show and reset to the real settings:
// meter selection Zero, -14 dB input attenuation, threshold 0, time
// constant 1, Linked.
inline constexpr float kDefaultSwitch = 64.0f / 99.0f;  // meter selection and mode: the middle position
inline constexpr float kDefaultInputGain = 0.3f;
inline constexpr float kDefaultEffect = KD19_VST3_EFFECT_IN_DEFAULT ? 1.0f : 0.0f;
inline constexpr float kDefaultMeter = kDefaultEffect;
float default_value(ParamID tag);

// The factory programs: the values of tags 0 ... 8, then the effect (tag 11).
struct FactoryProgram {
  const char* name;
  float values[10];
};
extern const FactoryProgram kFactoryPrograms[kFactoryProgramCount];
// The tags a program sets, in record order.
inline constexpr ParamID kProgramTags[10] = {0, 1, 2, 3, 4, 5, 6, 7, kTagMode, kTagEffect};

// Host values are compared only once they are known not to be NaN, told
// from their bits (kd_is_nan): an ordered comparison with a NaN raises the
// invalid-operation exception, and some hosts run with it unmasked.

// Clamp to 0 ... 1 that lets a NaN through untouched.
inline float clamp01(float v) { return kd_is_nan(v) ? v : v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// A normalized value made safe for the arithmetic that feeds the core and
// the int conversions: NaN counts as 0 and the value is held to 0 ... 1.
// Inside 0 ... 1 nothing changes; outside it every result is the end
// setting the core's own clamps would give.
inline float safe_normalized(float v) { return kd_is_nan(v) ? 0.0f : v >= 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f; }

// A normalized value from the host, made safe for the edit controller's
// arithmetic and int conversions: NaN counts as 0 and magnitudes beyond
// 1e9, far outside 0 ... 1 whatever they mean, as 1e9.
inline double host_normalized(double v) {
  if (kd_is_nan(v)) return 0.0;
  return v > 1.0e9 ? 1.0e9 : v < -1.0e9 ? -1.0e9 : v;
}

// Switch position of a normalized value: int(v * 99 / 100 * n) in single
// precision.
inline int switch_position(float v, int n) {
  return static_cast<int>(safe_normalized(v) * 99.0f / 100.0f * static_cast<float>(n));
}

// The effect is in only while "Bypass" (1 = in) is above one half and the
// host's bypass below it: clamp(e) * (1 - clamp(b)) > 0.5, strictly.
// A NaN in either puts the effect out.
inline bool effect_is_in(float effect, float host_bypass) {
  if (kd_is_nan(effect) || kd_is_nan(host_bypass)) return false;
  return clamp01(effect) * (1.0f - clamp01(host_bypass)) > 0.5f;
}

// Factory program selected by a "Preset" value. The parameter has one step
// per program boundary, and hosts send program k as k / (programs - 1), so
// the value is rounded to the nearest program; NaN and values below 0 select
// program 0, values above 1 the last.
int program_index(double value);
// The "Preset" value of program index (the inverse of program_index).
double program_value(int index);

// True when v is a usable normalized setting: 0 ... 1, not NaN.
inline bool is_normalized(float v) { return !kd_is_nan(v) && v >= 0.0f && v <= 1.0f; }

// Editor size in pixels carried by tag 98 or 99, rounded, never below the
// panel's smallest size and never beyond what an int holds.
int editor_dimension(double value, int minimum);

}  // namespace kd19vst3
