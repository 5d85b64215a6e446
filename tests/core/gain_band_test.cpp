// The core's 10^x over every float x it meets: the gain element's
// ((cv + 14) / 20 with cv in -23 ... 0) and the input gain's (dB / 20, dB in
// -20 ... 0).
// - kd_pow10f is the correctly rounded float 10^x: wherever the C
//   library's double pow or, near a midpoint, its long double powl (within
//   2^-52 and 2^-62 of the exact value) settles the rounding, it rounds
//   alike. So is every platform's result, the core's maths being its own.
// - The kernel's rounding check: wherever its double 10^x lies outside half
//   of its band around a midpoint between two floats, it rounds to
//   kd_pow10f (over both ranges: the input gains take it too). The other half of the band is left for the error of the
//   kernel's own steps, so a gain the kernel takes as settled is
//   kd_pow10f's.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "kd_kernel_steps.h"

namespace {

struct Miss {
  float x = 0.0f;
  float ours = 0.0f;
  float other = 0.0f;
};

struct Part {
  std::uint32_t lo, hi;
};

// Every float from lo to hi (both of one sign; a negative lo counts as -0)
// split into slices scanned by a pool of threads; scan(lo, hi, first)
// returns the misses of a slice and its first one. Fails with the first
// miss of every slice that has one.
long scan_range(float lo, float hi, const std::function<long(std::uint32_t, std::uint32_t, Miss&)>& scan) {
  std::vector<Part> wholes;
  if (lo < 0.0f) wholes.push_back({std::bit_cast<std::uint32_t>(-0.0f), std::bit_cast<std::uint32_t>(lo)});
  if (hi > 0.0f) wholes.push_back({0u, std::bit_cast<std::uint32_t>(hi)});
  std::vector<Part> parts;
  constexpr std::uint32_t kSlice = 1u << 24;
  for (const Part whole : wholes)
    for (std::uint64_t b = whole.lo; b <= whole.hi; b += kSlice)
      parts.push_back({static_cast<std::uint32_t>(b),
                       static_cast<std::uint32_t>(std::min<std::uint64_t>(b + kSlice - 1, whole.hi))});
  std::atomic<std::size_t> next{0};
  std::atomic<long> misses{0};
  std::vector<Miss> first(parts.size());
  std::vector<long> per_part(parts.size(), 0);
  const unsigned workers = std::max(2u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w)
    pool.emplace_back([&] {
#if KD_VECTOR_KERNEL
      // The core computes with flush-to-zero set; the values here are all
      // normal, so the modes change nothing, but keep them alike.
      _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
      for (std::size_t i; (i = next.fetch_add(1)) < parts.size();) {
        per_part[i] = scan(parts[i].lo, parts[i].hi, first[i]);
        misses += per_part[i];
      }
    });
  for (std::thread& t : pool) t.join();
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (per_part[i] != 0)
      ADD_FAILURE() << "x = " << std::hexfloat << first[i].x << ": ours " << first[i].ours << ", against "
                    << first[i].other;
  return misses.load();
}

TEST(GainBand, TenToTheXIsCorrectlyRoundedForEveryFloatOfTheCoresRange) {
  std::atomic<long> unsettled{0};
  const long misses = scan_range(-1.0f, 0.7f, [&](std::uint32_t lo, std::uint32_t hi, Miss& first) {
    long n = 0, open = 0;
    for (std::uint64_t b = lo; b <= hi; ++b) {
      const float x = std::bit_cast<float>(static_cast<std::uint32_t>(b));
      // The C library's double pow (within 2^-52 of the exact value)
      // settles all but about one rounding in 2^25; those take powl.
      const double near = std::pow(10.0, static_cast<double>(x));
      float below = static_cast<float>(near * (1.0 - 0x1p-50));
      float above = static_cast<float>(near * (1.0 + 0x1p-50));
      if (below != above) {
        const long double exact = powl(10.0L, static_cast<long double>(x));
        below = static_cast<float>(exact * (1.0L - 0x1p-60L));
        above = static_cast<float>(exact * (1.0L + 0x1p-60L));
      }
      if (below != above) {
        ++open;
        continue;
      }
      const float ours = kd_pow10f(x);
      if (ours != below && n++ == 0) first = {x, ours, below};
    }
    unsettled += open;
    return n;
  });
  EXPECT_EQ(misses, 0);
  // The long double reference settles all but a handful.
  EXPECT_LT(unsettled.load(), 100);
}

// The input gains' pair over their whole range, each float in one lane with
// a float from the other end of its slice in the other (lanes that settle
// apart).
TEST(GainBand, TheInputGainsPairIsTheCoresTenToTheX) {
  const long misses = scan_range(-1.0f, 0.0f, [](std::uint32_t lo, std::uint32_t hi, Miss& first) {
    long n = 0;
    for (std::uint64_t b = lo; b <= hi; ++b) {
      const float xs[2] = {std::bit_cast<float>(static_cast<std::uint32_t>(b)),
                           std::bit_cast<float>(static_cast<std::uint32_t>(hi - (b - lo)))};
      float ys[2];
      kd_pow10f_pair(xs[0], xs[1], &ys[0], &ys[1]);
      for (int i = 0; i < 2; ++i) {
        const float core = kd_pow10f(xs[i]);
        if (ys[i] != core && n++ == 0) first = {xs[i], ys[i], core};
      }
    }
    return n;
  });
  EXPECT_EQ(misses, 0);
}

#if KD_VECTOR_KERNEL
using namespace kd_vec;

constexpr int kHalfBand = kGainBand / 2;

// The element's range and the input gains' (kd_pow10f_pair).
TEST(GainBand, EverySettledGainOfTheCoresRangeIsTheCoresTenToTheX) {
  const long misses = scan_range(-1.0f, 0.7f, [](std::uint32_t lo, std::uint32_t hi, Miss& first) {
    long n = 0;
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
        const float core = kd_pow10f(xs[i]);
        if (ours[i] != core && n++ == 0) first = {xs[i], ours[i], core};
      }
    }
    return n;
  });
  EXPECT_EQ(misses, 0);
}
#endif

}  // namespace
