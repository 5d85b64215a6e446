// Parameter tags of the VST3 plug-in and the arithmetic both halves share:
// the processor turns normalized values into core settings with it, the edit
// controller its display texts, so the two always agree.
#pragma once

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

// Clamp to 0 ... 1 that lets a NaN through (it then fails every comparison).
inline float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// A normalized value made safe for the arithmetic that feeds the core and
// the int conversions: NaN counts as 0 and the value is held to 0 ... 1.
// Inside 0 ... 1 nothing changes; outside it every result is the end
// setting the core's own clamps would give.
inline float safe_normalized(float v) { return v >= 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f; }

// Switch position of a normalized value: int(v * 99 / 100 * n) in single
// precision.
inline int switch_position(float v, int n) {
    return static_cast<int>(safe_normalized(v) * 99.0f / 100.0f * static_cast<float>(n));
}

// The effect is in only while "Bypass" (1 = in) is above one half and the
// host's bypass below it: clamp(e) * (1 - clamp(b)) > 0.5, strictly.
inline bool effect_is_in(float effect, float host_bypass) {
    return clamp01(effect) * (1.0f - clamp01(host_bypass)) > 0.5f;
}

// Factory program selected by a "Preset" value: k / 6 selects program k and
// 1.0 program 5; NaN and values below 0 select program 0.
int program_index(double value);

// Editor size in pixels carried by tag 98 or 99, rounded, never below the
// panel's smallest size and never beyond what an int holds.
int editor_dimension(double value, int minimum);

}  // namespace kd19vst3
