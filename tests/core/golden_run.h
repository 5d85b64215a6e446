// Runs the core (kernel or plain code) beside the long double transcription
// of golden_model.h over a short sequence and reports how far they part.
// Shared by the GoogleTest suite and the comparison program that runs on
// processors without the vector kernel.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "CQvFx.h"
#include "golden_model.h"

namespace golden {

// Heavy limiting in every stereo mode with time-constant positions 1, 5 and
// 6 (the other channel at 7 minus that), both meters' Bal selections, the
// right channel at another threshold and input gain, at 44.1 and 96 kHz.
inline std::vector<Settings> cases() {
  std::vector<Settings> all;
  for (int mode : {0, 1, 2}) {
    for (int tc : {1, 5, 6}) {
      Settings s;
      s.mode = mode;
      s.timeconst[0] = tc;
      s.timeconst[1] = 7 - tc;
      s.meter_mode[0] = 0;
      s.meter_mode[1] = 2;
      s.knob[1] = 6.5L;
      s.atten_step[1] = 16;
      s.rate = mode == 1 ? 44100 : 96000;
      all.push_back(s);
    }
  }
  return all;
}

struct Parting {
  double out = 0;      // largest difference of an output sample
  double meter = 0;    // of a meter reading
  double vc1 = 0;      // of the left detector voltage at the end, relative
  float least_cv = 0;  // the core's deepest left control voltage

  // A fortieth of a second of loud programme under heavy limiting: the
  // detector charges and discharges, the gain element moves by some 20 dB.
  // The float model drifts from the exact one mainly where the detector adds
  // its small steps to a large vc1 (the rounding leans one way while the
  // step stays the same): up to about 2e-5 of vc1 and 3e-4 on the outputs
  // here. A wrong constant, order or branch moves the results by far more.
  bool close() const { return out <= 5e-4 && meter <= 1e-3 && vc1 <= 5e-5 && least_cv < -10.0f; }
};

inline Parting run(const Settings& s, bool plain) {
  CQvFx fx;
  fx.qvs_mode(s.mode);
  fx.qvs_input_attenL(s.atten_step[0]);
  fx.qvs_input_attenR(s.atten_step[1]);
  fx.qvs_ac_threshL(static_cast<float>(s.knob[0]));
  fx.qvs_ac_threshR(static_cast<float>(s.knob[1]));
  fx.qvs_timeconstL(s.timeconst[0]);
  fx.qvs_timeconstR(s.timeconst[1]);
  fx.qvs_meter_modeL(s.meter_mode[0]);
  fx.qvs_meter_modeR(s.meter_mode[1]);
  fx.qv_srate(static_cast<float>(s.rate));
  fx.qv_init();
  Model model(s);
  Parting p;
  const long n = static_cast<long>(s.rate / 40);
  const double two_pi = 6.283185307179586;
  for (long k = 0; k < n; k += 64) {
    fx.qv_recalc(64);
    for (long i = k; i < k + 64; ++i) {
      const double t = i / static_cast<double>(s.rate);
      const float l = static_cast<float>(0.9 * std::sin(two_pi * 997 * t) + 0.3 * std::sin(two_pi * 61 * t));
      const float r = static_cast<float>(0.7 * std::sin(two_pi * 3001 * t + 1));
      float out[2], meter[2];
      if (plain)
        fx.qv_prc_plain(l, r, &out[0], &out[1], &meter[0], &meter[1]);
      else
        fx.qv_prc(l, r, &out[0], &out[1], &meter[0], &meter[1]);
      LD want_out[2], want_meter[2];
      model.frame(l, r, want_out, want_meter);
      for (int c = 0; c < 2; ++c) {
        p.out = std::max(p.out, double(std::fabs(out[c] - want_out[c])));
        p.meter = std::max(p.meter, double(std::fabs(meter[c] - want_meter[c])));
      }
      p.least_cv = std::min(p.least_cv, fx.control_voltageL);
    }
  }
  p.vc1 = double(std::fabs((fx.side_chainL.vc1 - model.vc1(0)) / model.vc1(0)));
  return p;
}

}  // namespace golden
