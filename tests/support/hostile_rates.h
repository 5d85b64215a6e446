// Sample rates a host may pass that the model is not built for: below zero,
// zero, NaN, a few Hz (which once drove the detector below zero and crashed
// the audio thread), up to 20 Hz (which gave NaN or infinite outputs), and
// absurdly high ones. Every adapter must run the core at kd_usable_rate of
// each.
#pragma once

#include <limits>

namespace kd19test {

inline constexpr float kHostileRates[] = {
    -44100.0f, -1.0f, 0.0f,   std::numeric_limits<float>::quiet_NaN(), 1.0f, 2.0f, 4.0f, 5.0f,
    10.0f,     20.0f, 1.0e9f, std::numeric_limits<float>::infinity(),
};

}  // namespace kd19test
