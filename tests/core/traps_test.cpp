// Hosts that run with floating-point traps unmasked: no call into the core
// raises SIGFPE, whatever samples the host hands over (NaN, infinities,
// samples at the float limit), with the effect in, fading out or out, in
// every stereo mode, frame by frame and block by block, and with the
// threshold automated to 0 and back; and the host's trap masks are what
// they were after every call.
//
// A trap ends the child process that runs a case with SIGFPE. qemu-i386,
// which runs the 32-bit tree here, delivers no floating-point trap at all,
// so every run also checks what the processor would have done: after each
// call no exception flag is set whose mask the host cleared (the x87 unit
// raises such a flag at the host's next x87 instruction), and in the 32-bit
// build each call the core makes to the C library's exp, log and powf
// (linked wrapped) raised no exception that the masks then in force left
// unmasked, and each made inside the core's flush scope had every
// exception masked. The 64-bit tree runs the same on the processor itself.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

#include "core_rig.h"
#include "kd_flush_scope.h"
#include "kd_kernel_steps.h"

namespace {

constexpr int kTraps = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// How a child process ends when no trap ends it.
enum Outcome : int {
  kClean = 0,
  kMasksChanged = 3,       // the host's masks differ after the calls
  kPending = 4,            // a flag the host unmasks is set after a call
  kRaisedUnmasked = 5,     // a C library call raised an exception left unmasked
  kScopeLeftUnmasked = 6,  // an exception unmasked inside the scope
  kFlagsLost = 7,          // the host's own sticky flag is gone
  kRoundingKept = 8,       // the scope left a directed rounding mode in force
  kPrecisionKept = 9,      // the scope left the x87 unit below 64-bit precision
};

#if KD_X87
constexpr std::uint16_t kX87All = 0x3f;
constexpr std::uint16_t kX87Precision = 0x20;
constexpr std::uint16_t kX87Rounding = 0x0c00;
constexpr std::uint16_t kX87PrecisionControl = 0x0300;

// Flags set whose masks are clear: x87 raises them at its next waiting
// instruction, SSE would have trapped as it set them.
bool trap_pending() {
  const unsigned csr = _mm_getcsr();
  return (kd_x87_status_word() & ~kd_x87_control_word() & kX87All) != 0 || (csr & ~(csr >> 7) & 0x3f) != 0;
}
#else
bool trap_pending() { return false; }
#endif

void check_after_call(long, float, float, const Frame&) {
  if (trap_pending()) std::_Exit(kPending);
}

#if KD_FLUSH_X87
// The core's calls of the C library, linked with --wrap=exp,--wrap=log,
// --wrap=powf. The flush scope is the one thing here that sets
// flush-to-zero (the host does not), so a call made while it is set comes
// from inside a scope: there every x87 and SSE exception must be masked.
// Any call (qv_recalc's, outside a scope, too) must raise no exception the
// masks then in force leave unmasked.
int libm_fault = kClean;

template <class Call>
auto probed(Call call) {
  constexpr unsigned kFtz = 0x8000, kSseMasks = 0x1f80;
  const std::uint16_t cw = kd_x87_control_word(), before = kd_x87_status_word();
  const unsigned csr_before = _mm_getcsr();
  if ((csr_before & kFtz) != 0 && ((cw & kX87All) != kX87All || (csr_before & kSseMasks) != kSseMasks))
    libm_fault = kScopeLeftUnmasked;
  const auto result = call();
  const std::uint16_t x87 = kd_x87_status_word() & ~before & kX87All;
  const unsigned csr = _mm_getcsr();
  const unsigned sse = csr & ~csr_before & 0x3f;
  if ((x87 & ~cw) != 0 || (sse & ~(csr >> 7)) != 0) libm_fault = kRaisedUnmasked;
  return result;
}
#endif

// Ends a child process with what its calls left behind.
[[noreturn]] void finish_child() {
  if (trap_pending()) std::_Exit(kPending);
  if (fegetexcept() != kTraps) std::_Exit(kMasksChanged);
#if KD_FLUSH_X87
  if (libm_fault != kClean) std::_Exit(libm_fault);
#endif
  std::_Exit(kClean);
}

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
  rig.run(960, in, check_after_call, 64);
  rig.run(960, in, check_after_call, 1);
  // The threshold automated to 0 and back while the bad samples go on.
  for (float t : {0.0f, 10.0f, 0.0f}) {
    rig.fx.qvs_ac_threshL(t);
    rig.fx.qvs_ac_threshR(t);
    rig.run(64 * 80, in, check_after_call);
  }
  // The per-block entry points, one scope for a whole block (the update's
  // own, or with the update in it), the threshold moving every other block.
  float inL[64], inR[64], outL[64], outR[64], meterL, meterR;
  for (int i = 0; i < 64; ++i) std::tie(inL[i], inR[i]) = in(i);
  for (int block = 0; block < 160; ++block) {
    if (block % 4 == 1) {
      rig.fx.qvs_ac_threshL(block % 8 == 1 ? 0.0f : 10.0f);
      rig.fx.qvs_ac_threshR(block % 8 == 1 ? 0.0f : 10.0f);
    }
    if (block % 2 == 0) {
      rig.fx.qv_recalc(64);
      rig.fx.qv_prc_block(inL, inR, outL, outR, 64, &meterL, &meterR);
    } else {
      rig.fx.qv_run_block(inL, inR, outL, outR, 64, &meterL, &meterR);
    }
    if (trap_pending()) std::_Exit(kPending);
  }
  finish_child();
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
        finish_child();
      },
      ::testing::ExitedWithCode(0), "");
}

// A host's NaN (quiet or signalling) as any float argument: the setters, the
// rate, the smoothing rule. The core compares such values, which raises the
// invalid-operation exception unless its own environment masks it; and the
// host's flags come back as they were.
TEST(CoreTraps, NaNArgumentsWithTrapsUnmasked) {
  const std::pair<const char*, float> nans[] = {
      {"quiet NaN", std::numeric_limits<float>::quiet_NaN()},
      {"signalling NaN", std::numeric_limits<float>::signaling_NaN()},
      {"negative NaN", -std::numeric_limits<float>::quiet_NaN()},
  };
  const std::pair<const char*, void (*)(CQvFx&, float)> calls[] = {
      {"qvs_ac_threshL", [](CQvFx& fx, float v) { fx.qvs_ac_threshL(v); }},
      {"qvs_ac_threshR", [](CQvFx& fx, float v) { fx.qvs_ac_threshR(v); }},
      {"qv_srate", [](CQvFx& fx, float v) { fx.qv_srate(v); }},
      {"parameter_interp target",
       [](CQvFx& fx, float v) {
         int changes = 0;
         fx.parameter_interp(v, 0.5f, &changes);
       }},
      {"parameter_interp current",
       [](CQvFx& fx, float v) {
         int changes = 0;
         fx.parameter_interp(0.5f, v, &changes);
       }},
  };
  for (const auto& [nan_name, nan] : nans)
    for (const auto& [call_name, call] : calls)
      EXPECT_EXIT(
          {
            CQvFx fx;
            feclearexcept(FE_ALL_EXCEPT);
            feenableexcept(kTraps);
            call(fx, nan);
            if (fetestexcept(FE_ALL_EXCEPT) != 0) std::_Exit(kFlagsLost);
            fx.qv_init();
            fx.qv_recalc(64);
            Frame f{};
            for (int i = 0; i < 64; ++i) fx.qv_prc(0.5f, -0.5f, &f.outL, &f.outR, &f.meterL, &f.meterR);
            finish_child();
          },
          ::testing::ExitedWithCode(0), "")
          << call_name << "(" << nan_name << ")";
}

#if KD_X87
// Every x87 exception: invalid, denormal operand, divide-by-zero, overflow,
// underflow, precision.
[[gnu::noinline]] void raise_every_x87_exception() {
  volatile long double zero = 0.0L, one = 1.0L, big = 1e4000L, tiny = 1e-4000L, denormal = 1e-4940L, r;
  r = zero / zero;
  r = denormal + one;
  r = one / zero;
  r = big * big;
  r = tiny * tiny;
  (void)r;
}

// The scope on its own, on the x87 unit (in the 64-bit tree too, where the
// processor traps), in a child process under the host's control word.
void run_scope(std::uint16_t host) {
  kd_x87_set_control_word(host);
  // The host's own inexact result, where it masks precision.
  volatile long double one = 1.0L, three = 3.0L, third;
  if ((host & kX87Precision) != 0) third = one / three;
  {
    const KdX87Masks scope;
    if ((kd_x87_control_word() & kX87All) != kX87All) std::_Exit(kScopeLeftUnmasked);
    if ((kd_x87_control_word() & kX87Rounding) != 0) std::_Exit(kRoundingKept);
    if ((kd_x87_control_word() & kX87PrecisionControl) != kX87PrecisionControl) std::_Exit(kPrecisionKept);
    raise_every_x87_exception();
  }
  // A waiting x87 instruction of the host's: an exception left pending
  // traps here.
  third = one + three;
  (void)third;
  if (kd_x87_control_word() != host) std::_Exit(kMasksChanged);
  const std::uint16_t sw = kd_x87_status_word();
  if ((sw & ~host & kX87All) != 0) std::_Exit(kPending);
  if ((host & kX87Precision) != 0 && (sw & kX87Precision) == 0) std::_Exit(kFlagsLost);
  std::_Exit(kClean);
}

// Whatever the host unmasks, nothing traps inside the scope; whatever
// rounding and precision the host set, the scope rounds to nearest at 64
// bits; the host's control word (its rounding and precision too) comes back, no exception waits for the host's
// next x87 instruction, and a sticky flag of the host's own stays.
TEST(CoreTraps, X87MasksScope) {
  constexpr std::uint16_t kDefault = 0x37f;  // 64-bit precision, nearest, all masked
  const std::pair<const char*, std::uint16_t> hosts[] = {
      {"invalid, divide-by-zero and overflow unmasked", kDefault & ~0x0d},
      {"all six unmasked", kDefault & ~kX87All},
      {"all masked (nothing written)", kDefault},
      {"toward zero, invalid unmasked", (kDefault & ~0x01) | 0x0c00},
      {"upward, all masked", kDefault | 0x0800},
      {"downward, all six unmasked", (kDefault & ~kX87All) | 0x0400},
      {"24-bit precision, all masked", kDefault & ~0x0300},
      {"53-bit precision (Windows' default), all masked", (kDefault & ~0x0300) | 0x0200},
      {"24-bit precision upward, all six unmasked", (kDefault & ~(kX87All | 0x0300)) | 0x0800},
  };
  for (const auto& [name, host] : hosts) EXPECT_EXIT(run_scope(host), ::testing::ExitedWithCode(kClean), "") << name;
}
#endif

#if KD_X87
// The stage table's fit computes in long double on the x87 unit: a host at
// 53-bit precision (every Windows program's default, 64-bit ones too) or
// 24-bit, or rounding upward, gets the table a host at the unit's own 64
// bits gets, so no output bit depends on the host's x87 settings.
TEST(CoreTraps, StageTableFitIsTheSameWhateverTheHostsX87Settings) {
  const kd_vec::StageRow* usual = kd_vec::stage_table();
  std::vector<kd_vec::StageRow> fit(kd_vec::kStageTableRows);
  const std::pair<const char*, std::uint16_t> hosts[] = {
      {"53-bit precision", 0x027f}, {"24-bit precision", 0x007f}, {"53-bit precision upward", 0x0a7f}};
  for (const auto& [name, host] : hosts) {
    const std::uint16_t saved = kd_x87_control_word();
    kd_x87_set_control_word(host);
    kd_vec::fit_stage_table(fit.data());
    const std::uint16_t after = kd_x87_control_word();
    kd_x87_set_control_word(saved);
    EXPECT_EQ(after, host) << name << ": the host's control word comes back";
    int differ = 0;
    for (int row = 0; row < kd_vec::kStageTableRows; ++row)
      for (int k = 0; k < 8; ++k) differ += std::memcmp(&fit[row].c[k], &usual[row].c[k], sizeof(double)) != 0;
    EXPECT_EQ(differ, 0) << name << ": coefficients differing from the table fitted at 64 bits";
  }
}
#endif

}  // namespace

#if KD_FLUSH_X87
extern "C" {
double __real_exp(double);
double __real_log(double);
float __real_powf(float, float);
double __wrap_exp(double x) {
  return probed([x] { return __real_exp(x); });
}
double __wrap_log(double x) {
  return probed([x] { return __real_log(x); });
}
float __wrap_powf(float x, float y) {
  return probed([x, y] { return __real_powf(x, y); });
}
}
#endif
