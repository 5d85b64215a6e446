// Construction, set-up, parameter setters and the per-block update of the
// limiter model.
#include "CQvFx.h"

#include "kd_flush_scope.h"
#include "kd_kernel_steps.h"
#include "kd_math.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
constexpr float kDefaultAttenDb = -14.0f;
constexpr float kDefaultRate = kd_default_rate;
constexpr float kBalScale = 35.511364f;

float db_to_gain(float db) { return kd_pow10f(db / 20.0f); }

// gain: db_to_gain of the input gain's dB.
void aim_gain_ramp(GainRamp& ramp, float gain, int n) {
  ramp.target = gain;
  ramp.step = (ramp.target - ramp.current) / n;
  ramp.count = n;
}

void reset_gain_ramp(GainRamp& ramp, float atten_db) {
  ramp = GainRamp{};
  ramp.current = ramp.target = db_to_gain(atten_db);
}

void reset_kd_comp(KdComp& c, float thresh, float rate, int tc) {
  c = KdComp{};
  c.gain = kd_unity_gain;
  kd_init_params(c, thresh, rate, tc);
}

// Output fades cross the dry/processed mix in about 20 ms; meter fades rise
// in about a third of a second and fall in about two thirds.
void set_fade_rates(FadeRamp& output_fade, FadeRamp& meter_fade, float rate) {
  output_fade.rate_up = output_fade.rate_down = 3.0f / (0.02f * rate);
  meter_fade.rate_up = 3.0f / rate;
  meter_fade.rate_down = 3.0f / (2.0f * rate);
}

void start_fade(FadeRamp& fade, bool in) {
  fade.target = in ? 1.0f : 0.0f;
  fade.done = false;
}

void settle_fade(FadeRamp& fade, bool in) {
  fade.current = fade.target = in ? 1.0f : 0.0f;
  fade.done = true;
}

}  // namespace

// Every entry point computes in the core's floating-point environment
// (kd_in_core_env, kd_flush_scope.h), whatever the caller's: the same bits
// under any rounding mode, flush mode or trap mask, and no trap from any
// argument (a NaN fails the threshold setter's ordered comparisons quietly
// there). The setters that need no floating-point arithmetic, and the
// threshold setter for usual knob values, do without it (see there).
CQvFx::CQvFx() {
  kd_in_core_env([this] {
    clear_scalars();
#if !KD19_AAX_SPLIT_CTOR
    set_defaults();
#endif
  });
}

CQvFx::~CQvFx() = default;

#if KD19_AAX_SPLIT_CTOR
void CQvFx::qv_delegate_ctor() {
  kd_in_core_env([this] { set_defaults(); });
}

void CQvFx::qv_delegate_dctor() {
  kd_in_core_env([this] {
    gain_rampL = gain_rampR = GainRamp{};
    side_chainL = side_chainR = KdComp{};
    output_fadeL = output_fadeR = meter_fadeL = meter_fadeR = FadeRamp{};
  });
}

int CQvFx::qv_convert_switch_value(int n, float v) {
  return kd_in_core_env([n, v] {
    // The order of the operations is part of the result: the host's texts
    // use the same function, so both name the same position.
    float x = std::isnan(v) ? 0.0f : v;
    x = x * 99.0f;
    x = x / 100.0f;
    x = x * float(n);
    if (x >= 2147483648.0f) return 2147483647;
    if (x <= -2147483648.0f) return -2147483647 - 1;
    return int(x);
  });
}
#endif

void CQvFx::clear_scalars() {
  sample_rate = 0.0f;
  input_atten_targetL.store(0.0f, kRelaxed);
  input_atten_targetR.store(0.0f, kRelaxed);
  ac_thresh_targetL.store(0.0f, kRelaxed);
  ac_thresh_targetR.store(0.0f, kRelaxed);
  input_atten_currentL = input_atten_currentR = 0.0f;
  ac_thresh_currentL = ac_thresh_currentR = 0.0f;
  control_voltageL = control_voltageR = 0.0f;
  timeconst_targetL.store(0, kRelaxed);
  timeconst_targetR.store(0, kRelaxed);
  timeconst_currentL = timeconst_currentR = 0;
  mode_target.store(0, kRelaxed);
  mode_current = 0;
  meter_mode_targetL.store(0, kRelaxed);
  meter_mode_currentL = 0;
  meter_mode_targetR.store(0, kRelaxed);
  meter_mode_currentR = 0;
  comp_in_current = false;
  comp_in_target.store(false, kRelaxed);
  settings_moved.store(false, kRelaxed);
  settings_pending = false;
  gain_rampL = gain_rampR = GainRamp{};
  side_chainL = side_chainR = KdComp{};
  output_fadeL = output_fadeR = meter_fadeL = meter_fadeR = FadeRamp{};
  kernel = Kernel{};
  meterL = meterR = 0.0f;
  meter_coeff = 0.0f;
  bal_scale = 0.0f;
}

void CQvFx::set_defaults() {
  sample_rate = kDefaultRate;
  input_atten_targetL.store(kDefaultAttenDb, kRelaxed);
  input_atten_targetR.store(kDefaultAttenDb, kRelaxed);
  input_atten_currentL = input_atten_currentR = kDefaultAttenDb;
  ac_thresh_targetL.store(0.0f, kRelaxed);
  ac_thresh_targetR.store(0.0f, kRelaxed);
  ac_thresh_currentL = ac_thresh_currentR = 0.0f;
  timeconst_targetL.store(1, kRelaxed);
  timeconst_targetR.store(1, kRelaxed);
  timeconst_currentL = timeconst_currentR = 1;
  mode_target.store(1, kRelaxed);
  mode_current = 1;
  meter_mode_targetL.store(0, kRelaxed);
  meter_mode_targetR.store(0, kRelaxed);
  meter_mode_currentL = meter_mode_currentR = 0;
  comp_in_current = KD19_COMP_IN_DEFAULT != 0;
  comp_in_target.store(comp_in_current, kRelaxed);
  settings_moved.store(false, kRelaxed);
  control_voltageL = control_voltageR = 0.0f;
  meterL = meterR = 0.0f;
  meter_coeff = 1.0f / (0.15f * kDefaultRate);
  bal_scale = kBalScale;

  reset_gain_ramp(gain_rampL, input_atten_currentL);
  reset_gain_ramp(gain_rampR, input_atten_currentR);
  reset_kd_comp(side_chainL, ac_thresh_currentL, kDefaultRate, timeconst_currentL);
  reset_kd_comp(side_chainR, ac_thresh_currentR, kDefaultRate, timeconst_currentR);
  init_fades();
  refresh_kernel();
}

void CQvFx::init_fades() {
  set_fade_rates(output_fadeL, meter_fadeL, sample_rate);
  set_fade_rates(output_fadeR, meter_fadeR, sample_rate);
  for (FadeRamp* f : {&output_fadeL, &output_fadeR, &meter_fadeL, &meter_fadeR}) settle_fade(*f, comp_in_current);
}

void CQvFx::refresh_stage(int lane) {
  const KdComp& c = lane == 0 ? side_chainL : side_chainR;
  kernel.stage_bias[lane] = c.bias;
  const float e = (0.1f + c.bias) * 12.2f;
  if (e != kernel.stage_e[lane] || kernel.stage_a2[lane] == 0.0) {
    kernel.stage_e[lane] = e;
    kernel.stage_a2[lane] = kd_math::kd_exp(-2.0 * e);
  }
}

namespace {

// Whether a lane's time-constant figures were worked out for its present
// position and rate (the records' resistances and capacitances follow from
// the position: only kd_load_timeconst writes them).
bool lane_current(const KdComp& c, int timeconst, float rate) {
  return c.timeconst == timeconst && same_bits(c.sample_rate, rate);
}

}  // namespace

void CQvFx::refresh_lane(int lane) {
  KdComp& c = lane == 0 ? side_chainL : side_chainR;
  kernel.lane_timeconst[lane] = c.timeconst;
  kernel.lane_rate[lane] = c.sample_rate;
  kernel.k_charge[lane] = 2.0f * c.c1 * c.r_attack * c.sample_rate;
  kernel.k_discharge[lane] = -2.0f * c.c1 * c.r1 * c.sample_rate;
  const bool net = c.timeconst == 5 || c.timeconst == 6;
  const float rk = c.timeconst == 5 ? c.r2 : c.r3;
  const float ck = c.timeconst == 5 ? c.c2 : c.c3;
  kernel.k_follow[lane] = net ? 2.0f * ck * rk * c.sample_rate : 1.0f;
  kernel.k_pull[lane] = net ? -2.0f * c.c1 * rk * c.sample_rate : 1.0f;
  kernel.floor_discharge[lane] = kd_step_floor(kernel.k_discharge[lane]);
  kernel.floor_follow[lane] = kd_step_floor(kernel.k_follow[lane]);
  {
    // A plain step's result at or above both the step's floor and the
    // flush level met neither rule: below the floor the step flushes to 0
    // and leaves vc1, itself below that bound, as it was. Without a usable
    // k (the bound not finite) every result takes the rules.
    const float bound = std::max(kernel.floor_discharge[lane], kd_flush_level);
    const std::int64_t bits = std::bit_cast<std::uint32_t>(bound);
    kernel.decay_check[lane] =
        std::isfinite(bound) ? static_cast<std::int32_t>(bits - 1 - (std::int64_t{1} << 31)) : INT32_MAX;
  }
  kernel.net_v[lane] = !net ? &kernel.spare[lane] : c.timeconst == 5 ? &c.vc2 : &c.vc3;
  kernel.net_lane[lane] = std::bit_cast<float>(net ? 0xffffffffu : 0u);
}

namespace {

bool bias_ramps(const KdComp& c) { return c.ramp_count != 0 && c.bias_step != 0.0f; }

bool faded_in(const FadeRamp& f) { return f.done && f.current == 1.0f; }

float meter_sign(int meter_mode) { return meter_mode == 0 ? 1.0f : meter_mode == 2 ? -1.0f : 0.0f; }

}  // namespace

void CQvFx::refresh_kernel(int n) {
  if constexpr (!KD_VECTOR_KERNEL) return;  // qv_prc is the plain code
  // A block's update (n frames) keeps the gain element's chain while it
  // stays short and the figures of a lane whose time constant and rate are
  // as before; set-up and a reset (n = 0) work out everything afresh. The
  // lanes are written out: this runs before every block whose targets moved.
  if (n == 0 || !gain_chain_continues(n)) restart_gain_chain();
  copy_kernel_fields();
  // The stage's figures follow from the bias alone.
  if (n == 0 || !same_bits(side_chainL.bias, kernel.stage_bias[0])) refresh_stage(0);
  if (n == 0 || !same_bits(side_chainR.bias, kernel.stage_bias[1])) refresh_stage(1);
  if (n == 0 || !lane_current(side_chainL, kernel.lane_timeconst[0], kernel.lane_rate[0])) refresh_lane(0);
  if (n == 0 || !lane_current(side_chainR, kernel.lane_timeconst[1], kernel.lane_rate[1])) refresh_lane(1);
  const bool net_l = std::bit_cast<std::uint32_t>(kernel.net_lane[0]) != 0;
  const bool net_r = std::bit_cast<std::uint32_t>(kernel.net_lane[1]) != 0;
  kernel.any_network = net_l || net_r;
  kernel.every_network = net_l && net_r;
  kernel.meter_sign[0] = meter_sign(meter_mode_currentL);
  kernel.meter_sign[1] = meter_sign(meter_mode_currentR);
  kernel.bias_moving = bias_ramps(side_chainL) || bias_ramps(side_chainR);
  const float usual_e = (0.1f + 0.6f) * 12.2f;
  const bool usual = !kernel.bias_moving && kernel.stage_e[0] == usual_e && kernel.stage_e[1] == usual_e;
  if (usual && kernel.usual_quiet_drive == nullptr) {
    kernel.usual_quiet_drive = kd_vec::quiet_drive_table();
    kernel.usual_stage_table = kd_vec::stage_table();
  }
  kernel.quiet_drive = usual ? kernel.usual_quiet_drive : nullptr;
  kernel.stage_table = usual ? kernel.usual_stage_table : nullptr;
  kernel.fades_in = faded_in(output_fadeL) && faded_in(output_fadeR) && faded_in(meter_fadeL) &&
                    faded_in(meter_fadeR) && !kernel.bias_moving;
  kernel.steady = kernel.fades_in && gain_rampL.count == 0 && gain_rampR.count == 0 && side_chainL.ramp_count == 0 &&
                  side_chainR.ramp_count == 0;
  kernel.levels_ready = levels_ready_holds();
}

void CQvFx::qv_srate(float rate) {
  // The rate as the warning shows it, converted in the scope too (a
  // signalling NaN raises the invalid-operation exception on conversion).
  struct Checked {
    bool usable;
    double shown;
  };
  const Checked checked = kd_in_core_env([this, rate] {
    sample_rate = kd_usable_rate(rate);
    meter_coeff = 1.0f / (sample_rate * 0.15f);
    return Checked{sample_rate == rate, std::isnan(rate) ? std::numeric_limits<double>::quiet_NaN() : double(rate)};
  });
  if (!checked.usable)
    std::fprintf(stderr,
                 "*** WARNING *** KD19: the limiter model does not hold at a sample rate of %.10g Hz (it holds "
                 "from %.10g to %.10g Hz); it runs at %.10g Hz\n",
                 checked.shown, double(kd_min_rate), double(kd_max_rate), double(sample_rate));
}

void CQvFx::qv_init() {
  kd_in_core_env([this] { init(); });
}

void CQvFx::init() {
  take_up_settings();
  input_atten_currentL = input_atten_targetL.load(kRelaxed);
  input_atten_currentR = input_atten_targetR.load(kRelaxed);
  ac_thresh_currentL = ac_thresh_targetL.load(kRelaxed);
  ac_thresh_currentR = ac_thresh_targetR.load(kRelaxed);
  timeconst_currentL = timeconst_targetL.load(kRelaxed);
  timeconst_currentR = timeconst_targetR.load(kRelaxed);
  mode_current = mode_target.load(kRelaxed);
  meter_mode_currentL = meter_mode_targetL.load(kRelaxed);
  meter_mode_currentR = meter_mode_targetR.load(kRelaxed);
  comp_in_current = comp_in_target.load(kRelaxed);

  reset_gain_ramp(gain_rampL, input_atten_currentL);
  reset_gain_ramp(gain_rampR, input_atten_currentR);
  reset_kd_comp(side_chainL, ac_thresh_currentL, sample_rate, timeconst_currentL);
  reset_kd_comp(side_chainR, ac_thresh_currentR, sample_rate, timeconst_currentR);
  init_fades();
  refresh_kernel();
}

void CQvFx::qv_reset_side_chains() {
  kd_in_core_env([this] { reset_side_chains(); });
}

void CQvFx::reset_side_chains() {
  kd_reset_side_chain(side_chainL);
  kd_reset_side_chain(side_chainR);
  refresh_kernel();
}

float CQvFx::parameter_interp(float target, float current, int* changes) {
  return kd_in_core_env([this, target, current, changes] { return interp(target, current, changes); });
}

namespace {

// A tenth of the way from current to target, or the target itself once the
// step is below 0.001; counts a move in *changes. Inline: the per-block
// update runs it four times.
inline float approach(float target, float current, int* changes) {
  if (target == current) return current;
  ++*changes;
  const float step = 0.1f * (target - current);
  return std::fabs(step) < 0.001f ? target : current + step;
}

}  // namespace

float CQvFx::interp(float target, float current, int* changes) { return approach(target, current, changes); }

// The short cuts do no arithmetic (bit tests and comparisons of the
// fades' own values) and take the frame before any change of the modes.
void CQvFx::qv_prc(float inL, float inR, float* outL, float* outR, float* meterOutL, float* meterOutR) {
  if (short_cut(inL, inR, outL, outR, meterOutL, meterOutR)) return;
  kd_in_core_env([&] {
#if KD_VECTOR_KERNEL
    prc_kernel(inL, inR, outL, outR, meterOutL, meterOutR);
#else
    prc_plain(inL, inR, outL, outR, meterOutL, meterOutR);
#endif
  });
}

void CQvFx::qv_prc_plain(float inL, float inR, float* outL, float* outR, float* meterOutL, float* meterOutR) {
  if (short_cut(inL, inR, outL, outR, meterOutL, meterOutR)) return;
  kd_in_core_env([&] { prc_plain(inL, inR, outL, outR, meterOutL, meterOutR); });
}

// One flush scope for the whole block. With the effect out and its fades
// finished nothing changes from frame to frame: the whole block takes the
// short cut, without the modes (the short cut does no arithmetic).
void CQvFx::qv_prc_block(const float* inL, const float* inR, float* outL, float* outR, int n, float* meterOutL,
                         float* meterOutR) {
  if (n <= 0) return;
  if (bypassed()) return short_cut_block(inL, inR, outL, outR, n, meterOutL, meterOutR);
  kd_in_core_env([&] { prc_block(inL, inR, outL, outR, n, meterOutL, meterOutR); });
}

void CQvFx::short_cut_block(const float* inL, const float* inR, float* outL, float* outR, int n, float* meterOutL,
                            float* meterOutR) {
  for (int i = 0; i < n; ++i) short_cut(inL[i], inR[i], &outL[i], &outR[i], meterOutL, meterOutR);
}

// The frames of a block the short cut did not take, with the modes set.
void CQvFx::prc_block(const float* inL, const float* inR, float* outL, float* outR, int n, float* meterOutL,
                      float* meterOutR) {
#if KD_VECTOR_KERNEL
  // A block of one frame is cheapest as qv_prc takes it.
  if (n == 1)
    prc_kernel(inL[0], inR[0], outL, outR, meterOutL, meterOutR);
  else
    prc_kernel_block(inL, inR, outL, outR, n, meterOutL, meterOutR);
#else
  for (int i = 0; i < n; ++i) prc_plain(inL[i], inR[i], &outL[i], &outR[i], meterOutL, meterOutR);
#endif
}

// A block whose update changes nothing (settled_block) needs the modes for
// its frames alone, as qv_prc_block takes them.
void CQvFx::qv_run_block(const float* inL, const float* inR, float* outL, float* outR, int n, float* meterOutL,
                         float* meterOutR) {
  if (n <= 0) {
    qv_recalc(n);
    return;
  }
  if (settled_block(n)) {
    if (bypassed()) return short_cut_block(inL, inR, outL, outR, n, meterOutL, meterOutR);
    kd_in_core_env([&] { prc_block(inL, inR, outL, outR, n, meterOutL, meterOutR); });
    return;
  }
  kd_in_core_env([&] {
    recalc(n);
    if (bypassed())
      short_cut_block(inL, inR, outL, outR, n, meterOutL, meterOutR);
    else
      prc_block(inL, inR, outL, outR, n, meterOutL, meterOutR);
  });
}

void CQvFx::qv_recalc(int n) {
  if (settled_block(n)) return;
  kd_in_core_env([this, n] { recalc(n); });
}

// The quick updates rest on two invariants (with the setters on any thread,
// qv_recalc on the audio thread):
// 1. A setter of a whole-number setting stores its target, then raises
//    settings_moved. Only the audio thread takes the flag down, and only
//    just before it reads every whole-number target; it then either finds
//    each equal to its current value, or keeps the finding that one moved
//    (settings_pending) for the same block's update, which takes them up
//    (the full update copies them all to the current values; the quick one
//    the modes, where only they moved). So a setter call that
//    has returned is seen by the next update: the flag is up, or its value
//    is already the current one. A target read while the flag is down may
//    still differ (its setter is between its two stores), so only the audio
//    thread's own state below can be checked.
// 2. A block after a steady one (or a bypassed one) in which no target moved
//    would change nothing in the full update but the gain chain's start:
//    while the kernel says steady, its figures are the records' (the fades
//    settled at 1, no ramp running, the stage's, the lanes', the meters',
//    the pots' and the input gains' figures those of the records and the
//    current settings); a bypassed block has the effect out. The short cut
//    checks this in debug builds (settled_state_holds).
//
// Whether the whole-number settings (positions, modes, the effect switch)
// are as the last update took them up. Their setters raise settings_moved
// after storing the target, so while it is down none of theirs can differ
// and the quick updates need not read them (a host that moves only the
// levels before every block then pays one load instead of six loads and
// comparisons). Called with it raised, this takes it down before reading
// the targets (acquire, against the setters' release: a target stored
// before the flag is seen here; one stored after raises it again for the
// next block) and compares them. When one differs it says so in
// settings_pending, which the same block's update reads instead of taking
// the flag down again (each exchange is a locked instruction, and a host
// that moves a mode before every block paid four or five per block); that
// update reads the targets after this acquire.
bool CQvFx::settings_as_before() {
  settings_moved.exchange(false, std::memory_order_acquire);
  const bool same = timeconst_targetL.load(kRelaxed) == timeconst_currentL &&
                    timeconst_targetR.load(kRelaxed) == timeconst_currentR &&
                    comp_in_target.load(kRelaxed) == comp_in_current && mode_target.load(kRelaxed) == mode_current &&
                    meter_mode_targetL.load(kRelaxed) == meter_mode_currentL &&
                    meter_mode_targetR.load(kRelaxed) == meter_mode_currentR;
  if (!same) settings_pending = true;
  return same;
}

// Before the set-up or the full update reads the whole-number targets: the
// flag's acquire, unless this block's comparison took it already.
void CQvFx::take_up_settings() {
  if (settings_pending)
    settings_pending = false;
  else if (settings_moved.load(kRelaxed))
    settings_moved.exchange(false, std::memory_order_acquire);
}

// The block before was steady (effect in and settled, no ramp running) or
// bypassed (effect out and its fades finished: the short cut takes every
// frame and nothing reads the kernel), and no target has moved since: the
// full update would change nothing but restart the gain element's chain
// (the whole-number settings: settings_as_before).
// Done here with stores and comparisons of bits only, no arithmetic, so
// without the floating-point scope (whose two writes of the control
// register cost more than the rest of a one-frame block).
bool CQvFx::settled_block(int n) {
  if (!kernel.steady && !bypassed()) return false;
  if (!same_bits(input_atten_targetL.load(kRelaxed), input_atten_currentL) ||
      !same_bits(input_atten_targetR.load(kRelaxed), input_atten_currentR) ||
      !same_bits(ac_thresh_targetL.load(kRelaxed), ac_thresh_currentL) ||
      !same_bits(ac_thresh_targetR.load(kRelaxed), ac_thresh_currentR) || settings_pending ||
      (settings_moved.load(kRelaxed) && !settings_as_before()))
    return false;
  assert(settled_state_holds());
  copy_kernel_fields();
  if (!gain_chain_continues(n)) restart_gain_chain();
  return true;
}

// Invariant 2 above, for the state the last block left.
bool CQvFx::settled_state_holds() const {
  if (bypassed()) return !comp_in_current;
  if constexpr (!KD_VECTOR_KERNEL) return false;  // only the kernel is ever steady
  bool holds = kernel.steady && kernel.fades_in && comp_in_current && gain_rampL.count == 0 && gain_rampR.count == 0 &&
               faded_in(output_fadeL) && faded_in(output_fadeR) && faded_in(meter_fadeL) && faded_in(meter_fadeR);
  const int tc[2] = {timeconst_currentL, timeconst_currentR};
  const int meter_mode[2] = {meter_mode_currentL, meter_mode_currentR};
  const GainRamp* ramps[2] = {&gain_rampL, &gain_rampR};
  for (int lane = 0; lane < 2; ++lane) {
    const KdComp& c = lane == 0 ? side_chainL : side_chainR;
    holds = holds && c.ramp_count == 0 && kd_bias_at_rest(c) && same_bits(c.bias, kernel.stage_bias[lane]) &&
            c.timeconst == tc[lane] && lane_current(c, kernel.lane_timeconst[lane], kernel.lane_rate[lane]) &&
            kernel.meter_sign[lane] == meter_sign(meter_mode[lane]) && same_bits(kernel.pot[lane], c.pot) &&
            same_bits(kernel.in_gain[lane], ramps[lane]->current);
  }
  return holds;
}

// The gain element's chain starts afresh at least every 64 frames (or
// every block, for a longer one), so that no more steps add up
// (kd_kernel_steps.h); in blocks of 64 that is every block, in shorter ones
// every block that would take it past 64. Whatever the chain's steps, the
// gains it gives are the correctly rounded ones: where they start afresh
// changes no result, only the cost. It starts afresh too where the records'
// gains are not the chain's last (the plain code ran in between).
bool CQvFx::gain_chain_continues(int n) const {
  return n <= kGainChainFrames - kernel.gain_chain_frames && same_bits(kernel.gain.gain[0], side_chainL.gain) &&
         same_bits(kernel.gain.gain[1], side_chainR.gain);
}

void CQvFx::restart_gain_chain() {
  kernel.gain.x[0] = kernel.gain.x[1] = 1e30f;
  kernel.gain.gain[0] = side_chainL.gain;
  kernel.gain.gain[1] = side_chainR.gain;
  kernel.gain_chain_frames = 0;
}

// The kernel's plain copies of the records' fields.
void CQvFx::copy_kernel_fields() {
  for (int lane = 0; lane < 2; ++lane) {
    const KdComp& c = lane == 0 ? side_chainL : side_chainR;
    kernel.lp_b0[lane] = c.lp_b0A;
    kernel.lp_a1[lane] = c.lp_a1A;
    kernel.dc_coeff[lane] = c.dc_coeffA;
    kernel.pot[lane] = c.pot;
    kernel.charge_limit[lane] = c.charge_limit;
  }
  kernel.in_gain[0] = gain_rampL.current;
  kernel.in_gain[1] = gain_rampR.current;
}

// The input gains and the thresholds: each current value a tenth of the way
// to its target, and the ramps aimed at the new values over the block's n
// frames. The pot law once where both thresholds are the same.
void CQvFx::follow_levels(int n) {
  int changes = 0;
  input_atten_currentL = approach(input_atten_targetL.load(kRelaxed), input_atten_currentL, &changes);
  input_atten_currentR = approach(input_atten_targetR.load(kRelaxed), input_atten_currentR, &changes);
  if (changes != 0) {
    float gainL, gainR;
    kd_pow10f_pair(input_atten_currentL / 20.0f, input_atten_currentR / 20.0f, &gainL, &gainR);
    aim_gain_ramp(gain_rampL, gainL, n);
    aim_gain_ramp(gain_rampR, gainR, n);
  }

  changes = 0;
  ac_thresh_currentL = approach(ac_thresh_targetL.load(kRelaxed), ac_thresh_currentL, &changes);
  ac_thresh_currentR = approach(ac_thresh_targetR.load(kRelaxed), ac_thresh_currentR, &changes);
  if (changes != 0) {
    const float potL = kd_pot_law(ac_thresh_currentL);
    const float potR = same_bits(ac_thresh_currentR, ac_thresh_currentL) ? potL : kd_pot_law(ac_thresh_currentR);
    kd_aim_ramps_at(side_chainL, potL, timeconst_currentL, n);
    kd_aim_ramps_at(side_chainR, potR, timeconst_currentR, n);
  }
}

// The update of a block after one whose fades were settled at 1 with the
// bias at rest (kernel.fades_in), when no target but the input gains' and
// the thresholds' has moved (settings_as_before), the bias is still at
// rest and the kernel's stage and lane figures are still the records': what
// a host that automates a level hands over before every block. The ramps
// are aimed as in the full update; their aim leaves the bias where it is
// (its step is +0), so the stage's, the lanes', the meters' and the fades'
// figures of the kernel stay as they are, and only the gain chain, the
// copies of the ramps' values and whether the block is steady need doing.
// False in any other case, having changed nothing the full update reads.
//
// Whether the state allows it is worked out where it can change, at the end
// of every update but this one (kernel.levels_ready): the fades tick, the
// bias moves and the positions and rate change only in blocks after a full
// update that found them so, and this update changes none of them.
bool CQvFx::levels_only(int n) {
  if (!kernel.levels_ready) return false;
  if (settings_pending || (settings_moved.load(kRelaxed) && !settings_as_before())) {
    // Where only the stereo mode or the meter modes moved, the full update
    // would change nothing the kernel holds but the meters' signs: they are
    // taken up here (the positions' and the switch's moves take the full
    // update).
    if (timeconst_targetL.load(kRelaxed) != timeconst_currentL ||
        timeconst_targetR.load(kRelaxed) != timeconst_currentR || comp_in_target.load(kRelaxed) != comp_in_current)
      return false;
    settings_pending = false;
    mode_current = mode_target.load(kRelaxed);
    meter_mode_currentL = meter_mode_targetL.load(kRelaxed);
    meter_mode_currentR = meter_mode_targetR.load(kRelaxed);
    kernel.meter_sign[0] = meter_sign(meter_mode_currentL);
    kernel.meter_sign[1] = meter_sign(meter_mode_currentR);
  }
  assert(levels_ready_holds());
  follow_levels(n);
  if (!gain_chain_continues(n)) restart_gain_chain();
  copy_kernel_fields();
  kernel.steady =
      gain_rampL.count == 0 && gain_rampR.count == 0 && side_chainL.ramp_count == 0 && side_chainR.ramp_count == 0;
  return true;
}

bool CQvFx::levels_ready_holds() const {
  const KdComp& cl = side_chainL;
  const KdComp& cr = side_chainR;
  return kernel.fades_in && kd_bias_at_rest(cl) && kd_bias_at_rest(cr) && same_bits(cl.bias, kernel.stage_bias[0]) &&
         same_bits(cr.bias, kernel.stage_bias[1]) && cl.timeconst == timeconst_currentL &&
         cr.timeconst == timeconst_currentR && lane_current(cl, kernel.lane_timeconst[0], kernel.lane_rate[0]) &&
         lane_current(cr, kernel.lane_timeconst[1], kernel.lane_rate[1]);
}

void CQvFx::recalc(int n) {
  // Owners never pass less than one frame; a zero would divide by zero in
  // the ramp steps.
  n = std::max(n, 1);
  if (levels_only(n)) return;
  take_up_settings();
  follow_levels(n);

  const int tcL = timeconst_targetL.load(kRelaxed);
  if (tcL != timeconst_currentL) {
    kd_aim_ramps(side_chainL, ac_thresh_currentL, tcL, n);
    timeconst_currentL = tcL;
  }
  const int tcR = timeconst_targetR.load(kRelaxed);
  if (tcR != timeconst_currentR) {
    kd_aim_ramps(side_chainR, ac_thresh_currentR, tcR, n);
    timeconst_currentR = tcR;
  }

  const bool in = comp_in_target.load(kRelaxed);
  if (in != comp_in_current) {
    comp_in_current = in;
    reset_side_chains();
    set_fade_rates(output_fadeL, meter_fadeL, sample_rate);
    set_fade_rates(output_fadeR, meter_fadeR, sample_rate);
    for (FadeRamp* f : {&output_fadeL, &output_fadeR, &meter_fadeL, &meter_fadeR}) start_fade(*f, in);
  }

  mode_current = mode_target.load(kRelaxed);
  meter_mode_currentL = meter_mode_targetL.load(kRelaxed);
  meter_mode_currentR = meter_mode_targetR.load(kRelaxed);
  refresh_kernel(n);
}

// The setters store targets only. Those of whole-number settings do integer
// work alone (an int in -20 ... 0 converts to float exactly), which no
// floating-point mode of the caller's can change and which raises no
// exception: they run without the scope (whose writes of the control
// register cost more than the rest of the call, before every block a host
// automates).
void CQvFx::qvs_input_attenL(int i) {
  input_atten_targetL.store(static_cast<float>(std::clamp(i, 0, 20) - 20), kRelaxed);
}

void CQvFx::qvs_input_attenR(int i) {
  input_atten_targetR.store(static_cast<float>(std::clamp(i, 0, 20) - 20), kRelaxed);
}

// Double arithmetic on the SSE2 or the 64-bit ARM unit, whose precision no
// caller can change (the x87 unit's a caller can).
#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE2_MATH__) || defined(__aarch64__) || defined(_M_ARM64)
#define KD_DOUBLE_UNIT 1
#endif

namespace {
// A NaN threshold counts as 0.
float knob_to_thresh(float x) { return x > 10.0f ? 1.0f : std::max(0.0f, x) * 0.1f; }

// knob_to_thresh for 1e-30 <= x <= 10 in any floating-point environment:
// x 0.1f in double is exact (24 by 24 bits), and its rounding to float (to
// nearest, ties to even) is done on its bits, so the caller's rounding mode,
// flush modes and trap mask do not come into it; the value then converts to
// float exactly. False for any other x (told from its bits: a negative one's
// sign bit puts it above 10), which takes the scope.
bool knob_to_thresh_anywhere(float x, float* thresh) {
#if KD_DOUBLE_UNIT
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  if (bits < std::bit_cast<std::uint32_t>(1e-30f) || bits > std::bit_cast<std::uint32_t>(10.0f)) return false;
  std::uint64_t product = std::bit_cast<std::uint64_t>(static_cast<double>(x) * static_cast<double>(0.1f));
  constexpr int kDropped = 52 - 23;  // the double's fraction bits below the float's
  product += (std::uint64_t{1} << (kDropped - 1)) - 1 + ((product >> kDropped) & 1);
  product &= ~((std::uint64_t{1} << kDropped) - 1);
  *thresh = static_cast<float>(std::bit_cast<double>(product));
  return true;
#else
  (void)x;
  (void)thresh;
  return false;
#endif
}
}  // namespace

void CQvFx::qvs_ac_threshL(float x) {
  if (float t; knob_to_thresh_anywhere(x, &t))
    ac_thresh_targetL.store(t, kRelaxed);
  else
    kd_in_core_env([this, x] { ac_thresh_targetL.store(knob_to_thresh(x), kRelaxed); });
}

void CQvFx::qvs_ac_threshR(float x) {
  if (float t; knob_to_thresh_anywhere(x, &t))
    ac_thresh_targetR.store(t, kRelaxed);
  else
    kd_in_core_env([this, x] { ac_thresh_targetR.store(knob_to_thresh(x), kRelaxed); });
}

namespace {
// The target first, then the flag that says a whole-number setting moved
// (release: whoever sees the flag sees the target).
template <class T>
void store_setting(std::atomic<T>& target, T value, std::atomic<bool>& moved) {
  target.store(value, kRelaxed);
  moved.store(true, std::memory_order_release);
}
}  // namespace

void CQvFx::qvs_timeconstL(int n) { store_setting(timeconst_targetL, std::clamp(n, 1, 6), settings_moved); }

void CQvFx::qvs_timeconstR(int n) { store_setting(timeconst_targetR, std::clamp(n, 1, 6), settings_moved); }

void CQvFx::qvs_mode(int m) { store_setting(mode_target, std::clamp(m, 0, 2), settings_moved); }

void CQvFx::qvs_meter_modeL(int m) { store_setting(meter_mode_targetL, std::clamp(m, 0, 2), settings_moved); }

void CQvFx::qvs_meter_modeR(int m) { store_setting(meter_mode_targetR, std::clamp(m, 0, 2), settings_moved); }

void CQvFx::qvs_comp_in(bool on) { store_setting(comp_in_target, on, settings_moved); }
