// An independent VST2 plug-in from the distribution goes through the same
// test host: proof that the host, and so our declarations, speak the binary
// interface real plug-ins were built against.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "vst2_test_host.h"
#include "skip_report.h"

namespace {

const char* kPeer = "/usr/lib/vst/lsp-plugins/compressor-stereo.so";

TEST(Vst2Peer, IndependentPluginLoadsAndProcesses) {
  if (access(kPeer, R_OK) != 0) KD19_SKIP_UNLESS_CI("lsp-plugins-vst is not installed");
  Vst2TestHost host;
  ASSERT_TRUE(host.load_library(kPeer)) << host.error();
  AEffect* e = host.effect();
  EXPECT_EQ(e->numInputs, 2);
  EXPECT_EQ(e->numOutputs, 2);
  EXPECT_GT(e->numParams, 10);
  EXPECT_NE(e->flags & effFlagsCanReplacing, 0);
  EXPECT_FALSE(host.text(effGetEffectName).empty());
  EXPECT_NE(host.text(effGetVendorString), "#");
  EXPECT_NE(host.param_name(0), "#");
  host.start(48000.0f, 256);

  std::vector<float> inL(256), inR(256), outL(256), outR(256);
  double energy = 0.0;
  for (int block = 0; block < 200; ++block) {
    for (int i = 0; i < 256; ++i) inL[i] = inR[i] = 0.5f * std::sin(0.03f * static_cast<float>(block * 256 + i));
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    host.process(in, out, 256);
    for (int i = 0; i < 256; ++i) {
      ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i]));
      if (block >= 100) energy += double(outL[i]) * outL[i] + double(outR[i]) * outR[i];
    }
  }
  EXPECT_GT(energy, 1.0) << "audio came through";
  host.unload();
}

}  // namespace
