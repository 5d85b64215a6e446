// Which flush modes KdFlushScope sets on this x86 processor.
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
