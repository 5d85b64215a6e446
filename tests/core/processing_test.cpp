// What the limiter does with audio: unity gain, stereo modes, the effect
// switch, detector time constants, meters, and hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core_rig.h"
#include "kd_flush_scope.h"

namespace {

constexpr float kRate = CoreRig::kRate;

long ms(double t) { return static_cast<long>(t * kRate / 1000.0); }

TEST(CoreProcessing, UnityGainAtThresholdZero) {
  CoreRig rig;  // effect in, thresholds 0, -14 dB
  float worst = 0.0f;
  rig.run(ms(500), stereo_sine(0.05f), [&](long k, float l, float, const Frame& f) {
    if (k > ms(100)) worst = std::max(worst, std::fabs(f.outL - l));
    EXPECT_EQ(f.outL, f.outR);
  });
  // Only the 18.5 kHz low-pass and the 15 Hz DC blocker shape a 1 kHz sine.
  EXPECT_LT(worst, 0.05f * 0.01f);
  EXPECT_EQ(rig.fx.control_voltageL, 0.0f);
  EXPECT_EQ(rig.fx.side_chainL.gain, kd_unity_gain);
}

TEST(CoreProcessing, HeavyLimitingReducesGain) {
  CoreRig rig;
  set_heavy(rig.fx);
  float peak = 0.0f;
  rig.run(kRate, stereo_sine(0.5f), [&](long k, float, float, const Frame& f) {
    if (k > kRate / 2) peak = std::max(peak, std::fabs(f.outL));
  });
  EXPECT_LT(rig.fx.control_voltageL, -10.0f);
  EXPECT_GE(rig.fx.control_voltageL, -100.0f);
  EXPECT_LT(peak, 0.5f);
  EXPECT_GT(peak, 0.01f);
}

TEST(CoreProcessing, LinkedModeSharesTheLargerReduction) {
  CoreRig rig;  // Linked by default
  set_heavy(rig.fx);
  rig.run(
      ms(300),
      [](long k) {
        return std::pair{sine(k, 0.5f), sine(k, 0.05f, 300.0f)};
      },
      [&](long, float, float, const Frame&) {
        ASSERT_EQ(rig.fx.control_voltageL, rig.fx.control_voltageR);
        ASSERT_EQ(rig.fx.side_chainL.gain, rig.fx.side_chainR.gain);
      });
  EXPECT_LT(rig.fx.control_voltageL, -10.0f);
}

TEST(CoreProcessing, LatVertWithIdenticalInputsDrivesOnlyTheSum) {
  CoreRig rig;
  set_heavy(rig.fx);
  rig.fx.qvs_mode(2);
  float prev_vc1R = 0.0f;
  rig.run(ms(300), stereo_sine(0.3f), [&](long, float, float, const Frame& f) {
    ASSERT_EQ(rig.fx.side_chainR.outA, 0.0f);
    ASSERT_LE(rig.fx.side_chainR.vc1, prev_vc1R);
    prev_vc1R = rig.fx.side_chainR.vc1;
    // yR = 0, so both outputs are yL / 2 / 1.584.
    ASSERT_EQ(f.outL, f.outR);
  });
  EXPECT_LT(rig.fx.control_voltageL, -5.0f);
}

TEST(CoreProcessing, EffectOutReachesDryThenShortCuts) {
  CoreRig rig;
  set_heavy(rig.fx);
  rig.run(ms(200), stereo_sine(0.5f));
  rig.fx.qvs_comp_in(false);
  const long start = rig.frame;
  bool meters_fell = false;
  float fade_at_10ms = 0.0f;
  rig.run(ms(2100), stereo_sine(0.5f), [&](long k, float l, float r, const Frame& f) {
    const long t = k - start;
    if (t == ms(10)) fade_at_10ms = rig.fx.output_fadeL.current;
    if (t >= ms(21)) {
      ASSERT_EQ(f.outL, l) << t;
      ASSERT_EQ(f.outR, r) << t;
    }
    if (t == ms(1000)) meters_fell = f.meterL < -40.0f && f.meterL > -100.0f;
    if (t >= ms(2050)) {
      ASSERT_EQ(f.meterL, -100.0f) << t;
      ASSERT_EQ(f.meterR, -100.0f) << t;
    }
  });
  EXPECT_TRUE(meters_fell);
  EXPECT_GT(fade_at_10ms, 0.1f);  // a cross-fade, not a jump
  EXPECT_EQ(rig.fx.meterL, -100.0f);

  // Back in: the side chains restart from a reset state, detectors kept.
  const float vc1 = rig.fx.side_chainL.vc1;
  rig.fx.qvs_comp_in(true);
  rig.fx.qv_recalc(64);
  const KdComp& c = rig.fx.side_chainL;
  EXPECT_EQ(c.gain, kd_unity_gain);
  EXPECT_EQ(c.lp_stateA, 0.0);
  EXPECT_EQ(c.dc_y1B, 0.0);
  EXPECT_EQ(c.outA, 0.0f);
  EXPECT_EQ(c.vc1, vc1);
  EXPECT_FALSE(rig.fx.output_fadeL.done);
  EXPECT_EQ(rig.fx.output_fadeL.target, 1.0f);
}

// Release: after a burst, vc1 falls to 1/e in 2 x R1 x C1.
TEST(CoreTimeConstants, ReleaseAfterBurst) {
  const std::pair<int, double> cases[] = {{1, 0.2076}, {2, 0.5996}, {3, 1.76}, {4, 3.52}};
  for (const auto& [pos, tau] : cases) {
    CoreRig rig;
    set_heavy(rig.fx);
    rig.fx.qvs_mode(0);
    rig.fx.qvs_timeconstL(pos);
    rig.run(ms(300), [](long k) { return std::pair{sine(k, 0.5f), 0.0f}; });
    rig.run_silence(ms(20));  // let the filters ring out
    const float v0 = rig.fx.side_chainL.vc1;
    ASSERT_GT(v0, 5.0f);
    long t = 0;
    while (rig.fx.side_chainL.vc1 > v0 / std::numbers::e_v<float> && t < 10 * kRate) {
      rig.run_silence(1);
      ++t;
    }
    EXPECT_NEAR(t / kRate, tau, tau * 0.01) << "position " << pos;
  }
}

// Position 1 releases in 2 x R1 x C1 = 0.2076 s at every rate the model
// holds at, from the lowest to the highest: the rate is the true one.
TEST(CoreTimeConstants, PositionOneReleaseAcrossTheRateRange) {
  for (float rate : {kd_min_rate, 2000.0f, 4000.0f, 8000.0f, 44100.0f, 96000.0f, kd_max_rate}) {
    CoreRig rig(rate);
    ASSERT_EQ(rig.fx.sample_rate, rate);
    set_heavy(rig.fx);
    rig.fx.qvs_mode(0);
    const long burst = static_cast<long>(rate * 0.3);
    rig.run(burst, [rate](long k) { return std::pair{sine(k, 0.5f, 200.0f, rate), 0.0f}; });
    rig.run_silence(static_cast<long>(rate * 0.02));  // let the filters ring out
    const float v0 = rig.fx.side_chainL.vc1;
    ASSERT_GT(v0, 5.0f) << rate;
    long t = 0;
    while (rig.fx.side_chainL.vc1 > v0 / std::numbers::e_v<float> && t < 10 * rate) {
      rig.run_silence(1);
      ++t;
    }
    EXPECT_NEAR(t / double(rate), 0.2076, 0.2076 * 0.01) << "rate " << rate;
  }
}

// Every position's attack and release at rates from the bottom of the range
// the model holds at to 192 kHz, against its values at 48 kHz: within 1 %
// (above 192 kHz the release departs further; core_rate_table_test bounds
// it to 768 kHz). The
// release starts from what 2 s of heavy limiting leaves (vc1 at the
// rectifier's ceiling of 100, the extra network charged through 2 Rk Ck for
// 2 s) and runs to 1/e in silence. The attack starts from rest under a drive
// that holds the rectifier at its ceiling and runs to 1 - 1/e of it; it may
// differ by half a frame of the slower rate beside the 1 %: the charge is a
// step per frame. Both channels (the kernel's two lanes), crossings
// interpolated between frames.
namespace timing {

// Seconds from the start of the run until vc1 (after each frame) crosses
// `level`, downwards or upwards, interpolated; -1 if not within `limit` s.
double crossing(CoreRig& rig, float rate, float level, bool down, double limit,
                const std::function<std::pair<float, float>(long)>& in) {
  float before = rig.fx.side_chainL.vc1;
  const long start = rig.frame;
  double at = -1.0;
  const long frames = static_cast<long>(limit * rate);
  while (at < 0.0 && rig.frame - start < frames) {
    rig.run(64, in, [&](long k, float, float, const Frame&) {
      const float v = rig.fx.side_chainL.vc1;
      EXPECT_EQ(v, rig.fx.side_chainR.vc1);
      if (at < 0.0 && (down ? v <= level : v >= level))
        at = (k - start + (before - level) / (before - v)) / static_cast<double>(rate);
      before = v;
    });
  }
  return at;
}

void settle(CoreRig& rig, int pos) {
  set_heavy(rig.fx);
  rig.fx.qvs_mode(0);
  rig.fx.qvs_timeconstL(pos);
  rig.fx.qvs_timeconstR(pos);
  rig.run(64 * 100, [](long) { return std::pair{0.0f, 0.0f}; });  // the parameter ramps finish
}

double release(float rate, int pos) {
  CoreRig rig(rate);
  settle(rig, pos);
  for (KdComp* c : {&rig.fx.side_chainL, &rig.fx.side_chainR}) {
    c->vc1 = 100.0f;
    c->vc2 = static_cast<float>(100.0 * -std::expm1(-2.0 / (2 * 100e3 * 8e-6)));
    c->vc3 = static_cast<float>(100.0 * -std::expm1(-2.0 / (2 * 100e3 * 20e-6)));
  }
  return crossing(rig, rate, 100.0f / std::numbers::e_v<float>, true, 20.0, [](long) { return std::pair{0.0f, 0.0f}; });
}

double attack(float rate, int pos) {
  CoreRig rig(rate);
  settle(rig, pos);
  for (KdComp* c : {&rig.fx.side_chainL, &rig.fx.side_chainR}) c->vc1 = c->vc2 = c->vc3 = 0.0f;
  const long start = rig.frame;
  // A loud square at half the rate: through the soft clip and DC blocker
  // it keeps the rectifier at its ceiling at every rate.
  return crossing(rig, rate, 100.0f * (1.0f - 1.0f / std::numbers::e_v<float>), false, 1.0, [start](long k) {
    const float x = (k - start) % 2 == 0 ? 1000.0f : -1000.0f;
    return std::pair{x, x};
  });
}

}  // namespace timing

TEST(CoreTimeConstants, EveryPositionHoldsAcrossTheRateRange) {
  const float rates[] = {kd_min_rate, 4000.0f,  11025.0f, 22050.0f,  32000.0f,
                         44100.0f,    88200.0f, 96000.0f, 176400.0f, 192000.0f};
  for (int pos = 1; pos <= 6; ++pos) {
    const double release48 = timing::release(48000.0f, pos);
    const double attack48 = timing::attack(48000.0f, pos);
    ASSERT_GT(release48, 0.0) << pos;
    ASSERT_GT(attack48, 0.0) << pos;
    for (float rate : rates) {
      ASSERT_EQ(CoreRig(rate).fx.sample_rate, rate);
      const double r = timing::release(rate, pos);
      EXPECT_NEAR(r, release48, 0.01 * release48) << "release, position " << pos << ", rate " << rate;
      const double half_frame = 0.5 / std::min(48000.0f, rate);
      const double a = timing::attack(rate, pos);
      EXPECT_NEAR(a, attack48, 0.01 * attack48 + half_frame) << "attack, position " << pos << ", rate " << rate;
    }
  }
}

// Charge: above 0.3 of drive, vc1 moves towards the rectified level through
// 160 ohms, so the step per frame is (level - vc1) / (2 x 160 x C1 x rate).
TEST(CoreTimeConstants, ChargeThroughAttackResistance) {
  const std::pair<int, double> cases[] = {{1, 0.64e-3}, {2, 0.64e-3}, {3, 1.28e-3}, {4, 2.56e-3}, {5, 1.28e-3}};
  for (const auto& [pos, tau] : cases) {
    KdComp c{};
    c.gain = kd_unity_gain;
    kd_init_params(c, 1.0f, kRate, pos);
    c.vc1 = c.vc2 = 50.0f;  // 50 below the rectifier ceiling: charging, not limited by 80
    const float before = c.vc1;
    kd_run_side_chain(c, 2.0f);  // saturates the clip, rectifier at its ceiling
    const double step = c.vc1 - before;
    ASSERT_GT(step, 0.0);
    EXPECT_NEAR((100.0 - before) / (step * kRate), tau, tau * 0.001) << "position " << pos;
  }
}

TEST(CoreTimeConstants, ChargeIsLimitedAndSmallDriveDischarges) {
  KdComp c{};
  c.gain = kd_unity_gain;
  kd_init_params(c, 1.0f, kRate, 1);
  kd_run_side_chain(c, 2.0f);  // 100 of drive against vc1 = 0: at most 80 counts
  EXPECT_FLOAT_EQ(c.vc1, 80.0f / (2.0f * 2e-6f * 160.0f * kRate));

  KdComp q{};
  q.gain = kd_unity_gain;
  kd_init_params(q, 0.0f, kRate, 1);  // pot 0: no drive at all
  q.vc1 = 10.0f;
  kd_run_side_chain(q, 0.5f);
  EXPECT_FLOAT_EQ(q.vc1, 10.0f + 10.0f / (-2.0f * 2e-6f * 51900.0f * kRate));
}

TEST(CoreTimeConstants, ExtraNetworksFollowAndPullBack) {
  struct Case {
    int pos;
    float KdComp::*vk;
    float KdComp::*unused;
  };
  for (const Case& cs : {Case{5, &KdComp::vc2, &KdComp::vc3}, Case{6, &KdComp::vc3, &KdComp::vc2}}) {
    KdComp c{};
    c.gain = kd_unity_gain;
    kd_init_params(c, 0.0f, kRate, cs.pos);
    c.vc1 = 10.0f;
    kd_run_side_chain(c, 0.0f);
    EXPECT_GT(c.*cs.vk, 0.0f) << cs.pos;
    EXPECT_EQ(c.*cs.unused, 0.0f) << cs.pos;
    const float rk = cs.pos == 5 ? 100000.0f : 100000.0f;
    const float ck = cs.pos == 5 ? 8e-6f : 2e-5f;
    const float v1 = 10.0f + 10.0f / (-2.0f * c.c1 * c.r1 * kRate);
    EXPECT_FLOAT_EQ(c.*cs.vk, v1 / (2.0f * ck * rk * kRate)) << cs.pos;
  }
}

TEST(CoreMeters, SelectionsAddTheInputTerm) {
  // A constant input passes no side chain signal (DC blocker), so cv = 0
  // and the meter settles on +-35.511364 x s.
  const std::pair<int, float> cases[] = {{0, 1.0f}, {1, 0.0f}, {2, -1.0f}};
  for (const auto& [mode, sign] : cases) {
    CoreRig rig;
    rig.fx.qvs_meter_modeL(mode);
    rig.fx.qvs_meter_modeR(mode);
    Frame last{};
    rig.run(
        ms(3000),
        [](long) {
          return std::pair{0.1f, 0.1f};
        },
        [&](long, float, float, const Frame& f) { last = f; });
    const float s = 1.584f * 0.1f * std::pow(10.0f, -14.0f / 20.0f);
    EXPECT_NEAR(last.meterL, sign * 35.511364f * s, 0.01f) << mode;
    EXPECT_EQ(last.meterL, last.meterR);
  }
}

TEST(CoreMeters, ReadTwiceTheControlVoltage) {
  CoreRig rig;
  set_heavy(rig.fx);
  rig.fx.qvs_meter_modeL(1);
  rig.fx.qvs_mode(0);
  rig.fx.qvs_timeconstL(4);  // slow release: cv hardly moves while the meter settles
  rig.run(ms(200), [](long k) { return std::pair{sine(k, 0.5f), 0.0f}; });
  rig.run_silence(ms(2000));
  // The 0.15 s smoothing lags a release of 3.52 s by a factor e^(0.15 / 3.52).
  EXPECT_NEAR(rig.fx.meterL / (2.0f * rig.fx.control_voltageL), std::exp(0.15 / 3.52), 0.005);
}

// Hostile samples must not poison the side chain, nor reach the output as
// part of the dry signal: the frame acts as silence whether the effect is in,
// fading out, or out with the short cut running (in the kernel and the plain
// code alike). Subnormal samples, which hosts hand over at every fade-out,
// act as silence the same way.
TEST(CoreHostileInput, NonFiniteOrHugeSampleActsLikeZero) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    bool switch_out;  // switch the effect out at 50 ms
    std::vector<long> bad_frames;
  };
  const Case cases[] = {
      {"effect in", false, {1000}},
      {"fading out", true, {ms(50) + 100, ms(600)}},
      {"out, short cut", true, {ms(2500), ms(2500) + 1}},
  };
  for (const Case& c : cases) {
    for (bool plain : {false, true}) {
      // The dry signal does not depend on the mode.
      for (int mode : c.switch_out ? std::vector<int>{1} : std::vector<int>{0, 1, 2}) {
        for (float bad : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3.0e38f, -2.2e38f,
                          std::numeric_limits<float>::denorm_min(), -1.0e-39f, 1.1754942e-38f}) {
          CoreRig a, b;
          for (CoreRig* r : {&a, &b}) {
            set_heavy(r->fx);
            r->fx.qvs_mode(mode);
            r->plain = plain;
          }
          auto feed = [&](float x) {
            return [&, x](long k) {
              const bool hit = std::find(c.bad_frames.begin(), c.bad_frames.end(), k) != c.bad_frames.end();
              return hit ? std::pair{x, -x} : stereo_sine(0.4f)(k);
            };
          };
          std::vector<Frame> fa, fb;
          const long len = c.bad_frames.back() + ms(20);
          for (CoreRig* r : {&a, &b}) {
            std::vector<Frame>& seen = r == &a ? fa : fb;
            r->run(ms(50), feed(r == &a ? bad : 0.0f), [&](long, float, float, const Frame& f) { seen.push_back(f); });
            if (c.switch_out) r->fx.qvs_comp_in(false);
            r->run(len - ms(50), feed(r == &a ? bad : 0.0f),
                   [&](long, float, float, const Frame& f) { seen.push_back(f); });
          }
          const auto where = [&](size_t i) {
            return ::testing::Message() << c.name << (plain ? " plain " : " kernel ") << bad << " mode " << mode
                                        << " frame " << i;
          };
          for (size_t i = 0; i < fa.size(); ++i) {
            ASSERT_EQ(fa[i].outL, fb[i].outL) << where(i);
            ASSERT_EQ(fa[i].outR, fb[i].outR) << where(i);
            ASSERT_EQ(fa[i].meterL, fb[i].meterL) << where(i);
          }
          if (c.switch_out && c.bad_frames[0] > ms(2200)) {
            EXPECT_EQ(fa[c.bad_frames[0]].outL, 0.0f);  // the short cut was running
            EXPECT_EQ(fa[c.bad_frames[0]].meterL, -100.0f);
          }
        }
      }
    }
  }
}

TEST(CoreHostileInput, LoudButFiniteSampleKeepsMetersFinite) {
  for (int mode : {0, 2}) {
    CoreRig rig;
    rig.fx.qvs_input_attenL(20);
    rig.fx.qvs_input_attenR(20);
    rig.fx.qvs_mode(mode);
    rig.run(
        ms(200),
        [](long k) {
          return k == 100 ? std::pair{1.0e38f, 1.0e38f} : stereo_sine(0.3f)(k);
        },
        [&](long k, float, float, const Frame& f) {
          ASSERT_TRUE(std::isfinite(f.meterL) && std::isfinite(f.meterR)) << k;
          ASSERT_TRUE(std::isfinite(f.outL) && std::isfinite(f.outR)) << k;
        });
    EXPECT_LT(std::fabs(rig.fx.meterL), 100.0f);  // one spike barely moves the needle
  }
}

bool tame(float v) { return std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL; }

TEST(CoreTail, DecayIntoSilenceFlushesToExactZeros) {
  for (int pos : {1, 5, 6}) {
    CoreRig rig;
    set_heavy(rig.fx);
    rig.fx.qvs_timeconstL(pos);
    rig.fx.qvs_timeconstR(pos);
    rig.run(ms(500), stereo_sine(0.7f, 220.0f));
    long last_nonzero = 0;
    rig.run(
        10 * static_cast<long>(kRate),
        [](long) {
          return std::pair{0.0f, 0.0f};
        },
        [&](long k, float, float, const Frame& f) {
          if (f.outL != 0.0f || f.outR != 0.0f) last_nonzero = k;
          ASSERT_TRUE(tame(f.meterL) && tame(f.outL)) << k;
        });
    EXPECT_LT(last_nonzero, rig.frame - static_cast<long>(kRate)) << pos;
    for (const KdComp* c : {&rig.fx.side_chainL, &rig.fx.side_chainR}) {
      for (double v : {c->lp_stateA, c->lp_stateB, c->dc_x1A, c->dc_y1A, c->dc_x1B, c->dc_y1B})
        EXPECT_EQ(v, 0.0) << pos;
      EXPECT_EQ(c->outA, 0.0f);
      for (float v : {c->vc1, c->vc2, c->vc3, c->gain}) EXPECT_TRUE(tame(v)) << pos;
    }
    EXPECT_TRUE(tame(rig.fx.meterL) && tame(rig.fx.meterR));
  }
}

// After limiting, a long silence brings every detector voltage, meter and
// control voltage to exactly 0 at high rates too. There a voltage a little
// above the flush level (1e-32) decays by steps below the smallest normal
// float, which the core's flush-to-zero mode would turn into no step at all.
// The detectors start at twice the flush level (a full decay from the
// limiting would take minutes of audio) and get two of their slowest time
// constants; both channels, the network of the position on both. The two
// highest usual rates: the first at which a voltage stalled (position 6) and
// 192 kHz (core_rate_table_test does the same at every rate to the top of
// the range, 768 kHz).
TEST(CoreTail, SilenceAtHighRatesReachesRest) {
  const double slowest[] = {0, 0.2076, 0.5996, 1.76, 3.52, 6.45, 13.4};  // s, per position
  for (float rate : {176400.0f, 192000.0f}) {
    for (int pos = 1; pos <= 6; ++pos) {
      CoreRig rig(rate);
      ASSERT_EQ(rig.fx.sample_rate, rate);
      set_heavy(rig.fx);
      rig.fx.qvs_timeconstL(pos);
      rig.fx.qvs_timeconstR(pos);
      rig.run(static_cast<long>(rate * 0.1), [rate](long k) {
        return std::pair{sine(k, 0.7f, 220.0f, rate), sine(k, -0.5f, 220.0f, rate)};
      });
      rig.run_silence(static_cast<long>(rate * 0.5));  // the filters ring out
      for (KdComp* c : {&rig.fx.side_chainL, &rig.fx.side_chainR}) {
        c->vc1 = 2e-32f;
        if (pos == 5) c->vc2 = 2e-32f;
        if (pos == 6) c->vc3 = 2e-32f;
      }
      rig.run_silence(static_cast<long>(rate * 2 * slowest[pos]));
      const CQvFx& fx = rig.fx;
      for (const KdComp* c : {&fx.side_chainL, &fx.side_chainR}) {
        EXPECT_EQ(c->vc1, 0.0f) << "rate " << rate << " position " << pos;
        EXPECT_EQ(c->vc2, 0.0f) << "rate " << rate << " position " << pos;
        EXPECT_EQ(c->vc3, 0.0f) << "rate " << rate << " position " << pos;
        EXPECT_EQ(c->gain, kd_unity_gain) << "rate " << rate << " position " << pos;
      }
      EXPECT_EQ(fx.control_voltageL, 0.0f) << rate << " " << pos;
      EXPECT_EQ(fx.control_voltageR, 0.0f) << rate << " " << pos;
      EXPECT_TRUE(tame(fx.meterL) && tame(fx.meterR)) << rate << " " << pos;
    }
  }
}

// A fade-out that ends in subnormal samples (every sample below the smallest
// normal float) gives exactly what silence gives, in every stereo mode and
// with the effect in or out, and leaves no subnormal value in the model's
// state. The calls give the caller its own floating-point modes back.
TEST(CoreTail, SubnormalTailActsAsSilence) {
  auto subnormal = [](long k) {
    const float x = static_cast<float>((k * 7919) % 2001 - 1000) * 1.1e-41f;  // up to 1.1e-38
    return std::pair{x, -0.5f * x};
  };
  for (bool effect_in : {true, false}) {
    for (int mode : {0, 1, 2}) {
      CoreRig a, b;
      for (CoreRig* r : {&a, &b}) {
        set_heavy(r->fx);
        r->fx.qvs_mode(mode);
        r->fx.qvs_timeconstL(6);
        r->run(ms(200), stereo_sine(0.7f, 220.0f));
        r->fx.qvs_comp_in(effect_in);
      }
      std::vector<Frame> fa, fb;
      a.run(ms(2500), subnormal, [&](long, float, float, const Frame& f) { fa.push_back(f); });
      b.run(
          ms(2500),
          [](long) {
            return std::pair{0.0f, 0.0f};
          },
          [&](long, float, float, const Frame& f) { fb.push_back(f); });
      for (size_t i = 0; i < fa.size(); ++i) {
        ASSERT_EQ(fa[i].outL, fb[i].outL) << effect_in << " mode " << mode << " frame " << i;
        ASSERT_EQ(fa[i].outR, fb[i].outR) << effect_in << " mode " << mode << " frame " << i;
        ASSERT_EQ(fa[i].meterL, fb[i].meterL) << effect_in << " mode " << mode << " frame " << i;
        ASSERT_EQ(fa[i].meterR, fb[i].meterR) << effect_in << " mode " << mode << " frame " << i;
        ASSERT_TRUE(tame(fa[i].outL) && tame(fa[i].outR) && tame(fa[i].meterL) && tame(fa[i].meterR)) << i;
      }
      const CQvFx& fx = a.fx;
      for (const KdComp* c : {&fx.side_chainL, &fx.side_chainR}) {
        for (double v : {c->lp_stateA, c->lp_stateB, c->dc_x1A, c->dc_y1A, c->dc_x1B, c->dc_y1B})
          EXPECT_TRUE(tame(static_cast<float>(v)) && std::fpclassify(v) != FP_SUBNORMAL);
        for (float v : {c->outA, c->outB, c->vc1, c->vc2, c->vc3, c->gain}) EXPECT_TRUE(tame(v));
      }
      for (float v : {fx.meterL, fx.meterR, fx.control_voltageL, fx.control_voltageR, fx.output_fadeL.current,
                      fx.meter_fadeR.current})
        EXPECT_TRUE(tame(v));
    }
  }
}

#if KD_FLUSH_MXCSR
// The flush modes are the core's own business: whatever the caller had set
// (nothing, or flush-to-zero and denormals-are-zero already) is what it has
// after each call.
TEST(CoreTail, CallerKeepsItsFloatingPointModes) {
  const unsigned host_modes[] = {0x1f80u, 0x1f80u | 0x8040u, 0x1f80u | 0x2000u};  // default, FTZ+DAZ, round down
  const unsigned saved = _mm_getcsr();
  for (unsigned modes : host_modes) {
    CoreRig rig;
    set_heavy(rig.fx);
    _mm_setcsr(modes);
    rig.fx.qv_recalc(64);
    const unsigned after_recalc = _mm_getcsr() & ~0x3fu;  // bits 0 ... 5 are sticky exception flags
    float o[4];
    rig.fx.qv_prc(1.0e-39f, 0.5f, &o[0], &o[1], &o[2], &o[3]);
    const unsigned after_prc = _mm_getcsr() & ~0x3fu;
    _mm_setcsr(saved);
    EXPECT_EQ(after_recalc, modes) << std::hex << modes;
    EXPECT_EQ(after_prc, modes) << std::hex << modes;
  }
}
#endif

}  // namespace
