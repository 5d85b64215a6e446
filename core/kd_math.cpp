// The core's exp, log and 10^x (see kd_math.h).
//
// exp: x = N ln2 / 64 + r with |r| <= ln2 / 128 (Cody and Waite: ln2 / 64 in
// three parts, the first two short enough that N times them is exact);
// e^x = 2^(N >> 6) 2^((N & 63) / 64) e^r, the table value in double-double
// and e^r - 1 = r + r^2 (1/2 + r / 6 + ... + r^5 / 5040) (truncation below
// 2^-75), the product with the table value exact (Dekker).
// log: x = 2^k m with m in [1/sqrt(2), sqrt(2)), m = c (1 + r) with 1 / c
// from the table (|r| <= 2^-8, r exact as a double-double; within 2^-8 of 1
// always c = 1, so that ln c and r never nearly cancel); ln x = k ln2 +
// ln c + ln(1 + r), ln(1 + r) = r - r^2 / 2 + ... + r^9 / 9 (truncation
// below 2^-83), r^2 exact (Dekker) with its cross term.
#include "kd_math.h"

#include <bit>
#include <cstdint>

#include "kd_math_tables.h"

namespace kd_math {
namespace {

// a + b = s + e exactly (|a| >= |b| or a = 0).
inline DoubleDouble fast_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a + b = s + e exactly, for any a and b.
inline DoubleDouble two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// Veltkamp's split: a = hi + lo with 26 bits in hi (|a| < 2^995).
inline DoubleDouble split(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double hi = c - (c - a);
  return {hi, a - hi};
}

// a b = p + e exactly (Dekker), without a fused multiply-add.
inline DoubleDouble two_prod(double a, double b) {
  const double p = a * b;
  const DoubleDouble as = split(a), bs = split(b);
  return {p, ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
}

inline double from_bits(std::uint64_t b) { return std::bit_cast<double>(b); }

// 2^k for -1022 <= k <= 1023.
inline double pow2(int k) { return from_bits(static_cast<std::uint64_t>(k + 1023) << 52); }

constexpr double kInvStep = 0x1.71547652b82fep+6;  // 64 / ln2
constexpr double kStepHi = 0x1.62e42fefa0000p-7;   // ln2 / 64 in three parts
constexpr double kStepMid = 0x1.cf79abc9e0000p-46;
constexpr double kStepLo = 0x1.d9cc01f97b57ap-85;
constexpr double kShifter = 0x1.8p52;

constexpr double kExpTop = 709.78;
constexpr double kExpBottom = -708.39;

// e^(xh + xl) in double-double, for kExpBottom <= xh <= kExpTop and |xl|
// at most half a unit in the last place of xh.
DoubleDouble exp_dd(double xh, double xl) {
  const double t = xh * kInvStep + kShifter;
  const double nd = t - kShifter;
  const std::int64_t n =
      static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(t) - std::bit_cast<std::uint64_t>(kShifter));
  // xh - N step_hi is exact (N step_hi is, and lies within a factor of 2 of
  // xh), as is N step_mid.
  const DoubleDouble r0 = two_sum(xh - nd * kStepHi, -(nd * kStepMid));
  const DoubleDouble r = fast_two_sum(r0.hi, r0.lo + (xl - nd * kStepLo));
  const double x = r.hi;
  const double q =
      x * x * (0.5 + x * (1.0 / 6.0 + x * (1.0 / 24.0 + x * (1.0 / 120.0 + x * (1.0 / 720.0 + x * (1.0 / 5040.0))))));
  // e^r - 1 = s.hi + s.lo
  const DoubleDouble s = fast_two_sum(x, q + r.lo);
  const DoubleDouble& tab = kExp2Table[n & 63];
  // tab (1 + s) = tab.hi + tab.hi s.hi + (tab.lo + tab.hi s.lo + tab.lo s.hi)
  const DoubleDouble p = two_prod(tab.hi, s.hi);
  const DoubleDouble a = fast_two_sum(tab.hi, p.hi);
  const double rest = a.lo + (p.lo + (tab.lo + (tab.hi * s.lo + tab.lo * s.hi)));
  const DoubleDouble y = fast_two_sum(a.hi, rest);
  // Times 2^(N >> 6) in two exact steps (the exponent may pass 1023 on the
  // way to a finite result, or go below -1022 in one step).
  const int k = static_cast<int>(n >> 6);
  const double s1 = pow2(k / 2), s2 = pow2(k - k / 2);
  return {y.hi * s1 * s2, y.lo * s1 * s2};
}

bool is_nan(double x) { return (std::bit_cast<std::uint64_t>(x) & 0x7fffffffffffffffULL) > 0x7ff0000000000000ULL; }

constexpr std::uint64_t kLogOffset = 0x3fe6a09e667f3bcdULL;  // bits of 1/sqrt(2)
constexpr double kLn2Hi = 0x1.62e42fefa3800p-1;              // 42 bits: k ln2_hi is exact
constexpr double kLn2Lo = 0x1.ef35793c76730p-45;
constexpr int kRowOfOne = 74;  // kLogRows' row of c = 1: invc = 1, ln c = 0
constexpr double kNearOneLo = 1.0 - 0x1p-8;
constexpr double kNearOneHi = 1.0 + 0x1p-8;

}  // namespace

double kd_exp(double x) {
  if (is_nan(x)) return x;
  if (x > kExpTop) return from_bits(0x7ff0000000000000ULL);
  if (x < kExpBottom) return 0.0;
  return exp_dd(x, 0.0).hi;
}

double kd_log(double x) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  if (is_nan(x)) return x;
  if ((bits >> 63) != 0 && (bits << 1) != 0) return from_bits(0x7ff8000000000000ULL);  // below 0: NaN
  if ((bits & 0x7ff0000000000000ULL) == 0) return from_bits(0xfff0000000000000ULL);    // 0, subnormal: -inf
  if (bits == 0x7ff0000000000000ULL) return x;                                         // infinity
  const std::uint64_t tmp = bits - kLogOffset;
  const int k = static_cast<int>(static_cast<std::int64_t>(tmp) >> 52);
  // Within 2^-8 of 1 the row of c = 1 (r = x - 1, ln c = 0): a neighbouring
  // row's ln c and r would nearly cancel there, and their errors would
  // count against a result down to 2^-12 of them.
  const bool near_one = x >= kNearOneLo && x <= kNearOneHi;
  const int i = near_one ? kRowOfOne : static_cast<int>((tmp >> 45) & 127);
  const double m = from_bits(bits - (static_cast<std::uint64_t>(static_cast<std::int64_t>(k)) << 52));
  const LogRow& row = kLogRows[i];
  // r = m / c - 1 exactly, as a double-double: m invc lies within 2^-7 of 1,
  // so its high part less 1 is exact.
  const DoubleDouble p = two_prod(m, row.invc);
  const DoubleDouble r = two_sum(p.hi - 1.0, p.lo);
  const double x1 = r.hi;
  // r^2 / 2 exactly: ln c and r nearly cancel where x lies just outside the
  // subinterval around 1, and the square is the largest of the rest.
  const DoubleDouble sq = two_prod(x1, x1);
  const double cubic =
      x1 * sq.hi *
      (1.0 / 3.0 + x1 * (-0.25 + x1 * (0.2 + x1 * (-1.0 / 6.0 + x1 * (1.0 / 7.0 + x1 * (-0.125 + x1 * (1.0 / 9.0)))))));
  const double kd = k;
  const DoubleDouble s = two_sum(kd * kLn2Hi, row.logc_hi);
  const DoubleDouble a = two_sum(s.hi, x1);
  const DoubleDouble b = two_sum(a.hi, -0.5 * sq.hi);
  // (r.hi + r.lo)^2 / 2 less r.hi^2 / 2 is r.hi r.lo to well below 2^-100.
  const double rest =
      b.lo + (a.lo + (s.lo + ((kd * kLn2Lo + row.logc_lo) + (r.lo + (cubic - (0.5 * sq.lo + x1 * r.lo))))));
  return b.hi + rest;
}

float kd_exp10f(float x) {
  // 10^x = e^(x ln10), x ln10 as a double-double: ln10 in three parts of
  // which the first two have 29 bits, so x (24 bits) times each is exact.
  constexpr double kLn10Hi = 0x1.26bb1bc000000p+1;
  constexpr double kLn10Mid = -0x1.2aaba9f000000p-29;
  constexpr double kLn10Lo = -0x1.22b5253a8fa5ap-59;
  if (is_nan(x)) return x;
  const double xd = x;
  // Outside these the float result is 0 or infinity whatever the rounding.
  if (xd > 39.0) return std::bit_cast<float>(0x7f800000u);
  if (xd < -46.0) return 0.0f;
  const DoubleDouble y = two_sum(xd * kLn10Hi, xd * kLn10Mid);
  const DoubleDouble e = exp_dd(y.hi, y.lo + xd * kLn10Lo);
  return kd_round_to_float(e.hi, e.lo);
}

float kd_round_to_float(double hi, double lo) {
  // hi rounds as the sum does unless it lies on a midpoint between two
  // floats (its 29 bits below float precision read 2^28), where lo's sign
  // decides: hi is moved by one unit of its last place towards lo, off the
  // midpoint and still on the sum's side of it.
  const std::uint64_t hb = std::bit_cast<std::uint64_t>(hi);
  if ((hb & 0x1fffffffULL) != 0x10000000ULL || lo == 0.0) return static_cast<float>(hi);
  const std::int64_t toward = (lo > 0.0) == (hi > 0.0) ? 1 : -1;
  return static_cast<float>(from_bits(hb + static_cast<std::uint64_t>(toward)));
}

}  // namespace kd_math
