// A host's floating-point environment is not the effect's: every entry of
// the record, called by hosts in every environment of vst2_fp_walk.h.
#include <gtest/gtest.h>

#include "vst2_test_host.h"

#if defined(__x86_64__) || defined(__i386__)
#include "vst2_fp_walk.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback);

namespace {

Vst2TestHost* host = nullptr;

AEffect* make_effect() {
  host = new Vst2TestHost;
  if (!host->load(VSTPluginMain)) return nullptr;
  host->start();
  return host->effect();
}

void close_effect(AEffect*) {
  delete host;  // closes the effect
  host = nullptr;
}

TEST(Vst2HostEnvironment, EveryEntryComputesTheSameBitsAndGivesTheHostsEnvironmentBack) {
  const std::string expected = vst2_fp_walk(nullptr, make_effect, close_effect);
  ASSERT_FALSE(expected.empty());
  for (const HostEnv& env : kHostEnvs)
    EXPECT_EXIT(vst2_fp_walk_and_compare(env, expected, make_effect, close_effect), ::testing::ExitedWithCode(0), "")
        << env.name;
}

}  // namespace

#endif
