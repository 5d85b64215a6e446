// The test host loads an independent VST3 bundle built by others (a Debian
// package) and processes audio through it: proof that the host, and so the
// declarations it shares with the plug-in, speak the real binary interface.
// The peer checks its host as it goes and prints an assertion message when a
// call is not as the interface wants it (a missing output parameter list,
// for one); any such message fails the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "vst3_test_host.h"
#include "skip_report.h"

using namespace vst3host;

namespace {
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}
}  // namespace

TEST(Vst3Peer, DebianBundleProcessesAudio) {
  const std::string bundle = "/usr/lib/vst3/ZamCompX2.vst3";
  if (!exists(bundle_binary(bundle))) KD19_SKIP_UNLESS_CI("zam-plugins is not installed");
  Module m;
  ASSERT_TRUE(m.load(bundle_binary(bundle)));
  IPluginFactory* f = m.factory();
  PFactoryInfo fi{};
  ASSERT_EQ(f->getFactoryInfo(&fi), kResultOk);
  EXPECT_GT(std::strlen(fi.vendor), 0u);

  StderrCapture peer_output;
  PluginInstance inst;
  ASSERT_TRUE(inst.create(f));
  ASSERT_NE(inst.controller, nullptr);
  EXPECT_GT(inst.controller->getParameterCount(), 3);
  ParameterInfo pi{};
  ASSERT_EQ(inst.controller->getParameterInfo(0, pi), kResultOk);
  EXPECT_FALSE(to_utf8(pi.title).empty());

  BusInfo bus{};
  ASSERT_EQ(inst.component->getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
  const int channels = bus.channelCount;
  ASSERT_GE(channels, 1);
  ASSERT_TRUE(inst.setup(48000.0, 512));
  ASSERT_TRUE(inst.activate());

  std::vector<std::vector<float>> in(static_cast<size_t>(channels), std::vector<float>(512));
  std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(512, 0.0f));
  std::vector<float*> in_ptr, out_ptr;
  for (int c = 0; c < channels; ++c) {
    in_ptr.push_back(in[static_cast<size_t>(c)].data());
    out_ptr.push_back(out[static_cast<size_t>(c)].data());
  }
  double energy = 0.0;
  for (int block = 0; block < 40; ++block) {
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < 512; ++i)
        in[static_cast<size_t>(c)][static_cast<size_t>(i)] =
            0.5f * std::sin(6.2831853f * 440.0f * static_cast<float>(block * 512 + i) / 48000.0f);
    ASSERT_EQ(inst.process(in_ptr.data(), channels, out_ptr.data(), channels, 512), kResultOk);
    for (int i = 0; i < 512; ++i) {
      ASSERT_TRUE(std::isfinite(out[0][static_cast<size_t>(i)]));
      energy += out[0][static_cast<size_t>(i)] * out[0][static_cast<size_t>(i)];
    }
  }
  EXPECT_GT(energy, 1.0) << "the peer passed (processed) audio";

  // Its state survives a round trip through our stream.
  MemoryStream state;
  ASSERT_EQ(inst.component->getState(&state), kResultOk);
  state.position = 0;
  EXPECT_EQ(inst.component->setState(&state), kResultOk);

  // The check sees the peer's complaints: a call without the output list
  // that real hosts always pass makes it assert, and that is reported.
  std::string complaints = peer_output.text();
  EXPECT_EQ(complaints.find("assert"), std::string::npos) << complaints;
  const size_t before = complaints.size();
  AudioBusBuffers in_bus{}, out_bus{};
  in_bus.numChannels = out_bus.numChannels = channels;
  in_bus.channelBuffers32 = in_ptr.data();
  out_bus.channelBuffers32 = out_ptr.data();
  ProcessData bare{};
  bare.numSamples = 512;
  bare.numInputs = bare.numOutputs = 1;
  bare.inputs = &in_bus;
  bare.outputs = &out_bus;
  inst.processor->process(bare);
  complaints = peer_output.text().substr(before);
  EXPECT_NE(complaints.find("assert"), std::string::npos) << "the peer did not notice the missing list";
  inst.destroy();
}
