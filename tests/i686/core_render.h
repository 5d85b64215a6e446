// One fixed run of the limiter core, shared by the 64-bit renderer program
// and the 32-bit comparison test so that both drive the core identically:
// a settings schedule that walks every switch and both ends of the knobs, in
// blocks of changing length.
#pragma once

#include <cstdint>
#include <vector>

#include "CQvFx.h"

namespace kd19render {

constexpr float kRate = 48000.0f;
constexpr long kSegmentFrames = 3000;
constexpr int kSegments = 14;
constexpr long kFrames = kSegmentFrames * kSegments;

// Stereo input: integer noise turned into floats exactly (no libm), with a
// loudness that changes per segment, so both builds start from the same bits.
inline std::vector<float> make_input() {
  static const float gains[] = {0.05f, 0.5f, 1.0f, 2.0f, 0.25f, 1.5f, 0.0f};
  std::vector<float> in(static_cast<size_t>(kFrames) * 2);
  uint32_t x = 0x12345678u;
  for (long i = 0; i < kFrames * 2; ++i) {
    x = x * 1664525u + 1013904223u;
    const float unit = static_cast<float>(static_cast<int32_t>(x >> 8) - (1 << 23)) / 8388608.0f;
    in[static_cast<size_t>(i)] = unit * gains[(i / 2 / kSegmentFrames) % 7];
  }
  return in;
}

// The settings in force from segment s on.
inline void apply_segment(CQvFx& fx, int s) {
  fx.qvs_input_attenL((s * 7) % 21);
  fx.qvs_input_attenR((s * 11 + 20) % 21);
  fx.qvs_ac_threshL(static_cast<float>(s % 11));
  fx.qvs_ac_threshR(static_cast<float>((s * 3) % 11));
  fx.qvs_timeconstL(s % 6 + 1);
  fx.qvs_timeconstR((s + 3) % 6 + 1);
  fx.qvs_mode(s % 3);
  fx.qvs_meter_modeL(s % 3);
  fx.qvs_meter_modeR((s + 1) % 3);
  fx.qvs_comp_in(s % 5 != 4);
}

// in: kFrames interleaved L/R frames. Returns outL, outR, meterL, meterR per frame.
inline std::vector<float> render(const std::vector<float>& in) {
  std::vector<float> out(static_cast<size_t>(kFrames) * 4);
  CQvFx* fx = new CQvFx();
  fx->qv_srate(kRate);
  fx->qv_init();
  long done = 0;
  int block_index = 0;
  while (done < kFrames) {
    if (done % kSegmentFrames == 0) apply_segment(*fx, static_cast<int>(done / kSegmentFrames));
    long n = (block_index++ * 37) % 64 + 1;
    const long to_segment_end = kSegmentFrames - done % kSegmentFrames;
    if (n > to_segment_end) n = to_segment_end;
    fx->qv_recalc(static_cast<int>(n));
    for (long i = 0; i < n; ++i, ++done) {
      const size_t k = static_cast<size_t>(done);
      fx->qv_prc(in[2 * k], in[2 * k + 1], &out[4 * k], &out[4 * k + 1], &out[4 * k + 2], &out[4 * k + 3]);
    }
  }
  delete fx;
  return out;
}

}  // namespace kd19render
