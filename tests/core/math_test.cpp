// The core's own e^x and ln x (kd_math.h) give the double nearest the exact
// value, checked against the long double functions (64 bits or more): at
// arguments spread over the ranges the model uses, and at arguments where a
// C library's double exp or log is known to round the other way (a core
// that took the platform's functions again would compute other bits on
// other platforms; the 10^x has its own exhaustive test).
// Arguments whose long double value lies within a thousandth of a unit in
// the last place of a midpoint between two doubles are left out: there the
// reference itself cannot tell.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "kd_math.h"

namespace {

// The double nearest `exact`, or false where `exact` lies too near a
// midpoint for a long double to decide.
bool nearest_double(long double exact, double* nearest) {
  const double d = static_cast<double>(exact);
  const long double up = std::nextafter(d, std::numeric_limits<double>::infinity());
  const long double down = std::nextafter(d, -std::numeric_limits<double>::infinity());
  const long double margin = (up - d) * 1e-3L;
  if (std::fabs(exact - (d + up) / 2) < margin || std::fabs(exact - (d + down) / 2) < margin) return false;
  *nearest = d;
  return true;
}

struct Function {
  const char* name;
  double (*ours)(double);
  long double (*reference)(long double);
  double lo, hi;                // where the random arguments lie
  std::vector<double> awkward;  // where a C library's function rounds the other way
};

TEST(CoreMath, ExpAndLogGiveTheNearestDouble) {
  if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "long double has no more bits than double";
  const Function functions[] = {
      {"kd_exp",
       kd_math::kd_exp,
       [](long double x) { return std::exp(x); },
       -40.0,
       40.0,
       {0x1.da89e1a9c96p+3, 0x1.27aa8a1bed042p+4, 0x1.3be22a7c1c594p+5, -0x1.32daab01548a8p+4, -0x1.11e79739c44fdp+5,
        -0x1.06ff771d4e4f2p+4, 0x1.65bdb91abfae8p+3, -0x1.425c429a6c2f3p+4}},
      {"kd_log",
       kd_math::kd_log,
       [](long double x) { return std::log(x); },
       1e-3,
       1e3,
       {0x1.d8070d08699d4p+0, 0x1.1ffac7a54757ep+0, 0x1.c5e838e719db4p-1, 0x1.2bf37f158b98cp+0, 0x1.126bfd37cf27p+0,
        0x1.89fce45db35f5p+0, 0x1.35d8737442cbcp+0, 0x1.c3907bcdbb321p-1}},
      // Near 1, where the exponential stage's quotients lie, a row's ln c
      // and r nearly cancel just outside the row of c = 1.
      {"kd_log near 1",
       kd_math::kd_log,
       [](long double x) { return std::log(x); },
       1.0 - 0x1p-7,
       1.0 + 0x1p-7,
       {0x1.000a43fc21b72p+0, 0x1.000a1f7780b87p+0, 0x1.000b16cb565fbp+0, 0x1.001b7508b907cp+0}},
  };
  for (const Function& f : functions) {
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> spread(f.lo, f.hi);
    std::vector<double> args = f.awkward;
    for (int i = 0; i < 400000; ++i) args.push_back(spread(rng));
    long checked = 0, misses = 0;
    for (double x : args) {
      double nearest;
      if (!nearest_double(f.reference(x), &nearest)) continue;
      ++checked;
      const double ours = f.ours(x);
      if (ours != nearest && misses++ < 3)
        ADD_FAILURE() << f.name << "(" << std::hexfloat << x << ") = " << ours << ", nearest " << nearest;
    }
    EXPECT_EQ(misses, 0) << f.name << ": of " << checked << " arguments";
    EXPECT_GT(checked, 390000) << f.name;
  }
}

// The last step of the core's 10^x: a double-double rounded to float. Its
// high part alone rounds as the sum does except where it lies exactly on a
// midpoint between two floats; there the low part's sign decides. No float
// argument of 10^x from -46 to 39 brings its high part onto a midpoint (a
// scan of every one), so this checks the step with sums built on midpoints:
// just above, just below and on each, for floats of either parity and sign,
// at 1 and at the gain element's and the input gain's values.
TEST(CoreMath, DoubleDoubleOnAFloatMidpointRoundsTowardsItsLowPart) {
  const float floats[] = {1.0f, 0x1.000002p+0f, 5.0118723f, 0.19952624f, 0x1.fffffep-1f, 1e-3f, 3e7f};
  struct Sum {
    double hi, lo;
    float expected;
  };
  std::vector<Sum> sums;
  for (float a : floats) {
    const float b = std::nextafter(a, 2.0f * a);
    const double mid = (static_cast<double>(a) + static_cast<double>(b)) / 2;  // exact
    const double tiny = mid * 0x1p-60;  // far below half a unit of mid's last place
    const float even = (std::bit_cast<std::uint32_t>(a) & 1) == 0 ? a : b;
    for (double sign : {1.0, -1.0}) {
      sums.push_back({sign * mid, sign * tiny, static_cast<float>(sign) * b});
      sums.push_back({sign * mid, -sign * tiny, static_cast<float>(sign) * a});
      sums.push_back({sign * mid, 0.0, static_cast<float>(sign) * even});
    }
  }
  for (const Sum& sum : sums) {
    const float got = kd_math::kd_round_to_float(sum.hi, sum.lo);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(sum.expected))
        << std::hexfloat << sum.hi << " + " << sum.lo << " gave " << got << ", the nearest float is " << sum.expected;
  }
}

}  // namespace
