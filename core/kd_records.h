// Records owned by CQvFx: the per-channel gain ramp, the exponential fades and
// the side chain of one variable-gain element, plus the file-scope functions
// that set up and run a side chain.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// Linear ramp of one channel's input gain across one block.
struct GainRamp {
  float current;  // linear gain used by the next frame
  float target;
  float step;  // added per frame
  int count;   // frames left

  // Returns the gain for this frame, then advances the ramp. The last step
  // lands exactly on the target so rounding never accumulates.
  float consume() {
    const float g = current;
    if (count != 0) {
      current += step;
      if (--count == 0) current = target;
    }
    return g;
  }
};

// Exponential approach of a cross-fade towards 0 or 1, one sample at a time.
struct FadeRamp {
  float rate_up;
  float rate_down;
  float current;  // 0 ... 1
  float target;   // 0 or 1
  bool done;

  // Advances the fade by one frame (unless finished) and returns the value
  // to use for this frame.
  float tick() {
    if (done) return current;
    if (target > 0.5f)
      current += rate_up * (1.0f - current);
    else
      current -= rate_down * current;
    if (std::fabs(current - target) < 0.05f) {
      current = target;
      done = true;
    }
    return current;
  }
};

// Side chain and gain element of one channel. Paths A and B are the two
// halves of a push-pull pair: A is fed the side-chain input, B its negation.
struct KdComp {
  float gain;  // 10^((cv + 14) / 20), written after each frame, read by the next drive
  double lp_b0A, lp_a1A, lp_stateA;
  double lp_b0B, lp_a1B, lp_stateB;
  double dc_x1A, dc_y1A, dc_coeffA;
  double dc_x1B, dc_y1B, dc_coeffB;
  float outA, outB;
  float bias, bias_target;
  float pot, pot_target;
  float bias_step, pot_step;
  float r_attack;
  float r1, r2, r3;
  float c1, c2, c3;
  float vc1, vc2, vc3;
  float charge_limit;
  float sample_rate;
  int timeconst;
  int ramp_count;
};

// What the vector kernel's gain element carries from frame to frame, per
// channel: the last x of 10^x, 10^x in double and the float gain it gave.
// x = 1e30 starts afresh. No alignment beyond its doubles' (the kernel loads
// it unaligned): a host may place the whole CQvFx at any 8-byte boundary.
struct KdGainChain {
  double exact[2];
  float x[2];
  float gain[2];
};

// Gain of the element with no reduction: 10^(14/20). It cancels the -14 dB
// default input attenuation.
inline constexpr float kd_unity_gain = 5.0118723f;

// Values this small are replaced by 0 so that decays never reach denormals.
inline constexpr float kd_flush_level = 1e-32f;
inline float kd_flush(float x) { return std::fabs(x) < kd_flush_level ? 0.0f : x; }

// A voltage that moves by x / k in a frame, where that step would be below
// the smallest normal float: the core runs with flush-to-zero set, the step
// becomes no step at all and the voltage would stay put just above the flush
// level for ever (at high rates, where k is large). Such a voltage counts as
// flushed. |k| x 2^-126 is exact, so the test is exact: |x / k| < 2^-126.
// Up to about 200 kHz only voltages that the 1e-32 rule flushes anyway meet
// it, except where a network's voltage would stall.
inline float kd_step_floor(float k) { return std::fabs(k) * 0x1p-126f; }
inline bool kd_step_flushes(float x, float k) { return x != 0.0f && std::fabs(x) < kd_step_floor(k); }

// Scale of the soft clip of the side-chain paths (2 x 1.584).
inline constexpr float kd_clip_scale = 3.168f;

// Input scaling into the side chain (1.584 itself, not 10^(4/20)).
inline constexpr float kd_input_scale = 1.584f;

// Largest input magnitude the side chain accepts: 1.584 x this stays finite
// even when Lat / Vert adds two such samples. NaN, infinities and anything
// larger would otherwise poison the filter states for the rest of the run,
// so such a sample counts as silence: in the side chain and in the dry
// signal alike, whether the effect is in, fading or out, so that no output
// ever carries it. So does a subnormal sample (below the smallest normal
// float, about 1.2e-38): a host hands those over at every fade-out, they
// would cost many times a normal sample on most processors, and the model
// flushes anything below 1e-32 in any case.
// The test looks at the sample's bits: the bypass short cut runs it without
// the core's floating-point modes, and a comparison with a NaN would raise
// the invalid-operation exception, which some hosts run unmasked.
inline constexpr float kd_smallest_normal = 1.17549435e-38f;
inline float kd_sanitize_input(float in) {
  constexpr std::uint32_t lo = std::bit_cast<std::uint32_t>(kd_smallest_normal);
  constexpr std::uint32_t hi = std::bit_cast<std::uint32_t>(1.0e38f);
  const std::uint32_t a = std::bit_cast<std::uint32_t>(in) & 0x7fffffffu;
  return a >= lo && a <= hi ? in : 0.0f;
}

// Whether v is a NaN, told from its bits. Any comparison of a host's value
// with a NaN raises the invalid-operation exception (an ordered one for
// every NaN, even an unordered one such as std::isnan's for a signalling
// NaN), and some hosts run with that exception unmasked.
inline bool kd_is_nan(float v) { return (std::bit_cast<std::uint32_t>(v) & 0x7fffffffu) > 0x7f800000u; }
inline bool kd_is_nan(double v) {
  return (std::bit_cast<std::uint64_t>(v) & 0x7fffffffffffffffULL) > 0x7ff0000000000000ULL;
}

// A host's parameter value (normalized, 0 ... 1 when the host is sane) made
// safe for the adapters' arithmetic, which runs in the host's environment:
// NaN counts as 0 and magnitudes beyond 1e6 as 1e6, so that no product or
// conversion on the way to the core can overflow or meet a NaN. Every
// setting the conversions give is the same: they saturate far below 1e6.
inline float kd_host_value(float v) {
  if (kd_is_nan(v)) return 0.0f;
  return v > 1.0e6f ? 1.0e6f : v < -1.0e6f ? -1.0e6f : v;
}

// Sample rates at which the model runs at the true rate: every
// time-constant position charges, releases and comes back to rest (exactly
// 0 after silence). Lower end: a charging step moves the detector by
// d / (2 x C1 x 160 ohm x rate) and, with C1 = 2 uF, would overshoot the
// rectified level below 1 / (2 x 2 uF x 160 ohm) = 1562.5 Hz (and from a few
// Hz down drive the detector voltage below 0). Upper end: the voltages are
// floats, and the smaller a frame's step against the voltage, the more of it
// is lost to rounding; from 1.2 MHz position 6, and from 2.8 MHz position 5,
// never release at all. Up to 768 kHz, four times the highest of the usual
// rates, every position releases and rests. How far the release after a
// charge departs from its time at 48 kHz, per position and rate, is in the
// README (core_rate_table_test measures it).
inline constexpr float kd_min_rate = 1562.5f;
inline constexpr float kd_max_rate = 768000.0f;
inline constexpr float kd_default_rate = 44100.0f;

// The rate the model uses when asked for `rate`: clamped into the range
// above, and the default rate for 0, a negative rate or NaN. Every owner's
// rate goes through it (qv_srate applies it and says so when it differs);
// the adapters use it to tell whether a host's new rate changes anything.
inline float kd_usable_rate(float rate) {
  if (!(rate > 0.0f)) return kd_default_rate;
  return rate < kd_min_rate ? kd_min_rate : rate > kd_max_rate ? kd_max_rate : rate;
}

// Whether a host's rate differs from the one it gave before (NaN counts as
// equal to NaN). Hosts set their rate again at every start of processing;
// the adapters hand the core the host's own rate only when it changed, so
// that qv_srate says once per change, as for the JACK server's rate, when
// the model does not hold at it.
inline bool kd_rate_changed(float before, float now) {
  if (kd_is_nan(before) || kd_is_nan(now)) return kd_is_nan(before) != kd_is_nan(now);
  return before != now;
}

// What a meter reads with the effect out.
inline constexpr float kd_meter_floor = -100.0f;

// Bound of the Bal meter term. It lies far above anything a meter shows (the
// owners clamp to +3), yet low enough that a single absurd sample hardly
// moves the smoothed reading, and it keeps the term finite.
inline constexpr float kd_bal_limit = 1.0e4f;

// Exponential stage of the gain element: ln((e^(u-e) + 1) / (e^(-u-e) + 1))
// in double, rounded to float (before the rectifier's 8.4 scale).
float kd_stage_level(float u, float e);

// Gain of the element for control voltage cv: 10^((clamp(cv, -23, 0) + 14) / 20).
float kd_element_gain(float cv);

// The float 10^x, correctly rounded (the core's own, kd_math.h).
float kd_pow10f(float x);

// kd_pow10f of x0 and of x1 (each from -1 to 0.7: the input gains'
// dB / 20), both at once and several times cheaper where the vector kernel
// is built: a host that automates the input gain has them worked out before
// every block.
void kd_pow10f_pair(float x0, float x1, float* y0, float* y1);

// Ratio of the threshold pot (0 ... 1) for knob position t in 0 ... 1: the
// lower leg is t x 100k in parallel with 47k. At t = 0 the infinite
// conductance gives exactly 0; at t = 1 the ratio is exactly 1. Inline: a
// host that automates the threshold has it worked out before every block.
inline float kd_pot_law(float t) {
  // At t = 0 the arithmetic below gives exactly 0 too, by way of a division
  // by zero, which traps in a host that runs with that exception unmasked
  // (and 0 is the default threshold).
  if (t == 0.0f) return 0.0f;
  const float rp = 1.0f / (1.0f / (t * 100000.0f) + 2.1276595e-5f);
  return rp / ((1.0f - t) * 100000.0f + rp);
}

// Loads the RC values of time-constant position tc (1 ... 6). Values of the
// networks the position does not use are left as they are.
void kd_load_timeconst(KdComp& c, int tc);

// Sets up the filters, bias, pot and detector of a side chain for threshold
// position t, sample rate `rate` and time-constant position tc. Leaves `gain`.
void kd_init_params(KdComp& c, float t, float rate, int tc);

// Clears the audio history of a side chain (filters, DC blockers, outputs)
// and restores the unity gain; detector voltages and parameters stay.
void kd_reset_side_chain(KdComp& c);

// The exponential stage's bias at rest; the ramps aim it there, and so far
// it never leaves it.
inline constexpr float kd_rest_bias = 0.6f;
inline bool kd_bias_at_rest(const KdComp& c) { return c.bias == kd_rest_bias; }

// Loads position tc's RC values and attack resistance into c.
void kd_retime(KdComp& c, int tc);

// Aims the bias and pot ramps of a side chain at threshold position t over n
// frames (n >= 1), reloading the RC values if its position is not tc.
void kd_aim_ramps(KdComp& c, float t, int tc, int n);

// The same with the pot's target given (kd_pot_law of the threshold
// position, worked out once where both channels' positions are the same).
// Inline, as the pot law: it runs before every block of a moving threshold.
inline void kd_aim_ramps_at(KdComp& c, float pot, int tc, int n) {
  c.bias_target = kd_rest_bias;
  // The bias at rest needs no division: the step (0.6 - 0.6) / n is +0 for
  // every n >= 1.
  c.bias_step = kd_bias_at_rest(c) ? 0.0f : (kd_rest_bias - c.bias) / n;
  c.pot_target = pot;
  c.pot_step = (c.pot_target - c.pot) / n;
  if (c.timeconst != tc) kd_retime(c, tc);
  c.ramp_count = n;
}

// One frame of one side chain with side-chain input s; returns the new
// control voltage (-vc1).
float kd_run_side_chain(KdComp& c, float s);
