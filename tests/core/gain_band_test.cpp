// The gain element's rounding check against the C library, for every float x
// the element can produce ((cv + 14) / 20 with cv in -23 ... 0): wherever our
// double 10^x lies outside half the kernel's band around a midpoint between
// two floats, it rounds to powf(10, x). The other half of the band is left
// for the error of the kernel's own steps, so a gain the kernel takes as
// settled is the C library's.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "kd_kernel_steps.h"

#if KD_VECTOR_KERNEL

namespace {

using namespace kd_vec;

constexpr int kHalfBand = kGainBand / 2;

struct Miss {
  float x = 0.0f;
  float ours = 0.0f;
  float library = 0.0f;
};

// Floats from bits lo to hi (one sign), two at a time through the kernel's
// 10^x; counts the settled ones that round otherwise than powf.
long scan(std::uint32_t lo, std::uint32_t hi, Miss& first) {
  long misses = 0;
  for (std::uint64_t b = lo; b <= hi; b += 2) {
    const float x0 = std::bit_cast<float>(static_cast<std::uint32_t>(b));
    const float x1 = std::bit_cast<float>(static_cast<std::uint32_t>(std::min<std::uint64_t>(b + 1, hi)));
    const __m128d g = pow10_pd(_mm_setr_pd(x0, x1));
    const int unsettled = gain_unsettled<kHalfBand>(g);
    alignas(16) float ours[4];
    _mm_store_ps(ours, _mm_cvtpd_ps(g));
    const float xs[2] = {x0, x1};
    for (int i = 0; i < 2; ++i) {
      if (unsettled & (1 << (2 * i))) continue;
      const float library = std::pow(10.0f, xs[i]);
      if (ours[i] != library && misses++ == 0) first = {xs[i], ours[i], library};
    }
  }
  return misses;
}

TEST(GainBand, EverySettledGainOfTheElementsRangeIsTheCLibrarys) {
  // The range, split by sign (float bits grow with the magnitude).
  const std::uint32_t neg_lo = std::bit_cast<std::uint32_t>(-0.0f);
  const std::uint32_t neg_hi = std::bit_cast<std::uint32_t>(-0.45f);
  const std::uint32_t pos_hi = std::bit_cast<std::uint32_t>(0.7f);
  struct Part {
    std::uint32_t lo, hi;
  };
  std::vector<Part> parts;
  constexpr std::uint32_t kSlice = 1u << 24;
  for (const Part whole : {Part{neg_lo, neg_hi}, Part{0u, pos_hi}})
    for (std::uint64_t lo = whole.lo; lo <= whole.hi; lo += kSlice)
      parts.push_back({static_cast<std::uint32_t>(lo),
                       static_cast<std::uint32_t>(std::min<std::uint64_t>(lo + kSlice - 1, whole.hi))});

  std::atomic<std::size_t> next{0};
  std::atomic<long> misses{0};
  std::vector<Miss> first(parts.size());
  std::vector<long> per_part(parts.size(), 0);
  const unsigned workers = std::max(2u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w)
    pool.emplace_back([&] {
      // The kernel runs inside the core's flush scope; the values here are
      // all normal, so the modes change nothing, but keep them alike.
      _mm_setcsr(_mm_getcsr() | 0x8040);
      for (std::size_t i; (i = next.fetch_add(1)) < parts.size();) {
        per_part[i] = scan(parts[i].lo, parts[i].hi, first[i]);
        misses += per_part[i];
      }
    });
  for (std::thread& t : pool) t.join();

  for (std::size_t i = 0; i < parts.size(); ++i)
    if (per_part[i] != 0)
      ADD_FAILURE() << "x = " << std::hexfloat << first[i].x << ": ours " << first[i].ours << ", powf "
                    << first[i].library;
  EXPECT_EQ(misses.load(), 0);
}

}  // namespace

#else

TEST(GainBand, EverySettledGainOfTheElementsRangeIsTheCLibrarys) { GTEST_SKIP() << "no vector kernel here"; }

#endif
