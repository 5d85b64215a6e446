// Setters, the pot law, sample-rate set-up and the per-block update.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

#include "core_rig.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

struct IntSetterCase {
  const char* name;
  void (CQvFx::*set)(int);
  int arg;
  float expected;  // stored target
};

float stored(const CQvFx& fx, const char* name) {
  const std::string n = name;
  if (n == "atten") return fx.input_atten_targetL.load(kRelaxed);
  if (n == "attenR") return fx.input_atten_targetR.load(kRelaxed);
  if (n == "tc") return static_cast<float>(fx.timeconst_targetL.load(kRelaxed));
  if (n == "tcR") return static_cast<float>(fx.timeconst_targetR.load(kRelaxed));
  if (n == "mode") return static_cast<float>(fx.mode_target.load(kRelaxed));
  if (n == "meter") return static_cast<float>(fx.meter_mode_targetL.load(kRelaxed));
  return static_cast<float>(fx.meter_mode_targetR.load(kRelaxed));
}

TEST(CoreSetters, IntegerSettersClampToTheirRange) {
  const IntSetterCase cases[] = {
      {"atten", &CQvFx::qvs_input_attenL, 25, 0.0f},
      {"atten", &CQvFx::qvs_input_attenL, -3, -20.0f},
      {"atten", &CQvFx::qvs_input_attenL, 6, -14.0f},
      {"attenR", &CQvFx::qvs_input_attenR, 21, 0.0f},
      {"attenR", &CQvFx::qvs_input_attenR, 0, -20.0f},
      {"tc", &CQvFx::qvs_timeconstL, 0, 1.0f},
      {"tc", &CQvFx::qvs_timeconstL, 9, 6.0f},
      {"tcR", &CQvFx::qvs_timeconstR, 5, 5.0f},
      {"tcR", &CQvFx::qvs_timeconstR, -7, 1.0f},
      {"mode", &CQvFx::qvs_mode, -1, 0.0f},
      {"mode", &CQvFx::qvs_mode, 3, 2.0f},
      {"meter", &CQvFx::qvs_meter_modeL, 7, 2.0f},
      {"meterR", &CQvFx::qvs_meter_modeR, -2, 0.0f},
      {"meterR", &CQvFx::qvs_meter_modeR, 1, 1.0f},
  };
  for (const auto& c : cases) {
    CQvFx fx;
    (fx.*c.set)(c.arg);
    EXPECT_EQ(stored(fx, c.name), c.expected) << c.name << "(" << c.arg << ")";
  }
}

TEST(CoreSetters, ThresholdKnobMapsToPotPosition) {
  const std::pair<float, float> cases[] = {{12.5f, 1.0f}, {-1.0f, 0.0f}, {7.0f, 0.7f},
                                           {10.0f, 1.0f}, {NAN, 0.0f},   {0.0f, 0.0f}};
  for (const auto& [knob, expected] : cases) {
    CQvFx fx;
    fx.qvs_ac_threshL(knob);
    fx.qvs_ac_threshR(knob);
    EXPECT_FLOAT_EQ(fx.ac_thresh_targetL.load(kRelaxed), expected) << knob;
    EXPECT_FLOAT_EQ(fx.ac_thresh_targetR.load(kRelaxed), expected) << knob;
  }
}

// The threshold target is the knob's tenth rounded to nearest whatever the
// caller's rounding and flush modes: knobs from 1e-30 to 10 every 997 units
// in the last place, and every knob from 7 to 7.125 (usual settings).
// A host's floating-point environment on the thread that calls the core.
struct Caller {
  const char* name;
  int rounding;
  bool flush;  // flush-to-zero and denormals-are-zero set (x86)
};

// Runs call() in the caller's environment, then restores the test's own.
template <class F>
void as_caller(const Caller& caller, F&& call) {
#if defined(__SSE__) || defined(_M_X64)
  const unsigned csr = _mm_getcsr();
  if (caller.flush) _mm_setcsr(csr | 0x8040);
#endif
  std::fesetround(caller.rounding);
  call();
  std::fesetround(FE_TONEAREST);
#if defined(__SSE__) || defined(_M_X64)
  _mm_setcsr(csr);
#endif
}

TEST(CoreSetters, ThresholdTenthRoundsToNearestInAnyCallersModes) {
  std::vector<float> knobs;
  for (std::uint32_t b = std::bit_cast<std::uint32_t>(1e-30f); b <= std::bit_cast<std::uint32_t>(10.0f); b += 997)
    knobs.push_back(std::bit_cast<float>(b));
  for (float k = 7.0f; k < 7.125f; k = std::nextafter(k, 8.0f)) knobs.push_back(k);
  std::vector<float> expected(knobs.size());
  for (std::size_t i = 0; i < knobs.size(); ++i) expected[i] = knobs[i] * 0.1f;  // round-to-nearest here

  const Caller callers[] = {{"to nearest", FE_TONEAREST, false},
                            {"toward zero", FE_TOWARDZERO, false},
                            {"upward", FE_UPWARD, false},
                            {"downward", FE_DOWNWARD, true}};
  CQvFx fx;
  for (const Caller& caller : callers) {
    long misses = 0;
    std::size_t first = 0;
    float first_got = 0.0f;
    as_caller(caller, [&] {
      for (std::size_t i = 0; i < knobs.size(); ++i) {
        fx.qvs_ac_threshL(knobs[i]);
        fx.qvs_ac_threshR(knobs[i]);
        const float l = fx.ac_thresh_targetL.load(kRelaxed), r = fx.ac_thresh_targetR.load(kRelaxed);
        if (std::bit_cast<std::uint32_t>(l) != std::bit_cast<std::uint32_t>(expected[i]) ||
            std::bit_cast<std::uint32_t>(r) != std::bit_cast<std::uint32_t>(expected[i]))
          if (misses++ == 0) {
            first = i;
            first_got = l;
          }
      }
    });
    EXPECT_EQ(misses, 0) << caller.name << ": first knob " << std::hexfloat << knobs[first] << " gave " << first_got
                         << " for " << expected[first] << std::defaultfloat << " (of " << knobs.size() << " knobs)";
  }
}

TEST(CoreSetters, TargetsWaitForTheNextBlock) {
  CoreRig rig;
  rig.fx.qvs_mode(2);
  rig.fx.qvs_meter_modeL(1);
  rig.fx.qvs_timeconstR(4);
  rig.fx.qvs_comp_in(false);
  EXPECT_EQ(rig.fx.mode_current, 1);
  EXPECT_EQ(rig.fx.meter_mode_currentL, 0);
  EXPECT_EQ(rig.fx.timeconst_currentR, 1);
  EXPECT_TRUE(rig.fx.comp_in_current);
  rig.fx.qv_recalc(64);
  EXPECT_EQ(rig.fx.mode_current, 2);
  EXPECT_EQ(rig.fx.meter_mode_currentL, 1);
  EXPECT_EQ(rig.fx.timeconst_currentR, 4);
  EXPECT_EQ(rig.fx.side_chainR.timeconst, 4);
  EXPECT_FALSE(rig.fx.comp_in_current);
}

TEST(CorePotLaw, EndsAndMiddle) {
  EXPECT_EQ(kd_pot_law(0.0f), 0.0f);
  EXPECT_EQ(kd_pot_law(1.0f), 1.0f);
  EXPECT_NEAR(kd_pot_law(0.5f), 0.32639f, 1e-5f);
  // Monotonic between the ends.
  float prev = 0.0f;
  for (int i = 1; i <= 100; ++i) {
    const float p = kd_pot_law(i / 100.0f);
    EXPECT_GT(p, prev) << i;
    prev = p;
  }
}

TEST(CoreSetup, SampleRateAloneOnlyChangesMeterCoefficient) {
  CQvFx fx;
  fx.qv_srate(44100.0f);
  fx.qv_init();
  const KdComp before = fx.side_chainL;
  fx.qv_srate(96000.0f);
  EXPECT_FLOAT_EQ(fx.meter_coeff, 1.0f / (96000.0f * 0.15f));
  EXPECT_EQ(fx.side_chainL.dc_coeffA, before.dc_coeffA);
  EXPECT_EQ(fx.side_chainL.lp_b0A, before.lp_b0A);
  EXPECT_EQ(fx.side_chainL.sample_rate, 44100.0f);
  fx.qv_init();
  EXPECT_EQ(fx.side_chainL.sample_rate, 96000.0f);
  EXPECT_EQ(fx.side_chainL.dc_coeffA, static_cast<double>(1.0f - 95.0f / 96000.0f));
  EXPECT_DOUBLE_EQ(fx.side_chainL.lp_b0A, 1.0 - std::exp(-2.0 * std::numbers::pi * 18500.0 / 96000.0));
  EXPECT_FLOAT_EQ(fx.output_fadeL.rate_up, 150.0f / 96000.0f);
  EXPECT_FLOAT_EQ(fx.meter_fadeR.rate_down, 1.5f / 96000.0f);
}

// Whatever rate an owner passes, the model runs at the true rate where its
// equations hold and at the nearest such rate elsewhere, and heavy limiting
// stays finite with the detector in range (a few Hz or less used to drive
// the detector voltage below 0 and a table lookup with it; up to 20 Hz gave
// NaN or infinite outputs).
TEST(CoreSetup, EveryRateRunsAtAUsableOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<float, float> cases[] = {
      {-44100.0f, 44100.0f},  {-1.0f, 44100.0f},      {0.0f, 44100.0f},       {nan, 44100.0f},
      {-inf, 44100.0f},       {1.0f, 1562.5f},        {4.0f, 1562.5f},        {20.0f, 1562.5f},
      {1562.0f, 1562.5f},     {1562.5f, 1562.5f},     {2000.0f, 2000.0f},     {4000.0f, 4000.0f},
      {22050.0f, 22050.0f},   {192000.0f, 192000.0f}, {192001.0f, 192001.0f}, {384000.0f, 384000.0f},
      {768000.0f, 768000.0f}, {768001.0f, 768000.0f}, {1.0e6f, 768000.0f},    {3.1e6f, 768000.0f},
      {1.0e9f, 768000.0f},    {inf, 768000.0f},
  };
  for (const auto& [rate, used] : cases) {
    for (bool plain : {false, true}) {
      CoreRig rig(rate);
      rig.plain = plain;
      EXPECT_EQ(rig.fx.sample_rate, used) << rate;
      EXPECT_EQ(rig.fx.side_chainL.sample_rate, used) << rate;
      EXPECT_EQ(rig.fx.meter_coeff, 1.0f / (used * 0.15f)) << rate;
      set_heavy(rig.fx);
      rig.fx.qvs_mode(2);
      rig.run(
          20000,
          [](long k) {
            return std::pair{sine(k, 4.0f, 997.0f), sine(k, -3.0f, 3001.0f)};
          },
          [&](long k, float, float, const Frame& f) {
            ASSERT_TRUE(std::isfinite(f.outL) && std::isfinite(f.outR)) << rate << " frame " << k;
            ASSERT_TRUE(std::isfinite(f.meterL) && std::isfinite(f.meterR)) << rate << " frame " << k;
            for (const KdComp* c : {&rig.fx.side_chainL, &rig.fx.side_chainR})
              ASSERT_TRUE(c->vc1 >= 0.0f && c->vc1 <= 100.0f) << rate << " frame " << k;
          });
      EXPECT_LT(rig.fx.control_voltageL, -1.0f) << rate;  // it limits
    }
  }
}

// A rate the model does not hold at is said, once per call, with the rate
// it runs at instead; a rate it holds at passes silently.
TEST(CoreSetup, RateOutsideTheModelIsLogged) {
  const std::pair<float, const char*> cases[] = {
      {48000.0f, ""},
      {192000.0f, ""},
      {384000.0f, ""},
      {768000.0f, ""},
      {1000.0f, "does not hold at a sample rate of 1000 Hz (it holds from 1562.5 to 768000 Hz); it runs at 1562.5 Hz"},
      {1536000.0f, "sample rate of 1536000 Hz (it holds from 1562.5 to 768000 Hz); it runs at 768000 Hz"},
      {3.072e6f, "sample rate of 3072000 Hz (it holds from 1562.5 to 768000 Hz); it runs at 768000 Hz"},
      {0.0f, "sample rate of 0 Hz (it holds from 1562.5 to 768000 Hz); it runs at 44100 Hz"},
  };
  for (const auto& [rate, said] : cases) {
    CQvFx fx;
    ::testing::internal::CaptureStderr();
    fx.qv_srate(rate);
    const std::string log = ::testing::internal::GetCapturedStderr();
    if (*said == '\0') {
      EXPECT_EQ(log, "") << rate;
    } else {
      EXPECT_NE(log.find("*** WARNING *** KD19: "), std::string::npos) << log;
      EXPECT_NE(log.find(said), std::string::npos) << log;
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
  }
}

TEST(CoreSetup, InitAppliesEveryTargetAtOnce) {
  CQvFx fx;
  fx.qvs_input_attenL(0);
  fx.qvs_input_attenR(20);
  fx.qvs_ac_threshR(5.0f);
  fx.qvs_timeconstL(6);
  fx.qvs_mode(0);
  fx.qv_srate(48000.0f);
  fx.qv_init();
  EXPECT_EQ(fx.input_atten_currentL, -20.0f);
  EXPECT_FLOAT_EQ(fx.gain_rampL.current, 0.1f);
  EXPECT_EQ(fx.gain_rampR.current, 1.0f);
  EXPECT_EQ(fx.gain_rampR.count, 0);
  EXPECT_EQ(fx.side_chainR.pot, kd_pot_law(0.5f));
  EXPECT_EQ(fx.side_chainL.timeconst, 6);
  EXPECT_EQ(fx.side_chainL.r3, 100000.0f);
  EXPECT_EQ(fx.side_chainL.c3, 2e-5f);
  EXPECT_EQ(fx.side_chainL.gain, kd_unity_gain);
  EXPECT_EQ(fx.side_chainL.charge_limit, 80.0f);
  EXPECT_EQ(fx.mode_current, 0);
}

TEST(CoreSetup, TimeConstantRowsKeepUnusedNetworks) {
  struct Row {
    int pos;
    float r1, c1;
  };
  const Row rows[] = {{1, 51900.0f, 2e-6f},  {2, 149900.0f, 2e-6f}, {3, 220000.0f, 4e-6f},
                      {4, 220000.0f, 8e-6f}, {5, 220000.0f, 4e-6f}, {6, 220000.0f, 2e-6f}};
  KdComp c{};
  kd_init_params(c, 0.0f, 48000.0f, 5);
  kd_load_timeconst(c, 6);  // position 6 keeps what position 5 loaded into R2/C2
  EXPECT_EQ(c.r2, 100000.0f);
  EXPECT_EQ(c.c2, 8e-6f);
  EXPECT_EQ(c.c3, 2e-5f);
  for (const Row& row : rows) {
    kd_load_timeconst(c, row.pos);
    EXPECT_EQ(c.r1, row.r1) << row.pos;
    EXPECT_EQ(c.c1, row.c1) << row.pos;
  }
  EXPECT_EQ(c.r_attack, 160.0f);
}

TEST(CoreSetup, ParameterInterpMovesATenthAndSnaps) {
  CQvFx fx;
  int changes = 0;
  EXPECT_FLOAT_EQ(fx.parameter_interp(0.0f, -20.0f, &changes), -18.0f);
  EXPECT_EQ(fx.parameter_interp(1.0f, 0.995f, &changes), 1.0f);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(fx.parameter_interp(0.3f, 0.3f, &changes), 0.3f);
  EXPECT_EQ(changes, 2);
}

TEST(CoreRecalc, OneFrameBlockCompletesEveryRamp) {
  // n < 1 never reaches the owners' contract; it must act like n = 1
  // instead of dividing by zero.
  for (int n : {1, 0, -5}) {
    CoreRig rig;
    rig.fx.qvs_input_attenL(20);
    rig.fx.qvs_ac_threshR(10.0f);
    rig.fx.qvs_timeconstL(3);
    rig.fx.qv_recalc(n);
    EXPECT_TRUE(std::isfinite(rig.fx.gain_rampL.step)) << n;
    EXPECT_TRUE(std::isfinite(rig.fx.side_chainR.pot_step)) << n;
    Frame f{};
    rig.fx.qv_prc(0.1f, 0.1f, &f.outL, &f.outR, &f.meterL, &f.meterR);
    for (const GainRamp* g : {&rig.fx.gain_rampL, &rig.fx.gain_rampR}) {
      EXPECT_EQ(g->count, 0) << n;
      EXPECT_EQ(g->current, g->target) << n;
    }
    for (const KdComp* c : {&rig.fx.side_chainL, &rig.fx.side_chainR}) {
      EXPECT_EQ(c->ramp_count, 0) << n;
      EXPECT_EQ(c->pot, c->pot_target) << n;
      EXPECT_EQ(c->bias, c->bias_target) << n;
    }
    EXPECT_EQ(rig.fx.side_chainL.timeconst, 3);
    EXPECT_EQ(rig.fx.side_chainL.c1, 4e-6f);
  }
}

TEST(CoreRecalc, GainRampsAcrossTheBlockAndSmoothsOverBlocks) {
  CoreRig rig;
  rig.fx.qvs_input_attenL(20);  // -14 dB -> 0 dB
  rig.fx.qv_recalc(64);
  EXPECT_FLOAT_EQ(rig.fx.input_atten_currentL, -12.6f);
  EXPECT_FLOAT_EQ(rig.fx.gain_rampL.target, std::pow(10.0f, -12.6f / 20.0f));
  EXPECT_EQ(rig.fx.gain_rampL.count, 64);
  EXPECT_EQ(rig.fx.gain_rampR.count, 64);  // both re-aimed, right one in place
  EXPECT_EQ(rig.fx.gain_rampR.step, 0.0f);
  rig.fx.qv_recalc(64);  // a new block before the first finished re-aims from where it is
  int blocks = 2;
  while (rig.fx.input_atten_currentL != 0.0f && blocks < 1000) {
    rig.fx.qv_recalc(64);
    ++blocks;
  }
  EXPECT_LT(blocks, 80);
  EXPECT_GT(blocks, 40);
}

// The quick updates (a settled block, the levels alone moved before every
// block, the effect out with its fades done) read the whole-number settings
// only after one of their setters ran: a setting moved in any of them is
// taken up at the next block, also after its setter stored the value
// already in force.
TEST(CoreRecalc, SettingsMovedBetweenQuickBlocksAreTakenUp) {
  struct Setting {
    const char* name;
    void (*set)(CQvFx&, int);
    int (*current)(const CQvFx&);
    int moved_to;  // -1: the effect switch, turned the other way
  };
  const Setting settings[] = {
      {"timeconstL", [](CQvFx& fx, int v) { fx.qvs_timeconstL(v); },
       [](const CQvFx& fx) { return fx.timeconst_currentL; }, 5},
      {"timeconstR", [](CQvFx& fx, int v) { fx.qvs_timeconstR(v); },
       [](const CQvFx& fx) { return fx.timeconst_currentR; }, 6},
      {"mode", [](CQvFx& fx, int v) { fx.qvs_mode(v); }, [](const CQvFx& fx) { return fx.mode_current; }, 2},
      {"meter_modeL", [](CQvFx& fx, int v) { fx.qvs_meter_modeL(v); },
       [](const CQvFx& fx) { return fx.meter_mode_currentL; }, 1},
      {"meter_modeR", [](CQvFx& fx, int v) { fx.qvs_meter_modeR(v); },
       [](const CQvFx& fx) { return fx.meter_mode_currentR; }, 2},
      {"comp_in", [](CQvFx& fx, int v) { fx.qvs_comp_in(v != 0); },
       [](const CQvFx& fx) { return int{fx.comp_in_current}; }, -1},
  };
  struct Situation {
    const char* name;
    bool levels_move;
    bool effect_out;
  };
  const Situation situations[] = {
      {"settled", false, false}, {"levels moved", true, false}, {"effect out", false, true}};
  for (const Situation& sit : situations) {
    for (const Setting& setting : settings) {
      CoreRig rig;
      set_heavy(rig.fx);
      if (sit.effect_out) rig.fx.qvs_comp_in(false);
      long blocks = 0;
      auto block = [&] {
        if (sit.levels_move) {
          const float t = blocks % 2 == 0 ? 9.0f : 10.0f;
          rig.fx.qvs_ac_threshL(t);
          rig.fx.qvs_ac_threshR(t);
        }
        ++blocks;
        rig.run(16, stereo_sine(0.5f), {}, 16);
      };
      // Past the ramps and the effect switch's fades.
      while ((blocks < 3000 || !rig.fx.meter_fadeL.done || !rig.fx.meter_fadeR.done) && blocks < 100000) block();
      ASSERT_TRUE(rig.fx.meter_fadeL.done && rig.fx.meter_fadeR.done) << sit.name;
      const int in_force = setting.current(rig.fx);
      const int moved = setting.moved_to >= 0 ? setting.moved_to : 1 - in_force;
      ASSERT_NE(in_force, moved) << setting.name;
      setting.set(rig.fx, in_force);
      block();
      EXPECT_EQ(setting.current(rig.fx), in_force) << sit.name << " " << setting.name;
      setting.set(rig.fx, moved);
      block();
      EXPECT_EQ(setting.current(rig.fx), moved) << sit.name << " " << setting.name;
      block();
      EXPECT_EQ(setting.current(rig.fx), moved) << sit.name << " " << setting.name;
    }
  }
}

// A tenth of a second of heavy limiting at time-constant position pos.
void limit_at(CoreRig& rig, int pos) {
  set_heavy(rig.fx);
  rig.fx.qvs_timeconstL(pos);
  rig.fx.qvs_timeconstR(pos);
  rig.run(4800, stereo_sine(0.5f));
}

TEST(CoreReset, KeepsDetectorVoltagesAndParameters) {
  for (int pos : {5, 6}) {
    CoreRig rig;
    limit_at(rig, pos);
    const KdComp before = rig.fx.side_chainL;
    ASSERT_GT(before.vc1, 1.0f);
    ASSERT_GT(pos == 5 ? before.vc2 : before.vc3, 0.1f);
    rig.fx.qv_reset_side_chains();
    const KdComp& c = rig.fx.side_chainL;
    EXPECT_EQ(c.gain, kd_unity_gain);
    for (double v : {c.lp_stateA, c.lp_stateB, c.dc_x1A, c.dc_y1A, c.dc_x1B, c.dc_y1B}) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(c.outA, 0.0f);
    EXPECT_EQ(c.outB, 0.0f);
    EXPECT_EQ(c.vc1, before.vc1);
    EXPECT_EQ(c.vc2, before.vc2);
    EXPECT_EQ(c.vc3, before.vc3);
    EXPECT_EQ(c.pot, before.pot);
    EXPECT_EQ(c.r1, before.r1);
    EXPECT_EQ(c.lp_b0A, before.lp_b0A);
  }
}

// The adapters reset the side chains on the host's thread, in whatever
// floating-point environment the host keeps there. The reset works out the
// kernel's figures again (the detector's time constants, the exponential
// stage's e^-2e), and those must be the bits of round-to-nearest: an object
// reset under a directed rounding or the flush modes processes on exactly as
// one reset under round-to-nearest, and the caller's exception flags come
// back as they were.
TEST(CoreReset, InAnyCallersModesGivesTheBitsOfRoundToNearest) {
  const Caller callers[] = {{"toward zero", FE_TOWARDZERO, false},
                            {"upward", FE_UPWARD, false},
                            {"downward", FE_DOWNWARD, false},
                            {"to nearest with flush modes", FE_TONEAREST, true}};
  struct Run {
    std::vector<std::uint32_t> bits;
    int flags_left = 0;
  };
  // Heavy limiting at positions 5 and 6 (every network's figures), a reset
  // in the caller's environment, then on in the test's own.
  auto run = [](const Caller* caller) {
    Run r;
    for (int pos : {5, 6}) {
      CoreRig rig;
      limit_at(rig, pos);
      if (caller != nullptr) {
        as_caller(*caller, [&] {
          std::feclearexcept(FE_ALL_EXCEPT);
          rig.fx.qv_reset_side_chains();
          r.flags_left = std::fetestexcept(FE_ALL_EXCEPT);
        });
      } else {
        rig.fx.qv_reset_side_chains();
      }
      rig.run(4800, stereo_sine(0.5f), [&r](long, float, float, const Frame& f) {
        for (float v : {f.outL, f.outR, f.meterL, f.meterR}) r.bits.push_back(std::bit_cast<std::uint32_t>(v));
      });
    }
    return r;
  };
  const Run nearest = run(nullptr);
  for (const Caller& caller : callers) {
    const Run got = run(&caller);
    ASSERT_EQ(got.bits.size(), nearest.bits.size());
    long differing = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < got.bits.size(); ++i)
      if (got.bits[i] != nearest.bits[i] && differing++ == 0) first = i;
    EXPECT_EQ(differing, 0) << caller.name << ": " << differing << " of " << got.bits.size()
                            << " values differ, the first at frame " << first / 4 % 4800 << " value " << first % 4;
    EXPECT_EQ(got.flags_left, 0) << caller.name << ": the reset left exception flags set";
  }
}

}  // namespace
