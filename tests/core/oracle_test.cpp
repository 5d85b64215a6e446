// The vector kernel of CQvFx::qv_prc against the plain per-channel
// processing (qv_prc_plain): long runs over every mode, time constant, meter
// selection, effect switch and parameter ramp must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>
#include <random>
#include <vector>

#include "automation_step.h"
#include "core_rig.h"
#include "kd_kernel_steps.h"

namespace {

constexpr double kTolerance = 1e-6;

struct Twin {
  CQvFx fast, plain;
  long frames = 0, differing = 0;
  double worst_out = 0.0, worst_meter = 0.0;

  Twin() {
    for (CQvFx* fx : {&fast, &plain}) {
      fx->qv_srate(CoreRig::kRate);
      fx->qv_init();
    }
  }

  template <typename F>
  void both(F&& set) {
    set(fast);
    set(plain);
  }

  void block(int n, const std::function<std::pair<float, float>(long)>& in) {
    fast.qv_recalc(n);
    plain.qv_recalc(n);
    for (int i = 0; i < n; ++i, ++frames) {
      const auto [l, r] = in(frames);
      Frame a{}, b{};
      fast.qv_prc(l, r, &a.outL, &a.outR, &a.meterL, &a.meterR);
      plain.qv_prc_plain(l, r, &b.outL, &b.outR, &b.meterL, &b.meterR);
      const double dout = std::max(std::fabs(a.outL - b.outL), std::fabs(a.outR - b.outR));
      const double dmeter = std::max(std::fabs(a.meterL - b.meterL), std::fabs(a.meterR - b.meterR));
      worst_out = std::max(worst_out, dout);
      worst_meter = std::max(worst_meter, dmeter);
      if (dout != 0.0 || dmeter != 0.0) ++differing;
    }
  }

  void run(long n, const std::function<std::pair<float, float>(long)>& in, int block_len = 64) {
    for (long done = 0; done < n; done += block_len) block(static_cast<int>(std::min<long>(block_len, n - done)), in);
  }
};

// Full-scale programme material: two tones with a slow swell, plus noise.
auto programme(unsigned seed, float amp) {
  auto rng = std::make_shared<std::mt19937>(seed);
  return [rng, amp](long k) {
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    const float swell = 0.55f + 0.45f * static_cast<float>(std::sin(k * 2e-5));
    const float l = amp * swell * (0.7f * sine(k, 1.0f, 997.0f) + 0.3f * sine(k, 1.0f, 61.0f) + noise(*rng));
    const float r = amp * swell * (0.6f * sine(k, 1.0f, 3001.0f) + 0.4f * sine(k, 1.0f, 110.0f) + noise(*rng));
    return std::pair{l, r};
  };
}

TEST(CoreOracle, EveryModeAndTimeConstantUnderLimiting) {
  for (int mode : {0, 1, 2}) {
    for (int tc = 1; tc <= 6; ++tc) {
      Twin t;
      t.both([&](CQvFx& fx) { apply_limiting_settings(fx, mode, tc); });
      t.run(static_cast<long>(CoreRig::kRate), programme(mode * 10 + tc, 1.0f));
      t.run(static_cast<long>(CoreRig::kRate) / 2, [](long) { return std::pair{0.0f, 0.0f}; });  // release
      EXPECT_LE(t.worst_out, kTolerance) << "mode " << mode << " tc " << tc;
      EXPECT_LE(t.worst_meter, kTolerance) << "mode " << mode << " tc " << tc;
      EXPECT_EQ(t.fast.side_chainL.vc1, t.plain.side_chainL.vc1);
      EXPECT_EQ(t.fast.side_chainR.vc2, t.plain.side_chainR.vc2);
      EXPECT_EQ(t.fast.side_chainL.vc3, t.plain.side_chainL.vc3);
      EXPECT_EQ(t.fast.side_chainR.lp_stateB, t.plain.side_chainR.lp_stateB);
      EXPECT_EQ(t.fast.side_chainL.dc_y1B, t.plain.side_chainL.dc_y1B);
    }
  }
}

// Every setter moving at random block boundaries, blocks of 1 to 64 frames,
// the effect switched in and out, silence and overloads in between.
TEST(CoreOracle, AutomationOverEverySetting) {
  std::mt19937 rng(20261214);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Twin t;
  const long total = 30 * static_cast<long>(CoreRig::kRate);
  while (t.frames < total) {
    const int what = pick(0, 11);
    const int a = pick(-2, 22);
    const float x = std::uniform_real_distribution<float>(-1.0f, 11.0f)(rng);
    t.both([&](CQvFx& fx) { apply_automation_step(fx, what, a, x); });
    const float amp = std::array{0.0f, 0.05f, 0.5f, 1.0f, 1.0f, 2.0f}[pick(0, 5)];
    const unsigned seed = rng();
    const auto src = programme(seed, amp);
    const int blocks = pick(1, 400);
    for (int b = 0; b < blocks; ++b) t.block(pick(1, 64), src);
  }
  EXPECT_LE(t.worst_out, kTolerance);
  EXPECT_LE(t.worst_meter, kTolerance);
  RecordProperty("differing_frames", static_cast<int>(t.differing));
}

// An owner may keep the object in a block aligned to no more than 8 bytes
// (the AAX host's private data): the kernel must give the same results at
// every 8-byte offset (its 16-byte loads once faulted at 8 mod 16).
TEST(CoreOracle, SameResultsAtEveryEightByteOffset) {
  alignas(64) static unsigned char block[sizeof(CQvFx) + 64];
  std::vector<float> first;
  for (size_t offset = 0; offset < 64; offset += 8) {
    CQvFx* fx = new (block + offset) CQvFx();
    fx->qv_srate(CoreRig::kRate);
    fx->qv_init();
    set_heavy(*fx);
    std::vector<float> got;
    const auto src = programme(5, 1.0f);
    for (long k = 0; k < 4800; k += 64) {
      fx->qv_recalc(64);
      for (long i = k; i < k + 64; ++i) {
        const auto [l, r] = src(i);
        Frame f{};
        fx->qv_prc(l, r, &f.outL, &f.outR, &f.meterL, &f.meterR);
        got.insert(got.end(), {f.outL, f.outR, f.meterL, f.meterR});
      }
    }
    EXPECT_LT(fx->control_voltageL, -5.0f) << offset;
    fx->~CQvFx();
    if (offset == 0)
      first = got;
    else
      EXPECT_EQ(got, first) << "offset " << offset;
  }
}

// The end of a decay, where the flush rules act: detector voltages set just
// above the larger of the flush level (1e-32) and the discharge step's floor
// (the smallest vc1 whose step is still a normal float), network voltages
// about them, then silence: the block entry point (the steady block's short
// ways) and the plain code give the same state bits after every block, at
// every position and at rates where either bound is the larger.
TEST(CoreOracle, DecaysThroughTheFlushRulesAlike) {
  for (float rate : {48000.0f, 176400.0f, kd_max_rate}) {
    for (int pos = 1; pos <= 6; ++pos) {
      for (float frames_above : {3.0f, 40.0f, 700.0f}) {
        CQvFx fast, plain;
        for (CQvFx* fx : {&fast, &plain}) {
          fx->qv_srate(rate);
          fx->qv_init();
          set_heavy(*fx);
          fx->qvs_timeconstL(pos);
          fx->qvs_timeconstR(pos == 6 ? 5 : pos);
        }
        int differing = 0, blocks = 0;
        for (CQvFx* fx : {&fast, &plain}) {
          for (KdComp* c : {&fx->side_chainL, &fx->side_chainR}) {
            // About frames_above discharge steps above the bound.
            const float k = 2.0f * c->c1 * c->r1 * c->sample_rate;
            const float bound = std::max(k * 0x1p-126f, 1e-32f);
            c->vc1 = bound * (1.0f + frames_above / k);
            c->vc2 = c->vc1 * 0.5f;
            c->vc3 = c->vc1 * 1.5f;
          }
        }
        std::vector<float> zero(64, 0.0f), out(64);
        float m[2];
        for (; blocks < 40; ++blocks) {
          fast.qv_recalc(64);
          fast.qv_prc_block(zero.data(), zero.data(), out.data(), out.data(), 64, &m[0], &m[1]);
          plain.qv_recalc(64);
          for (int i = 0; i < 64; ++i) plain.qv_prc_plain(0.0f, 0.0f, &out[0], &out[1], &m[0], &m[1]);
          for (auto [a, b] :
               {std::pair{&fast.side_chainL, &plain.side_chainL}, {&fast.side_chainR, &plain.side_chainR}})
            for (auto [x, y] : {std::pair{a->vc1, b->vc1}, {a->vc2, b->vc2}, {a->vc3, b->vc3}, {a->gain, b->gain}})
              differing += std::bit_cast<std::uint32_t>(x) != std::bit_cast<std::uint32_t>(y);
        }
        EXPECT_EQ(differing, 0) << "rate " << rate << ", position " << pos << ", " << frames_above << " steps";
      }
    }
  }
}

// The two rounding checks on their own, over the whole range that matters.
TEST(CoreOracle, StageLevelAndGainRoundLikeTheLibrary) {
  const float e[2] = {(0.1f + 0.6f) * 12.2f, (0.1f + 0.6f) * 12.2f};
  const double a2[2] = {std::exp(-2.0 * e[0]), std::exp(-2.0 * e[1])};
  long checked = 0;
  const kd_vec::StageRow* table = kd_vec::stage_table();
  for (float u = 4.0f; u < kd_vec::kDriveCeiling; u = std::nextafter(u, 100.0f) + (u * 0x1p-17f)) {
    const __m128 got = kd_vec::stage_level_pair(_mm_setr_ps(u, -u, 0.0f, 0.0f), e, a2);
    const float want[2] = {std::fabs(kd_stage_level(u, e[0])), std::fabs(kd_stage_level(-u, e[0]))};
    ASSERT_EQ(kd_vec::lane(got, 0), want[0]) << u;
    ASSERT_EQ(kd_vec::lane(got, 1), want[1]) << u;
    // The table (resting bias): the same level wherever it can make the
    // detector charge, and past the ceiling wherever the level is.
    // A quiet lane below the table (one channel crossing zero while the other
    // peaks) reads 0 and leaves the other lane's level as it is.
    const float below = u * 0x1p-3f;
    const __m128 quiet_lane1 = _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, 0));
    const __m128 tab = kd_vec::stage_level_table(_mm_setr_ps(u, -u, 0.0f, 0.0f), _mm_setzero_ps(), table, e, a2);
    const __m128 mixed = kd_vec::stage_level_table(_mm_setr_ps(u, below, 0.0f, 0.0f), quiet_lane1, table, e, a2);
    if (below < kd_vec::kStageTableLo && u >= kd_vec::kStageTableLo) {
      ASSERT_EQ(kd_vec::lane(mixed, 1), 0.0f) << u;
    }
    for (int i = 0; i < 2; ++i) {
      const float level = kd_vec::lane(tab, i);
      const float level_mixed = kd_vec::lane(mixed, 0);
      if (want[i] * 8.4f >= 100.0f) {
        ASSERT_GE(level * 8.4f, 100.0f) << u;
        ASSERT_GE(level_mixed * 8.4f, 100.0f) << u;
      } else if (want[i] > kd_vec::kStageRelevant) {
        ASSERT_EQ(level, want[i]) << u;
        ASSERT_EQ(level_mixed, want[0]) << u;
      } else {
        ASSERT_LE(level, kd_vec::kStageRelevant) << u;
      }
    }
    ++checked;
  }
  for (float cv = -23.5f; cv < 0.5f; cv += 0x1p-14f) {
    const __m128 got = kd_vec::gain_pair(_mm_setr_ps(cv, std::nextafter(cv, 1.0f), 0.0f, 0.0f));
    ASSERT_EQ(kd_vec::lane(got, 0), kd_element_gain(cv)) << cv;
    ASSERT_EQ(kd_vec::lane(got, 1), kd_element_gain(std::nextafter(cv, 1.0f))) << cv;
    ++checked;
  }
  EXPECT_GT(checked, 500000);
}

}  // namespace
