// The deliverable build/bin/KD19.so as a host sees it: only the two entries
// are exported, both give a working effect, and audio flows through it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "vst2_test_host.h"

namespace {

std::string exported_symbols() {
  std::string out;
  FILE* p = popen("nm -D --defined-only '" KD19_VST2_MODULE "' 2>&1", "r");
  if (p == nullptr) return out;
  char buf[512];
  while (std::fgets(buf, sizeof(buf), p) != nullptr) {
    std::string line(buf);
    // Keep only the symbol names of code and data.
    const size_t sp = line.rfind(' ');
    if (sp != std::string::npos && line.find(" T ") != std::string::npos) out += line.substr(sp + 1);
  }
  pclose(p);
  return out;
}

TEST(Vst2Module, ExportsOnlyTheEntries) { EXPECT_EQ(exported_symbols(), "VSTPluginMain\nmain\n"); }

class Module : public ::testing::TestWithParam<const char*> {};

TEST_P(Module, EntryGivesAWorkingEffect) {
  Vst2TestHost host;
  ASSERT_TRUE(host.load_library(KD19_VST2_MODULE, GetParam())) << host.error();
  EXPECT_EQ(host.text(effGetEffectName), "KD19");
  EXPECT_EQ(host.text(effGetVendorString), "QuillmarDSP");
  EXPECT_NE(host.effect()->flags & effFlagsHasEditor, 0) << "the X11 panel";
  host.start(48000.0f);
  EXPECT_FLOAT_EQ(host.get(9), 1.0f) << "the installer's payload starts with the effect in";
  host.set(4, 1.0f);
  host.set(5, 1.0f);
  std::vector<float> l(48000), r(48000);
  for (size_t i = 0; i < l.size(); ++i) l[i] = r[i] = std::sin(static_cast<float>(i) * 0.05f);
  float* io[2] = {l.data(), r.data()};
  for (int at = 0; at < 48000; at += 512) {
    float* block[2] = {io[0] + at, io[1] + at};
    host.process(block, block, at + 512 <= 48000 ? 512 : 48000 - at);
  }
  float peak = 0.0f;
  for (size_t i = 36000; i < l.size(); ++i) peak = std::fmax(peak, std::fabs(l[i]));
  EXPECT_GT(peak, 0.01f);
  EXPECT_LT(peak, 0.8f) << "the heaviest threshold limits a full-scale tone";
  EXPECT_LT(host.gain_reduction(), -1.0f);
  host.unload();
}

INSTANTIATE_TEST_SUITE_P(Entries, Module, ::testing::Values("VSTPluginMain", "main"));

}  // namespace
