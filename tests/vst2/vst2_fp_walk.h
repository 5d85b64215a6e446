// The walk of the floating-point table over every entry of a VST2 effect
// (vst2_entry_table.h), shared by the Linux test and the Windows host test:
// a host in each rounding mode, with flush-to-zero and denormals-are-zero,
// with every exception unmasked (inexact and denormal included) and with
// the x87 unit at 24- and 53-bit precision. The effect must answer, write
// and process the same bits as under the default environment, trap
// nowhere, and hand the host its whole environment back (control and
// flags) after each call. x86 only.
#pragma once

#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vst2_entry_table.h"

// The environment a host runs with: all of MXCSR (flags included) and the
// x87 control word.
struct HostEnv {
  const char* name;
  std::uint32_t mxcsr;
  std::uint16_t x87;
};

constexpr std::uint32_t kMxcsrDefault = 0x1f80;  // nearest, all masked
constexpr std::uint32_t kMxcsrMasks = 0x1f80;
constexpr std::uint32_t kFtzDaz = 0x8040;
constexpr std::uint32_t kPrecisionFlag = 0x20;  // the host's own sticky inexact
constexpr std::uint16_t kX87Default = 0x037f;   // 64-bit precision, nearest, all masked

constexpr std::uint32_t rounding(std::uint32_t rc) { return rc << 13; }
constexpr std::uint16_t x87_rounding(std::uint16_t rc) { return static_cast<std::uint16_t>(rc << 10); }

inline const HostEnv kHostEnvs[] = {
    {"the default", kMxcsrDefault, kX87Default},
    {"toward zero", kMxcsrDefault | rounding(3), kX87Default | x87_rounding(3)},
    {"upward", kMxcsrDefault | rounding(2), kX87Default | x87_rounding(2)},
    {"downward, the host's inexact flag set", kMxcsrDefault | rounding(1) | kPrecisionFlag,
     kX87Default | x87_rounding(1)},
    {"flush-to-zero and denormals-are-zero", kMxcsrDefault | kFtzDaz, kX87Default},
    {"every exception unmasked", 0, 0x0340},
    {"toward zero, every exception unmasked, flush-to-zero", rounding(3) | kFtzDaz, 0x0340 | x87_rounding(3)},
    {"x87 at 24-bit precision", kMxcsrDefault, 0x007f},
    {"x87 at 53-bit precision, upward", kMxcsrDefault | rounding(2), 0x027f | x87_rounding(2)},
    {"x87 at 24-bit precision, every exception unmasked", 0, 0x0040},
};

[[gnu::noinline]] inline void set_env(std::uint32_t mxcsr, std::uint16_t x87) {
  __asm__ __volatile__("fnclex; fldcw %0" : : "m"(x87) : "memory");
  _mm_setcsr(mxcsr);
}

struct Seen {
  std::uint32_t mxcsr;
  std::uint16_t x87_control, x87_status;
};

[[gnu::noinline]] inline Seen read_env() {
  Seen s;
  s.mxcsr = _mm_getcsr();
  __asm__ __volatile__("fnstcw %0" : "=m"(s.x87_control));
  __asm__ __volatile__("fnstsw %0" : "=m"(s.x87_status));
  return s;
}

// Audio that meets the subnormal range, rounding in every frame and the
// float limit's neighbourhood, different for every step.
inline void fill_audio(Vst2EntryArgs& a, int step) {
  for (int c = 0; c < 2; ++c) {
    std::vector<float>& s = a.audio[static_cast<size_t>(c)];
    s.resize(static_cast<size_t>(a.frames));
    for (int i = 0; i < a.frames; ++i) {
      const float t = static_cast<float>(i + step * 7 + c * 3);
      s[static_cast<size_t>(i)] = (i % 40 == 39) ? 1.0e-41f : 0.9f * std::sin(0.031f * t) / (1.0f + 0.01f * t);
    }
  }
}

// The host's values for each step: ordinary fractions whose products round
// differently in every mode, a subnormal, a value just off a switch step.
inline constexpr float kValues[] = {0.39f,   1.4e-45f, 1.0f / 3.0f, 0.68f, 0.7f,
                                    0.6734f, 2.0e-39f, 0.123456f,   1.0f,  0.0f};

// Walks every call of the table for every value, the host's environment set
// around each call only (the walk's own arithmetic is the test's), and
// returns all that came back. With `env` null the default environment is
// the host's and is not checked; otherwise a difference of environment
// after a call ends the process.
// `make` makes and starts a fresh effect, `close` closes it.
template <class Make, class Close>
std::string vst2_fp_walk(const HostEnv* env, Make make, Close close) {
  AEffect* effect = make();
  if (effect == nullptr) std::_Exit(2);
  const std::vector<Vst2EntryCall> calls = vst2_entry_calls();
  std::string told;
  Vst2EntryArgs args;
  int step = 0;
  for (float v : kValues) {
    args.value = v;
    args.program = step % 9;
    args.flag = step % 2;
    args.rate = step % 3 == 0 ? 48000.0f : 44100.0f;
    for (const Vst2EntryCall& c : calls) {
      fill_audio(args, step);
      const std::uint32_t mxcsr = env != nullptr ? env->mxcsr : kMxcsrDefault;
      const std::uint16_t x87 = env != nullptr ? env->x87 : kX87Default;
      set_env(mxcsr, x87);
      c.call(effect, args, told);
      const Seen seen = read_env();
      set_env(kMxcsrDefault, kX87Default);
      if (env == nullptr) continue;
      if (seen.mxcsr != mxcsr || seen.x87_control != x87 || (seen.x87_status & 0x3f) != 0) {
        std::fprintf(stderr,
                     "%s after %s (value %g): MXCSR %#x (host's %#x), x87 control %#x (host's %#x), status %#x\n",
                     env->name, c.name.c_str(), static_cast<double>(v), seen.mxcsr, mxcsr, seen.x87_control, x87,
                     seen.x87_status);
        std::_Exit(3);
      }
    }
    ++step;
  }
  close(effect);
  return told;
}

// In a child process: exits 0 when the walk under `env` told what it told
// under the default environment, 3 on a difference of environment, 4 on
// different bits; a trap ends the process by its signal.
template <class Make, class Close>
void vst2_fp_walk_and_compare(const HostEnv& env, const std::string& expected, Make make, Close close) {
  const std::string got = vst2_fp_walk(&env, make, close);
  if (got != expected) {
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    std::fprintf(stderr, "%s: different bits from byte %zu of %zu\n", env.name, at, expected.size());
    std::_Exit(4);
  }
  std::_Exit(0);
}
