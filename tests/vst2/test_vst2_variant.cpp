// What differs between KD19-VST (macOS) and KD19 (Windows): the effect's
// start, suspend and stop, and one capability reply. The same file is built
// against both variants; KD19_TEST_MAC says which one this program links.
#include <gtest/gtest.h>

#include "vst2_test_host.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback);

namespace {

constexpr bool kMac = KD19_TEST_MAC != 0;

class Variant : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(host.load(VSTPluginMain));
    host.start();
  }
  float meters() {
    // With the effect and the host in, the query is the mean meter in dB.
    host.set(9, 1.0f);
    const float g = host.gain_reduction();
    return (g + 20.0f) / 20.0f;
  }
  Vst2TestHost host;
};

TEST_F(Variant, FreshEffectDefault) {
  EXPECT_FLOAT_EQ(host.get(9), kMac ? 0.0f : 1.0f);
  EXPECT_EQ(host.param_display(9), kMac ? "Out" : "In ");
  for (int n = 0; n < 4; ++n) {
    host.dispatch(effSetProgram, 0, n);
    EXPECT_FLOAT_EQ(host.get(9), kMac ? 0.0f : 1.0f) << "user program " << n;
  }
  host.dispatch(effSetProgram, 0, 4);
  EXPECT_FLOAT_EQ(host.get(9), 1.0f);
}

TEST_F(Variant, FreshEffectProcessesWithItsDefault) {
  // Full-scale tone with the heaviest threshold: out passes it untouched.
  host.set(4, 1.0f);
  host.set(5, 1.0f);
  std::vector<float> l(4096), r(4096);
  for (size_t i = 0; i < l.size(); ++i) l[i] = r[i] = (i % 64 < 32) ? 0.9f : -0.9f;
  const std::vector<float> in = l;
  float* io[2] = {l.data(), r.data()};
  host.process(io, io, 4096);
  if (kMac)
    EXPECT_EQ(l, in);
  else
    EXPECT_NE(l, in);
}

TEST_F(Variant, SuspendSetsTheMeters) {
  host.set(11, 0.3f);
  host.set(12, 0.3f);
  host.set(9, kMac ? 0.0f : 1.0f);
  host.dispatch(effMainsChanged, 0, 0);
  // KD19-VST follows the switch (out: -20 dB); KD19 always reads 0 dB.
  EXPECT_FLOAT_EQ(meters(), kMac ? 0.0f : 1.0f);

  host.set(9, 1.0f);
  host.set(11, 0.3f);
  host.set(12, 0.3f);
  host.dispatch(effMainsChanged, 0, 0);
  EXPECT_FLOAT_EQ(meters(), 1.0f);
}

TEST_F(Variant, StopProcessAnswerAndMeters) {
  host.set(9, 0.0f);
  host.set(11, 0.3f);
  host.set(12, 0.3f);
  testing::internal::CaptureStdout();
  EXPECT_EQ(host.dispatch(effStopProcess), kMac ? 1 : 0);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(said, kMac ? "" : "** INFO ** KD19: Audio processing stopped\n");
  EXPECT_FLOAT_EQ(meters(), kMac ? 0.0f : 1.0f);
}

TEST_F(Variant, CapabilityRepliesAndAutomation) {
  testing::internal::CaptureStdout();
  const VstIntPtr cockos = host.can_do("hasCockosViewAsConfig");
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(cockos, kMac ? VstIntPtr(0xbeef0000u) : 0);
  EXPECT_EQ(said, kMac ? "** INFO ** KD19 Using Cocoa UI for 32Bit\n" : "");
  EXPECT_EQ(host.can_do("supportsViewDpiScaling"), 0);
  EXPECT_EQ(host.can_do("bypass"), 1);
  // The meters are not automatable in either build.
  EXPECT_EQ(host.dispatch(effCanBeAutomated, 11), 0);
  EXPECT_EQ(host.dispatch(effCanBeAutomated, 12), 0);
  EXPECT_EQ(host.dispatch(effCanBeAutomated, 9), 1);
}

}  // namespace
