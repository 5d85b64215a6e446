// The component state travels as little-endian 32-bit floats. These helpers
// read and write one float and report a short or failed transfer, so a
// truncated stream is never taken for data.
#pragma once

#include "vst3_helpers.h"

namespace kd19vst3 {

inline constexpr int kStateFloats = 13;  // with the host bypass
inline constexpr int kRequiredStateFloats = 12;

bool read_state_float(vst3::IBStream* stream, float& value);
bool write_state_float(vst3::IBStream* stream, float value);

// The component state as both halves read it, from the stream's current
// position: 12 floats, then the host bypass when a 13th can be read.
struct ComponentState {
  float values[kStateFloats];  // in the stream's order; [12] is the host bypass
  bool has_host_bypass;
};

// False when the stream is shorter than 12 floats or a setting (every value
// but the two meter readings) is NaN or outside 0 ... 1: a processor never
// writes such a state, so it is refused whole and both halves keep their
// values. A meter reading is information only; NaN reads as 0.
// `reader` stops reading once the host terminated it (inside a read).
bool read_component_state(vst3::IBStream* stream, ComponentState& state, const vst3::FObject& reader);

}  // namespace kd19vst3
