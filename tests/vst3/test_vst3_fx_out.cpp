// The macOS build's variant: a fresh instance has the effect out and its
// meters at 0.
#include <gtest/gtest.h>

#include <cstring>

#include "plug_factory.h"
#include "vst3_test_host.h"

using namespace vst3host;

TEST(Vst3EffectOutBuild, FreshStateHasTheEffectOut) {
  IPluginFactory* f = kd19_get_plugin_factory();
  PluginInstance inst;
  ASSERT_TRUE(inst.create(f));
  f->release();
  MemoryStream s;
  ASSERT_EQ(inst.component->getState(&s), kResultOk);
  ASSERT_EQ(s.data.size(), 52u);
  const float expect[13] = {64.0f / 99.0f, 64.0f / 99.0f, 0.3f, 0.3f, 0, 0, 0, 0, 64.0f / 99.0f, 0, 0, 0, 0};
  for (int i = 0; i < 13; ++i) {
    float v;
    std::memcpy(&v, s.data.data() + i * 4, 4);
    EXPECT_EQ(v, expect[i]) << i;
  }
  // The controller took the processor's values when the host synced it.
  EXPECT_EQ(inst.controller->getParamNormalized(11), 0.0);
  EXPECT_FLOAT_EQ(inst.controller->getParamNormalized(0), 64.0f / 99.0f);
}
