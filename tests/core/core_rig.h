// Drives a CQvFx the way every owner does: blocks of up to 64 frames, one
// qv_recalc per block, then qv_prc per frame.
#pragma once

#include <cmath>
#include <functional>
#include <numbers>

#include "CQvFx.h"

struct Frame {
  float outL, outR, meterL, meterR;
};

struct CoreRig {
  static constexpr float kRate = 48000.0f;
  CQvFx fx;
  long frame = 0;      // frames processed so far
  bool plain = false;  // run qv_prc_plain instead of qv_prc

  explicit CoreRig(float rate = kRate) {
    fx.qv_srate(rate);
    fx.qv_init();
  }

  // Runs `frames` frames in blocks of `block`; `in` gives the input frame
  // for a frame index, `seen` (optional) gets every frame's results.
  void run(long frames, const std::function<std::pair<float, float>(long)>& in,
           const std::function<void(long, float, float, const Frame&)>& seen = {}, int block = 64) {
    long done = 0;
    while (done < frames) {
      const int n = static_cast<int>(std::min<long>(block, frames - done));
      fx.qv_recalc(n);
      for (int i = 0; i < n; ++i, ++done, ++frame) {
        const auto [l, r] = in(frame);
        Frame f{};
        if (plain)
          fx.qv_prc_plain(l, r, &f.outL, &f.outR, &f.meterL, &f.meterR);
        else
          fx.qv_prc(l, r, &f.outL, &f.outR, &f.meterL, &f.meterR);
        if (seen) seen(frame, l, r, f);
      }
    }
  }

  void run_silence(long frames) {
    run(frames, [](long) { return std::pair{0.0f, 0.0f}; });
  }
};

inline float sine(long frame, float amp, float hz = 1000.0f, float rate = CoreRig::kRate) {
  return amp * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * frame / rate));
}

inline auto stereo_sine(float amp, float hz = 1000.0f) {
  return [=](long k) { return std::pair{sine(k, amp, hz), sine(k, amp, hz)}; };
}

// Maximum limiting: threshold 10 and 0 dB input gain on both channels.
inline void set_heavy(CQvFx& fx) {
  fx.qvs_ac_threshL(10.0f);
  fx.qvs_ac_threshR(10.0f);
  fx.qvs_input_attenL(20);
  fx.qvs_input_attenR(20);
}
