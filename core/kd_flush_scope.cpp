// Which flush modes KdFpScope sets on this x86 processor, and how it
// clears x87 exception flags.
#include "kd_flush_scope.h"

#if KD_FLUSH_MXCSR

#include <cstring>

#if defined(_MSC_VER)
#include <immintrin.h>
#endif

namespace {

constexpr std::uint32_t kFtz = 0x8000;
constexpr std::uint32_t kDaz = 0x0040;

// MXCSR_MASK from the FXSAVE image (bytes 28 ... 31); 0 there means the
// processor predates it and has no DAZ.
std::uint32_t flush_bits() {
  alignas(16) unsigned char area[512];
  std::memset(area, 0, sizeof area);
#if defined(_MSC_VER)
  _fxsave(area);
#else
  __asm__ __volatile__("fxsave %0" : "=m"(area));
#endif
  std::uint32_t mask;
  std::memcpy(&mask, area + 28, sizeof mask);
  return (mask & kDaz) != 0 ? kFtz | kDaz : kFtz;
}

}  // namespace

const std::uint32_t kd_mxcsr_flush_bits = flush_bits();

#endif

#if KD_X87

#include <cstring>

// FNSTENV's 28-byte image (the 32-bit layout, also in 64-bit mode) holds
// the status word at bytes 4 ... 5; FLDENV loads it back. ES (bit 7) and B
// (bit 15) say an unmasked exception waits: with the flags the host
// unmasks gone, none does.
void kd_x87_clear_flags(std::uint16_t flags) noexcept {
  unsigned char env[28];
#if KD_X87_MS_ASM
  __asm { fnstenv env }
#else
  __asm__ __volatile__("fnstenv %0" : "=m"(env));
#endif
  std::uint16_t sw;
  std::memcpy(&sw, env + 4, sizeof sw);
  sw = static_cast<std::uint16_t>(sw & ~(flags | 0x0080u | 0x8000u));
  std::memcpy(env + 4, &sw, sizeof sw);
#if KD_X87_MS_ASM
  __asm { fldenv env }
#else
  __asm__ __volatile__("fldenv %0" : : "m"(env) : "memory");
#endif
}

#endif
