#include "KD19_Alg.h"

#include <cstdio>

#include "CQvFx.h"
#include "KD19_Convert.h"
#include "KD19_HostEntry.h"

namespace {

constexpr int kMaxBlock = 64;

// Parameters travel host -> ports -> setters once per call; the core's own
// smoothing spreads a change over the following blocks. Mono keeps the
// channels independent whatever the Mode port says.
void push_parameters(const SKD19_Alg_Context& ctx, CQvFx& fx, bool mono) {
  fx.qvs_input_attenL(kd19_switch_position(21, *ctx.mGainLP));
  fx.qvs_input_attenR(kd19_switch_position(21, *ctx.mGainRP));
  fx.qvs_ac_threshL(kd19_host_value(*ctx.mThreshLP) * 10.0f);
  fx.qvs_ac_threshR(kd19_host_value(*ctx.mThreshRP) * 10.0f);
  fx.qvs_timeconstL(kd19_switch_position(6, *ctx.mTCLeftP) + 1);
  fx.qvs_timeconstR(kd19_switch_position(6, *ctx.mTCRightP) + 1);
  fx.qvs_meter_modeL(kd19_switch_position(3, *ctx.mMeterSelLP));
  fx.qvs_meter_modeR(kd19_switch_position(3, *ctx.mMeterSelRP));
  fx.qvs_mode(mono ? 0 : kd19_switch_position(3, *ctx.mModeP));
  fx.qvs_comp_in(*ctx.mMasterBypassP == 0 && kd19_host_value(*ctx.mInP) >= 0.5f);
}

// -20 ... +3 dB shown as 0 ... 1.15.
float meter_tap(float db) {
  if (db < -20.0f) db = -20.0f;
  if (db > 3.0f) db = 3.0f;
  return (db + 20.0f) / 20.0f;
}

template <int Channels>
void process_instance(const SKD19_Alg_Context& ctx) {
  CQvFx& fx = *ctx.mQvFx;
  push_parameters(ctx, fx, Channels == 1);

  const int32_t length = *ctx.mBufferLengthP;
  if (length <= 0) {
    // Nothing was measured: report silence, not a 0 dB reading.
    ctx.mMeterTapsP[0] = 0.0f;
    ctx.mMeterTapsP[1] = 0.0f;
    return;
  }

  const bool bypass = *ctx.mMasterBypassP != 0;
  const float* inL = ctx.mInputPP[0];
  const float* inR = Channels == 2 ? ctx.mInputPP[1] : nullptr;
  float* outL = ctx.mOutputPP[0];
  float* outR = Channels == 2 ? ctx.mOutputPP[1] : nullptr;
  float meterL = 0.0f, meterR = 0.0f;
  // The core writes here, not over the host's buffers: under the bypass the
  // input itself goes out. Mono feeds silence to the right side.
  float yL[kMaxBlock], yR[kMaxBlock];
  static constexpr float kSilence[kMaxBlock] = {};

  for (int32_t start = 0; start < length; start += kMaxBlock) {
    const int n = length - start < kMaxBlock ? int(length - start) : kMaxBlock;
    // The core runs under the bypass too, so the meters keep moving and
    // nothing jumps when the bypass ends.
    fx.qv_run_block(inL + start, Channels == 2 ? inR + start : kSilence, yL, yR, n, &meterL, &meterR);
    for (int i = 0; i < n; ++i) {
      outL[start + i] = bypass ? inL[start + i] : yL[i];
      if (Channels == 2) outR[start + i] = bypass ? inR[start + i] : yR[i];
    }
  }
  ctx.mMeterTapsP[0] = meter_tap(meterL);
  ctx.mMeterTapsP[1] = meter_tap(meterR);
}

template <int Channels>
void process_all(SKD19_Alg_Context* const inInstancesBegin[], const void* inInstancesEnd) {
  SKD19_Alg_Context* const* end = static_cast<SKD19_Alg_Context* const*>(inInstancesEnd);
  for (SKD19_Alg_Context* const* walk = inInstancesBegin; walk < end; ++walk) process_instance<Channels>(**walk);
}

void init_instance(const SKD19_Alg_Context* inContext, AAX_EComponentInstanceInitAction inAction) {
  if (inAction == AAX_eComponentInstanceInitAction_RemovingInstance) {
    inContext->mQvFx->qv_delegate_dctor();
  } else if (inAction == AAX_eComponentInstanceInitAction_AddingNewInstance) {
    const float rate = *inContext->mSampleRateP;
#ifdef __APPLE__
    std::printf("** INFO KD19-AAX: Init with srate %f\n", double(rate));
    std::fflush(stdout);
#endif
    CQvFx& fx = *inContext->mQvFx;
    fx.qv_delegate_ctor();
    fx.qv_srate(rate);
    fx.qv_init();
    push_parameters(*inContext, fx, false);
  }
}

}  // namespace

// The host's calls: each through the plug-in's one door (KD19_HostEntry.h),
// so the conversions of the port values and the meter taps compute in the
// core's floating-point environment too.
int32_t AAX_CALLBACK KD19_AlgorithmInitFunction(const SKD19_Alg_Context* inContext,
                                                AAX_EComponentInstanceInitAction inAction) {
  kd19_module_entry([&] { init_instance(inContext, inAction); });
  return 0;
}

void AAX_CALLBACK KD19_AlgorithmProcessFunctionM(SKD19_Alg_Context* const inInstancesBegin[],
                                                 const void* inInstancesEnd) {
  kd19_module_entry([&] { process_all<1>(inInstancesBegin, inInstancesEnd); });
}

void AAX_CALLBACK KD19_AlgorithmProcessFunctionS(SKD19_Alg_Context* const inInstancesBegin[],
                                                 const void* inInstancesEnd) {
  kd19_module_entry([&] { process_all<2>(inInstancesBegin, inInstancesEnd); });
}
