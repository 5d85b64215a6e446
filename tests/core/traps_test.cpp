// Hosts that run with floating-point traps unmasked: no call into the core
// raises SIGFPE, whatever samples the host hands over (NaN, infinities,
// samples at the float limit), with the effect in, fading out or out, in
// every stereo mode and with the threshold automated to 0 and back; and
// the host's trap masks are what they were after every call.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core_rig.h"

namespace {

constexpr int kTraps = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

enum class Effect { in, fading_out, out };

struct Case {
  const char* name;
  float bad;
};

// Runs in a child process: a trap ends it with SIGFPE.
void run_case(float bad, Effect effect, int mode) {
  feenableexcept(kTraps);
  CoreRig rig;
  set_heavy(rig.fx);
  rig.fx.qvs_mode(mode);
  rig.run(4800, stereo_sine(0.5f));
  if (effect != Effect::in) rig.fx.qvs_comp_in(false);
  // With the effect out, wait for the bypass short cut (about 2 s).
  rig.run(effect == Effect::out ? 2 * 48000 + 4800 : 480, stereo_sine(0.5f));
  auto in = [bad](long k) { return k % 3 == 0 ? std::pair{bad, -bad} : stereo_sine(0.5f)(k); };
  rig.run(960, in, {}, 64);
  rig.run(960, in, {}, 1);
  // The threshold automated to 0 and back while the bad samples go on.
  for (float t : {0.0f, 10.0f, 0.0f}) {
    rig.fx.qvs_ac_threshL(t);
    rig.fx.qvs_ac_threshR(t);
    rig.run(64 * 80, in);
  }
  if (fegetexcept() != kTraps) std::_Exit(3);
  std::_Exit(0);
}

TEST(CoreTraps, UnmaskedTrapsNeverFire) {
  const Case cases[] = {
      {"NaN", std::numeric_limits<float>::quiet_NaN()},
      {"infinity", std::numeric_limits<float>::infinity()},
      {"1e38", 1.0e38f},
      {"FLT_MAX", std::numeric_limits<float>::max()},
      {"subnormal", 1.0e-40f},
  };
  const std::pair<Effect, const char*> effects[] = {
      {Effect::in, "effect in"}, {Effect::fading_out, "fading out"}, {Effect::out, "effect out"}};
  for (const Case& c : cases)
    for (const auto& [effect, effect_name] : effects)
      for (int mode : {0, 1, 2})
        EXPECT_EXIT(run_case(c.bad, effect, mode), ::testing::ExitedWithCode(0), "")
            << c.name << ", " << effect_name << ", mode " << mode;
}

// Construction and set-up at a host's rate, threshold 0 (the pot law's
// infinite conductance) included.
TEST(CoreTraps, SetUpWithTrapsUnmasked) {
  EXPECT_EXIT(
      {
        feenableexcept(kTraps);
        for (float rate : {44100.0f, 48000.0f, 192000.0f}) {
          CQvFx fx;
          fx.qv_srate(rate);
          fx.qv_init();
          fx.qv_reset_side_chains();
        }
        std::_Exit(fegetexcept() == kTraps ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
