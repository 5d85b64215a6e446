// A freshly made object in each library variant: effect in or out as the
// variant says, every fade settled, audio passed straight through when out.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "CQvFx.h"

namespace {

#if KD19_AAX_SPLIT_CTOR
// The host hands over a block of memory; the object is built in it in two steps.
struct Built {
  alignas(CQvFx) unsigned char block[sizeof(CQvFx)];
  CQvFx* fx;
  Built() {
    std::memset(block, 0xAB, sizeof block);
    fx = new (block) CQvFx;
    EXPECT_EQ(fx->sample_rate, 0.0f);  // only cleared so far
    EXPECT_EQ(fx->bal_scale, 0.0f);
    fx->qv_delegate_ctor();
  }
  ~Built() {
    fx->qv_delegate_dctor();
    fx->~CQvFx();
  }
};
#else
struct Built {
  CQvFx object;
  CQvFx* fx = &object;
};
#endif

TEST(CoreFreshObject, DefaultsAndFades) {
  Built b;
  CQvFx& fx = *b.fx;
  const bool in = KD19_COMP_IN_DEFAULT != 0;
  EXPECT_EQ(fx.comp_in_current, in);
  EXPECT_EQ(fx.comp_in_target.load(), in);
  for (const FadeRamp* f : {&fx.output_fadeL, &fx.output_fadeR, &fx.meter_fadeL, &fx.meter_fadeR}) {
    EXPECT_EQ(f->current, in ? 1.0f : 0.0f);
    EXPECT_EQ(f->target, in ? 1.0f : 0.0f);
    EXPECT_TRUE(f->done);
  }
  EXPECT_EQ(fx.sample_rate, 44100.0f);
  EXPECT_EQ(fx.input_atten_currentL, -14.0f);
  EXPECT_EQ(fx.mode_current, 1);
  EXPECT_EQ(fx.timeconst_currentR, 1);
  EXPECT_FLOAT_EQ(fx.gain_rampL.current, 0.19952624f);
  EXPECT_EQ(fx.side_chainL.gain, kd_unity_gain);
  EXPECT_EQ(fx.side_chainR.pot, 0.0f);
  EXPECT_EQ(fx.side_chainR.bias, 0.6f);
  EXPECT_FLOAT_EQ(fx.meter_coeff, 1.0f / (0.15f * 44100.0f));
  EXPECT_FLOAT_EQ(fx.bal_scale, 35.511364f);

  fx.qv_srate(48000.0f);
  fx.qv_init();
  fx.qv_recalc(64);
  for (int i = 0; i < 64; ++i) {
    float oL, oR, mL, mR;
    const float x = 0.25f * static_cast<float>(i % 7) - 0.7f;
    fx.qv_prc(x, -x, &oL, &oR, &mL, &mR);
    if (!in) {
      EXPECT_EQ(oL, x);
      EXPECT_EQ(oR, -x);
      EXPECT_EQ(mL, -100.0f);
      EXPECT_EQ(mR, -100.0f);
    } else {
      EXPECT_GT(mL, -100.0f);
    }
  }
}

}  // namespace
