// Material an owner hands an audio processor, one second of interleaved
// stereo each: digital silence; subnormal samples (what a fade-out or a
// reverb tail decays into, and what hosts pass along a chain); a 997 Hz tone
// at -6 dBFS; and music-like material (plucked notes with exponential decays
// that end in subnormal tails, over a quiet noise floor). The core's
// benchmark and the peers' (peer_bench.cpp) feed the same samples. Beside
// them, the loud tone of the heavy-limiting cases.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

enum Material { kSilence, kSubnormal, kTone, kMusic, kMaterialCount };

inline const char* material_name(int which) {
  static const char* const names[kMaterialCount] = {"silence", "subnormal", "tone", "music"};
  return names[which];
}

inline std::vector<float> make_material(int which, double rate) {
  const size_t frames = static_cast<size_t>(rate);
  std::vector<float> b(2 * frames, 0.0f);
  std::uint32_t noise = 12345u;
  auto next = [&noise] {
    noise = noise * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<std::int32_t>(noise)) * 0x1p-31f;  // -1 ... 1
  };
  const double two_pi = 2.0 * std::numbers::pi;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    float l = 0.0f, r = 0.0f;
    if (which == kSubnormal) {
      // Every sample subnormal, signs and sizes varying.
      l = next() * 1.0e-38f;
      r = next() * 1.0e-39f;
    } else if (which == kTone) {
      l = static_cast<float>(0.5 * std::sin(two_pi * 997.0 * t));
      r = static_cast<float>(0.5 * std::sin(two_pi * 997.0 * t + 0.7));
    } else if (which == kMusic) {
      // A note every 0.5 s, falling by 60 dB in 35 ms and on to the
      // subnormals, which its last 63 ms are.
      const double hz[] = {220.0, 277.2, 329.6, 440.0, 554.4, 659.3, 880.0, 164.8};
      const double note_t = std::fmod(t, 0.5);
      const int note = static_cast<int>(t / 0.5) % 8;
      const double env = 0.8 * std::exp(-note_t * 200.0);
      l = static_cast<float>(env * std::sin(two_pi * hz[note] * note_t));
      r = static_cast<float>(env * std::sin(two_pi * hz[(note + 3) % 8] * note_t));
      const float floor = note_t > 0.3 ? 0.0f : 1e-4f;  // a noise floor under the first 0.3 s
      l += floor * next();
      r += floor * next();
    }
    b[2 * i] = l;
    b[2 * i + 1] = r;
  }
  return b;
}

// One second of a loud 997 Hz stereo tone (L at 0.6, R at 0.5 and 0.7 rad
// ahead, so that the two side chains do not run in lock-step): heavy
// limiting at the highest threshold.
inline std::vector<float> make_loud_tone(double rate) {
  std::vector<float> b(2 * static_cast<size_t>(rate));
  for (size_t i = 0; i < b.size() / 2; ++i) {
    const double t = static_cast<double>(i) / rate;
    b[2 * i] = static_cast<float>(0.6 * std::sin(2.0 * std::numbers::pi * 997.0 * t));
    b[2 * i + 1] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 997.0 * t + 0.7));
  }
  return b;
}

// Interleaved stereo as two planar buffers, as hosts hand them over.
struct Planar {
  std::vector<float> l, r;
  explicit Planar(const std::vector<float>& in) : l(in.size() / 2), r(in.size() / 2) {
    for (size_t i = 0; i < l.size(); ++i) {
      l[i] = in[2 * i];
      r[i] = in[2 * i + 1];
    }
  }
};
