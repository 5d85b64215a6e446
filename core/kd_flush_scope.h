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
// On 32-bit x86 that includes the x87 unit: SSE2 does the model's own
// arithmetic, but the ABI returns floats in x87 registers and the C
// library's exp, log and powf compute there, under the x87 control word's
// masks and not MXCSR's (see KdX87Masks).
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

// The x87 unit exists on every x86 processor; the scope needs it where the
// 32-bit ABI and C library use it. (64-bit builds compile KdX87Masks too,
// so its tests run on the processor itself.)
#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86)
#define KD_X87 1
#endif
#if defined(__i386__) || defined(_M_IX86)
#define KD_FLUSH_X87 1
#endif
// Microsoft's own compiler has only its __asm blocks (and those only for
// 32-bit x86); GCC and Clang take their extended asm.
#if KD_X87 && !defined(__GNUC__) && !defined(__clang__)
#define KD_X87_MS_ASM 1
#endif

#if KD_FLUSH_MXCSR
// FTZ (bit 15), and DAZ (bit 6) where MXCSR_MASK says the processor has it
// (a few early SSE2 processors fault on it); worked out once at load.
extern const std::uint32_t kd_mxcsr_flush_bits;
#endif

#if KD_X87
inline std::uint16_t kd_x87_control_word() noexcept {
  std::uint16_t cw;
#if KD_X87_MS_ASM
  __asm { fnstcw cw }
#else
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
#endif
  return cw;
}

inline void kd_x87_set_control_word(std::uint16_t cw) noexcept {
#if KD_X87_MS_ASM
  __asm { fldcw cw }
#else
  __asm__ __volatile__("fldcw %0" : : "m"(cw) : "memory");
#endif
}

// The status word by way of AX, its fast form.
inline std::uint16_t kd_x87_status_word() noexcept {
#if KD_X87_MS_ASM
  std::uint16_t sw;
  __asm {
    fnstsw ax
    mov sw, ax
  }
  return sw;
#else
  std::uint16_t ax;
  __asm__ __volatile__("fnstsw %0" : "=a"(ax));
  return ax;
#endif
}

// Clears the given exception flags (and the summary bits that say an
// exception waits), leaving the other flags as they are.
void kd_x87_clear_flags(std::uint16_t flags) noexcept;

// Every x87 exception masked (invalid, denormal, divide-by-zero, overflow,
// underflow, precision: control word bits 0 ... 5) while the scope lives,
// the host's control word put back after; nothing written when the host
// masks them all already.
//
// A masked exception still sets its flag in the status word, and the x87
// unit raises an exception whose flag is set once a control word that
// unmasks it is loaded: at the host's next x87 instruction, far from the
// core. So before the host's word comes back, the flags it unmasks are
// cleared (these only the core can have set: the host would have trapped
// on its own). The flags the host masks, its own sticky ones included, stay.
class KdX87Masks {
public:
  KdX87Masks() noexcept : saved_(kd_x87_control_word()) {
    if ((saved_ & kAll) != kAll) kd_x87_set_control_word(saved_ | kAll);
  }
  ~KdX87Masks() {
    const std::uint16_t unmasked = ~saved_ & kAll;
    if (unmasked == 0) return;
    if ((kd_x87_status_word() & unmasked) != 0) kd_x87_clear_flags(unmasked);
    kd_x87_set_control_word(saved_);
  }
  KdX87Masks(const KdX87Masks&) = delete;
  KdX87Masks& operator=(const KdX87Masks&) = delete;

private:
  static constexpr std::uint16_t kAll = 0x3f;
  std::uint16_t saved_;
};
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
#if KD_FLUSH_X87
  KdX87Masks x87_;
#endif
};
