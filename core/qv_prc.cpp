// Per-frame processing: input gain, stereo matrix, side chains, meters, gain
// elements and the dry/processed cross-fade.
//
// The two side chains run side by side in lanes 0 and 1 of SSE2 registers,
// with the same results as kd_run_side_chain on each channel:
// - Path B of a side chain is fed the negated input and every stage is an
//   odd function whose rounding is sign-symmetric, so its states are always
//   the exact negation of path A's. Only path A is computed and the B fields
//   are written as its negation; the drive 17 x (A g p - B g p) is then
//   exactly 34 x (A g p), and the push-pull output (A g - g B) / 2 exactly A g.
// - Float steps are the same operations in the same order. The double
//   exp/log of the exponential stage and the 10^x of the gain element come
//   from our vector exp/log with a rounding check (kd_kernel_steps.h).
// - Whether the detector charges is a branch, not a select: a discharging
//   frame then does not wait for the long chain gain -> drive -> stage.
//
// Where the processor has no SSE2 (64-bit ARM among others), qv_prc is the
// per-channel code of qv_prc_plain.cpp instead.
#include <algorithm>
#include <cmath>

#include "CQvFx.h"
#include "kd_kernel_steps.h"

#if KD_VECTOR_KERNEL

using namespace kd_vec;

// Where the toolchain can, the kernel is built three times, for the x86-64
// baseline (SSE2), for AVX2-class processors (three-operand encodings,
// broadcast loads) and for AVX-512-class ones (32 vector registers, so the
// long frame keeps its values in registers instead of the stack), and the
// loader picks one. All run the same IEEE operations on the same values, so
// their results are identical (KD19_KERNEL_BASELINE_ONLY builds the baseline
// alone and KD19_KERNEL_NO_AVX512 leaves out the AVX-512 build, for the
// tests of the others on machines that would pick a later one).
// A ThreadSanitizer build has the baseline alone too: the loader runs the
// choosing function before the sanitizer's run-time is set up, and the
// instrumented function then crashes the program before main.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !KD19_KERNEL_BASELINE_ONLY && !defined(__SANITIZE_THREAD__)
#if KD19_KERNEL_NO_AVX512
#define KD_KERNEL_ATTRS __attribute__((target_clones("arch=x86-64-v3", "default"), flatten))
#else
#define KD_KERNEL_ATTRS __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"), flatten))
#endif
#else
#define KD_KERNEL_ATTRS KD_FLATTEN
#endif

namespace {

// B path fields hold the negation of the A path.
inline void store2_ab(double& lA, double& rA, double& lB, double& rB, __m128d v) {
  store2(lA, rA, v);
  store2(lB, rB, _mm_xor_pd(v, cpd(kD_sign)));
}

// The flush rule on float lanes: magnitudes below 1e-32 become 0.
inline __m128 flush_ps(__m128 v) { return _mm_andnot_ps(_mm_cmplt_ps(abs_ps(v), cps(kF_flush)), v); }

// The same rule for a value on a loop-carried chain. A value below the flush
// level is rare while there is signal (once at the end of each decay), and
// the rule in every frame of silence (where the value is +0, which it leaves
// as it is): a branch the processor predicts either way, so the next frame
// need not wait for the test. -0 takes the branch: the rule makes it +0.
inline __m128 flush_carried(__m128 v) {
  const __m128 tiny = _mm_cmplt_ps(abs_ps(v), cps(kF_flush));
  // Lanes 2 and 3 hold +0 and are not looked at.
  if (KD_UNLIKELY((_mm_movemask_ps(tiny) & 3) != 0)) v = _mm_andnot_ps(tiny, v);
  return v;
}

// Step x / k of a voltage v, or -v where that step would fall below the
// smallest normal float (kd_step_flushes; `floor` is kd_step_floor of k):
// v plus the step is then exactly 0.
// That happens once at the end of each decay, so it is a branch: the sum
// need not wait for the test.
inline __m128 step_or_flush(__m128 x, __m128 k, const float* floor, __m128 v) {
  const __m128 fl = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(floor)));
  const __m128 flushes = _mm_andnot_ps(_mm_cmpeq_ps(x, _mm_setzero_ps()), _mm_cmplt_ps(abs_ps(x), fl));
  const __m128 step = _mm_div_ps(x, k);
  if (KD_LIKELY(_mm_movemask_ps(flushes) == 0)) return step;
  return select_ps(flushes, _mm_xor_ps(v, cps(kF_sign)), step);
}

// step_or_flush for a voltage's own decay (x = v). A zero v needs no
// exception here: v + (-v) and v + v / k are both +0 for v = +0 and -0 (k is
// negative), so zeros, every frame of silence, may take either way.
inline __m128 decay_or_flush(__m128 v, __m128 k, const float* floor) {
  const __m128 fl = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(floor)));
  const __m128 flushes = _mm_cmplt_ps(abs_ps(v), fl);
  const __m128 step = _mm_div_ps(v, k);
  if (KD_LIKELY((_mm_movemask_ps(flushes) & 3) == 0)) return step;
  return select_ps(flushes, _mm_xor_ps(v, cps(kF_sign)), step);
}

// Whether a plain discharge step of lanes 0 or 1 gave a result x with
// 0 < |x| < the lane's bound (check: Kernel::decay_check), where a flush rule
// may have applied. +0 is settled: it comes only from a vc1 of +0 or -0, for
// which the rules change nothing, and -0 never comes. One integer comparison
// on the bits of -|x| less 1, where 0 wraps to the largest integer.
inline bool decay_unsettled(__m128 x, const std::int32_t* check) {
  const __m128i below = _mm_add_epi32(_mm_castps_si128(_mm_or_ps(x, cps(kF_sign))), _mm_castps_si128(cps(kF_all_ones)));
  const __m128i bound = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(check));
  return (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(bound, below))) & 3) != 0;
}

// Cubic soft clip, saturating at 2/3 of the scale (with the sign of u) where
// |u| > 1; |u| = 1 itself takes the polynomial. A tiny u needs no case of its
// own: its cube underflows to 0 (the flush scope is always in force here) or
// is too small to change u - u^3/3 in float, and y is never -0 (its flush
// makes that +0), so u - u^3/3 keeps u's value and sign, as in the plain code.
inline __m128 soft_clip(__m128 y) {
  const __m128 u = _mm_div_ps(y, cps(kF_clip));
  const __m128 cube = _mm_mul_ps(_mm_mul_ps(u, u), u);
  const __m128 poly = _mm_mul_ps(cps(kF_clip), _mm_sub_ps(u, _mm_div_ps(cube, cps(kF_three))));
  const __m128 top = _mm_or_ps(_mm_and_ps(u, cps(kF_sign)), cps(kF_clip_top));
  return select_ps(_mm_cmpgt_ps(abs_ps(u), cps(kF_one)), top, poly);
}

// A side chain's pot, bias and ramp count, copied out of the record so that
// a block can step them in registers.
struct RampCopy {
  float pot, bias;
  int count;
};

inline RampCopy ramp_copy(const KdComp& c) { return {c.pot, c.bias, c.ramp_count}; }

inline void ramp_back(KdComp& c, const RampCopy& v) {
  c.pot = v.pot;
  c.bias = v.bias;
  c.ramp_count = v.count;
}

// One frame's step of a side chain's bias and pot ramps, on the copy; the
// last step lands on the targets.
inline void ramp_step(const KdComp& c, RampCopy& v) {
  if (v.count == 0) return;
  v.bias += c.bias_step;
  v.pot += c.pot_step;
  if (--v.count == 0) {
    v.pot = c.pot_target;
    v.bias = c.bias_target;
  }
}

void advance_ramp(KdComp& c) {
  if (c.ramp_count == 0) return;
  RampCopy v = ramp_copy(c);
  ramp_step(c, v);
  ramp_back(c, v);
}

// Both side chains' pots of the next m frames into pots, a pair per frame,
// their ramps advanced as advance_ramp advances them frame by frame, in
// registers.
inline void step_pot_pairs(KdComp& l, KdComp& r, float* pots, int m) {
  // Both ramps aimed together (a moved threshold aims both) with the bias
  // at rest (its step +0: adding it changes nothing): the pots step as a
  // pair, the bias lands on its target with them.
  if (l.ramp_count == r.ramp_count && l.bias_step == 0.0f && r.bias_step == 0.0f) {
    __m128 pot = _mm_unpacklo_ps(_mm_set_ss(l.pot), _mm_set_ss(r.pot));
    const __m128 step = _mm_unpacklo_ps(_mm_set_ss(l.pot_step), _mm_set_ss(r.pot_step));
    const __m128 target = _mm_unpacklo_ps(_mm_set_ss(l.pot_target), _mm_set_ss(r.pot_target));
    int count = l.ramp_count;
    for (int j = 0; j < m; ++j) {
      _mm_storel_pi(reinterpret_cast<__m64*>(&pots[2 * j]), pot);
      if (count == 0) continue;
      pot = --count == 0 ? target : _mm_add_ps(pot, step);
      if (count == 0) {
        l.bias = l.bias_target;
        r.bias = r.bias_target;
      }
    }
    l.pot = _mm_cvtss_f32(pot);
    r.pot = _mm_cvtss_f32(_mm_shuffle_ps(pot, pot, _MM_SHUFFLE(1, 1, 1, 1)));
    l.ramp_count = r.ramp_count = count;
    return;
  }
  RampCopy vl = ramp_copy(l), vr = ramp_copy(r);
  for (int j = 0; j < m; ++j) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&pots[2 * j]), _mm_unpacklo_ps(_mm_set_ss(vl.pot), _mm_set_ss(vr.pot)));
    ramp_step(l, vl);
    ramp_step(r, vr);
  }
  ramp_back(l, vl);
  ramp_back(r, vr);
}

// Both input gains of the next m frames into l_out and r_out, the ramps
// advanced as consume() advances them frame by frame; as a pair where both
// were aimed together (a moved input gain aims both).
inline void step_gain_ramps(GainRamp& l, GainRamp& r, float* l_out, float* r_out, int m) {
  if (l.count != r.count) {
    for (int j = 0; j < m; ++j) {
      l_out[j] = l.consume();
      r_out[j] = r.consume();
    }
    return;
  }
  __m128 g = _mm_unpacklo_ps(_mm_set_ss(l.current), _mm_set_ss(r.current));
  const __m128 step = _mm_unpacklo_ps(_mm_set_ss(l.step), _mm_set_ss(r.step));
  const __m128 target = _mm_unpacklo_ps(_mm_set_ss(l.target), _mm_set_ss(r.target));
  int count = l.count;
  for (int j = 0; j < m; ++j) {
    _mm_store_ss(&l_out[j], g);
    _mm_store_ss(&r_out[j], _mm_shuffle_ps(g, g, _MM_SHUFFLE(1, 1, 1, 1)));
    if (count == 0) continue;
    g = --count == 0 ? target : _mm_add_ps(g, step);
  }
  l.current = _mm_cvtss_f32(g);
  r.current = _mm_cvtss_f32(_mm_shuffle_ps(g, g, _MM_SHUFFLE(1, 1, 1, 1)));
  l.count = r.count = count;
}

// Ticks a pair of fades (rarely needed: only while the effect switch fades)
// and returns their values for this frame.
inline __m128 tick_pair(FadeRamp& l, FadeRamp& r) {
  if (!(l.done && r.done)) {
    l.tick();
    r.tick();
  }
  return load2f(l.current, r.current);
}

// The path A states of the input filters, both lanes.
struct FilterState {
  __m128d lp, dc_x1, dc_y1;
};

// What the input half of a frame hands to the rest: the sanitised input (for
// the dry signal), the side-chain input s (for the Bal meter) and the DC
// blocker's output w.
struct FrontOut {
  __m128 in, s, w;
};

// Input sanitising (see kd_sanitize_input) and input gain, lane by lane: the
// sanitised input and the side-chain input before the stereo matrix. The
// lanes are a frame's pair (L, R) or, in a steady block, four frames of one
// channel.
struct Sanitised {
  __m128 in, s;
};
inline Sanitised sanitise(__m128 raw, __m128 gains) {
  // The mask applies to s after the products: they give 0 for a zeroed
  // input in any case, and the test then runs beside them. Subnormal inputs
  // are told apart by their bits, which costs nothing whatever the modes.
  const __m128 magnitude = abs_ps(raw);
  const __m128 normal = _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_castps_si128(magnitude), _mm_set1_epi32(0x007fffff)));
  const __m128 sane = _mm_and_ps(normal, _mm_cmple_ps(magnitude, cps(kF_input_limit)));
  return {_mm_and_ps(sane, raw), _mm_and_ps(sane, _mm_mul_ps(_mm_mul_ps(cps(kF_input_scale), raw), gains))};
}

// The Lat / Vert matrix of a frame's pair: (sL + sR, sL - sR); a - b is
// a + (-b) exactly.
inline __m128 lat_vert_pair(__m128 s) {
  const __m128 ll = _mm_shuffle_ps(s, s, _MM_SHUFFLE(0, 0, 0, 0));
  const __m128 rr = _mm_xor_ps(_mm_shuffle_ps(s, s, _MM_SHUFFLE(1, 1, 1, 1)), _mm_setr_ps(0.0f, -0.0f, 0.0f, 0.0f));
  return _mm_add_ps(ll, rr);
}

// Input low-pass (double), soft clip and DC blocker, each flushed: the DC
// blocker's output w for side-chain input s.
inline __m128 input_filters(__m128 s, const double* lp_b0, const double* lp_a1, const double* dc_coeff,
                            FilterState& st) {
  const __m128d lp =
      _mm_sub_pd(_mm_mul_pd(_mm_loadu_pd(lp_b0), _mm_cvtps_pd(s)), _mm_mul_pd(_mm_loadu_pd(lp_a1), st.lp));
  const __m128 y = flush_carried(_mm_cvtpd_ps(lp));
  st.lp = _mm_cvtps_pd(y);
  const __m128d clipped = _mm_cvtps_pd(soft_clip(y));
  const __m128d dc = _mm_add_pd(_mm_sub_pd(clipped, st.dc_x1), _mm_mul_pd(_mm_loadu_pd(dc_coeff), st.dc_y1));
  const __m128 w = flush_carried(_mm_cvtpd_ps(dc));
  st.dc_x1 = clipped;
  st.dc_y1 = _mm_cvtps_pd(w);
  return w;
}

// The input half of a frame, for the frame-by-frame way. Nothing here
// depends on the detector: a steady block sanitises four frames at a time
// and runs the input filters ahead of its detector's loop.
template <int Mode>
inline FrontOut front(float inL, float inR, __m128 gains, const double* lp_b0, const double* lp_a1,
                      const double* dc_coeff, FilterState& st) {
  const Sanitised x = sanitise(_mm_setr_ps(inL, inR, 0.0f, 0.0f), gains);
  const __m128 s = Mode == 2 ? lat_vert_pair(x.s) : x.s;
  return {x.in, s, input_filters(s, lp_b0, lp_a1, dc_coeff, st)};
}

// Drive with the previous frame's gain and the pot before this frame's ramp
// step, then the exponential stage, the rectifier, the detector and the
// extra network of positions 5 and 6 (vk: its vc2 or vc3). Returns the new
// vc1. This is the loop-carried part of a frame.
template <class K>
inline __m128 detector_step(const K& k, __m128 w, __m128 last_gain, __m128 pot, __m128 vc1, __m128& vk) {
  const __m128 u = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(w, last_gain), pot), cps(kF_34));
  const __m128 k_discharge = load2f_divisor(k.k_discharge);
  // A discharge only: the plain step, and one test of its result for the
  // rare case where a flush rule might have applied (the end of a decay):
  // then again with the rules.
  auto discharge_only = [&] {
    const __m128 decayed = _mm_add_ps(vc1, _mm_div_ps(vc1, k_discharge));
    if (KD_LIKELY(!decay_unsettled(decayed, k.decay_check))) return decayed;
    return flush_carried(_mm_add_ps(vc1, decay_or_flush(vc1, k_discharge, k.floor_discharge)));
  };
  // Whether the rectified level is known without the exponential stage.
  bool settled = false;
  bool discharged = false;
  __m128 quiet = _mm_setzero_ps();
  const __m128 at_ceiling = _mm_cmpge_ps(abs_ps(u), cps(kF_drive_ceiling));
  if (k.quiet_drive) {
    quiet = _mm_cmple_ps(abs_ps(u), quiet_limit(k.quiet_drive, vc1));
    const int quiet_lanes = _mm_movemask_ps(quiet) & 3;
    // Both lanes quiet (most frames): neither can charge (no quiet drive
    // reaches the drive ceiling).
    if (KD_LIKELY(quiet_lanes == 3)) {
      vc1 = discharge_only();
      discharged = true;
    } else {
      settled = ((_mm_movemask_ps(at_ceiling) | quiet_lanes) & 3) == 3;
    }
  }
  if (!discharged) {
    const __m128 ceiling = cps(kF_ceiling);
    // A quiet lane keeps a level of 0 here: it discharges either way.
    __m128 rect = _mm_and_ps(at_ceiling, ceiling);
    if (!settled) {
      if (k.quiet_drive) {
        // Past the table's end (where the drive ceiling lies) the level is
        // beyond the rectifier's ceiling, and a level is negative only by a
        // rounding near drive 0, where it cannot charge the detector either
        // way: the clamp alone gives every rectified level that matters.
        rect = _mm_min_ps(_mm_mul_ps(stage_level_table(u, quiet, k.stage_table, k.stage_e, k.stage_a2), cps(kF_8_4)),
                          ceiling);
      } else {
        const __m128 level = stage_level_pair(u, k.stage_e, k.stage_a2);
        rect = select_ps(at_ceiling, ceiling, _mm_min_ps(abs_ps(_mm_mul_ps(level, cps(kF_8_4))), ceiling));
      }
    }

    // Detector: charge through the attack resistance or discharge through
    // R1. d is only used where it exceeds 0.3, so flushing it could change
    // nothing.
    const __m128 d =
        _mm_min_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(k.charge_limit))), _mm_sub_ps(rect, vc1));
    // Lanes 2 and 3 of d are 0 (the limit's are): they never charge.
    const __m128 charges = _mm_cmpgt_ps(d, cps(kF_0_3));
    const int charging = _mm_movemask_ps(charges) & 3;
    if (charging == 0) {
      vc1 = discharge_only();
    } else {
      const __m128 discharge = decay_or_flush(vc1, k_discharge, k.floor_discharge);
      const __m128 charge = _mm_div_ps(d, load2f_divisor(k.k_charge));
      if (charging == 3) {
        vc1 = _mm_add_ps(vc1, charge);
      } else {
        vc1 = _mm_add_ps(vc1, select_ps(charges, charge, discharge));
      }
      vc1 = flush_carried(vc1);
    }
  }

  // Extra network of positions 5 and 6: it follows vc1 and pulls it back.
  if (k.any_network) {
    const __m128 t = _mm_sub_ps(vc1, vk);
    const __m128 lanes = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(k.net_lane)));
    const __m128 vk_new =
        flush_carried(_mm_add_ps(vk, step_or_flush(t, load2f_divisor(k.k_follow), k.floor_follow, vk)));
    const __m128 vc1_new = _mm_add_ps(vc1, _mm_div_ps(t, load2f_divisor(k.k_pull)));
    // Both channels at position 5 or 6 (the usual case) need no selection.
    if (k.every_network) {
      vk = vk_new;
      vc1 = vc1_new;
    } else {
      vk = select_ps(lanes, vk_new, vk);
      vc1 = select_ps(lanes, vc1_new, vc1);
    }
  }
  return vc1;
}

// Control voltages from vc1: Linked takes the larger reduction for both.
template <int Mode>
inline __m128 control_voltages(__m128 vc1) {
  __m128 cv = _mm_xor_ps(vc1, cps(kF_sign));
  if (Mode == 1) cv = _mm_min_ps(cv, _mm_shuffle_ps(cv, cv, _MM_SHUFFLE(2, 3, 0, 1)));
  return cv;
}

// The Bal term of the meters (+, none, -) from the side-chain input s.
template <class K>
inline __m128 bal_term(const K& k, __m128 s, __m128 bal_scale) {
  const __m128 bal = _mm_min_ps(_mm_max_ps(_mm_mul_ps(s, bal_scale), cps(kF_bal_lo)), cps(kF_bal_hi));
  return _mm_mul_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(k.meter_sign))), bal);
}

// The meters' part of a frame from its control voltages: 2 cv faded towards
// -100 (fade value mf, unused while the fades are settled at 1), the Bal
// term bal, smoothing. Updates the smoothed meters.
template <bool Settled>
inline void meter_step(__m128 cv, __m128 bal, __m128 mf, __m128 meter_coeff, __m128& meters) {
  // With the fade settled at 1 the reading is 2 cv exactly (2 cv x 1 + -100 x 0).
  __m128 m;
  if (Settled)
    m = _mm_add_ps(cv, cv);
  else
    m = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(cps(kF_two), cv), mf), _mm_mul_ps(cps(kF_floor), _mm_sub_ps(cps(kF_one), mf)));
  m = _mm_add_ps(m, bal);
  meters = flush_ps(_mm_add_ps(meters, _mm_mul_ps(_mm_sub_ps(m, meters), meter_coeff)));
}

// The processed outputs of a frame from its gain: push-pull outputs and
// output matrix. w is the DC blocker's output.
template <int Mode>
inline __m128 processed_out(__m128 gain, __m128 w) {
  __m128 out = _mm_mul_ps(w, gain);
  if (Mode == 2) {
    const __m128 ll = _mm_shuffle_ps(out, out, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 rr =
        _mm_xor_ps(_mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1)), _mm_setr_ps(0.0f, -0.0f, 0.0f, 0.0f));
    out = _mm_mul_ps(_mm_add_ps(ll, rr), cps(kF_half));
  }
  return _mm_div_ps(out, cps(kF_input_scale));
}

// The cross-fade of processed outputs with the dry input (fade value of,
// unused while the fades are settled at 1). dry is the sanitised input, or
// with the fades settled that input times 0: out x 1 + in x 0, where the
// zero product keeps the sign rules of the sum.
template <bool Settled>
inline __m128 with_dry(__m128 out, __m128 dry, __m128 of) {
  if (Settled) return _mm_add_ps(out, dry);
  return _mm_add_ps(_mm_mul_ps(out, of), _mm_mul_ps(dry, _mm_sub_ps(cps(kF_one), of)));
}

// Shortest block that takes the steady block's way (from 4 frames on it
// takes fewer instructions than frame by frame, with ramps or without).
constexpr int kSteadyBlockMin = 4;

// How many frames the input filters run ahead of a steady block's detector.
constexpr int kFilterLead = 4;

inline __m128 load_pair(const float* p) { return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))); }

inline void store_pair(float* p, __m128 v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), v); }

}  // namespace

template <int Way>
inline void CQvFx::prc_frame_in_mode(float inL, float inR, float* outL, float* outR, float* meterOutL,
                                     float* meterOutR) {
  if (mode_current == 1)
    prc_frame<Way, 1>(inL, inR, outL, outR, meterOutL, meterOutR);
  else if (mode_current == 2)
    prc_frame<Way, 2>(inL, inR, outL, outR, meterOutL, meterOutR);
  else
    prc_frame<Way, 0>(inL, inR, outL, outR, meterOutL, meterOutR);
}

KD_KERNEL_ATTRS void CQvFx::prc_kernel(float inL, float inR, float* outL, float* outR, float* meterOutL,
                                       float* meterOutR) {
  // A steady block (effect in, every fade settled at 1, no ramp running)
  // skips the checks those imply, and a block whose fades are settled but
  // whose input gains or pots ramp those of the fades; the arithmetic is the
  // same.
  if (kernel.steady)
    prc_frame_in_mode<kSteadyFrame>(inL, inR, outL, outR, meterOutL, meterOutR);
  else if (kernel.fades_in)
    prc_frame_in_mode<kRampFrame>(inL, inR, outL, outR, meterOutL, meterOutR);
  else
    prc_frame_in_mode<kFullFrame>(inL, inR, outL, outR, meterOutL, meterOutR);
}

KD_KERNEL_ATTRS void CQvFx::prc_kernel_block(const float* inL, const float* inR, float* outL, float* outR, int n,
                                             float* meterOutL, float* meterOutR) {
  // Setting up the registers costs more than it saves on a few frames. A
  // block with the input gains' or the pots' ramps running (a moved
  // threshold or input gain) takes the steady way too, with the ramps'
  // values frame by frame first.
  if (kernel.fades_in && n >= kSteadyBlockMin) {
    const bool ramps = !kernel.steady;
    if (mode_current == 1)
      ramps ? prc_steady_block<1, true>(inL, inR, outL, outR, n, meterOutL, meterOutR)
            : prc_steady_block<1, false>(inL, inR, outL, outR, n, meterOutL, meterOutR);
    else if (mode_current == 2)
      ramps ? prc_steady_block<2, true>(inL, inR, outL, outR, n, meterOutL, meterOutR)
            : prc_steady_block<2, false>(inL, inR, outL, outR, n, meterOutL, meterOutR);
    else
      ramps ? prc_steady_block<0, true>(inL, inR, outL, outR, n, meterOutL, meterOutR)
            : prc_steady_block<0, false>(inL, inR, outL, outR, n, meterOutL, meterOutR);
    return;
  }
  // Otherwise one frame at a time, as qv_prc: fades and ramps move from frame
  // to frame. (The ramping frame's way, which qv_prc takes, saves no more
  // than a few instructions here against the full one.)
  for (int i = 0; i < n; ++i) {
    const float l = inL[i], r = inR[i];
    if (kernel.steady)
      prc_frame_in_mode<kSteadyFrame>(l, r, &outL[i], &outR[i], meterOutL, meterOutR);
    else if (!short_cut(l, r, &outL[i], &outR[i], meterOutL, meterOutR))
      prc_frame_in_mode<kFullFrame>(l, r, &outL[i], &outR[i], meterOutL, meterOutR);
  }
}

template <int Way, int Mode>
inline void CQvFx::prc_frame(float inL, float inR, float* outL, float* outR, float* meterOutL, float* meterOutR) {
  constexpr bool Steady = Way == kSteadyFrame;
  // Fades settled at 1: a reading of 2 cv x 1 + -100 x 0 and an output of
  // out x 1 + in x 0, exactly as a steady frame computes them.
  constexpr bool Settled = Way != kFullFrame;
  KdComp& cl = side_chainL;
  KdComp& cr = side_chainR;
  const Kernel& k = kernel;

  __m128 gains;
  if (Steady) {
    gains = load_pair(k.in_gain);
  } else {
    const float gL = gain_rampL.consume();
    const float gR = gain_rampR.consume();
    gains = _mm_setr_ps(gL, gR, 0.0f, 0.0f);
  }
  FilterState st{load2(cl.lp_stateA, cr.lp_stateA), load2(cl.dc_x1A, cr.dc_x1A), load2(cl.dc_y1A, cr.dc_y1A)};
  const FrontOut f = front<Mode>(inL, inR, gains, k.lp_b0, k.lp_a1, k.dc_coeff, st);
  store2_ab(cl.lp_stateA, cr.lp_stateA, cl.lp_stateB, cr.lp_stateB, st.lp);
  store2_ab(cl.dc_x1A, cr.dc_x1A, cl.dc_x1B, cr.dc_x1B, st.dc_x1);
  store2_ab(cl.dc_y1A, cr.dc_y1A, cl.dc_y1B, cr.dc_y1B, st.dc_y1);
  // outA and outB lie side by side: (wL, -wL) to the left record, (wR, -wR) to the right.
  const __m128 out_ab = _mm_unpacklo_ps(f.w, _mm_xor_ps(f.w, cps(kF_sign)));
  _mm_storel_pi(reinterpret_cast<__m64*>(&cl.outA), out_ab);
  _mm_storeh_pi(reinterpret_cast<__m64*>(&cr.outA), out_ab);
  if (!Settled && k.bias_moving) {
    refresh_stage(0);
    refresh_stage(1);
  }

  __m128 vk = k.any_network ? load2f(*k.net_v[0], *k.net_v[1]) : _mm_setzero_ps();
  const __m128 vc1 = detector_step(k, f.w, load_pair(k.gain.gain), Steady ? load_pair(k.pot) : load2f(cl.pot, cr.pot),
                                   load2f(cl.vc1, cr.vc1), vk);
  if (k.any_network) store2f(*k.net_v[0], *k.net_v[1], vk);
  store2f(cl.vc1, cr.vc1, vc1);
  if (!Steady) {
    advance_ramp(cl);
    advance_ramp(cr);
  }

  __m128 mf = _mm_setzero_ps(), of = _mm_setzero_ps();
  if (!Settled) {
    mf = tick_pair(meter_fadeL, meter_fadeR);
    of = tick_pair(output_fadeL, output_fadeR);
  }
  __m128 meters = load2f(meterL, meterR);
  const __m128 cv = control_voltages<Mode>(vc1);
  const __m128 gain = gain_pair_stepped(cv, kernel.gain);
  kernel.gain_chain_frames = std::min(kernel.gain_chain_frames, kGainChainFrames) + 1;
  const __m128 dry = Settled ? _mm_mul_ps(f.in, _mm_setzero_ps()) : f.in;
  meter_step<Settled>(cv, bal_term(k, f.s, _mm_set1_ps(bal_scale)), mf, _mm_set1_ps(meter_coeff), meters);
  const __m128 out = with_dry<Settled>(processed_out<Mode>(gain, f.w), dry, of);
  store2f(control_voltageL, control_voltageR, cv);
  store2f(meterL, meterR, meters);
  store2f(*meterOutL, *meterOutR, meters);
  store2f(cl.gain, cr.gain, gain);
  store2f(*outL, *outR, out);
}

// A steady block: the input half of every frame first, then the detector's
// loop with its state in registers; the records are written once at the end.
// With Ramps (the fades settled at 1 and the bias at rest, but the input
// gains' or the pots' ramps running) each frame's input gains and pots come
// from the ramps first, stepped as the frame-by-frame way steps them; the
// arithmetic of the frames is the same.
template <int Mode, bool Ramps>
inline void CQvFx::prc_steady_block(const float* inL, const float* inR, float* outL, float* outR, int n,
                                    float* meterOutL, float* meterOutR) {
  constexpr int kChunk = 64;
  KdComp& cl = side_chainL;
  KdComp& cr = side_chainR;
  const Kernel& k = kernel;
  // With Ramps the ramps' own values (which the kernel's copies equal
  // unless they ran on since the update).
  const __m128 gains = Ramps ? load2f(gain_rampL.current, gain_rampR.current) : load_pair(k.in_gain);
  const __m128 pot = load_pair(k.pot);
  const __m128 bal = _mm_set1_ps(bal_scale);
  const __m128 coeff = _mm_set1_ps(meter_coeff);
  FilterState st{load2(cl.lp_stateA, cr.lp_stateA), load2(cl.dc_x1A, cr.dc_x1A), load2(cl.dc_y1A, cr.dc_y1A)};
  __m128 vc1 = load2f(cl.vc1, cr.vc1);
  __m128 vk = k.any_network ? load2f(*k.net_v[0], *k.net_v[1]) : _mm_setzero_ps();
  __m128 meters = load2f(meterL, meterR);
  // The gain chain in registers.
  __m128d last_x = _mm_cvtps_pd(load_pair(kernel.gain.x));
  __m128d exact = _mm_loadu_pd(kernel.gain.exact);
  __m128 gain = load_pair(kernel.gain.gain);
  __m128 cv = _mm_setzero_ps();
  __m128 w = _mm_setzero_ps();
  // A chunk's side-chain inputs, DC blocker outputs and gains, a pair of
  // floats per frame (one load takes two frames), and its dry terms, a
  // channel at a time.
  alignas(16) float s2[2 * kChunk], w2[2 * kChunk], g2[2 * kChunk], dryL[kChunk], dryR[kChunk];
  // With Ramps: each frame's input gains, a channel at a time, and pots, a
  // pair per frame.
  alignas(16) float rampL[Ramps ? kChunk : 1], rampR[Ramps ? kChunk : 1], pot2[Ramps ? 2 * kChunk : 2];
  __m128 gainL = _mm_shuffle_ps(gains, gains, _MM_SHUFFLE(0, 0, 0, 0));
  __m128 gainR = _mm_shuffle_ps(gains, gains, _MM_SHUFFLE(1, 1, 1, 1));
  const __m128 zero = _mm_setzero_ps();
  // Where only the pots ramp (a moved threshold) the input gains stay as
  // they are: a ramp that has run out gives its value unchanged.
  const bool gain_ramps = Ramps && (gain_rampL.count != 0 || gain_rampR.count != 0);
  for (int start = 0; start < n; start += kChunk) {
    const int m = std::min(n - start, kChunk);
    if constexpr (Ramps) {
      if (gain_ramps) step_gain_ramps(gain_rampL, gain_rampR, rampL, rampR, m);
      step_pot_pairs(cl, cr, pot2, m);
    }
    // Every input is read before any output of the chunk is written: the
    // outputs may be the input buffers. Sanitising, input gain and the
    // matrix four frames at a time, then the input filters frame by frame.
    int i = 0;
    for (; i + 4 <= m; i += 4) {
      if (gain_ramps) {
        gainL = _mm_load_ps(&rampL[i]);
        gainR = _mm_load_ps(&rampR[i]);
      }
      const Sanitised l = sanitise(_mm_loadu_ps(&inL[start + i]), gainL);
      const Sanitised r = sanitise(_mm_loadu_ps(&inR[start + i]), gainR);
      // Lat / Vert: (sL + sR, sL - sR).
      const __m128 a = Mode == 2 ? _mm_add_ps(l.s, r.s) : l.s;
      const __m128 b = Mode == 2 ? _mm_sub_ps(l.s, r.s) : r.s;
      _mm_store_ps(&s2[2 * i], _mm_unpacklo_ps(a, b));
      _mm_store_ps(&s2[2 * i + 4], _mm_unpackhi_ps(a, b));
      _mm_store_ps(&dryL[i], _mm_mul_ps(l.in, zero));
      _mm_store_ps(&dryR[i], _mm_mul_ps(r.in, zero));
    }
    for (; i < m; ++i) {
      const Sanitised x = sanitise(_mm_setr_ps(inL[start + i], inR[start + i], 0.0f, 0.0f),
                                   gain_ramps ? _mm_setr_ps(rampL[i], rampR[i], 0.0f, 0.0f) : gains);
      store_pair(&s2[2 * i], Mode == 2 ? lat_vert_pair(x.s) : x.s);
      store2f(dryL[i], dryR[i], _mm_mul_ps(x.in, zero));
    }
    // The input filters run kFilterLead frames ahead of the detector's loop,
    // inside it: their own chain (about as long as a frame's discharge) then
    // waits neither for the detector nor the detector for it.
    auto filter = [&](int j) {
      store_pair(&w2[2 * j], input_filters(load_pair(&s2[2 * j]), k.lp_b0, k.lp_a1, k.dc_coeff, st));
    };
    const int lead = std::min(m, kFilterLead);
    for (i = 0; i < lead; ++i) filter(i);
    for (i = 0; i < m; ++i) {
      if (i + lead < m) filter(i + lead);
      vc1 = detector_step(k, load_pair(&w2[2 * i]), gain, Ramps ? load_pair(&pot2[2 * i]) : pot, vc1, vk);
      cv = control_voltages<Mode>(vc1);
      gain = gain_step(cv, last_x, exact, gain);
      meter_step<true>(cv, bal_term(k, load_pair(&s2[2 * i]), bal), cv, coeff, meters);
      store_pair(&g2[2 * i], gain);
    }
    // The outputs after the loop, four frames at a time: each frame's are
    // independent of the rest, and keeping them out of the loop leaves more
    // room in the processor's queues for the detector's chain.
    for (i = 0; i + 4 <= m; i += 4) {
      // The push-pull outputs of four frames, one channel per register.
      const __m128 a = _mm_mul_ps(_mm_load_ps(&w2[2 * i]), _mm_load_ps(&g2[2 * i]));
      const __m128 b = _mm_mul_ps(_mm_load_ps(&w2[2 * i + 4]), _mm_load_ps(&g2[2 * i + 4]));
      __m128 l = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
      __m128 r = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
      if (Mode == 2) {
        // As processed_out: (L + R) / 2 and (L - R) / 2.
        const __m128 sum = _mm_add_ps(l, r);
        r = _mm_mul_ps(_mm_sub_ps(l, r), cps(kF_half));
        l = _mm_mul_ps(sum, cps(kF_half));
      }
      l = _mm_div_ps(l, cps(kF_input_scale));
      r = _mm_div_ps(r, cps(kF_input_scale));
      _mm_storeu_ps(&outL[start + i], with_dry<true>(l, _mm_load_ps(&dryL[i]), zero));
      _mm_storeu_ps(&outR[start + i], with_dry<true>(r, _mm_load_ps(&dryR[i]), zero));
    }
    for (; i < m; ++i) {
      const __m128 out = processed_out<Mode>(load_pair(&g2[2 * i]), load_pair(&w2[2 * i]));
      store2f(outL[start + i], outR[start + i], with_dry<true>(out, load2f(dryL[i], dryR[i]), zero));
    }
    w = load_pair(&w2[2 * (m - 1)]);
  }
  store2_ab(cl.lp_stateA, cr.lp_stateA, cl.lp_stateB, cr.lp_stateB, st.lp);
  store2_ab(cl.dc_x1A, cr.dc_x1A, cl.dc_x1B, cr.dc_x1B, st.dc_x1);
  store2_ab(cl.dc_y1A, cr.dc_y1A, cl.dc_y1B, cr.dc_y1B, st.dc_y1);
  const __m128 out_ab = _mm_unpacklo_ps(w, _mm_xor_ps(w, cps(kF_sign)));
  _mm_storel_pi(reinterpret_cast<__m64*>(&cl.outA), out_ab);
  _mm_storeh_pi(reinterpret_cast<__m64*>(&cr.outA), out_ab);
  if (k.any_network) store2f(*k.net_v[0], *k.net_v[1], vk);
  store2f(cl.vc1, cr.vc1, vc1);
  kernel.gain_chain_frames = std::min(kernel.gain_chain_frames, kGainChainFrames) + std::min(n, kGainChainFrames + 1);
  _mm_storeu_pd(kernel.gain.exact, exact);
  _mm_store_sd(reinterpret_cast<double*>(kernel.gain.x), _mm_castps_pd(_mm_cvtpd_ps(last_x)));
  _mm_store_sd(reinterpret_cast<double*>(kernel.gain.gain), _mm_castps_pd(gain));
  store2f(control_voltageL, control_voltageR, cv);
  store2f(meterL, meterR, meters);
  store2f(*meterOutL, *meterOutR, meters);
  store2f(cl.gain, cr.gain, gain);
}

#endif  // KD_VECTOR_KERNEL
