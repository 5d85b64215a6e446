// The model at the host's true rate from 8 kHz to 768 kHz: per
// time-constant position, the release after a charge against its time at
// 48 kHz, and every state exactly 0 after a long silence.
//
// The charge is real: 0.5 s of a loud 200 Hz tone with heavy limiting
// (threshold 10, 0 dB input), so the detector and its extra network hold
// what the charge phase leaves at that rate. The release runs from the
// detector's voltage 20 ms into the silence to 1/e of it (both channels,
// the kernel's two lanes; crossing interpolated between blocks). The
// model's discrete steps leave a different share in the extra networks at
// low rates, so the bound is per position: what the README states, with a
// margin of a few tenths of a percent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "core_rig.h"

namespace {

constexpr float kRates[] = {8000.0f,  11025.0f,  16000.0f,  22050.0f,  32000.0f,  44100.0f,  48000.0f, 88200.0f,
                            96000.0f, 176400.0f, 192000.0f, 352800.0f, 384000.0f, 705600.0f, 768000.0f};

// Charges of a twentieth of a second and of half a second.
constexpr double kCharges[] = {0.05, 0.5};

// Largest release deviation from 48 kHz allowed per position (1 ... 6).
constexpr double kBound[] = {0, 0.005, 0.005, 0.005, 0.015, 0.0125, 0.005};

// Silence in blocks of 64 through the block entry point.
void silence(CQvFx& fx, long frames) {
  float zero[64] = {}, outL[64], outR[64], mL, mR;
  for (long done = 0; done < frames; done += 64) {
    fx.qv_recalc(64);
    fx.qv_prc_block(zero, zero, outL, outR, 64, &mL, &mR);
  }
}

struct Release {
  double seconds = -1.0;
  bool true_rate = false;
};

Release release_after_charge(float rate, int pos, double charge) {
  CoreRig rig(rate);
  Release r;
  r.true_rate = rig.fx.sample_rate == rate && rig.fx.side_chainL.sample_rate == rate;
  set_heavy(rig.fx);
  rig.fx.qvs_mode(0);
  rig.fx.qvs_timeconstL(pos);
  rig.fx.qvs_timeconstR(pos);
  silence(rig.fx, 64 * 100);  // the parameter ramps finish
  rig.run(static_cast<long>(rate * charge), [rate](long k) {
    const float x = sine(k, 0.5f, 200.0f, rate);
    return std::pair{x, x};
  });
  silence(rig.fx, static_cast<long>(rate * 0.02));
  const float v0 = rig.fx.side_chainL.vc1;
  const double level = v0 / std::numbers::e;
  // Blocks of 64 frames; the crossing is found between two block ends,
  // where the release is exponential to far better than the bounds need:
  // interpolated in the logarithm.
  double before = v0;
  const long limit = static_cast<long>(rate * 30.0) / 64;
  float zero[64] = {}, out[64], m;
  for (long b = 0; b < limit; ++b) {
    rig.fx.qv_recalc(64);
    rig.fx.qv_prc_block(zero, zero, out, out, 64, &m, &m);
    const double v = rig.fx.side_chainL.vc1;
    EXPECT_EQ(rig.fx.side_chainL.vc1, rig.fx.side_chainR.vc1);
    if (v <= level) {
      const double frames = 64.0 * (b + std::log(before / level) / std::log(before / v));
      r.seconds = frames / static_cast<double>(rate);
      break;
    }
    before = v;
  }
  return r;
}

// Every state exactly 0: the detectors start at twice the flush level (a
// full decay from the charge would take minutes of audio at the top rates)
// and get two of their position's slowest time constants.
void rests(float rate, int pos) {
  const double slowest[] = {0, 0.2076, 0.5996, 1.76, 3.52, 6.45, 13.4};  // s, per position
  CoreRig rig(rate);
  EXPECT_EQ(rig.fx.sample_rate, rate) << "the model does not run at the host's rate";
  set_heavy(rig.fx);
  rig.fx.qvs_timeconstL(pos);
  rig.fx.qvs_timeconstR(pos);
  rig.run(static_cast<long>(rate * 0.1), [rate](long k) {
    return std::pair{sine(k, 0.7f, 220.0f, rate), sine(k, -0.5f, 220.0f, rate)};
  });
  silence(rig.fx, static_cast<long>(rate * 0.5));
  for (KdComp* c : {&rig.fx.side_chainL, &rig.fx.side_chainR}) {
    c->vc1 = 2e-32f;
    if (pos == 5) c->vc2 = 2e-32f;
    if (pos == 6) c->vc3 = 2e-32f;
  }
  silence(rig.fx, static_cast<long>(rate * 2 * slowest[pos]));
  const CQvFx& fx = rig.fx;
  for (const KdComp* c : {&fx.side_chainL, &fx.side_chainR}) {
    EXPECT_EQ(c->vc1, 0.0f) << "rate " << rate << " position " << pos;
    EXPECT_EQ(c->vc2, 0.0f) << "rate " << rate << " position " << pos;
    EXPECT_EQ(c->vc3, 0.0f) << "rate " << rate << " position " << pos;
    for (double v : {c->lp_stateA, c->lp_stateB, c->dc_x1A, c->dc_y1A, c->dc_x1B, c->dc_y1B})
      EXPECT_EQ(v, 0.0) << "rate " << rate << " position " << pos;
    EXPECT_EQ(c->gain, kd_unity_gain) << "rate " << rate << " position " << pos;
  }
  EXPECT_EQ(fx.control_voltageL, 0.0f) << rate << " " << pos;
  EXPECT_EQ(fx.control_voltageR, 0.0f) << rate << " " << pos;
}

TEST(CoreRateTable, ReleaseAfterAChargeAtTheHostsTrueRate) {
  for (const double charge : kCharges) {
    std::printf("release after a charge of %g s against 48 kHz, per cent:\n%9s", charge, "rate");
    for (int pos = 1; pos <= 6; ++pos) std::printf("%8d", pos);
    std::printf("\n");
    double base[7] = {};
    for (int pos = 1; pos <= 6; ++pos) {
      base[pos] = release_after_charge(48000.0f, pos, charge).seconds;
      ASSERT_GT(base[pos], 0.0) << pos;
    }
    for (float rate : kRates) {
      std::printf("%9.0f", double(rate));
      for (int pos = 1; pos <= 6; ++pos) {
        const Release r = release_after_charge(rate, pos, charge);
        EXPECT_TRUE(r.true_rate) << "rate " << rate << ": the model does not run at it";
        const double deviation = r.seconds / base[pos] - 1.0;
        std::printf("%+8.2f", 100.0 * deviation);
        EXPECT_LE(std::fabs(deviation), kBound[pos])
            << "position " << pos << ", rate " << rate << ", charge " << charge;
      }
      std::printf("\n");
    }
  }
}

TEST(CoreRateTable, EveryStateRestsAfterSilence) {
  for (float rate : kRates)
    for (int pos = 1; pos <= 6; ++pos) rests(rate, pos);
}

}  // namespace
