// Pieces of the vector kernel of CQvFx::qv_prc that carry its exactness
// argument: the exponential stage and the gain element, each computed for
// the left and right channel in lanes 0 and 1, with a rounding check that
// falls back to the core's scalar functions (kd_math.h) where the vector
// result might round differently.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kd_platform.h"
#include "kd_records.h"
#include "kd_vector_math.h"

namespace kd_vec {

// Above this drive the rectifier sits at its ceiling of 100 in any case (the
// stage level passes 100 / 8.4 from a drive of about 21 on).
inline constexpr float kDriveCeiling = 40.0f;

// The vector stage level and the scalar one each lie within a few 1e-16 (absolute)
// of the exact value; this margin is far wider.
inline constexpr double kStageMarginRel = 1e-13;
inline constexpr double kStageMarginAbs = 1e-15;

// Below this stage level the rectified level (x 8.4) stays under 0.3, so it
// cannot make the detector charge and its last bit does not matter.
inline constexpr float kStageRelevant = 0.03f;

// Stage levels of drives 5 <= v < 21 at the resting bias (e = 8.54): one
// polynomial of degree 7 per row, fitted at start-up in long double (worst
// error below 1e-15 relative over every float drive, far inside the
// rounding margin). A row is found from the drive's float bits: its exponent
// and the top 6 bits of its significand, so rows are 1/16 wide from 4 to 8,
// 1/8 to 16 and 1/4 beyond, and the row's centre is the drive with the next
// bit set and the rest cleared (t = v - centre is exact in float). Below 5
// the level is under 0.03 (it cannot charge); from 21 on the rectifier sits
// at its ceiling.
inline constexpr float kStageTableLo = 5.0f;
inline constexpr float kStageTableHi = 21.0f;
inline constexpr int kStageRowShift = 17;                                               // 23 significand bits - 6
inline constexpr int kStageRowFirst = static_cast<int>(0x40a00000u >> kStageRowShift);  // the row of 5.0f
inline constexpr int kStageTableRows = static_cast<int>(0x41a80000u >> kStageRowShift) - kStageRowFirst;  // to 21.0f
inline constexpr float kStageTop = 12.5f;  // any level whose x 8.4 passes the ceiling
struct alignas(64) StageRow {
  double c[8];  // coefficients in t = v - centre of the row
};
const StageRow* stage_table();
// Fits the table into t (kStageTableRows rows); stage_table() keeps one fit.
void fit_stage_table(StageRow* t);

// Drives at or below quiet_limit(table, vc1) cannot make the detector charge
// (bias 0.6 only): the stage level is below ln(1 + e^(v-e)), and that stays
// under (vc1 + 0.3) / 8.4 with a margin for every float rounding. Such frames
// skip the exponential stage altogether. A row of the table is found from
// vc1's float bits (exponent and the top 7 significand bits: 128 rows an
// octave) and holds the limit at the row's smallest vc1, which the limit
// grows with. Row 0 takes vc1 below 2^-6 (and 0) with the limit at 0, the
// last row vc1 from 128 on (and NaN).
inline constexpr int kQuietShift = 16;
inline constexpr int kQuietFirst = static_cast<int>(0x3c800000u >> kQuietShift);                   // the row of 2^-6
inline constexpr int kQuietRows = static_cast<int>(0x43000000u >> kQuietShift) - kQuietFirst + 2;  // to 128
const float* quiet_drive_table();

// The gain element's 10^x comes from our double 10^x rounded to float, except
// where that double lies near a midpoint between two floats: within this
// many units of the double's last place (the band is at least 2^-31 of the
// value wide on either side). There kd_pow10f, correctly rounded, decides.
// The vector 10^x is within 2^-52 (relative) of the exact value, 2^-39
// after a block's steps, so outside the band it rounds as the exact value
// does (every float of the element's range checked: core_gain_band_test,
// which holds it to half the band).
inline constexpr int kGainBand = 1 << 22;

#if KD_VECTOR_KERNEL

// The quiet drives of both lanes for detector voltages vc1 (lanes 0 and 1,
// never negative). The rows are found with integer arithmetic in
// general-purpose registers, which the vector units do not wait for.
inline __m128 quiet_limit(const float* table, __m128 vc1) {
  auto row = [](std::uint32_t bits) {
    const int r = static_cast<int>((bits & 0x7fffffffu) >> kQuietShift) - (kQuietFirst - 1);
    return std::min(std::max(r, 0), kQuietRows - 1);
  };
#if defined(__x86_64__) || defined(_M_X64)
  const std::uint64_t both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_castps_si128(vc1)));
  const std::uint32_t lo = static_cast<std::uint32_t>(both), hi = static_cast<std::uint32_t>(both >> 32);
#else
  const std::uint32_t lo = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(vc1)));
  const std::uint32_t hi = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(_mm_castps_si128(vc1), 1)));
#endif
  return _mm_unpacklo_ps(_mm_load_ss(&table[row(lo)]), _mm_load_ss(&table[row(hi)]));
}

inline __m128d load2(const double& l, const double& r) { return _mm_loadh_pd(_mm_load_sd(&l), &r); }

inline void store2(double& l, double& r, __m128d v) {
  _mm_storel_pd(&l, v);
  _mm_storeh_pd(&r, v);
}

inline __m128 load2f(const float& l, const float& r) { return _mm_unpacklo_ps(_mm_load_ss(&l), _mm_load_ss(&r)); }

// A float pair from memory; lanes 2 and 3 hold 1 so that divisions by the
// pair stay quiet there.
inline __m128 load2f_divisor(const float* p) { return _mm_loadl_pi(cps(kF_one), reinterpret_cast<const __m64*>(p)); }

inline void store2f(float& l, float& r, __m128 v) {
  _mm_store_ss(&l, v);
  _mm_store_ss(&r, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
}

inline __m128 abs_ps(__m128 v) { return _mm_andnot_ps(cps(kF_sign), v); }

inline __m128 select_ps(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline float lane(__m128 v, int i) {
  alignas(16) float t[4];
  _mm_store_ps(t, v);
  return t[i];
}

inline __m128 set_lane(__m128 v, int i, float x) {
  alignas(16) float t[4];
  _mm_store_ps(t, v);
  t[i] = x;
  return _mm_load_ps(t);
}

// Rounds to float and reports (bits 0, 1) the lanes whose rounding the error
// margin does not settle: the exact value might round to a neighbour.
inline __m128 round_checked(__m128d v, __m128d margin, int* unsettled) {
  const __m128 lo = _mm_cvtpd_ps(_mm_sub_pd(v, margin));
  const __m128 hi = _mm_cvtpd_ps(_mm_add_pd(v, margin));
  *unsettled = _mm_movemask_ps(_mm_cmpneq_ps(lo, hi)) & 3;
  return _mm_cvtpd_ps(v);
}

// |stage level| of drive u for each lane, given e and e^(-2e) per lane; lanes
// at or above the drive ceiling return a level past the rectifier's ceiling.
// Uses ln(1 + e^(v-e)) - ln(1 + e^(-v-e)) with v = |u| (the level is odd in
// u), the second term as a series since e^(-v-e) <= e^(-e) < 2e-4.
// Out of line: only frames that may charge need it, and keeping it apart stops
// its constants from being loaded on every frame.
KD_NOINLINE inline __m128 stage_level_pair(__m128 u, const float* e, const double* a2) {
  const __m128 v = _mm_min_ps(abs_ps(u), cps(kF_drive_ceiling));
  const __m128d ed = _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(e))));
  const __m128d big_e = exp_pd(_mm_sub_pd(_mm_cvtps_pd(v), ed));
  const __m128d f = _mm_div_pd(_mm_loadu_pd(a2), big_e);
  const __m128d one = cpd(kD_one);
  const __m128d series = _mm_sub_pd(cpd(kD_third), _mm_mul_pd(f, cpd(kD_quarter)));
  const __m128d log1p_f =
      _mm_mul_pd(f, _mm_sub_pd(one, _mm_mul_pd(f, _mm_sub_pd(cpd(kD_half), _mm_mul_pd(f, series)))));
  const __m128d level = _mm_sub_pd(log_pd(_mm_add_pd(one, big_e)), log1p_f);
  const __m128d margin = _mm_add_pd(_mm_mul_pd(level, cpd(kD_stage_rel)), cpd(kD_stage_abs));
  int unsettled = 0;
  __m128 out = round_checked(level, margin, &unsettled);
  if (unsettled) {
    const int relevant = _mm_movemask_ps(
        _mm_andnot_ps(_mm_cmpge_ps(abs_ps(u), cps(kF_drive_ceiling)), _mm_cmpgt_ps(out, cps(kF_stage_relevant))));
    for (int i = 0; i < 2; ++i)
      if (unsettled & relevant & (1 << i)) out = set_lane(out, i, std::fabs(kd_stage_level(lane(u, i), e[i])));
  }
  return out;
}

// Lanes whose rounding check failed and whose level matters, recomputed with
// the scalar stage level. Out of line and cold: hardly ever needed.
KD_NOINLINE KD_COLD inline __m128 stage_fix(__m128 out, __m128 u, float e, int lanes) {
  for (int i = 0; i < 2; ++i)
    if (lanes & (1 << i)) out = set_lane(out, i, std::fabs(kd_stage_level(lane(u, i), e)));
  return out;
}

// As stage_level_pair for both lanes at the resting bias, from the table.
// `quiet` marks the lanes whose drive is known not to charge the detector
// (at or below the quiet drive): their level is not used. Such a lane below
// the table (the quiet drive is above the table's start whatever vc1) gets a
// level of 0, so that the other lane, near its peak while this one crosses
// zero, still takes the table. Other drives below the table (and NaN) take
// stage_level_pair.
inline __m128 stage_level_table(__m128 u, __m128 quiet, const StageRow* table, const float* e, const double* a2) {
  const __m128 v = abs_ps(u);
  const __m128 above = _mm_cmpge_ps(v, cps(kF_table_hi));
  const __m128 inside = _mm_andnot_ps(above, _mm_cmpge_ps(v, cps(kF_table_lo)));
  const __m128 unused = _mm_and_ps(quiet, _mm_cmplt_ps(v, cps(kF_table_lo)));
  if ((_mm_movemask_ps(_mm_or_ps(_mm_or_ps(inside, above), unused)) & 3) != 3) return stage_level_pair(u, e, a2);
  // Lanes above the table read its last row, lanes below it its first; their
  // level is replaced below.
  // Constants from memory (see gain_unsettled).
  alignas(16) static constexpr std::int32_t kFirst[4] = {kStageRowFirst, kStageRowFirst, 0, 0};
  alignas(16) static constexpr std::int32_t kRowBits[4] = {-(1 << kStageRowShift), -(1 << kStageRowShift), 0, 0};
  alignas(16) static constexpr std::int32_t kHalfRow[4] = {1 << (kStageRowShift - 1), 1 << (kStageRowShift - 1), 0, 0};
  const __m128i bits = _mm_castps_si128(_mm_min_ps(_mm_max_ps(v, cps(kF_table_lo)), cps(kF_table_last)));
  const __m128i row =
      _mm_sub_epi32(_mm_srli_epi32(bits, kStageRowShift), _mm_load_si128(reinterpret_cast<const __m128i*>(kFirst)));
  const double* c0 = table[_mm_cvtsi128_si32(row)].c;
  const double* c1 = table[_mm_cvtsi128_si32(_mm_shuffle_epi32(row, 1))].c;
  const __m128i centre = _mm_or_si128(_mm_and_si128(bits, _mm_load_si128(reinterpret_cast<const __m128i*>(kRowBits))),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(kHalfRow)));
  const __m128d t = _mm_cvtps_pd(_mm_sub_ps(_mm_castsi128_ps(bits), _mm_castsi128_ps(centre)));
  auto coef = [&](int k) { return _mm_loadh_pd(_mm_load_sd(c0 + k), c1 + k); };
  const __m128d t2 = _mm_mul_pd(t, t);
  const __m128d t4 = _mm_mul_pd(t2, t2);
  const __m128d p01 = _mm_add_pd(coef(0), _mm_mul_pd(coef(1), t));
  const __m128d p23 = _mm_add_pd(coef(2), _mm_mul_pd(coef(3), t));
  const __m128d p45 = _mm_add_pd(coef(4), _mm_mul_pd(coef(5), t));
  const __m128d p67 = _mm_add_pd(coef(6), _mm_mul_pd(coef(7), t));
  const __m128d level =
      _mm_add_pd(_mm_add_pd(p01, _mm_mul_pd(t2, p23)), _mm_mul_pd(t4, _mm_add_pd(p45, _mm_mul_pd(t2, p67))));
  const __m128d margin = _mm_add_pd(_mm_mul_pd(level, cpd(kD_stage_rel)), cpd(kD_stage_abs));
  int unsettled = 0;
  __m128 out = round_checked(level, margin, &unsettled);
  if (unsettled) {
    const int relevant =
        _mm_movemask_ps(_mm_andnot_ps(_mm_or_ps(above, unused), _mm_cmpgt_ps(out, cps(kF_stage_relevant))));
    if (unsettled & relevant) out = stage_fix(out, u, e[0], unsettled & relevant);
  }
  return select_ps(above, cps(kF_stage_top), _mm_andnot_ps(unused, out));
}

// Lanes whose rounding check failed, recomputed with kd_pow10f. Out of
// line and cold: about 2 % of the gains need it. `unsettled` has bit 0 for
// lane 0 and bit 2 for lane 1 (gain_unsettled).
KD_NOINLINE KD_COLD inline __m128 gain_fix(__m128 out, __m128 x, int unsettled) {
  for (int i = 0; i < 2; ++i)
    if (unsettled & (1 << (2 * i))) out = set_lane(out, i, kd_pow10f(lane(x, i)));
  return out;
}

// Gain of the element for control voltage cv, both lanes, exactly as
// kd_element_gain: 10^x as e^(x ln10) in double.
// x = (cv clamped to -23 ... 0, + 14) / 20 in float, for lanes 0 and 1.
// A control voltage outside the clamp's range (or NaN) is rare, so the
// clamp is a predicted branch, off the loop-carried chain. One integer
// comparison finds those lanes: the bits of -0 ... -23 read as signed
// integers are the smallest of all floats', and -23's the largest of them
// (+0 counts as outside, and the clamp leaves it as it is). The float
// quotient a / 20 is the double product a x RN(1/20) rounded to float: that
// product lies within 2^-52 (relative) of a / 20, while a quotient of two
// floats that is not a float lies more than 2^-49 from the nearest midpoint
// of two floats (and never on one), so both round alike, and the
// multiplication is shorter than the division.
inline __m128 element_x(__m128 cv) {
  // The bits of -23 from the constant vector in memory: a constant the
  // compiler can see it builds in a register on every frame, and compares in
  // two steps.
  const __m128i outside = _mm_cmpgt_epi32(_mm_castps_si128(cv), _mm_castps_si128(cps(kF_m23)));
  if (KD_UNLIKELY((_mm_movemask_ps(_mm_castsi128_ps(outside)) & 3) != 0))
    cv = _mm_min_ps(_mm_max_ps(cv, cps(kF_m23)), _mm_setzero_ps());
  const __m128d a = _mm_cvtps_pd(_mm_add_ps(cv, cps(kF_14)));
  return _mm_cvtpd_ps(_mm_mul_pd(a, cpd(kD_twentieth)));
}

// Lanes (bits 0 and 2) of a pair of gains in double whose rounding to float
// is not settled: a midpoint between two floats lies within Near units of
// the double's last place (kGainBand). A double sits on a midpoint exactly
// when the 29 bits of its significand below float precision read 2^28, so
// a lane is unsettled when those bits lie within Near of 2^28 (integer
// arithmetic only; the bits sit in the low half of each double).
template <int Near = kGainBand>
inline int gain_unsettled(__m128d g) {
  // The constants come from memory: built in registers they cost three
  // instructions each, every frame.
  constexpr int kMid = 1 << 28, kNear = Near;
  alignas(16) static constexpr std::int32_t kLow[4] = {0x1fffffff, 0, 0x1fffffff, 0};
  // (low - (mid - near)) < 2 near as unsigned, with signed comparisons:
  // shifted by INT_MIN.
  alignas(16) static constexpr std::int32_t kShift[4] = {static_cast<std::int32_t>(0x80000000u - (kMid - kNear)), 0,
                                                         static_cast<std::int32_t>(0x80000000u - (kMid - kNear)), 0};
  alignas(16) static constexpr std::int32_t kBand[4] = {static_cast<std::int32_t>(0x80000000u + 2 * kNear), 0,
                                                        static_cast<std::int32_t>(0x80000000u + 2 * kNear), 0};
  const __m128i low = _mm_and_si128(_mm_castpd_si128(g), _mm_load_si128(reinterpret_cast<const __m128i*>(kLow)));
  const __m128i shifted = _mm_add_epi32(low, _mm_load_si128(reinterpret_cast<const __m128i*>(kShift)));
  const __m128i near = _mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(kBand)), shifted);
  // Bit 0: lane 0, bit 2: lane 1 (the low halves of the doubles).
  return _mm_movemask_ps(_mm_castsi128_ps(near)) & 5;
}

// 10^x in double for x in double, as e^(x ln10).
inline __m128d pow10_pd(__m128d x) { return exp_pd(_mm_mul_pd(x, cpd(kD_ln10))); }

inline __m128 gain_pair(__m128 cv) {
  const __m128 x = element_x(cv);
  const __m128d g = pow10_pd(_mm_cvtps_pd(x));
  const int unsettled = gain_unsettled(g);
  const __m128 out = _mm_cvtpd_ps(g);
  return unsettled ? gain_fix(out, x, unsettled) : out;
}

// As gain_pair, cheaper from frame to frame, with the last frame's x (in
// double), 10^x (double) and gain in registers. Where x equals the last
// frame's x, the gain is the last frame's gain. Where it moved little (the
// usual case while releasing), 10^x = 10^x_prev e^t with t = d ln10,
// d = x - x_prev, |t| <= 0.005, and e^t - 1 = t (1 + t/2 + t^2 (1/6 + t/24))
// to within t^5 / 120 < 3e-14 relative, here with ln10's powers folded into
// the coefficients of d. qv_recalc restarts the chain at least every 64
// frames (CQvFx::gain_chain_continues), so at most 64 steps add up (or one
// longer block's): far inside the rounding margin.
inline __m128 gain_step(__m128 cv, __m128d& last_x, __m128d& exact, __m128 last_gain) {
  const __m128 x = element_x(cv);
  const __m128d xd = _mm_cvtps_pd(x);
  if (_mm_movemask_pd(_mm_cmpeq_pd(xd, last_x)) == 3) return last_gain;
  const __m128d d = _mm_sub_pd(xd, last_x);
  const __m128d abs_d = _mm_andnot_pd(cpd(kD_sign), d);
  if (KD_LIKELY(_mm_movemask_pd(_mm_cmple_pd(abs_d, cpd(kD_step_limit))) == 3)) {
    // prev + (prev d) (e^t - 1) / d: prev d runs beside the polynomial.
    const __m128d d2 = _mm_mul_pd(d, d);
    const __m128d lo = _mm_add_pd(cpd(kD_ln10), _mm_mul_pd(d, cpd(kD_ln10_2)));
    const __m128d hi = _mm_add_pd(cpd(kD_ln10_3), _mm_mul_pd(d, cpd(kD_ln10_4)));
    exact = _mm_add_pd(exact, _mm_mul_pd(_mm_mul_pd(exact, d), _mm_add_pd(lo, _mm_mul_pd(d2, hi))));
  } else {
    exact = pow10_pd(xd);
  }
  last_x = xd;
  const int unsettled = gain_unsettled(exact);
  const __m128 out = _mm_cvtpd_ps(exact);
  return KD_UNLIKELY(unsettled) ? gain_fix(out, x, unsettled) : out;
}

// gain_step on the chain's record.
inline __m128 gain_pair_stepped(__m128 cv, KdGainChain& chain) {
  __m128d last_x = _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(chain.x))));
  __m128d exact = _mm_loadu_pd(chain.exact);
  const __m128 gain =
      gain_step(cv, last_x, exact, _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(chain.gain))));
  _mm_storeu_pd(chain.exact, exact);
  _mm_store_sd(reinterpret_cast<double*>(chain.x), _mm_castps_pd(_mm_cvtpd_ps(last_x)));
  _mm_store_sd(reinterpret_cast<double*>(chain.gain), _mm_castps_pd(gain));
  return gain;
}
#endif  // KD_VECTOR_KERNEL

}  // namespace kd_vec
