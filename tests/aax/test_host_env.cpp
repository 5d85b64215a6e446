// The plug-in's entries as a host in its own floating-point environment
// calls them: registration, the parameter object (values, texts of every
// display delegate), the instance and process callbacks of both effects with
// audio and parameter ports, and the meter taps they write. Whatever
// rounding mode, flush modes, exception masks (every exception unmasked,
// inexact and denormal included) and, on 32-bit x86, x87 precision the host
// runs with, every result has the bits it has under round-to-nearest,
// nothing traps, and the host gets its whole environment back, control bits
// and flags.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AAX_CString.h"
#include "KD19_Defs.h"
#include "aax_fixture.h"
#include "kd_flush_scope.h"

#if KD_FLUSH_MXCSR

namespace {

// What the entries answered: every output sample, meter tap and value as
// bits, every text.
struct Answers {
  std::vector<uint64_t> bits;
  std::string texts;
};

const char* const kParams[] = {MasterBypassID, In,      MeterL, MeterR,  GainL, GainR,
                               ThreshL,        ThreshR, TCLeft, TCRight, Mode};
// Values on and between the switch positions, and beside them.
const double kValues[] = {0.0, 0.13, 0.3, 0.33, 0.37, 0.5, 0.6161, 0.99, 1.0};

// Input made before the host's environment is set: noise, a fade into the
// subnormal range and a loud burst.
std::vector<float> make_input(int n, unsigned seed) {
  std::vector<float> x(size_t(n), 0.0f);
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    const float noise = float(int(seed >> 9) - (1 << 22)) / float(1 << 22);
    x[size_t(i)] = i < n / 3 ? noise * 0.8f : i < 2 * n / 3 ? noise * 1e-39f : noise * 3.0f;
  }
  return x;
}

// Only the plug-in's entries and the test host's integer work run here: the
// host's environment may trap on any floating-point operation of its own.
void call_entries(const std::vector<float>& inL, const std::vector<float>& inR, Answers& out) {
  std::unique_ptr<RecordingCollection> c = describe_kd19();
  for (const RecEffect* effect : {&kd19_mono(*c), &kd19_stereo(*c)}) {
    FakeHost host(*effect, 44100.0f);
    const struct {
      const char* id;
      double v;
    } settings[] = {{ThreshL, 0.37}, {ThreshR, 0.6161}, {GainL, 0.33},  {GainR, 0.77}, {TCLeft, 0.41},
                    {TCRight, 0.99}, {MeterL, 0.35},    {MeterR, 0.67}, {Mode, 0.5},   {In, 1.0}};
    for (const auto& s : settings) host.set(s.id, s.v);
    const int n = int(inL.size());
    std::vector<float> outL(inL.size()), outR(inR.size());
    std::vector<float> inL_copy = inL, inR_copy = inR;
    for (int start = 0; start < n; start += 100) {
      host.process({inL_copy.data() + start, inR_copy.data() + start}, {outL.data() + start, outR.data() + start}, 100);
      for (int i = 0; i < 2; ++i) {
        float tap = host.tap(i);
        uint32_t b;
        std::memcpy(&b, &tap, 4);
        out.bits.push_back(b);
      }
    }
    for (int i = 0; i < n; ++i) {
      uint32_t l, r;
      std::memcpy(&l, &outL[size_t(i)], 4);
      std::memcpy(&r, &outR[size_t(i)], 4);
      out.bits.push_back(l);
      out.bits.push_back(r);
    }
    AAX_IEffectParameters& params = host.params();
    for (const char* id : kParams) {
      for (double v : kValues)
        for (int32_t max : {16, 3, 2}) {
          AAX_CString text;
          params.GetParameterStringFromValue(id, v, &text, max);
          out.texts += text.Get();
          out.texts += '|';
        }
      AAX_CString shown;
      params.GetParameterValueString(id, &shown, 16);
      out.texts += shown.Get();
      out.texts += '|';
      double value = 0.0;
      params.GetParameterNormalizedValue(id, &value);
      uint64_t b;
      std::memcpy(&b, &value, 8);
      out.bits.push_back(b);
    }
  }
}

// A host's environment: SSE control and flags and, on 32-bit x86, the x87
// control word.
struct HostEnv {
  const char* name;
  uint32_t mxcsr;
#if KD_FLUSH_X87
  uint16_t x87;
#endif
};

constexpr uint32_t kMasks = 0x1f80, kFtzDaz = 0x8040, kOwnFlags = 0x0030;  // precision and underflow flags set

std::vector<HostEnv> host_envs() {
  std::vector<HostEnv> envs;
  static std::vector<std::string> names;
  names.reserve(64);
  const char* const rounding[] = {"nearest", "down", "up", "toward zero"};
  for (uint32_t rc = 0; rc < 4; ++rc)
    for (bool flush : {false, true})
      for (bool traps : {false, true}) {
        // Traps unmasked: no flag may be set (it would be the plug-in's);
        // masked: the host's own sticky flags must stay.
        const uint32_t mxcsr = (rc << 13) | (flush ? kFtzDaz : 0u) | (traps ? 0u : kMasks | kOwnFlags);
#if KD_FLUSH_X87
        for (uint16_t pc : {uint16_t(0), uint16_t(2)}) {
          names.push_back(std::string(rounding[rc]) + (flush ? ", FTZ/DAZ" : "") +
                          (traps ? ", every exception unmasked" : "") + (pc == 0 ? ", x87 24 bits" : ", x87 53 bits"));
          const uint16_t x87 = uint16_t((pc << 8) | (rc << 10) | 0x40 | (traps ? 0 : 0x3f));
          envs.push_back({names.back().c_str(), mxcsr, x87});
        }
#else
        names.push_back(std::string(rounding[rc]) + (flush ? ", FTZ/DAZ" : "") +
                        (traps ? ", every exception unmasked" : ""));
        envs.push_back({names.back().c_str(), mxcsr});
#endif
      }
  return envs;
}

// The child: the host's environment, the entries, then whether the answers
// and the environment are the host's expectation (exit code 0), differ (1)
// or the environment did not come back (2).
[[noreturn]] void as_host(const HostEnv& env, const std::vector<float>& inL, const std::vector<float>& inR,
                          const Answers& want) {
  Answers got;
  got.bits.reserve(want.bits.size());
  got.texts.reserve(want.texts.size() + 64);
#if KD_FLUSH_X87
  kd_x87_set_control_word(env.x87);
#endif
  _mm_setcsr(env.mxcsr);
  call_entries(inL, inR, got);
  const uint32_t mxcsr = _mm_getcsr();
#if KD_FLUSH_X87
  const uint16_t x87 = kd_x87_control_word();
  kd_x87_set_control_word(0x037f);
  const bool x87_back = x87 == env.x87;
#else
  const bool x87_back = true;
#endif
  _mm_setcsr(0x1f80);
  if (mxcsr != env.mxcsr || !x87_back) {
    std::fprintf(stderr, "environment not given back: MXCSR %#x, set %#x\n", mxcsr, env.mxcsr);
    std::_Exit(2);
  }
  size_t differ = 0;
  for (size_t i = 0; i < want.bits.size() && i < got.bits.size(); ++i) differ += want.bits[i] != got.bits[i];
  if (got.bits.size() != want.bits.size() || differ != 0 || got.texts != want.texts) {
    std::fprintf(stderr, "%zu of %zu values differ; texts %s\n", differ, want.bits.size(),
                 got.texts == want.texts ? "equal" : "differ");
    std::_Exit(1);
  }
  std::_Exit(0);
}

TEST(AaxHostEnvironment, EveryEntryGivesTheSameBitsInEveryHostEnvironment) {
  const std::vector<float> inL = make_input(1200, 1), inR = make_input(1200, 2);
  Answers want;
  call_entries(inL, inR, want);
  ASSERT_FALSE(want.bits.empty());
  for (const HostEnv& env : host_envs()) {
    SCOPED_TRACE(env.name);
    EXPECT_EXIT(as_host(env, inL, inR, want), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace

#endif
