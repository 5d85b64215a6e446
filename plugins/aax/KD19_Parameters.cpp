/*
 * Sets up the KD19 parameter object. Create hands the host an instance behind the door. EffectInit
 * registers the two switches and nine knobs with their display delegates and ties each parameter
 * to a field of the algorithm context. ResetFieldData builds the signal-processing object in place
 * in its private-data field. The ID a parameter is registered under must match the ID given to
 * RegisterPacket, or its changes never reach the algorithm.
 */
#include "KD19_Parameters.h"

#include <new>

#include "AAX_CBinaryDisplayDelegate.h"
#include "AAX_CBinaryTaperDelegate.h"
#include "AAX_CLinearTaperDelegate.h"
#include "AAX_CParameter.h"
#include "CQvFx.h"
#include "KD19_Alg.h"
#include "KD19_Defs.h"
#include "KD19_DisplayDelegates.h"
#include "KD19_HostEntry.h"

namespace {

// Two steps and a discrete type make the host treat the parameter as an on/off switch.
void add_two_state(AAX_CParameterManager& manager, AAX_IParameter* param) {
  param->SetNumberOfSteps(2);
  param->SetType(AAX_eParameterType_Discrete);
  manager.AddParameter(param);
}

// Every knob runs linearly over 0 ... 1 and is marked automatable; the given delegate alone
// decides how its value reads.
void add_knob(AAX_CParameterManager& manager, AAX_CParamID id, const char* name, float def,
              const AAX_IDisplayDelegate<float>& display) {
  AAX_IParameter* param =
      new AAX_CParameter<float>(id, AAX_CString(name), def, AAX_CLinearTaperDelegate<float>(0.0f, 1.0f), display, true);
  param->SetType(AAX_eParameterType_Continuous);
  manager.AddParameter(param);
}

}  // namespace

// The host gets the object behind the plug-in's one door.
AAX_CEffectParameters* AAX_CALLBACK KD19_Parameters::Create() {
  // The nothrow new gives null instead of throwing when allocation fails, and the module entry
  // runs the allocation in the core's environment.
  return kd19_module_entry([] { return new (std::nothrow) KD19_HostParameters<KD19_Parameters>(); });
}

AAX_Result KD19_Parameters::EffectInit() {
  // Defaults: effect out, meter selection Zero, input gain -14 dB,
  // threshold 0, time constant 1, mode Linked.
  add_two_state(mParameterManager, new AAX_CParameter<bool>(MasterBypassID, AAX_CString("Master Bypass"), false,
                                                            AAX_CBinaryTaperDelegate<bool>(),
                                                            AAX_CBinaryDisplayDelegate<bool>("bypass", "on"), true));
  // The effect-in switch is a float defaulting to 0, so a new instance starts with the effect out.
  add_two_state(mParameterManager,
                new AAX_CParameter<float>(In, AAX_CString("Effect In"), 0.0f, AAX_CBinaryTaperDelegate<float>(),
                                          AAX_CBinaryDisplayDelegate<float>("Off", "On"), true));
  add_knob(mParameterManager, MeterL, "MtrSel L", 0.5f, KD19_MtrSelDisplayDelegate<float, 2, 0>());
  add_knob(mParameterManager, MeterR, "MtrSel R", 0.5f, KD19_MtrSelDisplayDelegate<float, 2, 0>());
  add_knob(mParameterManager, GainL, "Gain L", 0.3f, KD19_GainDisplayDelegate<float, 2, 0>());
  add_knob(mParameterManager, GainR, "Gain R", 0.3f, KD19_GainDisplayDelegate<float, 2, 0>());
  add_knob(mParameterManager, ThreshL, "Thresh L", 0.0f, KD19_GenDisplayDelegate<float, 2, 0>());
  add_knob(mParameterManager, ThreshR, "Thresh R", 0.0f, KD19_GenDisplayDelegate<float, 2, 0>());
  add_knob(mParameterManager, TCLeft, "TC Left", 0.0f, KD19_TCDisplayDelegate<float, 2, 0>());
  add_knob(mParameterManager, TCRight, "TC Right", 0.0f, KD19_TCDisplayDelegate<float, 2, 0>());
  add_knob(mParameterManager, Mode, "Mode", 0.5f, KD19_ModeDisplayDelegate<float, 2, 0>());

  // Each registration routes the named parameter's updates into that field of the algorithm
  // context.
  mPacketDispatcher.RegisterPacket(MasterBypassID, AAX_FIELD_INDEX(SKD19_Alg_Context, mMasterBypassP));
  mPacketDispatcher.RegisterPacket(MeterL, AAX_FIELD_INDEX(SKD19_Alg_Context, mMeterSelLP));
  mPacketDispatcher.RegisterPacket(MeterR, AAX_FIELD_INDEX(SKD19_Alg_Context, mMeterSelRP));
  mPacketDispatcher.RegisterPacket(GainL, AAX_FIELD_INDEX(SKD19_Alg_Context, mGainLP));
  mPacketDispatcher.RegisterPacket(GainR, AAX_FIELD_INDEX(SKD19_Alg_Context, mGainRP));
  mPacketDispatcher.RegisterPacket(ThreshL, AAX_FIELD_INDEX(SKD19_Alg_Context, mThreshLP));
  mPacketDispatcher.RegisterPacket(ThreshR, AAX_FIELD_INDEX(SKD19_Alg_Context, mThreshRP));
  mPacketDispatcher.RegisterPacket(TCLeft, AAX_FIELD_INDEX(SKD19_Alg_Context, mTCLeftP));
  mPacketDispatcher.RegisterPacket(TCRight, AAX_FIELD_INDEX(SKD19_Alg_Context, mTCRightP));
  mPacketDispatcher.RegisterPacket(Mode, AAX_FIELD_INDEX(SKD19_Alg_Context, mModeP));
  mPacketDispatcher.RegisterPacket(In, AAX_FIELD_INDEX(SKD19_Alg_Context, mInP));
  return AAX_SUCCESS;
}

AAX_Result KD19_Parameters::ResetFieldData(AAX_CFieldIndex inFieldIndex, void* oData, uint32_t inDataSize) const {
  // A null block cannot be prepared for any field; the host gets an error
  // instead of a crash.
  if (!oData) return kKD19_ErrPrivateDataSize;
  // Fields other than the CQvFx slot are left to the base class.
  if (inFieldIndex != AAX_FIELD_INDEX(SKD19_Alg_Context, mQvFx))
    return AAX_CEffectParameters::ResetFieldData(inFieldIndex, oData, inDataSize);
  // The block must be exactly one CQvFx; any other size gets the error rather than a partly built
  // object.
  if (inDataSize != sizeof(CQvFx)) return kKD19_ErrPrivateDataSize;
  new (oData) CQvFx();
  return AAX_SUCCESS;
}
