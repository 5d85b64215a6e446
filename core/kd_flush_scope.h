// The processor's flush modes for the duration of one call into the core,
// with every floating-point exception masked.
//
// Audio decays into the subnormal range at every fade-out and reverb tail,
// and arithmetic on subnormal values costs many times its usual time on
// most processors. While a KdFlushScope lives, results below the smallest
// normal float become 0 and subnormal operands count as 0 (x86: MXCSR FTZ
// and, where the processor has it, DAZ; 64-bit ARM: FPCR.FZ). The host's
// own modes are put back when the scope ends, and the registers are only
// written when the host had not set these modes already (many do).
//
// Some hosts run with floating-point traps unmasked. The model's arithmetic
// overflows and meets NaN by design wherever a host hands over a NaN or a
// sample near the float limit (the sample then counts as silence), so the
// scope masks every exception too; the host's masks come back with its modes.
//
// The work a scope covers must sit behind a call the compiler cannot see
// into (a function of another file, or one kept out of line): compilers do
// not order arithmetic on registers against a change of the modes.
#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
#define KD_FLUSH_MXCSR 1
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
#define KD_FLUSH_FPCR 1
#endif

#if KD_FLUSH_MXCSR
// FTZ (bit 15), and DAZ (bit 6) where MXCSR_MASK says the processor has it
// (a few early SSE2 processors fault on it); worked out once at load.
extern const std::uint32_t kd_mxcsr_flush_bits;
#endif

class KdFlushScope {
public:
  KdFlushScope() noexcept {
#if KD_FLUSH_MXCSR
    saved_ = _mm_getcsr();
    set_ = saved_ | kd_mxcsr_flush_bits | kMxcsrMasks;
    if (set_ != saved_) _mm_setcsr(set_);
#elif KD_FLUSH_FPCR
    std::uint64_t fpcr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    saved_ = fpcr;
    set_ = (fpcr | kFpcrFz) & ~kFpcrTraps;
    if (set_ != saved_) __asm__ __volatile__("msr fpcr, %0" : : "r"(set_) : "memory");
#endif
  }
  ~KdFlushScope() {
#if KD_FLUSH_MXCSR
    if (set_ != saved_) _mm_setcsr(saved_);
#elif KD_FLUSH_FPCR
    if (set_ != saved_) __asm__ __volatile__("msr fpcr, %0" : : "r"(saved_) : "memory");
#endif
  }
  KdFlushScope(const KdFlushScope&) = delete;
  KdFlushScope& operator=(const KdFlushScope&) = delete;

private:
#if KD_FLUSH_MXCSR
  // Invalid, denormal, divide-by-zero, overflow, underflow and precision.
  static constexpr std::uint32_t kMxcsrMasks = 0x1f80;
  std::uint32_t saved_, set_;
#elif KD_FLUSH_FPCR
  static constexpr std::uint64_t kFpcrFz = std::uint64_t{1} << 24;
  // Trap enables IOE, DZE, OFE, UFE, IXE (bits 8 ... 12) and IDE (bit 15).
  static constexpr std::uint64_t kFpcrTraps = 0x9f00;
  std::uint64_t saved_, set_;
#endif
};
