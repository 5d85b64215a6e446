// The component state travels as little-endian 32-bit floats. These helpers
// read and write one float and report a short or failed transfer, so a
// truncated stream is never taken for data.
#pragma once

#include "vst3_base.h"

namespace kd19vst3 {

inline constexpr int kStateFloats = 13;      // with the host bypass
inline constexpr int kRequiredStateFloats = 12;

bool read_state_float(vst3::IBStream* stream, float& value);
bool write_state_float(vst3::IBStream* stream, float value);

}  // namespace kd19vst3
