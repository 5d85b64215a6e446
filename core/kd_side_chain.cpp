// Set-up and per-frame model of one side chain: input low-pass, soft clip and
// DC blocker on both push-pull paths, the exponential stage of the gain
// element, the rectifier and the RC detector networks.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>

#include "kd_flush_scope.h"
#include "kd_kernel_steps.h"
#include "kd_math.h"
#include "kd_records.h"

namespace {

struct RcRow {
  float r1, c1;
  float r2, c2;  // second network (position 5 only)
  float r3, c3;  // third network (position 6 only)
};

// 0 marks a network the position does not use; loading skips it.
constexpr RcRow kRcTable[6] = {
    {51900.0f, 2e-6f, 0, 0, 0, 0},
    {149900.0f, 2e-6f, 0, 0, 0, 0},
    {220000.0f, 4e-6f, 0, 0, 0, 0},
    {220000.0f, 8e-6f, 0, 0, 0, 0},
    {220000.0f, 4e-6f, 100000.0f, 8e-6f, 0, 0},
    {220000.0f, 2e-6f, 0, 0, 100000.0f, 2e-5f},
};

constexpr float kAttackOhms = 160.0f;
constexpr float kBias = kd_rest_bias;

// One-pole input low-pass at 18.5 kHz, computed in double.
float low_pass(double b0, double a1, double& state, float s) {
  const float y = kd_flush(static_cast<float>(b0 * s - a1 * state));
  state = y;
  return y;
}

// Cubic soft clip that saturates at 2/3 of the scale. |u| = 1 itself takes
// the polynomial, whose float result there lies one ulp from the saturated
// value.
float soft_clip(float y) {
  const float u = y / kd_clip_scale;
  if (u > 1.0f) return kd_clip_scale * 2.0f / 3.0f;
  if (u < -1.0f) return -kd_clip_scale * 2.0f / 3.0f;
  return kd_clip_scale * (u - u * u * u / 3.0f);
}

float dc_block(double& x1, double& y1, double coeff, float x) {
  const float w = kd_flush(static_cast<float>((x - x1) + coeff * y1));
  x1 = x;
  y1 = w;
  return w;
}

// Extra RC network hanging on C1: it follows vc1 and pulls it back.
void run_network(KdComp& c, float rk, float ck, float& vk) {
  const float t = c.vc1 - vk;
  const float k_follow = 2.0f * ck * rk * c.sample_rate;
  vk = kd_step_flushes(t, k_follow) ? 0.0f : kd_flush(vk + t / k_follow);
  c.vc1 = c.vc1 + t / (-2.0f * c.c1 * rk * c.sample_rate);
}

}  // namespace

float kd_stage_level(float u, float e) {
  const double ud = u;
  const double ed = e;
  return static_cast<float>(kd_math::kd_log((kd_math::kd_exp(ud - ed) + 1.0) / (kd_math::kd_exp(-ud - ed) + 1.0)));
}

float kd_pow10f(float x) { return kd_math::kd_exp10f(x); }

void kd_pow10f_pair(float x0, float x1, float* y0, float* y1) {
#if KD_VECTOR_KERNEL
  // The gain element's 10^x in double with its rounding check (for every
  // float x from -1 to 0.7 a settled result is kd_pow10f's); a lane on the
  // edge of a midpoint takes kd_pow10f itself.
  const __m128 x = _mm_setr_ps(x0, x1, 0.0f, 0.0f);
  const __m128d g = kd_vec::pow10_pd(_mm_cvtps_pd(x));
  const int unsettled = kd_vec::gain_unsettled(g);
  alignas(16) float out[4];
  _mm_store_ps(out, _mm_cvtpd_ps(g));
  *y0 = (unsettled & 1) != 0 ? kd_pow10f(x0) : out[0];
  *y1 = (unsettled & 4) != 0 ? kd_pow10f(x1) : out[1];
#else
  *y0 = kd_pow10f(x0);
  *y1 = kd_pow10f(x1);
#endif
}

float kd_element_gain(float cv) { return kd_pow10f((std::clamp(cv, -23.0f, 0.0f) + 14.0f) / 20.0f); }

void kd_load_timeconst(KdComp& c, int tc) {
  const RcRow& row = kRcTable[std::clamp(tc, 1, 6) - 1];
  c.r1 = row.r1;
  c.c1 = row.c1;
  if (row.r2 != 0.0f) {
    c.r2 = row.r2;
    c.c2 = row.c2;
  }
  if (row.r3 != 0.0f) {
    c.r3 = row.r3;
    c.c3 = row.c3;
  }
}

void kd_init_params(KdComp& c, float t, float rate, int tc) {
  c.dc_coeffA = c.dc_coeffB = 1.0f - 95.0f / rate;
  const double h = kd_math::kd_exp(-116238.92818282235 / rate);
  c.lp_b0A = c.lp_b0B = 1.0 - h;
  c.lp_a1A = c.lp_a1B = -h;
  c.lp_stateA = c.lp_stateB = 0.0;
  c.dc_x1A = c.dc_y1A = c.dc_x1B = c.dc_y1B = 0.0;
  c.outA = c.outB = 0.0f;
  c.bias = c.bias_target = kBias;
  c.pot = c.pot_target = kd_pot_law(t);
  c.timeconst = tc;
  c.r_attack = kAttackOhms;
  kd_load_timeconst(c, tc);
  c.sample_rate = rate;
  c.vc1 = c.vc2 = c.vc3 = 0.0f;
  c.charge_limit = 0.5f * c.r_attack;
  c.ramp_count = 0;
}

void kd_reset_side_chain(KdComp& c) {
  c.gain = kd_unity_gain;
  c.lp_stateA = c.lp_stateB = 0.0;
  c.dc_x1A = c.dc_y1A = c.dc_x1B = c.dc_y1B = 0.0;
  c.outA = c.outB = 0.0f;
}

void kd_aim_ramps(KdComp& c, float t, int tc, int n) { kd_aim_ramps_at(c, kd_pot_law(t), tc, n); }

void kd_retime(KdComp& c, int tc) {
  c.r_attack = kAttackOhms;
  kd_load_timeconst(c, tc);
  c.timeconst = tc;
}

float kd_run_side_chain(KdComp& c, float s) {
  const float yA = low_pass(c.lp_b0A, c.lp_a1A, c.lp_stateA, s);
  const float yB = low_pass(c.lp_b0B, c.lp_a1B, c.lp_stateB, -s);
  const float wA = dc_block(c.dc_x1A, c.dc_y1A, c.dc_coeffA, soft_clip(yA));
  const float wB = dc_block(c.dc_x1B, c.dc_y1B, c.dc_coeffB, soft_clip(yB));
  c.outA = wA;
  c.outB = wB;

  const float u = 17.0f * (wA * c.gain * c.pot - wB * c.gain * c.pot);
  const float e = (0.1f + c.bias) * 12.2f;
  const float level = kd_stage_level(u, e) * 8.4f;

  const float r = std::fabs(level) <= 100.0f ? std::fabs(level) : 100.0f;
  float d = std::min(c.charge_limit, r - c.vc1);
  if (std::fabs(d) < 1e-32f) d = 0.0f;
  const float k_discharge = -2.0f * c.c1 * c.r1 * c.sample_rate;
  if (d > 0.3f)
    c.vc1 += d / (2.0f * c.c1 * c.r_attack * c.sample_rate);
  else
    c.vc1 = kd_step_flushes(c.vc1, k_discharge) ? 0.0f : c.vc1 + c.vc1 / k_discharge;
  c.vc1 = kd_flush(c.vc1);

  if (c.timeconst == 5)
    run_network(c, c.r2, c.c2, c.vc2);
  else if (c.timeconst == 6)
    run_network(c, c.r3, c.c3, c.vc3);

  if (c.ramp_count != 0) {
    c.bias += c.bias_step;
    c.pot += c.pot_step;
    if (--c.ramp_count == 0) {
      c.pot = c.pot_target;
      c.bias = c.bias_target;
    }
  }
  return -c.vc1;
}

const float* kd_vec::quiet_drive_table() {
  static const std::array<float, kQuietRows> table = [] {
    std::array<float, kQuietRows> t{};
    const double e = (0.1f + 0.6f) * 12.2f;
    for (int i = 0; i < kQuietRows; ++i) {
      // Largest drive whose ln(1 + e^(v-e)) x 8.4 stays below vc1 + 0.3
      // for every vc1 from the row's start on, shrunk by margins far above
      // the float roundings of the level, the rectifier and the difference.
      const double start =
          i == 0 ? 0.0 : std::bit_cast<float>(static_cast<std::uint32_t>(kQuietFirst + i - 1) << kQuietShift);
      const double level = (start + 0.3) / 8.4 * (1.0 - 1e-6);
      const double v = e + kd_math::kd_log(kd_math::kd_exp(level) - 1.0) - 1e-4;
      t[i] = std::nextafter(static_cast<float>(v), 0.0f);
    }
    return t;
  }();
  return table.data();
}

// The fit computes in long double, which is the x87 unit's on x86: a host
// whose x87 precision control is 53 bits (every Windows program's default,
// 64-bit ones included) or 24 bits would round it otherwise, and the table,
// with every output bit, would then depend on the host. The fit runs at 64
// bits and rounding to nearest whatever the caller set (KdX87Masks), as on
// the 32-bit build, where the flush scope does the same.
void kd_vec::fit_stage_table(StageRow* t) {
  using LD = long double;
#if KD_X87
  const KdX87Masks x87;
#endif
  const LD e = (0.1f + 0.6f) * 12.2f;
  constexpr int n = 8;
  constexpr LD pi = 3.141592653589793238462643383279502884L;
  for (int row = 0; row < kStageTableRows; ++row) {
    // Interpolation at the Chebyshev nodes of the row, in s = (v - centre)
    // / width in [-1/2, 1/2), solved for the coefficients of s
    // (Gauss-Jordan with partial pivoting), then scaled to t = v - centre
    // (the width is a power of 2).
    const std::uint32_t start_bits = static_cast<std::uint32_t>(kStageRowFirst + row) << kStageRowShift;
    const LD start = std::bit_cast<float>(start_bits);
    const LD width = std::bit_cast<float>(start_bits + (1u << kStageRowShift)) - start;
    const LD centre = start + width / 2;
    LD a[n][n + 1];
    for (int j = 0; j < n; ++j) {
      const LD tj = 0.5L * std::cos((2 * j + 1) * pi / (2 * n));
      const LD v = centre + tj * width;
      LD power = 1.0L;
      for (int k = 0; k < n; ++k, power *= tj) a[j][k] = power;
      a[j][n] = std::log1p(std::exp(v - e)) - std::log1p(std::exp(-v - e));
    }
    for (int col = 0; col < n; ++col) {
      int pivot = col;
      for (int r = col + 1; r < n; ++r)
        if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
      for (int k = 0; k <= n; ++k) std::swap(a[col][k], a[pivot][k]);
      for (int r = 0; r < n; ++r) {
        if (r == col) continue;
        const LD f = a[r][col] / a[col][col];
        for (int k = col; k <= n; ++k) a[r][k] -= f * a[col][k];
      }
    }
    LD scale = 1.0L;
    for (int k = 0; k < n; ++k, scale /= width) t[row].c[k] = static_cast<double>(a[k][n] / a[k][k] * scale);
  }
}

const kd_vec::StageRow* kd_vec::stage_table() {
  static const std::array<StageRow, kStageTableRows> table = [] {
    std::array<StageRow, kStageTableRows> t{};
    fit_stage_table(t.data());
    return t;
  }();
  return table.data();
}
