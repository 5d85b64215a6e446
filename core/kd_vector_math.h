// Double-precision exp and log on pairs of values (SSE2), for the per-frame
// kernel that runs the left and right side chains side by side.
//
// Both are accurate to a few units in the last place of a double over the
// ranges the kernel uses (exp: |x| < 700; log: 1 <= x < 2^1000). The kernel
// rounds their results to float and checks that the rounding cannot differ
// from that of the core's scalar functions (kd_math.h; see qv_prc.cpp).
//
// Tables are computed at compile time in long double.
#pragma once

#include "kd_platform.h"

#if KD_VECTOR_KERNEL
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstdint>

namespace kd_vec {

inline constexpr long double kLn2 = 0.693147180559945309417232121458176568L;

// e^x by its Taylor series; only for the small arguments of the tables.
constexpr long double ce_exp(long double x) {
  long double sum = 1.0L, term = 1.0L;
  for (int n = 1; n < 40; ++n) {
    term *= x / n;
    sum += term;
  }
  return sum;
}

// ln x = 2 atanh((x - 1) / (x + 1)); only for x near 1.
constexpr long double ce_log(long double x) {
  const long double s = (x - 1.0L) / (x + 1.0L);
  const long double s2 = s * s;
  long double sum = 0.0L, power = s;
  for (int n = 0; n < 60; ++n) {
    sum += power / (2 * n + 1);
    power *= s2;
  }
  return 2.0L * sum;
}

inline constexpr int kExpBits = 6;  // 64 table entries: 2^(j / 64)
inline constexpr int kExpSize = 1 << kExpBits;
inline constexpr std::array<double, kExpSize> kExpTable = [] {
  std::array<double, kExpSize> t{};
  for (int j = 0; j < kExpSize; ++j) t[j] = static_cast<double>(ce_exp(kLn2 * j / kExpSize));
  return t;
}();

inline constexpr int kLogBits = 7;  // 128 subintervals of [1/sqrt(2), sqrt(2))
inline constexpr int kLogSize = 1 << kLogBits;
inline constexpr std::uint64_t kLogOffset = 0x3fe6a09e667f3bcdULL;  // bits of 1/sqrt(2)
struct LogEntry {
  double invc;  // 1 / c, c inside the subinterval
  double logc;  // -ln(invc), exact for the rounded invc
};
inline constexpr std::array<LogEntry, kLogSize> kLogTable = [] {
  std::array<LogEntry, kLogSize> t{};
  for (int i = 0; i < kLogSize; ++i) {
    // Centre of subinterval i, the values whose bits lie between
    // kLogOffset + (i << 45) and kLogOffset + ((i + 1) << 45).
    const std::uint64_t lo_bits = kLogOffset + (static_cast<std::uint64_t>(i) << (52 - kLogBits));
    const std::uint64_t hi_bits = lo_bits + (std::uint64_t{1} << (52 - kLogBits));
    const long double lo = std::bit_cast<double>(lo_bits);
    const long double hi = std::bit_cast<double>(hi_bits);
    // The subinterval around 1 uses c = 1, so that logs of values near 1
    // come out without cancellation.
    const long double c = lo <= 1.0L && 1.0L < hi ? 1.0L : (lo + hi) / 2.0L;
    const double invc = static_cast<double>(1.0L / c);
    t[i] = {invc, static_cast<double>(-ce_log(static_cast<long double>(invc)))};
  }
  return t;
}();

// Constant vectors live in memory as whole vectors (kd_vec_consts.cpp), so
// that arithmetic takes them as a memory operand instead of building each
// from a scalar on every use.
enum DConst {
  kD_shifter,
  kD_inv_step,
  kD_step_hi,
  kD_step_lo,
  kD_half,
  kD_sixth,
  kD_24th,
  kD_120th,
  kD_one,
  kD_m_half,
  kD_third,
  kD_m_quarter,
  kD_fifth,
  kD_m_sixth,
  kD_seventh,
  kD_ln2_hi,
  kD_ln2_lo,
  kD_quarter,
  kD_stage_rel,
  kD_stage_abs,
  kD_ln10,
  kD_step_limit,
  kD_sign,
  kD_twentieth,
  kD_ln10_2,
  kD_ln10_3,
  kD_ln10_4,
  kDConstCount
};
enum FConst {
  kF_sign,
  kF_one,
  kF_clip,
  kF_clip_top,
  kF_three,
  kF_flush,
  kF_input_limit,
  kF_input_scale,
  kF_34,
  kF_ceiling,
  kF_drive_ceiling,
  kF_8_4,
  kF_0_3,
  kF_two,
  kF_floor,
  kF_bal_lo,
  kF_bal_hi,
  kF_half,
  kF_m23,
  kF_14,
  kF_stage_relevant,
  kF_table_lo,
  kF_table_hi,
  kF_table_last,
  kF_stage_top,
  kF_all_ones,
  kFConstCount
};
struct alignas(16) DVec {
  double v[2];
};
struct alignas(16) FVec {
  float v[4];
};
extern const DVec kDConsts[kDConstCount];
extern const FVec kFConsts[kFConstCount];

#if KD_VECTOR_KERNEL
inline __m128d cpd(DConst i) { return _mm_load_pd(kDConsts[i].v); }

inline __m128 cps(FConst i) { return _mm_load_ps(kFConsts[i].v); }

inline __m128d bits_pd(std::uint64_t b) { return _mm_castsi128_pd(_mm_set1_epi64x(static_cast<long long>(b))); }

// e^x for each lane, |x| < 700.
inline __m128d exp_pd(__m128d x) {
  // x = k ln2 / 64 + r, |r| <= ln2 / 128; e^x = 2^(k >> 6) 2^((k & 63) / 64) e^r.
  const __m128d shifter = cpd(kD_shifter);
  const __m128d inv_step = cpd(kD_inv_step);
  const __m128d step_hi = cpd(kD_step_hi);  // ln2 / 64, trailing zeros
  const __m128d step_lo = cpd(kD_step_lo);
  const __m128d t = _mm_add_pd(_mm_mul_pd(x, inv_step), shifter);
  const __m128d kd = _mm_sub_pd(t, shifter);
  const __m128d r = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(kd, step_hi)), _mm_mul_pd(kd, step_lo));

  // e^r - 1 = r + r^2 (1/2 + r/6 + r^2/24 + r^3/120): error below 4e-17 for |r| <= ln2 / 128.
  const __m128d r2 = _mm_mul_pd(r, r);
  const __m128d p01 = _mm_add_pd(cpd(kD_half), _mm_mul_pd(r, cpd(kD_sixth)));
  const __m128d p23 = _mm_add_pd(cpd(kD_24th), _mm_mul_pd(r, cpd(kD_120th)));
  const __m128d poly = _mm_add_pd(p01, _mm_mul_pd(r2, p23));
  const __m128d em1 = _mm_add_pd(r, _mm_mul_pd(r2, poly));

  // k as a 64-bit integer in each lane (the shifter keeps it in the low bits).
  const __m128i k = _mm_sub_epi64(_mm_castpd_si128(t), _mm_castpd_si128(shifter));
  const __m128i j = _mm_and_si128(k, _mm_set1_epi64x(kExpSize - 1));
  const int j0 = _mm_cvtsi128_si32(j);
  const int j1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(j, 2));
  const __m128d tab = _mm_setr_pd(kExpTable[j0], kExpTable[j1]);
  // (k - j) << 46 = (k >> 6) << 52: adds k >> 6 to the table value's exponent.
  const __m128i scale = _mm_slli_epi64(_mm_sub_epi64(k, j), 52 - kExpBits);
  const __m128d s = _mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(tab), scale));
  return _mm_add_pd(s, _mm_mul_pd(s, em1));
}

// ln x for each lane, 1 <= x < 2^1000.
inline __m128d log_pd(__m128d x) {
  // x = 2^k m with m in [1/sqrt(2), sqrt(2)); m = c (1 + r) with c from the table.
  const __m128i xi = _mm_castpd_si128(x);
  const __m128i tmp = _mm_sub_epi64(xi, _mm_set1_epi64x(static_cast<long long>(kLogOffset)));
  // x >= 1 keeps tmp positive, so logical shifts do.
  const __m128i kexp = _mm_srli_epi64(tmp, 52);
  const __m128i idx = _mm_and_si128(_mm_srli_epi64(tmp, 52 - kLogBits), _mm_set1_epi64x(kLogSize - 1));
  const __m128d m = _mm_castsi128_pd(_mm_sub_epi64(xi, _mm_slli_epi64(kexp, 52)));
  const int i0 = _mm_cvtsi128_si32(idx);
  const int i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(idx, 2));
  const __m128d invc = _mm_setr_pd(kLogTable[i0].invc, kLogTable[i1].invc);
  const __m128d logc = _mm_setr_pd(kLogTable[i0].logc, kLogTable[i1].logc);
  const __m128d kd = _mm_cvtepi32_pd(_mm_shuffle_epi32(kexp, _MM_SHUFFLE(3, 1, 2, 0)));

  const __m128d r = _mm_sub_pd(_mm_mul_pd(m, invc), cpd(kD_one));  // |r| <= 2^-7, exact subtraction
  // ln(1 + r) = r - r^2/2 + r^3/3 - r^4/4 + r^5/5 - r^6/6 + r^7/7: error below 2e-18.
  const __m128d r2 = _mm_mul_pd(r, r);
  const __m128d a = _mm_add_pd(cpd(kD_m_half), _mm_mul_pd(r, cpd(kD_third)));
  const __m128d b = _mm_add_pd(cpd(kD_m_quarter), _mm_mul_pd(r, cpd(kD_fifth)));
  const __m128d c = _mm_add_pd(cpd(kD_m_sixth), _mm_mul_pd(r, cpd(kD_seventh)));
  const __m128d poly = _mm_add_pd(a, _mm_mul_pd(r2, _mm_add_pd(b, _mm_mul_pd(r2, c))));
  const __m128d log1p_r = _mm_add_pd(r, _mm_mul_pd(r2, poly));

  const __m128d ln2_hi = cpd(kD_ln2_hi);  // trailing zeros: k ln2_hi is exact
  const __m128d ln2_lo = cpd(kD_ln2_lo);
  const __m128d hi = _mm_add_pd(_mm_mul_pd(kd, ln2_hi), logc);
  return _mm_add_pd(hi, _mm_add_pd(log1p_r, _mm_mul_pd(kd, ln2_lo)));
}
#endif  // KD_VECTOR_KERNEL

}  // namespace kd_vec
