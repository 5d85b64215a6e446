// The limiter's equations written out once more, apart from the core: long
// double throughout, the constants as decimal numbers, the C library's long
// double exp, log and pow, one frame of a steady block (effect in, every fade
// settled, no ramp running). It shares no code with the core, so a deviation
// the kernel and the plain code have in common shows here, within the
// rounding a float model carries.
#pragma once

#include <algorithm>
#include <cmath>

namespace golden {

using LD = long double;

struct Settings {
  LD rate = 48000;
  int mode = 1;                  // 0 Left / Right, 1 Linked, 2 Lat / Vert
  int atten_step[2] = {20, 20};  // 0 ... 20: 20 - step dB
  LD knob[2] = {10, 10};         // threshold knob 0 ... 10
  int timeconst[2] = {1, 1};
  int meter_mode[2] = {0, 0};  // 0 Bal, 1 Zero, 2 reversed Bal
};

class Model {
public:
  explicit Model(const Settings& s) : set_(s) {
    h_ = std::exp(-2 * 3.14159265358979323846264338327950288L * 18500 / s.rate);
    for (int c = 0; c < 2; ++c) {
      in_gain_[c] = std::pow(10.0L, (s.atten_step[c] - 20) / 20.0L);
      const LD t = s.knob[c] / 10;
      // Lower leg t x 100k in parallel with 47k, upper leg (1 - t) x 100k.
      const LD lower = t == 0 ? 0 : 1 / (1 / (t * 100000) + 1 / 47000.0L);
      pot_[c] = lower / ((1 - t) * 100000 + lower);
      ch_[c].gain = std::pow(10.0L, 14 / 20.0L);
      static const LD r1[6] = {51900, 149900, 220000, 220000, 220000, 220000};
      static const LD c1[6] = {2e-6L, 2e-6L, 4e-6L, 8e-6L, 4e-6L, 2e-6L};
      ch_[c].r1 = r1[s.timeconst[c] - 1];
      ch_[c].c1 = c1[s.timeconst[c] - 1];
      if (s.timeconst[c] == 5) ch_[c].rk = 100000, ch_[c].ck = 8e-6L;
      if (s.timeconst[c] == 6) ch_[c].rk = 100000, ch_[c].ck = 2e-5L;
    }
  }

  // One frame: outputs and meter readings.
  void frame(LD inL, LD inR, LD out[2], LD meter[2]) {
    LD s[2] = {1.584L * inL * in_gain_[0], 1.584L * inR * in_gain_[1]};
    if (set_.mode == 2) {
      const LD sum = s[0] + s[1];
      s[1] = s[0] - s[1];
      s[0] = sum;
    }
    LD cv[2];
    for (int c = 0; c < 2; ++c) cv[c] = side_chain(ch_[c], s[c], pot_[c]);
    if (set_.mode == 1) cv[0] = cv[1] = std::min(cv[0], cv[1]);
    LD y[2];
    for (int c = 0; c < 2; ++c) {
      LD m = 2 * cv[c];
      if (set_.meter_mode[c] == 0) m += s[c] * 35.511364L;
      if (set_.meter_mode[c] == 2) m -= s[c] * 35.511364L;
      meter_[c] += (m - meter_[c]) / (0.15L * set_.rate);
      meter[c] = meter_[c];
      Chain& k = ch_[c];
      k.gain = std::pow(10.0L, (std::clamp(cv[c], -23.0L, 0.0L) + 14) / 20);
      y[c] = (k.outA * k.gain - k.gain * k.outB) / 2;
    }
    if (set_.mode <= 1) {
      out[0] = y[0] / 1.584L;
      out[1] = y[1] / 1.584L;
    } else {
      out[0] = (y[0] + y[1]) / 2 / 1.584L;
      out[1] = (y[0] - y[1]) / 2 / 1.584L;
    }
  }

  LD vc1(int c) const { return ch_[c].vc1; }

private:
  struct Chain {
    LD lpA = 0, lpB = 0, xA = 0, yA = 0, xB = 0, yB = 0, outA = 0, outB = 0;
    LD vc1 = 0, vk = 0;
    LD gain = 0;
    LD r1 = 0, c1 = 0, rk = 0, ck = 0;  // rk = 0: no extra network
  };

  static LD clip(LD y) {
    const LD u = y / 3.168L;
    if (u > 1) return 3.168L * 2 / 3;
    if (u < -1) return -3.168L * 2 / 3;
    return 3.168L * (u - u * u * u / 3);
  }

  LD side_chain(Chain& k, LD s, LD pot) {
    const LD rate = set_.rate;
    k.lpA = (1 - h_) * s + h_ * k.lpA;
    k.lpB = (1 - h_) * -s + h_ * k.lpB;
    const LD cA = clip(k.lpA), cB = clip(k.lpB);
    const LD pole = 1 - 95 / rate;
    k.outA = k.yA = (cA - k.xA) + pole * k.yA;
    k.outB = k.yB = (cB - k.xB) + pole * k.yB;
    k.xA = cA;
    k.xB = cB;

    const LD u = 17 * (k.outA * k.gain * pot - k.outB * k.gain * pot);
    const LD e = (0.1L + 0.6L) * 12.2L;
    const LD level = std::log((std::exp(u - e) + 1) / (std::exp(-u - e) + 1)) * 8.4L;
    const LD r = std::min(std::fabs(level), 100.0L);
    const LD d = std::min(80.0L, r - k.vc1);
    if (d > 0.3L)
      k.vc1 += d / (2 * k.c1 * 160 * rate);
    else
      k.vc1 += k.vc1 / (-2 * k.c1 * k.r1 * rate);
    if (k.rk != 0) {
      const LD t = k.vc1 - k.vk;
      k.vk += t / (2 * k.ck * k.rk * rate);
      k.vc1 += t / (-2 * k.c1 * k.rk * rate);
    }
    return -k.vc1;
  }

  Settings set_;
  LD h_ = 0;
  LD in_gain_[2] = {};
  LD pot_[2] = {};
  Chain ch_[2];
  LD meter_[2] = {0, 0};
};

}  // namespace golden
