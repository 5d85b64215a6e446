// The core's own elementary functions. The model's results depend on every
// bit of its exp, log and 10^x, and C libraries differ there (glibc's
// powf(10, x) misrounds values near a midpoint between two floats that
// mingw's rounds correctly, and the feedback loop spreads one unit in the
// last place into audible differences), so the core takes none of them
// from the platform: these use only IEEE additions, multiplications and
// divisions in double and integer operations on the values' bits, which
// every platform computes alike (round-to-nearest, no fused multiply-adds:
// see the core's build flags), so every deliverable computes the same bits.
//
// Each works in double-double arithmetic (a value as the unevaluated sum of
// two doubles) to a relative error near 2^-67 before its last rounding:
// kd_exp10f is the correctly rounded float 10^x (checked for every float
// from -1 to 0.7, the core's range, by core_gain_band_test); kd_exp and
// kd_log are the double nearest the exact value unless that lies within
// about 2^-67 (relative) of a midpoint between two doubles (kd_log: no
// argument of 18 M spread over 1e-300 ... 1e300 and around 1, checked
// against 113-bit logarithms, misrounds farther than 2^-71 from one).
#pragma once

namespace kd_math {

// e^x; 0 below -708.39 (where the result would be subnormal; the core
// flushes such values in any case), infinity above 709.78.
double kd_exp(double x);

// ln x for x > 0 (NaN below 0, -infinity at 0 and for subnormal x, which
// the core's modes count as 0).
double kd_log(double x);

// 10^x, correctly rounded to float.
float kd_exp10f(float x);

// hi + lo rounded to float (to nearest, ties to even), for a double-double
// whose |lo| is at most half a unit in the last place of hi and whose sum
// lies in float's normal range: the last step of kd_exp10f.
float kd_round_to_float(double hi, double lo);

}  // namespace kd_math
