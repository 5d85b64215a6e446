// Audio through the effect equals the bare core driven in blocks of at most
// 64 frames, for any host buffer size and with in-place buffers; meters,
// zero-frame calls and sample-rate changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "../support/hostile_rates.h"
#include "../support/rate_warnings.h"
#include "CQvFx.h"
#include "vst2_test_host.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback);

namespace {

constexpr float kRate = 48000.0f;

std::vector<float> tone(int frames, float freq, float amplitude) {
  std::vector<float> s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    s[static_cast<size_t>(i)] = amplitude * std::sin(6.2831853f * freq * static_cast<float>(i) / kRate);
  return s;
}

// The core set up the way the effect sets up its own: default rate, the
// start-up positions, then the host's rate.
struct BareCore {
  explicit BareCore(float rate = kRate) {
    core.qv_srate(44100.0f);
    core.qv_init();
    core.qvs_input_attenL(6);
    core.qvs_input_attenR(6);
    core.qvs_ac_threshL(0.0f);
    core.qvs_ac_threshR(0.0f);
    core.qvs_timeconstL(1);
    core.qvs_timeconstR(1);
    core.qvs_meter_modeL(1);
    core.qvs_meter_modeR(1);
    core.qvs_mode(1);
    core.qvs_comp_in(true);
    core.qv_srate(rate);
    core.qv_init();
  }
  // One host buffer, cut into blocks of at most 64 frames.
  void buffer(const float* inL, const float* inR, float* outL, float* outR, int frames) {
    for (int b = 0; b < frames; b += 64) {
      const int n = std::min(64, frames - b);
      core.qv_recalc(n);
      for (int f = b; f < b + n; ++f) core.qv_prc(inL[f], inR[f], &outL[f], &outR[f], &meterL, &meterR);
    }
  }
  CQvFx core;
  float meterL = 0, meterR = 0;
};

class Process : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    ASSERT_TRUE(host.load(VSTPluginMain));
    host.start(kRate);
  }
  Vst2TestHost host;
};

float fraction(float db) { return (std::clamp(db, -20.0f, 3.0f) + 20.0f) / 20.0f; }

TEST_P(Process, EqualsTheBareCoreInBlocksOf64) {
  const int buffer = GetParam();
  const int total = 48000 / 4;
  const auto inL = tone(total, 220.0f, 0.9f), inR = tone(total, 330.0f, 0.7f);
  std::vector<float> outL(total, 9.0f), outR(total, 9.0f), refL(total), refR(total);
  BareCore ref;
  // Heavy settings partway through so the smoothing per block matters.
  for (int start = 0; start < total; start += buffer) {
    const int n = std::min(buffer, total - start);
    if (start >= total / 2 && start - buffer < total / 2 && start != 0) {
      host.set(4, 1.0f);
      host.set(5, 0.8f);
      ref.core.qvs_ac_threshL(10.0f);
      ref.core.qvs_ac_threshR(8.0f);
    }
    float* in[2] = {const_cast<float*>(&inL[start]), const_cast<float*>(&inR[start])};
    float* out[2] = {&outL[start], &outR[start]};
    host.process(in, out, n);
    ref.buffer(&inL[start], &inR[start], &refL[start], &refR[start], n);
    ASSERT_FLOAT_EQ(host.gain_reduction(), ((fraction(ref.meterL) > 1 ? 1 : fraction(ref.meterL)) +
                                            (fraction(ref.meterR) > 1 ? 1 : fraction(ref.meterR))) *
                                                   0.5f * 20.0f -
                                               20.0f)
        << "meters of the buffer's last frame, at " << start;
  }
  for (int i = 0; i < total; ++i) {
    ASSERT_EQ(outL[i], refL[i]) << "frame " << i;
    ASSERT_EQ(outR[i], refR[i]) << "frame " << i;
  }
  EXPECT_LT(*std::max_element(outL.begin() + total * 3 / 4, outL.end()), 0.9f * 0.8f) << "heavy settings limit";
}

TEST_P(Process, InPlaceBuffersGiveTheSameAudio) {
  const int buffer = GetParam();
  const int total = 4096;
  const auto inL = tone(total, 440.0f, 1.0f), inR = tone(total, 550.0f, 1.0f);
  std::vector<float> l = inL, r = inR, refL(total), refR(total);
  BareCore ref;
  for (int start = 0; start < total; start += buffer) {
    const int n = std::min(buffer, total - start);
    float* io[2] = {&l[start], &r[start]};
    host.process(io, io, n);
    ref.buffer(&inL[start], &inR[start], &refL[start], &refR[start], n);
  }
  EXPECT_EQ(l, refL);
  EXPECT_EQ(r, refR);
}

INSTANTIATE_TEST_SUITE_P(HostBuffers, Process, ::testing::Values(1, 63, 64, 65, 200));

TEST(Vst2Meters, ZeroOrNegativeFramesLeaveEverythingAlone) {
  Vst2TestHost host;
  ASSERT_TRUE(host.load(VSTPluginMain));
  host.start(kRate);
  host.set(11, 0.5f);
  host.set(12, 0.7f);
  float sentinel = 3.0f;
  float* buf[2] = {&sentinel, &sentinel};
  host.process(buf, buf, 0);
  host.process(buf, buf, -5);
  EXPECT_EQ(sentinel, 3.0f);
  EXPECT_FLOAT_EQ(host.gain_reduction(), -8.0f);
}

TEST(Vst2Meters, ClampedFractionsOfTheLastFrame) {
  // Silence with the effect in and meter selection Zero: the core reads its
  // rest value; whatever it reads, the stored fraction is clamped to 0 ... 1.15.
  Vst2TestHost host;
  ASSERT_TRUE(host.load(VSTPluginMain));
  host.start(kRate);
  std::vector<float> z(512, 0.0f);
  float* buf[2] = {z.data(), z.data()};
  host.process(buf, buf, 512);
  const float g = host.gain_reduction();
  EXPECT_GE(g, -20.0f);
  EXPECT_LE(g, 0.0f);
}

TEST(Vst2SampleRate, NewRateReinitialisesTheCore) {
  Vst2TestHost host;
  ASSERT_TRUE(host.load(VSTPluginMain));
  host.start(44100.0f);
  host.set(4, 1.0f);
  host.set(5, 1.0f);
  auto in = tone(2048, 200.0f, 1.0f);
  std::vector<float> out(2048), out2(2048);
  float* i2[2] = {in.data(), in.data()};
  float* o2[2] = {out.data(), out2.data()};
  host.process(i2, o2, 2048);
  host.dispatch(effSetSampleRate, 0, 0, nullptr, kRate);

  BareCore ref;
  ref.core.qvs_ac_threshL(10.0f);
  ref.core.qvs_ac_threshR(10.0f);
  ref.core.qv_init();  // a new rate starts the ramps at the current targets
  std::vector<float> rl(2048), rr(2048);
  host.process(i2, o2, 2048);
  ref.buffer(in.data(), in.data(), rl.data(), rr.data(), 2048);
  EXPECT_EQ(out, rl);
  EXPECT_EQ(out2, rr);
}

// A rate the model is not built for runs the core at the nearest usable one
// (a few Hz used to crash the audio thread, 0 or NaN were ignored).
TEST(Vst2SampleRate, HostileRatesRunTheCoreAtAUsableRate) {
  for (float rate : kd19test::kHostileRates) {
    SCOPED_TRACE(rate);
    Vst2TestHost host;
    ASSERT_TRUE(host.load(VSTPluginMain));
    testing::internal::CaptureStderr();
    host.start(rate);
    EXPECT_EQ(kd19test::rate_warnings(testing::internal::GetCapturedStderr()), 1);
    host.set(4, 1.0f);
    host.set(5, 1.0f);
    BareCore ref(kd_usable_rate(rate));
    ref.core.qvs_ac_threshL(10.0f);
    ref.core.qvs_ac_threshR(10.0f);
    auto in = tone(4096, 200.0f, 1.0f);
    std::vector<float> l(in.size()), r(in.size()), rl(in.size()), rr(in.size());
    float* i2[2] = {in.data(), in.data()};
    float* o2[2] = {l.data(), r.data()};
    host.process(i2, o2, 4096);
    ref.buffer(in.data(), in.data(), rl.data(), rr.data(), 4096);
    ASSERT_EQ(l, rl);
    ASSERT_EQ(r, rr);
    for (float s : l) ASSERT_TRUE(std::isfinite(s));
    EXPECT_TRUE(std::isfinite(host.gain_reduction()));
    EXPECT_LT(host.gain_reduction(), 0.0f) << "it limits";
  }
}

// Hosts set their rate again at every resume: the warning stands for a change.
TEST(Vst2SampleRate, AnOutsideRateWarnsOncePerChange) {
  Vst2TestHost host;
  ASSERT_TRUE(host.load(VSTPluginMain));
  host.start(48000.0f);
  kd19test::expect_a_warning_per_change_to_an_outside_rate([&](float rate) {
    host.dispatch(effMainsChanged, 0, 0);
    host.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    host.dispatch(effMainsChanged, 0, 1);
  });
}

}  // namespace
