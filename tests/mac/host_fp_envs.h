// A host's floating-point environment is not the plug-in's: runs the view
// calls of a test in every environment a host may call with (each rounding
// mode, with and without flush-to-zero and denormals-are-zero, every
// exception masked with the host's own sticky flags set, or every exception
// unmasked, inexact and denormal included) and expects the results the
// calls give under round-to-nearest, no trap, and the host's whole
// environment back, control bits and flags.
#pragma once

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kd19_host_fp {

inline sigjmp_buf& trap_point() {
  static sigjmp_buf point;
  return point;
}
inline void on_trap(int) { siglongjmp(trap_point(), 1); }

// The calls in the host's environment `mxcsr`; false when they trapped,
// else the environment they left in `after`.
template <class Calls>
__attribute__((noinline)) bool run_as_host(Calls& calls, uint32_t mxcsr, std::vector<uint32_t>& got, uint32_t& after) {
  if (sigsetjmp(trap_point(), 1) != 0) {
    _mm_setcsr(0x1f80);
    return false;
  }
  _mm_setcsr(mxcsr);
  calls(got);
  after = _mm_getcsr();
  _mm_setcsr(0x1f80);
  return true;
}

}  // namespace kd19_host_fp

// `calls(out)` appends what the calls gave, as bits. Only the plug-in's code
// and the test's integer work may run in it: the host's environment may
// trap on any floating-point operation of the test itself.
template <class Calls>
void expect_same_in_every_host_fp_env(Calls calls) {
  using namespace kd19_host_fp;
  std::vector<uint32_t> want;
  calls(want);
  struct sigaction trap = {}, saved = {};
  trap.sa_handler = on_trap;
  sigaction(SIGFPE, &trap, &saved);
  const char* const rounding[] = {"nearest", "down", "up", "toward zero"};
  for (uint32_t rc = 0; rc < 4; ++rc)
    for (bool flush : {false, true})
      for (bool traps : {false, true}) {
        const std::string name = std::string(rounding[rc]) + (flush ? ", FTZ/DAZ" : "") +
                                 (traps ? ", every exception unmasked" : ", the host's own flags set");
        // Traps unmasked: no flag may be set (it would be the plug-in's);
        // masked: the host's own sticky flags stay.
        const uint32_t mxcsr = (rc << 13) | (flush ? 0x8040u : 0u) | (traps ? 0u : 0x1fb0u);
        std::vector<uint32_t> got;
        got.reserve(want.size());
        uint32_t after = 0;
        const bool trapped = !run_as_host(calls, mxcsr, got, after);
        EXPECT_FALSE(trapped) << name << ": the plug-in trapped";
        if (trapped) continue;
        EXPECT_EQ(after, mxcsr) << name << ": the host's environment did not come back";
        EXPECT_EQ(got, want) << name;
      }
  sigaction(SIGFPE, &saved, nullptr);
}

// What a front-panel view shows, as bits: its nine rotary controls, its two
// meters and a hash of its panel surface.
template <class View>
void append_view_state(View* v, std::vector<uint32_t>& out) {
  const auto bits = [&out](float value) {
    uint32_t b;
    std::memcpy(&b, &value, 4);
    out.push_back(b);
  };
  for (auto* r : {v->TheMeterSelSwitchL, v->TheMeterSelSwitchR, v->TheInGainControlKnobL, v->TheInGainControlKnobR,
                  v->TheThresholdControlKnobL, v->TheThresholdControlKnobR, v->TheTimeConstControlKnobL,
                  v->TheTimeConstControlKnobR, v->TheModeSwitch})
    bits(r->get_rotary_control_value());
  for (auto* m : {v->TheVUMeterL, v->TheVUMeterR}) bits(m->get_meter_value());
  const auto* p = v->IRTsurf;
  uint32_t sum = 0;
  for (size_t i = 0; i < size_t(p->rowstride) * p->height; ++i) sum = sum * 31u + p->data[i];
  out.push_back(sum);
}
