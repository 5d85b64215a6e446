// The core against the equations themselves: a short sequence from the
// long double transcription in golden_model.h, and the two boundaries where
// a float model must take the equations' branch exactly (the soft clip at
// |u| = 1, the detector at d = 0.3).
#include <gtest/gtest.h>

#include <cmath>

#include "core_rig.h"
#include "golden_run.h"

namespace {

// The kernel (qv_prc) and the plain code (qv_prc_plain) in turn.
constexpr bool kPaths[] = {false, true};

const char* path_name(bool plain) { return plain ? "plain" : "kernel"; }

// A short sequence beside the long double transcription of the equations
// (tolerances and why in golden_run.h).
TEST(CoreGolden, ShortSequenceFollowsTheEquations) {
  for (const golden::Settings& s : golden::cases()) {
    for (bool plain : kPaths) {
      const golden::Parting p = golden::run(s, plain);
      EXPECT_TRUE(p.close()) << path_name(plain) << " mode " << s.mode << " tc " << s.timeconst[0] << " rate "
                             << double(s.rate) << ": outputs " << p.out << ", meters " << p.meter << ", vc1 " << p.vc1
                             << ", deepest cv " << p.least_cv;
    }
  }
}

// A DC side-chain input of exactly 3.168 settles the low-pass on u = 1, where
// the soft clip's polynomial applies (3.168 x 2/3 in float, one ulp from the
// saturated 2.112). dc_x1A keeps the clipped value of the last frame.
TEST(CoreGolden, SoftClipAtExactlyTheScaleTakesThePolynomial) {
  const float poly = kd_clip_scale * (1.0f - 1.0f * 1.0f * 1.0f / 3.0f);
  const float saturated = kd_clip_scale * 2.0f / 3.0f;
  ASSERT_NE(poly, saturated);  // the boundary is visible in float

  KdComp c{};
  c.gain = kd_unity_gain;
  kd_init_params(c, 0.0f, 48000.0f, 1);
  for (int i = 0; i < 50; ++i) kd_run_side_chain(c, kd_clip_scale);
  ASSERT_EQ(c.lp_stateA, double(kd_clip_scale));
  EXPECT_EQ(c.dc_x1A, double(poly));
  EXPECT_EQ(c.dc_x1B, -double(poly));

  // Through CQvFx: 0 dB input gain makes 2.0 in exactly 3.168 of side-chain input.
  for (bool plain : kPaths) {
    CQvFx fx;
    fx.qvs_input_attenL(20);
    fx.qvs_input_attenR(20);
    fx.qvs_mode(0);
    fx.qv_srate(48000.0f);
    fx.qv_init();
    for (int b = 0; b < 2; ++b) {
      fx.qv_recalc(64);
      for (int i = 0; i < 64; ++i) {
        Frame f{};
        if (plain)
          fx.qv_prc_plain(2.0f, -2.0f, &f.outL, &f.outR, &f.meterL, &f.meterR);
        else
          fx.qv_prc(2.0f, -2.0f, &f.outL, &f.outR, &f.meterL, &f.meterR);
      }
    }
    ASSERT_EQ(fx.side_chainL.lp_stateA, double(kd_clip_scale)) << path_name(plain);
    EXPECT_EQ(fx.side_chainL.dc_x1A, double(poly)) << path_name(plain);
    EXPECT_EQ(fx.side_chainR.dc_x1A, -double(poly)) << path_name(plain);
    EXPECT_EQ(fx.side_chainR.dc_x1B, double(poly)) << path_name(plain);
  }
}

// The detector charges only where the rectified level exceeds vc1 by more
// than 0.3. With the rectifier at its ceiling the difference is the charge
// limit, so a limit of exactly 0.3 must discharge on every frame and the next
// float above it charge.
TEST(CoreGolden, ChargeStartsAboveThreeTenthsExactly) {
  struct Case {
    float limit;
    bool charges;
  };
  const Case cases[] = {{0.3f, false}, {std::nextafter(0.3f, 1.0f), true}, {std::nextafter(0.3f, 0.0f), false}};
  for (const Case& c : cases) {
    KdComp k{};
    k.gain = kd_unity_gain;
    kd_init_params(k, 1.0f, 48000.0f, 1);
    k.vc1 = 10.0f;
    k.charge_limit = c.limit;
    const float before = k.vc1;
    kd_run_side_chain(k, 3.0f);  // far into the clip: the rectifier sits at 100
    const float discharged = before + before / (-2.0f * k.c1 * k.r1 * 48000.0f);
    const float charged = before + c.limit / (2.0f * k.c1 * k.r_attack * 48000.0f);
    EXPECT_EQ(k.vc1, c.charges ? charged : discharged) << "side chain, limit " << c.limit;

    for (bool plain : kPaths) {
      CoreRig rig;
      rig.plain = plain;
      set_heavy(rig.fx);
      rig.fx.qvs_mode(0);
      rig.run(4800, stereo_sine(0.8f));  // charged, limiting
      for (KdComp* s : {&rig.fx.side_chainL, &rig.fx.side_chainR}) s->charge_limit = c.limit;
      rig.fx.side_chainR.charge_limit = 80.0f;  // the right lane keeps charging beside it
      float vc1 = rig.fx.side_chainL.vc1;
      // A loud square wave: the rectifier at its ceiling but for the
      // frames around each edge.
      const auto square = [](long k) {
        const float v = (k / 24) % 2 ? 2.5f : -2.5f;
        return std::pair{v, v};
      };
      long charging_frames = 0;
      rig.run(960, square, [&](long, float, float, const Frame&) {
        const float now = rig.fx.side_chainL.vc1;
        if (now > vc1) ++charging_frames;
        vc1 = now;
      });
      if (c.charges)
        EXPECT_GT(charging_frames, 800) << path_name(plain) << " limit " << c.limit;
      else
        EXPECT_EQ(charging_frames, 0) << path_name(plain) << " limit " << c.limit;
    }
  }
}

}  // namespace
