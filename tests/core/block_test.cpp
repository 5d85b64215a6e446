// qv_prc_block (after qv_recalc, and as qv_run_block, every other block)
// against qv_prc called once per frame: the same output and
// meter bits for every frame, and the same state after every block, over
// every mode, time constant, meter selection and effect switch, automation
// between blocks, blocks of 1 frame to more than 64, several rates, material
// from full scale down into subnormal samples with NaN and huge samples, and
// outputs written over the inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "automation_step.h"
#include "core_rig.h"
#include "kd_flush_scope.h"

namespace {

std::uint32_t bits(float x) {
  std::uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Every field of a side chain the processing writes, as bits.
std::vector<std::uint64_t> chain_state(const KdComp& c) {
  return {bits(c.gain),   bits(c.lp_stateA), bits(c.lp_stateB), bits(c.dc_x1A), bits(c.dc_y1A),
          bits(c.dc_x1B), bits(c.dc_y1B),    bits(c.outA),      bits(c.outB),   bits(c.bias),
          bits(c.pot),    bits(c.vc1),       bits(c.vc2),       bits(c.vc3),    std::uint64_t(c.ramp_count)};
}

std::vector<std::uint64_t> state(const CQvFx& fx) {
  std::vector<std::uint64_t> s = chain_state(fx.side_chainL);
  const std::vector<std::uint64_t> r = chain_state(fx.side_chainR);
  s.insert(s.end(), r.begin(), r.end());
  for (float x :
       {fx.control_voltageL, fx.control_voltageR, fx.meterL, fx.meterR, fx.gain_rampL.current, fx.gain_rampR.current,
        fx.output_fadeL.current, fx.output_fadeR.current, fx.meter_fadeL.current, fx.meter_fadeR.current})
    s.push_back(bits(x));
  return s;
}

// Loud programme (two tones under a swell, noise) whose level falls by
// 6 dB every `decay` frames, so that long runs pass through light limiting
// and silence into subnormal samples; now and then a NaN, an infinity or a
// huge sample.
struct Material {
  std::mt19937 rng;
  std::int64_t frame = 0;
  std::int64_t decay;
  Material(unsigned seed, std::int64_t decay) : rng(seed), decay(decay) {}
  std::pair<float, float> next() {
    const double level = std::ldexp(1.0, -static_cast<int>(frame / decay));
    const double t = static_cast<double>(frame++);
    const double swell = 0.6 + 0.4 * std::sin(t * 0.0007);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    float l = static_cast<float>(level * swell * (std::sin(t * 0.131) + 0.5 * std::sin(t * 0.0173))) +
              noise(rng) * float(level);
    float r = static_cast<float>(level * swell * std::sin(t * 0.0871 + 1.0)) - noise(rng) * float(level);
    switch (rng() % 4096) {
      case 0:
        l = NAN;
        break;
      case 1:
        r = INFINITY;
        break;
      case 2:
        l = -3e38f;
        break;
      case 3:
        r = 1e-39f;
        break;
      default:
        break;
    }
    return {l, r};
  }
};

struct Pair {
  CQvFx frame_wise, block_wise;
  long frames = 0;
  long blocks = 0;

  explicit Pair(float rate) {
    for (CQvFx* fx : {&frame_wise, &block_wise}) {
      fx->qv_srate(rate);
      fx->qv_init();
    }
  }

  template <typename F>
  void both(F&& set) {
    set(frame_wise);
    set(block_wise);
  }

  // One block of n frames through both; in_place writes the block path's
  // outputs over its input buffers. False at the first difference.
  ::testing::AssertionResult block(int n, Material& m, bool in_place) {
    std::vector<float> inL(n), inR(n), a_outL(n), a_outR(n), b_outL(n), b_outR(n);
    for (int i = 0; i < n; ++i) std::tie(inL[i], inR[i]) = m.next();
    float a_mL = 0.0f, a_mR = 0.0f, b_mL = 1.0f, b_mR = 1.0f;
    frame_wise.qv_recalc(n);
    for (int i = 0; i < n; ++i) frame_wise.qv_prc(inL[i], inR[i], &a_outL[i], &a_outR[i], &a_mL, &a_mR);
    const float* in[2] = {inL.data(), inR.data()};
    if (in_place) {
      b_outL = inL;
      b_outR = inR;
      in[0] = b_outL.data();
      in[1] = b_outR.data();
    }
    if (++blocks % 2 == 0) {
      block_wise.qv_run_block(in[0], in[1], b_outL.data(), b_outR.data(), n, &b_mL, &b_mR);
    } else {
      block_wise.qv_recalc(n);
      block_wise.qv_prc_block(in[0], in[1], b_outL.data(), b_outR.data(), n, &b_mL, &b_mR);
    }
    for (int i = 0; i < n; ++i)
      if (bits(a_outL[i]) != bits(b_outL[i]) || bits(a_outR[i]) != bits(b_outR[i]))
        return ::testing::AssertionFailure()
               << "frame " << frames + i << " of a block of " << n << ": out (" << a_outL[i] << ", " << a_outR[i]
               << ") per frame, (" << b_outL[i] << ", " << b_outR[i] << ") per block";
    frames += n;
    if (bits(a_mL) != bits(b_mL) || bits(a_mR) != bits(b_mR))
      return ::testing::AssertionFailure() << "meters at frame " << frames << ": (" << a_mL << ", " << a_mR
                                           << ") per frame, (" << b_mL << ", " << b_mR << ") per block";
    if (state(frame_wise) != state(block_wise))
      return ::testing::AssertionFailure() << "state differs after frame " << frames;
    return ::testing::AssertionSuccess();
  }
};

struct Rate {
  float hz;
};

class BlockTest : public ::testing::TestWithParam<Rate> {};

// Heavy limiting and its release in every mode and pair of time constants,
// then every setter moved at random between blocks of random length.
TEST_P(BlockTest, SameBitsAsFrameByFrame) {
  const float rate = GetParam().hz;
  Pair p(rate);
  std::mt19937 rng(1234);
  Material loud(7, std::int64_t{1} << 40);
  const int lengths[] = {1, 2, 3, 7, 31, 63, 64, 65, 100, 256};
  int which = 0;
  for (int mode = 0; mode < 3; ++mode)
    for (int tc = 1; tc <= 6; ++tc) {
      p.both([&](CQvFx& fx) { apply_limiting_settings(fx, mode, tc); });
      for (int b = 0; b < 40; ++b) {
        const int n = lengths[which++ % std::size(lengths)];
        ASSERT_TRUE(p.block(n, loud, b % 3 == 0)) << "mode " << mode << ", position " << tc;
      }
    }

  Material decaying(11, 20000);
  std::uniform_int_distribution<int> len(1, 64), what(0, 14), arg(-3, 25);
  std::uniform_real_distribution<float> knob(-1.0f, 11.0f);
  for (int b = 0; b < 8000; ++b) {
    const int moves = static_cast<int>(rng() % 3);
    for (int k = 0; k < moves; ++k) {
      const int w = what(rng), a = arg(rng);
      const float x = knob(rng);
      p.both([&](CQvFx& fx) { apply_automation_step(fx, w, a, x); });
    }
    const int n = rng() % 50 == 0 ? lengths[rng() % std::size(lengths)] : len(rng);
    ASSERT_TRUE(p.block(n, decaying, rng() % 4 == 0)) << "block " << b;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, BlockTest,
                         ::testing::Values(Rate{48000.0f}, Rate{44100.0f}, Rate{1562.5f}, Rate{192000.0f},
                                           Rate{768000.0f}),
                         [](const auto& info) { return std::to_string(static_cast<long>(info.param.hz)); });

// The effect out from a fresh object to well past its fade, and back in.
TEST(BlockTest, EffectOutAndBack) {
  Pair p(48000.0f);
  Material m(3, std::int64_t{1} << 40);
  p.both([](CQvFx& fx) { set_heavy(fx); });
  for (int b = 0; b < 200; ++b) ASSERT_TRUE(p.block(64, m, false));
  p.both([](CQvFx& fx) { fx.qvs_comp_in(false); });
  for (int b = 0; b < 3000; ++b) ASSERT_TRUE(p.block(b % 64 + 1, m, b % 2 == 0)) << "block " << b;
  p.both([](CQvFx& fx) { fx.qvs_comp_in(true); });
  for (int b = 0; b < 3000; ++b) ASSERT_TRUE(p.block(64 - b % 64, m, b % 2 == 1)) << "block " << b;
}

#if KD_FLUSH_MXCSR
// The caller's modes come back as they were, set or not.
TEST(BlockTest, CallersModesKept) {
  CoreRig rig;
  set_heavy(rig.fx);
  float in[64], outL[64], outR[64], mL, mR;
  for (int i = 0; i < 64; ++i) in[i] = sine(i, 0.9f);
  const unsigned saved = _mm_getcsr();
  for (unsigned csr : {saved & ~0x8040u, saved | 0x8000u, saved | kd_mxcsr_flush_bits}) {
    _mm_setcsr(csr);
    rig.fx.qv_recalc(64);
    rig.fx.qv_prc_block(in, in, outL, outR, 64, &mL, &mR);
    const unsigned after = _mm_getcsr();
    _mm_setcsr(saved);
    EXPECT_EQ(after & ~0x3fu, csr & ~0x3fu);  // the exception flags may be raised
  }
}
#endif

}  // namespace
