// The core's floating-point environment for the duration of one call into
// it: round-to-nearest, flush-to-zero and every exception masked, whatever
// the caller runs with; the caller's environment comes back when the scope
// ends. Every entry point of the core computes inside one (CQvFx.cpp), so
// no result depends on the caller's modes and no argument can trap.
//
// Rounding: a host or another plug-in in the same thread may leave the
// rounding mode at toward-zero, upward or downward; every operation of the
// model would then round its own way and the feedback loop spreads the
// difference. The scope sets round-to-nearest (x86: MXCSR RC; 64-bit ARM:
// FPCR.RMode; 32-bit x86: the x87 control word's RC too, and its precision
// control at 64 bits, see KdX87Masks).
//
// Flushing: audio decays into the subnormal range at every fade-out and
// reverb tail, and arithmetic on subnormal values costs many times its usual
// time on most processors. While the scope lives, results below the
// smallest normal float become 0 and subnormal operands count as 0 (x86:
// MXCSR FTZ and, where the processor has it, DAZ; 64-bit ARM: FPCR.FZ).
//
// Exceptions: some hosts run with floating-point traps unmasked. The model's
// arithmetic overflows and meets NaN by design wherever a host hands over a
// NaN or a sample near the float limit (the sample then counts as silence),
// and a host's NaN argument fails an ordered comparison, so the scope masks
// every exception. On 32-bit x86 that includes the x87 unit: SSE2 does the
// model's own arithmetic, but the ABI returns floats in x87 registers (see
// KdX87Masks).
//
// The caller's whole environment comes back: control bits and exception
// flags alike (MXCSR, FPCR and FPSR, the x87 control word), and the
// registers are only written where they differ (many hosts run with the
// core's modes already).
//
// The work a scope covers must sit behind a call the compiler cannot see
// into (a function of another file, or one kept out of line with
// KD_OUT_OF_LINE): compilers do not order arithmetic on registers against a
// change of the modes.
#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
#define KD_FLUSH_MXCSR 1
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
#define KD_FLUSH_FPCR 1
#endif

// The x87 unit exists on every x86 processor; the scope needs it where the
// 32-bit ABI uses it, and on 64-bit Windows, whose runtime's math functions
// (the panels' meters and texts call them) compute in it. (Other 64-bit
// builds compile KdX87Masks too, so its tests run on the processor itself.)
#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86)
#define KD_X87 1
#endif
#if defined(__i386__) || defined(_M_IX86) || (defined(_WIN64) && defined(__x86_64__))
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
// underflow, precision: control word bits 0 ... 5), rounding to nearest
// (bits 10 ... 11 clear) and the precision control at 64 bits (bits 8 ... 9
// set, the processor's own default and Linux's) while the scope lives, the
// host's control word put back after; nothing written when the host's word
// has all three already. The model's own arithmetic is SSE2, but the C
// library's long double functions and the long double arithmetic of the
// core's table set-up compute on the x87 unit, where a host's 24- or 53-bit
// precision (53 is the default of Windows programs) would round them
// otherwise.
//
// A masked exception still sets its flag in the status word, and the x87
// unit raises an exception whose flag is set once a control word that
// unmasks it is loaded: at the host's next x87 instruction, far from the
// core. So before the host's word comes back, every flag raised inside the
// scope is cleared, and with it any the host unmasks (a pending exception
// only the core can have left); the host's own sticky flags, set before the
// scope under its masks, stay. The host gets its status flags back as they
// were.
class KdX87Masks {
public:
  KdX87Masks() noexcept
      : saved_(kd_x87_control_word()), saved_flags_(static_cast<std::uint16_t>(kd_x87_status_word() & kAll)) {
    const std::uint16_t set = core_word(saved_);
    if (set != saved_) kd_x87_set_control_word(set);
  }
  ~KdX87Masks() {
    const auto keep = static_cast<std::uint16_t>(saved_flags_ & saved_);
    const auto clear = static_cast<std::uint16_t>(kd_x87_status_word() & kAll & ~keep);
    if (clear != 0) kd_x87_clear_flags(clear);
    if (core_word(saved_) != saved_) kd_x87_set_control_word(saved_);
  }
  KdX87Masks(const KdX87Masks&) = delete;
  KdX87Masks& operator=(const KdX87Masks&) = delete;

  // The core's control word made from the host's: its other bits kept.
  static constexpr std::uint16_t core_word(std::uint16_t host) {
    return static_cast<std::uint16_t>(((host | kAll | kPrecision) & ~kRounding));
  }

private:
  static constexpr std::uint16_t kAll = 0x3f;
  static constexpr std::uint16_t kPrecision = 0x0300;
  static constexpr std::uint16_t kRounding = 0x0c00;
  std::uint16_t saved_;
  std::uint16_t saved_flags_;
};
#endif

class KdFpScope {
public:
  KdFpScope() noexcept {
#if KD_FLUSH_MXCSR
    saved_ = _mm_getcsr();
    const std::uint32_t set = (saved_ & ~kMxcsrRounding) | kd_mxcsr_flush_bits | kMxcsrMasks;
    if (set != saved_) _mm_setcsr(set);
#elif KD_FLUSH_FPCR
    std::uint64_t fpcr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    __asm__ __volatile__("mrs %0, fpsr" : "=r"(saved_fpsr_));
    saved_ = fpcr;
    const std::uint64_t set = (fpcr | kFpcrFz) & ~(kFpcrTraps | kFpcrRounding | kFpcrAlternate);
    if (set != saved_) __asm__ __volatile__("msr fpcr, %0" : : "r"(set) : "memory");
#endif
  }
  ~KdFpScope() {
#if KD_FLUSH_MXCSR
    if (_mm_getcsr() != saved_) _mm_setcsr(saved_);
#elif KD_FLUSH_FPCR
    std::uint64_t fpcr, fpsr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    if (fpcr != saved_) __asm__ __volatile__("msr fpcr, %0" : : "r"(saved_) : "memory");
    __asm__ __volatile__("mrs %0, fpsr" : "=r"(fpsr));
    if (fpsr != saved_fpsr_) __asm__ __volatile__("msr fpsr, %0" : : "r"(saved_fpsr_) : "memory");
#endif
  }
  KdFpScope(const KdFpScope&) = delete;
  KdFpScope& operator=(const KdFpScope&) = delete;

private:
#if KD_FLUSH_MXCSR
  // Invalid, denormal, divide-by-zero, overflow, underflow and precision.
  static constexpr std::uint32_t kMxcsrMasks = 0x1f80;
  // RC, bits 13 ... 14 (0: to nearest).
  static constexpr std::uint32_t kMxcsrRounding = 0x6000;
  std::uint32_t saved_;
#elif KD_FLUSH_FPCR
  static constexpr std::uint64_t kFpcrFz = std::uint64_t{1} << 24;
  // RMode, bits 22 ... 23 (0: to nearest).
  static constexpr std::uint64_t kFpcrRounding = std::uint64_t{3} << 22;
  // Trap enables IOE, DZE, OFE, UFE, IXE (bits 8 ... 12) and IDE (bit 15).
  static constexpr std::uint64_t kFpcrTraps = 0x9f00;
  // FIZ, AH and NEP (bits 0 ... 2, where the processor has them): other
  // flushing and NaN rules than the ones the model is written for.
  static constexpr std::uint64_t kFpcrAlternate = 0x7;
  std::uint64_t saved_, saved_fpsr_;
#endif
#if KD_FLUSH_X87
  KdX87Masks x87_;
#endif
};

// For the functions a KdFpScope covers: kept out of line and out of the
// compiler's analysis across calls (GCC could otherwise find such a
// function free of side effects and move its call across the scope's
// change of the modes).
#if defined(__GNUC__) && !defined(__clang__)
#define KD_OUT_OF_LINE __attribute__((noipa))
#elif defined(__clang__) || defined(__GNUC__)
#define KD_OUT_OF_LINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define KD_OUT_OF_LINE __declspec(noinline)
#else
#define KD_OUT_OF_LINE
#endif

// Runs body() inside a KdFpScope, the body behind a call the compiler keeps.
// Every entry point of the core goes through it.
template <class Body>
KD_OUT_OF_LINE auto kd_out_of_line(Body& body) {
  return body();
}

template <class Body>
inline auto kd_in_core_env(Body&& body) {
  const KdFpScope env;
  return kd_out_of_line(body);
}
