// The flush modes are in force inside the core's own arithmetic, not only
// at its door: inputs are checked apart from them (a subnormal sample is
// silence), so only a value the core itself computes from normal samples
// shows whether the modes were set. While the effect switch fades, the dry
// share of a sample just above the smallest normal float falls below it:
// with the modes set it is 0, without them a subnormal reaches the output
// (and every later operation on it costs many times its usual time).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core_rig.h"
#include "kd_flush_scope.h"

namespace {

#if KD_FLUSH_MXCSR
bool subnormal(float v) { return std::fpclassify(v) == FP_SUBNORMAL; }

TEST(CoreFlushModes, DrySharesBelowTheSmallestNormalAreZeroDuringTheSwitchFade) {
  struct Case {
    const char* name;
    bool effect_in;  // the position the switch moves to
    int mode;
    bool block;  // qv_prc_block and qv_run_block, whose one scope covers a whole block
  };
  const Case cases[] = {
      {"switch out, stereo", false, 0, false},        {"switch out, Lat/Vert", false, 2, false},
      {"switch in, stereo", true, 0, false},          {"switch in, linked", true, 1, false},
      {"switch out, stereo, blocks", false, 0, true}, {"switch in, Lat/Vert, blocks", true, 2, true},
  };
  const float x = 1.5f * FLT_MIN;  // normal; half of it is not
  const unsigned saved = _mm_getcsr();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreRig rig;
    rig.fx.qvs_mode(c.mode);
    rig.fx.qvs_comp_in(!c.effect_in);
    rig.run_silence(4800);
    rig.fx.qvs_comp_in(c.effect_in);
    // A caller without flush-to-zero and denormals-are-zero of its own.
    _mm_setcsr(saved & ~0x8040u);
    int fading = 0, bad = 0;
    long first_bad = -1;
    auto seen = [&](long k, const Frame& f) {
      const float o = rig.fx.output_fadeL.current;
      if (o > 0.05f && o < 0.6f) ++fading;  // the dry share 1.5 (1 - o) FLT_MIN is then below FLT_MIN
      if (subnormal(f.outL) || subnormal(f.outR) || subnormal(f.meterL) || subnormal(f.meterR)) {
        if (first_bad < 0) first_bad = k;
        ++bad;
      }
    };
    if (c.block) {
      // Blocks of 16 frames; each block's last frame carries its meters.
      constexpr int kBlock = 16;
      float inL[kBlock], inR[kBlock], outL[kBlock], outR[kBlock];
      for (long k = 0; k < 48000; k += kBlock) {
        std::fill(inL, inL + kBlock, x);
        std::fill(inR, inR + kBlock, -x);
        Frame f{};
        if (k / kBlock % 2 == 0) {
          rig.fx.qv_recalc(kBlock);
          rig.fx.qv_prc_block(inL, inR, outL, outR, kBlock, &f.meterL, &f.meterR);
        } else {
          rig.fx.qv_run_block(inL, inR, outL, outR, kBlock, &f.meterL, &f.meterR);
        }
        for (int i = 0; i < kBlock; ++i) {
          f.outL = outL[i];
          f.outR = outR[i];
          seen(k + i, f);
        }
      }
    } else {
      rig.run(
          48000,
          [&](long) {
            return std::pair{x, -x};
          },
          [&](long k, float, float, const Frame& f) { seen(k, f); });
    }
    const unsigned after = _mm_getcsr();
    _mm_setcsr(saved);
    EXPECT_GT(fading, 10) << "the fade did not pass where the dry share is subnormal";
    EXPECT_EQ(bad, 0) << "first subnormal output at frame " << first_bad;
    EXPECT_EQ(after & 0x8040u, 0u) << "the caller's modes are its own";
  }
}
#endif

}  // namespace
