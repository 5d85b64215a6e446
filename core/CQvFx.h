// CQvFx: one instance of the two-channel variable-gain limiter model.
//
// Drive it in this order: construct; qv_srate(rate) then qv_init() (repeat
// both when the rate changes; a rate outside what the model is built for
// becomes the nearest usable one, see kd_usable_rate); set the parameters; per block of n frames
// (1 ... 64) call qv_recalc(n) once and then qv_prc once per frame (or
// qv_prc_block once for the n frames, or qv_run_block for both);
// optionally qv_reset_side_chains() while processing is suspended.
//
// The setters only store targets (relaxed atomics) and may be called from any
// thread; qv_recalc applies them at the start of the next block. Store the
// targets through the setters only: qv_recalc reads the whole-number ones
// only after their setters said they moved. qv_srate, qv_init,
// qv_reset_side_chains and destruction must not overlap processing.
//
// Compile definitions:
//   KD19_COMP_IN_DEFAULT  1 (default): a fresh object has the effect in; 0: out.
//   KD19_AAX_SPLIT_CTOR   1: the constructor only clears the scalar fields so
//                         the object can live in a host-provided block;
//                         qv_delegate_ctor() / qv_delegate_dctor() do the rest.
#pragma once

#include <atomic>

#include "kd_platform.h"
#include "kd_records.h"

#ifndef KD19_COMP_IN_DEFAULT
#define KD19_COMP_IN_DEFAULT 1
#endif
#ifndef KD19_AAX_SPLIT_CTOR
#define KD19_AAX_SPLIT_CTOR 0
#endif

namespace kd_vec {
struct StageRow;
}

class CQvFx {
public:
  CQvFx();
  ~CQvFx();
  CQvFx(const CQvFx&) = delete;
  CQvFx& operator=(const CQvFx&) = delete;

#if KD19_AAX_SPLIT_CTOR
  // Sets every default (effect as KD19_COMP_IN_DEFAULT) and sets up the
  // owned records; called from the host's instance-init callback.
  void qv_delegate_ctor();
  // Releases the owned records; called when the host removes the instance.
  void qv_delegate_dctor();
  // Switch position 0 ... n - 1 for a normalised host value v in 0 ... 1:
  // (int)(n * (v * 99 / 100)) in single precision, truncated. A NaN counts
  // as 0; values far outside saturate at the int range.
  static int qv_convert_switch_value(int n, float v);
#endif

  void qv_srate(float rate);
  void qv_init();
  void qv_recalc(int n);
  // Every member computes in the core's own floating-point environment
  // (round-to-nearest, flush-to-zero, exceptions masked) and gives the
  // caller its own back (kd_flush_scope.h), or gets the same bits without
  // it (the setters' integer work; the threshold setter's exact rounding).
  void qv_prc(float inL, float inR, float* outL, float* outR, float* meterL, float* meterR);
  // The n frames of one block (the n of the qv_recalc(n) before it) at
  // once: the same results as n calls of qv_prc, frame k from inL[k] and
  // inR[k] to outL[k] and outR[k], the meters of the last frame in
  // *meterL and *meterR. The outputs may be the input buffers themselves.
  // It saves qv_prc's per-frame call and change of modes, and lets the
  // processor overlap the frames' input filters.
  void qv_prc_block(const float* inL, const float* inR, float* outL, float* outR, int n, float* meterL, float* meterR);
  // qv_recalc(n) and then qv_prc_block over the same n frames, with the same
  // results, in one change of the floating-point modes instead of two: what
  // every owner does per block. Where the caller's modes are not the core's
  // (no flush-to-zero: most hosts), each change costs a block of a frame or
  // two about as much as its arithmetic.
  void qv_run_block(const float* inL, const float* inR, float* outL, float* outR, int n, float* meterL, float* meterR);
  // The same frame computed one channel at a time with the core's scalar
  // exp, log and 10^x (kd_math.h): what qv_prc is where the vector kernel cannot be built, and
  // the kernel's reference elsewhere (same results, several times slower).
  void qv_prc_plain(float inL, float inR, float* outL, float* outR, float* meterL, float* meterR);
  void qv_reset_side_chains();

  void qvs_input_attenL(int i);
  void qvs_input_attenR(int i);
  void qvs_ac_threshL(float x);
  void qvs_ac_threshR(float x);
  void qvs_timeconstL(int n);
  void qvs_timeconstR(int n);
  void qvs_mode(int m);
  void qvs_meter_modeL(int m);
  void qvs_meter_modeR(int m);
  void qvs_comp_in(bool on);

  float parameter_interp(float target, float current, int* changes);

  float sample_rate;
  std::atomic<float> input_atten_targetL, input_atten_targetR;  // dB, -20 ... 0
  std::atomic<float> ac_thresh_targetL, ac_thresh_targetR;      // 0 ... 1
  float input_atten_currentL, input_atten_currentR;
  float ac_thresh_currentL, ac_thresh_currentR;
  float control_voltageL, control_voltageR;               // <= 0, gain reduction in dB
  std::atomic<int> timeconst_targetL, timeconst_targetR;  // 1 ... 6
  int timeconst_currentL, timeconst_currentR;
  std::atomic<int> mode_target;  // 0 Left / Right, 1 Linked, 2 Lat / Vert
  int mode_current;
  std::atomic<int> meter_mode_targetL;  // 0 Bal, 1 Zero, 2 reversed Bal
  int meter_mode_currentL;
  std::atomic<int> meter_mode_targetR;
  int meter_mode_currentR;
  bool comp_in_current;
  std::atomic<bool> comp_in_target;
  GainRamp gain_rampL, gain_rampR;
  KdComp side_chainL, side_chainR;
  FadeRamp output_fadeL, output_fadeR;  // 0 dry input ... 1 processed
  FadeRamp meter_fadeL, meter_fadeR;    // 0 reads -100 ... 1 processed reading
  float meterL, meterR;
  float meter_coeff;  // 1 / (0.15 x sample_rate)
  float bal_scale;

private:
  // Per-block constants of the two side chains, laid out in left/right
  // pairs for the vector kernel of qv_prc. Rebuilt from the fields above
  // whenever qv_init or qv_recalc may have changed them.
  struct Kernel {
    double lp_b0[2], lp_a1[2], dc_coeff[2];
    double stage_a2[2];    // e^(-2e) of the exponential stage
    float stage_e[2];      // e = (0.1 + bias) x 12.2
    float stage_bias[2];   // the bias they were worked out for
    float k_charge[2];     // 2 C1 R_attack rate
    float k_discharge[2];  // -2 C1 R1 rate
    float k_follow[2];     // 2 Ck Rk rate of the extra network
    float k_pull[2];       // -2 C1 Rk rate
    float* net_v[2];       // vc2 or vc3 of the extra network; `spare` when none
    float spare[2];
    // kd_step_floor of k_discharge and of k_follow.
    float floor_discharge[2], floor_follow[2];
    // A discharge step whose result x has 0 < |x| < max(floor_discharge,
    // 1e-32) may have met a flush; stored as that bound's bits - 1 - 2^31
    // (decay_unsettled), or as INT32_MAX where k gives no finite bound.
    std::int32_t decay_check[2];
    float net_lane[2];    // all-ones bit pattern for lanes with a network, else 0
    float meter_sign[2];  // Bal +1, Zero 0, reversed Bal -1
    float in_gain[2];     // the gain ramps' current values, steady blocks only
    float pot[2];         // the pots, steady blocks only
    float charge_limit[2];
    KdGainChain gain;       // the gain element's last x, 10^x and float gain
    int gain_chain_frames;  // frames stepped since the chain started afresh
    // The position and rate each lane's time-constant figures above were
    // worked out for.
    int lane_timeconst[2];
    float lane_rate[2];
    const kd_vec::StageRow* stage_table;        // levels at the resting bias; null as quiet_drive
    const float* quiet_drive;                   // see kd_kernel_steps.h; null when the bias is not 0.6
    const kd_vec::StageRow* usual_stage_table;  // the tables once looked up
    const float* usual_quiet_drive;
    bool any_network;
    bool every_network;  // both lanes have one
    bool bias_moving;
    bool fades_in;      // effect in and settled, the bias at rest: only the input gain and the pots may ramp
    bool steady;        // fades_in, and no ramp running this block
    bool levels_ready;  // levels_only may take the next update (levels_ready_holds)
  };
  Kernel kernel;
  // Raised by the setters of the whole-number settings after they store a
  // target; see settings_as_before.
  std::atomic<bool> settings_moved;
  // settings_as_before found a whole-number target moved, the flag already
  // taken down: for this block's update (audio thread only).
  bool settings_pending = false;

  // The bodies of the entry points of the same names, run inside the
  // core's floating-point environment.
  void init();
  void recalc(int n);
  void reset_side_chains();
  float interp(float target, float current, int* changes);
  void prc_plain(float inL, float inR, float* outL, float* outR, float* meterOutL, float* meterOutR);
  void prc_block(const float* inL, const float* inR, float* outL, float* outR, int n, float* meterOutL,
                 float* meterOutR);
  // The short cut for every frame of a block (bypassed: it takes them all).
  void short_cut_block(const float* inL, const float* inR, float* outL, float* outR, int n, float* meterOutL,
                       float* meterOutR);

  bool settled_block(int n);
  bool settled_state_holds() const;
  void follow_levels(int n);
  bool levels_only(int n);
  bool levels_ready_holds() const;
  bool settings_as_before();
  void take_up_settings();
  static constexpr int kGainChainFrames = 64;
  bool gain_chain_continues(int n) const;
  void restart_gain_chain();
  void copy_kernel_fields();

  void set_defaults();
  void init_fades();
  void clear_scalars();
  void refresh_kernel(int n = 0);
  void refresh_lane(int lane);
  void refresh_stage(int lane);
  // The effect out and its fades finished: the (sanitised) input passes as it
  // is and both meters read -100. True when it handled the frame.
  bool bypassed() const {
    return meter_fadeL.done && meter_fadeL.current < 0.5f && meter_fadeR.done && meter_fadeR.current < 0.5f;
  }
  bool short_cut(float inL, float inR, float* outL, float* outR, float* meterOutL, float* meterOutR) {
    if (!bypassed()) return false;
    *outL = kd_sanitize_input(inL);
    *outR = kd_sanitize_input(inR);
    meterL = meterR = kd_meter_floor;
    *meterOutL = *meterOutR = kd_meter_floor;
    return true;
  }
  // The vector kernel (qv_prc.cpp); qv_prc calls it with the flush modes set
  // once the short cut has not taken the frame.
  void prc_kernel(float inL, float inR, float* outL, float* outR, float* meterOutL, float* meterOutR);
  // The same for a block (qv_prc_block), with the flush modes set.
  void prc_kernel_block(const float* inL, const float* inR, float* outL, float* outR, int n, float* meterOutL,
                        float* meterOutR);
  // How a frame goes: steady (fades settled at 1, no ramp running),
  // ramping (fades settled at 1 and the bias at rest, but the input gains'
  // or the pots' ramps running: the steady frame's arithmetic with the
  // ramps' values) or in full (fades or the bias moving).
  enum FrameWay { kSteadyFrame, kRampFrame, kFullFrame };
  template <int Way, int Mode>
  void prc_frame(float inL, float inR, float* outL, float* outR, float* meterOutL, float* meterOutR);
  template <int Way>
  void prc_frame_in_mode(float inL, float inR, float* outL, float* outR, float* meterOutL, float* meterOutR);
  template <int Mode, bool Ramps>
  void prc_steady_block(const float* inL, const float* inR, float* outL, float* outR, int n, float* meterOutL,
                        float* meterOutR);
};

// Hosts that keep the object in a block of their own (AAX) promise no more
// than 8-byte alignment; the kernel loads everything it keeps here unaligned.
static_assert(alignof(CQvFx) <= 8);
static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
