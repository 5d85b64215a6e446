// The algorithm callbacks against the bare limiter: the same output bit for
// bit, in mono and stereo, across the 64-sample block splitting; the master
// bypass; the meter taps; the conversion of port values to core settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "../support/hostile_rates.h"
#include "../support/rate_warnings.h"
#include "CQvFx.h"
#include "KD19_Alg.h"
#include "KD19_Defs.h"
#include "aax_fixture.h"

namespace {

constexpr float kRate = 48000.0f;

// Core settings in the core's own units.
struct Settings {
  int gainL = 6, gainR = 6;
  float threshL = 0.0f, threshR = 0.0f;
  int tcL = 1, tcR = 1;
  int meterL = 1, meterR = 1;
  int mode = 1;
  bool in = false;
};

// The limiter driven directly, the way every owner drives it.
class RefCore {
public:
  explicit RefCore(float rate = kRate) {
    fx_ = new (mem_) CQvFx();
    fx_->qv_delegate_ctor();
    fx_->qv_srate(rate);
    fx_->qv_init();
  }
  ~RefCore() {
    fx_->qv_delegate_dctor();
    fx_->~CQvFx();
  }
  void apply(const Settings& s) {
    fx_->qvs_input_attenL(s.gainL);
    fx_->qvs_input_attenR(s.gainR);
    fx_->qvs_ac_threshL(s.threshL);
    fx_->qvs_ac_threshR(s.threshR);
    fx_->qvs_timeconstL(s.tcL);
    fx_->qvs_timeconstR(s.tcR);
    fx_->qvs_meter_modeL(s.meterL);
    fx_->qvs_meter_modeR(s.meterR);
    fx_->qvs_mode(s.mode);
    fx_->qvs_comp_in(s.in);
  }
  // One host buffer; inR null feeds silence. Returns the last meters.
  void run(const float* inL, const float* inR, float* outL, float* outR, int len, float meters[2]) {
    for (int start = 0; start < len; start += 64) {
      int n = std::min(64, len - start);
      fx_->qv_recalc(n);
      for (int i = start; i < start + n; ++i) {
        float yL, yR;
        fx_->qv_prc(inL[i], inR ? inR[i] : 0.0f, &yL, &yR, &meters[0], &meters[1]);
        outL[i] = yL;
        if (outR) outR[i] = yR;
      }
    }
  }

private:
  alignas(CQvFx) unsigned char mem_[sizeof(CQvFx)];
  CQvFx* fx_;
};

float expected_tap(float db) { return (std::min(3.0f, std::max(-20.0f, db)) + 20.0f) / 20.0f; }

std::vector<float> test_signal(size_t n, unsigned seed, float level) {
  std::vector<float> v(n);
  uint32_t state = seed;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    float noise = float(int32_t(state >> 8) - (1 << 23)) / float(1 << 23);
    v[i] = level * (0.7f * std::sin(0.13f * float(i)) + 0.3f * noise);
  }
  return v;
}

const int kBufferLengths[] = {65, 1, 64, 200, 7, 128, 513, 63, 1024};

class AaxAlgorithm : public ::testing::Test {
protected:
  std::unique_ptr<RecordingCollection> c = describe_kd19();
};

// Host settings and the core settings they must produce.
struct Step {
  std::vector<std::pair<const char*, double>> host;
  Settings core;
};

std::vector<Step> parameter_steps(bool mono) {
  Settings a;
  a.in = true;
  a.gainL = 14;  // 0.7
  a.gainR = 3;   // 0.15
  a.threshL = 0.6f * 10.0f;
  a.threshR = 0.45f * 10.0f;
  a.tcL = 3;     // 0.5
  a.tcR = 6;     // 1.0
  a.meterL = 0;  // 0.0
  a.meterR = 2;  // 1.0
  a.mode = mono ? 0 : 2;
  Settings b = a;
  b.gainL = 20;
  b.mode = mono ? 0 : 1;
  b.tcL = 5;  // 0.75
  Settings off = b;
  off.in = false;
  return {
      {{{In, 1.0},
        {GainL, 0.7},
        {GainR, 0.15},
        {ThreshL, 0.6},
        {ThreshR, 0.45},
        {TCLeft, 0.5},
        {TCRight, 1.0},
        {MeterL, 0.0},
        {MeterR, 1.0},
        {Mode, 1.0}},
       a},
      {{{GainL, 1.0}, {Mode, 0.5}, {TCLeft, 0.75}}, b},
      {{{In, 0.0}}, off},
  };
}

// Runs the effect through the fake host and the bare core side by side and
// compares every output sample bit for bit and the taps after every buffer.
// The host's sample rate and the private block's offset from a 64-byte
// boundary may be given; the bare core runs at the usable rate.
void compare_with_core(const RecEffect& effect, bool mono, float rate = kRate, size_t private_offset = 0) {
  FakeHost host(effect, rate, private_offset);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(host.private_data()) % 64, private_offset);
  EXPECT_EQ(static_cast<const CQvFx*>(host.private_data())->sample_rate, kd_usable_rate(rate));
  RefCore ref(kd_usable_rate(rate));
  Settings init;  // the ports' defaults, mode taken from the Mode port
  ref.apply(init);

  std::vector<Step> steps = parameter_steps(mono);
  size_t total = 0;
  for (int len : kBufferLengths) total += size_t(len);
  total *= steps.size();
  std::vector<float> inL = test_signal(total, 1, 0.9f), inR = test_signal(total, 2, 0.6f);
  std::vector<float> outL(total, 7.0f), outR(total, 7.0f), refL(total), refR(total);

  size_t at = 0;
  int buffer = 0;
  for (const Step& step : steps) {
    for (auto [id, v] : step.host) host.set(id, v);
    for (int len : kBufferLengths) {
      SCOPED_TRACE(testing::Message() << "buffer " << buffer++ << " of " << len);
      const size_t here = at;
      std::vector<float*> in = {&inL[here]}, out = {&outL[here]};
      if (!mono) {
        in.push_back(&inR[here]);
        out.push_back(&outR[here]);
      }
      host.process(in, out, len);
      float meters[2];
      ref.apply(step.core);
      ref.run(&inL[here], mono ? nullptr : &inR[here], &refL[here], mono ? nullptr : &refR[here], len, meters);
      ASSERT_EQ(std::memcmp(&outL[here], &refL[here], size_t(len) * 4), 0);
      ASSERT_TRUE(std::all_of(&outL[here], &outL[here] + len, [](float v) { return std::isfinite(v); }));
      if (!mono) {
        ASSERT_EQ(std::memcmp(&outR[here], &refR[here], size_t(len) * 4), 0);
      }
      EXPECT_EQ(host.tap(0), expected_tap(meters[0]));
      EXPECT_EQ(host.tap(1), expected_tap(meters[1]));
      at += size_t(len);
    }
  }
  if (mono) {  // the second channel is never written
    for (float v : outR) ASSERT_EQ(v, 7.0f);
  }
}

TEST_F(AaxAlgorithm, StereoMatchesTheBareCoreBitForBit) { compare_with_core(kd19_stereo(*c), false); }

TEST_F(AaxAlgorithm, MonoMatchesTheBareCoreWithSilentRightAndSeparateChannels) {
  compare_with_core(kd19_mono(*c), true);
}

// The host's rate goes to the core unchecked; a rate the model is not built
// for must run it at the nearest usable one (a few Hz used to crash the
// audio thread; 0, NaN or 20 Hz gave NaN or infinite output).
TEST_F(AaxAlgorithm, HostileSampleRatesRunTheCoreAtAUsableRate) {
  for (float rate : kd19test::kHostileRates) {
    SCOPED_TRACE(rate);
    compare_with_core(kd19_stereo(*c), false, rate);
  }
}

// An instance takes its rate once, when the host adds it (a new rate is a
// new instance): it warns then when the model does not hold at that rate,
// and processing adds nothing.
TEST_F(AaxAlgorithm, AnOutsideRateWarnsWhenTheInstanceIsAdded) {
  std::vector<float> rates(std::begin(kd19test::kHostileRates), std::end(kd19test::kHostileRates));
  rates.insert(rates.end(), {kRate, kd_min_rate, kd_max_rate, kd_min_rate * 0.5f, kd_max_rate * 2.0f});
  std::vector<float> l(256, 0.5f), r(256, 0.5f);
  for (const float rate : rates) {
    SCOPED_TRACE(rate);
    testing::internal::CaptureStderr();
    {
      FakeHost host(kd19_stereo(*c), rate);
      for (int n = 0; n < 3; ++n) host.process({l.data(), r.data()}, {l.data(), r.data()}, 256);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(kd19test::rate_warnings(log), kd19test::rate_outside_the_model(rate) ? 1 : 0) << log;
  }
}

// The object lives in the host's private block, which a host aligns to no
// more than 8 bytes: it must be built and run at every 8-byte offset (its
// 16-byte loads once faulted at 8 mod 16).
TEST_F(AaxAlgorithm, PrivateBlockAtEveryEightByteOffset) {
  for (size_t offset = 0; offset < 64; offset += 8) {
    SCOPED_TRACE(offset);
    compare_with_core(kd19_stereo(*c), false, kRate, offset);
  }
}

// The bypass passes the input through unchanged while the core keeps
// running with the effect out (fading from in); when it ends, output
// continues exactly as from a core that ran all along.
TEST_F(AaxAlgorithm, MasterBypassIsBitExactAndKeepsTheCoreRunning) {
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "mono" : "stereo");
    FakeHost host(mono ? kd19_mono(*c) : kd19_stereo(*c), kRate);
    RefCore ref;
    ref.apply(Settings{});
    Settings on;
    on.in = true;
    on.gainL = on.gainR = 20;
    on.mode = mono ? 0 : 1;
    Settings bypassed = on;
    bypassed.in = false;
    host.set(In, 1.0);
    host.set(GainL, 1.0);
    host.set(GainR, 1.0);

    const int len = 300;
    std::vector<float> inL = test_signal(len, 3, 1.0f), inR = test_signal(len, 4, 1.0f);
    std::vector<float> refL(len), refR(len);
    float meters[2];
    // Each phase: bypass port, core settings, buffers.
    const struct {
      double bypass;
      const Settings* core;
      int buffers;
    } phases[] = {{0.0, &on, 3}, {1.0, &bypassed, 4}, {0.0, &on, 2}};
    bool differed = false;
    for (const auto& phase : phases) {
      host.set(MasterBypassID, phase.bypass);
      for (int buffer = 0; buffer < phase.buffers; ++buffer) {
        // In place, as hosts often call it.
        std::vector<float> bufL = inL, bufR = inR;
        std::vector<float*> io = {bufL.data()};
        if (!mono) io.push_back(bufR.data());
        host.process(io, io, len);
        ref.apply(*phase.core);
        ref.run(inL.data(), mono ? nullptr : inR.data(), refL.data(), refR.data(), len, meters);
        if (phase.bypass != 0.0) {
          ASSERT_EQ(std::memcmp(bufL.data(), inL.data(), len * 4), 0);
          ASSERT_EQ(std::memcmp(bufR.data(), inR.data(), len * 4), 0);
          differed = differed || std::memcmp(refL.data(), inL.data(), len * 4) != 0;
        } else {
          ASSERT_EQ(std::memcmp(bufL.data(), refL.data(), len * 4), 0);
          if (!mono) {
            ASSERT_EQ(std::memcmp(bufR.data(), refR.data(), len * 4), 0);
          }
        }
        EXPECT_EQ(host.tap(0), expected_tap(meters[0]));
        EXPECT_EQ(host.tap(1), expected_tap(meters[1]));
      }
    }
    // The core was still fading out under the bypass, so the pass-through
    // was the adapter's doing.
    EXPECT_TRUE(differed);
  }
}

TEST_F(AaxAlgorithm, MeterTapsClampToTheShownRange) {
  FakeHost host(kd19_stereo(*c), kRate);
  host.set(In, 1.0);
  host.set(GainL, 1.0);
  host.set(GainR, 1.0);
  host.set(MeterL, 0.0);  // Bal: reads up with a positive input
  host.set(MeterR, 1.0);  // reversed Bal: reads down
  host.set(Mode, 0.0);
  std::vector<float> dc(4096, 1.0f), outL(4096), outR(4096);
  for (int i = 0; i < 12; ++i) host.process({dc.data(), dc.data()}, {outL.data(), outR.data()}, 4096);
  EXPECT_FLOAT_EQ(host.tap(0), 1.15f);
  EXPECT_EQ(host.tap(1), 0.0f);
}

// An empty buffer has no reading: the taps show the floor, never a 0 dB
// reading, and no output is written.
TEST_F(AaxAlgorithm, EmptyBufferLeavesOutputsAndReportsNoReading) {
  FakeHost host(kd19_stereo(*c), kRate);
  host.set(In, 1.0);
  std::vector<float> inL = test_signal(256, 5, 0.9f), outL(256), outR(256);
  host.process({inL.data(), inL.data()}, {outL.data(), outR.data()}, 256);
  for (int32_t len : {0, -5}) {
    std::vector<float> sentinel(8, 3.0f), sentinelR(8, 3.0f);
    host.set_tap(0, 0.7f);
    host.set_tap(1, 0.7f);
    host.process({inL.data(), inL.data()}, {sentinel.data(), sentinelR.data()}, len);
    EXPECT_EQ(host.tap(0), 0.0f);
    EXPECT_EQ(host.tap(1), 0.0f);
    for (size_t i = 0; i < 8; ++i) ASSERT_TRUE(sentinel[i] == 3.0f && sentinelR[i] == 3.0f);
  }
}

TEST(AaxConvert, SwitchValueTable) {
  struct Case {
    int n;
    float v;
    int expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {21, 0.3f, 6},
      {21, 1.0f, 20},
      {21, 0.0f, 0},
      {21, 0.95f, 19},
      {6, 1.0f, 5},
      {6, 0.0f, 0},
      {3, 0.5f, 1},
      {3, 0.33f, 0},
      {3, 0.34f, 1},
      {3, 1.0f, 2},
      {3, 1.02f, 3},
      {21, -0.5f, -10},
      {3, std::numeric_limits<float>::quiet_NaN(), 0},
      {3, inf, std::numeric_limits<int>::max()},
      {3, -inf, std::numeric_limits<int>::min()},
  };
  for (const Case& k : cases) EXPECT_EQ(CQvFx::qv_convert_switch_value(k.n, k.v), k.expected) << k.n << " " << k.v;
}

// What each port value makes of the core's settings after one call.
TEST_F(AaxAlgorithm, PortValuesBecomeCoreSettings) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    AAX_CFieldIndex port;
    float value;
    std::atomic<float> CQvFx::*atomic_f;
    std::atomic<int> CQvFx::*atomic_i;
    double expected;
  };
  const Case cases[] = {
      {"GainL 0.3", 3, 0.3f, &CQvFx::input_atten_targetL, nullptr, -14.0},
      {"GainR 1.0", 4, 1.0f, &CQvFx::input_atten_targetR, nullptr, 0.0},
      {"GainL NaN", 3, nan, &CQvFx::input_atten_targetL, nullptr, -20.0},
      {"ThreshL 0.25", 5, 0.25f, &CQvFx::ac_thresh_targetL, nullptr, 0.25},
      {"ThreshR NaN", 6, nan, &CQvFx::ac_thresh_targetR, nullptr, 0.0},
      {"TCLeft 1.0", 7, 1.0f, nullptr, &CQvFx::timeconst_targetL, 6},
      {"TCRight NaN", 8, nan, nullptr, &CQvFx::timeconst_targetR, 1},
      // Values far beyond 1 take the last position, as any value above 1
      // does; their position plus one must not wrap round to the first.
      {"TCLeft infinity", 7, std::numeric_limits<float>::infinity(), nullptr, &CQvFx::timeconst_targetL, 6},
      {"TCRight float limit", 8, std::numeric_limits<float>::max(), nullptr, &CQvFx::timeconst_targetR, 6},
      {"TCLeft -infinity", 7, -std::numeric_limits<float>::infinity(), nullptr, &CQvFx::timeconst_targetL, 1},
      {"MeterL 0.5", 1, 0.5f, nullptr, &CQvFx::meter_mode_targetL, 1},
      {"MeterR 1.0", 2, 1.0f, nullptr, &CQvFx::meter_mode_targetR, 2},
      {"Mode 1.0", 9, 1.0f, nullptr, &CQvFx::mode_target, 2},
      {"Mode NaN", 9, nan, nullptr, &CQvFx::mode_target, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    FakeHost host(kd19_stereo(*c), kRate);
    host.poke(k.port, k.value);
    float x = 0.0f, y;
    host.process({&x, &x}, {&y, &y}, 1);
    const CQvFx& fx = *static_cast<const CQvFx*>(host.private_data());
    if (k.atomic_f) {
      EXPECT_FLOAT_EQ((fx.*k.atomic_f).load(), float(k.expected));
    } else {
      EXPECT_EQ((fx.*k.atomic_i).load(), int(k.expected));
    }
  }
}

// A host with floating-point traps unmasked hands over NaN (quiet and
// signalling), infinities and the float limit on every port, and as its
// rate: nothing traps.
void hostile_ports(const RecEffect& effect) {
  const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::signaling_NaN(),
                          std::numeric_limits<float>::infinity(),  -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::max(),       -std::numeric_limits<float>::max()};
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  for (float v : values) {
    FakeHost host(effect, v);
    for (AAX_CFieldIndex port = 1; port <= 10; ++port) host.poke(port, v);
    float x = 0.5f, y;
    host.process({&x, &x}, {&y, &y}, 1);
  }
  std::_Exit(0);
}

TEST_F(AaxAlgorithm, HostileValuesNeverTrap) {
  EXPECT_EXIT(hostile_ports(kd19_stereo(*c)), ::testing::ExitedWithCode(0), "");
}

TEST_F(AaxAlgorithm, EffectSwitchFollowsInAndTheBypass) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float in;
    int32_t bypass;
    bool expected;
  };
  const Case cases[] = {{0.49f, 0, false}, {0.5f, 0, true}, {1.0f, 0, true}, {1.0f, 1, false}, {nan, 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.in << " bypass " << k.bypass);
    FakeHost host(kd19_stereo(*c), kRate);
    host.poke(10, k.in);
    float bypass_bits;
    std::memcpy(&bypass_bits, &k.bypass, 4);
    host.poke(0, bypass_bits);
    float x = 0.0f, y;
    host.process({&x, &x}, {&y, &y}, 1);
    const CQvFx& fx = *static_cast<const CQvFx*>(host.private_data());
    EXPECT_EQ(fx.comp_in_target.load(), k.expected);
  }
}

TEST_F(AaxAlgorithm, InstanceCallbackSetsUpFromThePorts) {
  // The add action reads the Mode port for both effects; the mono process
  // callback then holds the mode at Left / Right.
  for (const RecEffect* e : {&kd19_mono(*c), &kd19_stereo(*c)}) {
    FakeHost host(*e, 44100.0f);
    const CQvFx& fx = *static_cast<const CQvFx*>(host.private_data());
    EXPECT_EQ(fx.sample_rate, 44100.0f);
    EXPECT_EQ(fx.mode_target.load(), 1);
    EXPECT_EQ(fx.mode_current, 1);
    EXPECT_FLOAT_EQ(fx.input_atten_targetL.load(), -14.0f);
    EXPECT_EQ(fx.meter_mode_targetR.load(), 1);
    EXPECT_EQ(fx.timeconst_targetL.load(), 1);
    EXPECT_FALSE(fx.comp_in_target.load());
    float x = 0.0f, y[2];
    std::vector<float*> in = {&x, &x}, out = {&y[0], &y[1]};
    if (e == &kd19_mono(*c)) {
      in.pop_back();
      out.pop_back();
    }
    host.process(in, out, 1);
    EXPECT_EQ(fx.mode_current, e == &kd19_mono(*c) ? 0 : 1);
  }
}

TEST_F(AaxAlgorithm, OtherInstanceActionsDoNothing) {
  FakeHost host(kd19_stereo(*c), kRate);
  std::vector<unsigned char> before(sizeof(CQvFx)), after(sizeof(CQvFx));
  std::memcpy(before.data(), host.private_data(), before.size());
  for (int action : {2, 99, -1})
    EXPECT_EQ(KD19_AlgorithmInitFunction(static_cast<const SKD19_Alg_Context*>(host.context()),
                                         AAX_EComponentInstanceInitAction(action)),
              0);
  std::memcpy(after.data(), host.private_data(), after.size());
  EXPECT_EQ(before, after);
}

// One call with several instances processes each with its own settings.
TEST_F(AaxAlgorithm, OneCallProcessesEveryInstance) {
  const int len = 150;
  std::vector<float> in = test_signal(len, 9, 0.8f);
  std::vector<std::vector<float>> together(4, std::vector<float>(len)), apart(4, std::vector<float>(len));
  FakeHost a1(kd19_stereo(*c), kRate), b1(kd19_stereo(*c), kRate);
  FakeHost a2(kd19_stereo(*c), kRate), b2(kd19_stereo(*c), kRate);
  for (FakeHost* h : {&a1, &a2}) h->set(In, 1.0);
  for (FakeHost* h : {&b1, &b2}) {
    h->set(In, 1.0);
    h->set(GainL, 1.0);
    h->set(Mode, 1.0);
  }
  a1.prepare({in.data(), in.data()}, {together[0].data(), together[1].data()}, len);
  b1.prepare({in.data(), in.data()}, {together[2].data(), together[3].data()}, len);
  void* const both[2] = {a1.context(), b1.context()};
  a1.component().process(both, both + 2);
  a2.process({in.data(), in.data()}, {apart[0].data(), apart[1].data()}, len);
  b2.process({in.data(), in.data()}, {apart[2].data(), apart[3].data()}, len);
  EXPECT_EQ(together, apart);
  EXPECT_NE(together[0], together[2]);
}

}  // namespace
