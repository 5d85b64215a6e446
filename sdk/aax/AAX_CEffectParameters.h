// Default parameter object: keeps the parameters in a manager, posts their
// values to the algorithm's data ports and saves every parameter except the
// excluded ones (the master bypass) in one chunk.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "AAX_CPacketDispatcher.h"
#include "AAX_CParameterManager.h"
#include "AAX_IEffectParameters.h"
#include "kd_host_entry.h"

// The host's reference and every call running in the object hold it
// (KdHostObject).
class AAX_CEffectParameters : public AAX_IEffectParameters, public KdHostObject {
public:
  AAX_CEffectParameters();
  ~AAX_CEffectParameters() override;
  AAX_CEffectParameters(const AAX_CEffectParameters&) = delete;
  AAX_CEffectParameters& operator=(const AAX_CEffectParameters&) = delete;

  AAX_Result Initialize(AAX_IController* iController) override;
  AAX_Result Uninitialize() override;

  AAX_Result GetNumberOfParameters(int32_t* oNumControls) const override;
  AAX_Result GetMasterBypassParameter(AAX_IString* oIDString) const override;
  AAX_Result GetParameterIsAutomatable(AAX_CParamID iParameterID, AAX_CBoolean* oAutomatable) const override;
  AAX_Result GetParameterNumberOfSteps(AAX_CParamID iParameterID, int32_t* oNumSteps) const override;
  AAX_Result GetParameterName(AAX_CParamID iParameterID, AAX_IString* oName) const override;
  AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID iParameterID, double* oValue) const override;
  AAX_Result GetParameterType(AAX_CParamID iParameterID, AAX_EParameterType* oParameterType) const override;
  AAX_Result GetParameterIndex(AAX_CParamID iParameterID, int32_t* oControlIndex) const override;
  AAX_Result GetParameterIDFromIndex(int32_t iControlIndex, AAX_IString* oParameterIDString) const override;
  AAX_Result GetParameterValueString(AAX_CParamID iParameterID, AAX_IString* oValueString,
                                     int32_t iMaxLength) const override;
  AAX_Result GetParameterStringFromValue(AAX_CParamID iParameterID, double iValue, AAX_IString* oValueString,
                                         int32_t iMaxLength) const override;
  AAX_Result GetParameterValueFromString(AAX_CParamID iParameterID, double* oValue,
                                         const AAX_IString& iValueString) const override;
  AAX_Result GetParameterNormalizedValue(AAX_CParamID iParameterID, double* oValuePtr) const override;
  AAX_Result SetParameterNormalizedValue(AAX_CParamID iParameterID, double iValue) override;
  // Nothing to record without a host's automation: known identifiers
  // succeed, others are refused.
  AAX_Result TouchParameter(AAX_CParamID iParameterID) override;
  AAX_Result ReleaseParameter(AAX_CParamID iParameterID) override;

  AAX_Result GenerateCoefficients() override;
  // Zero-fills the field's block.
  AAX_Result ResetFieldData(AAX_CFieldIndex inFieldIndex, void* oData, uint32_t inDataSize) const override;

  AAX_Result GetNumberOfChunks(int32_t* oNumChunks) const override;
  AAX_Result GetChunkIDFromIndex(int32_t iIndex, AAX_CTypeID* oChunkID) const override;
  AAX_Result GetChunkSize(AAX_CTypeID iChunkID, uint32_t* oSize) const override;
  AAX_Result GetChunk(AAX_CTypeID iChunkID, AAX_SPlugInChunk* oChunk) const override;
  AAX_Result SetChunk(AAX_CTypeID iChunkID, const AAX_SPlugInChunk* iChunk) override;

protected:
  virtual AAX_Result EffectInit() { return AAX_SUCCESS; }
  // The host deleted the object, maybe inside a call the object made to it:
  // it posts nothing more.
  void closing() noexcept override {
    mController = nullptr;
    mPacketDispatcher.Initialize(nullptr, &mParameterManager);
  }
  AAX_IController* Controller() const { return mController; }

  AAX_CParameterManager mParameterManager;
  AAX_CPacketDispatcher mPacketDispatcher;
  std::set<std::string> mFilteredParameters;

private:
  std::vector<unsigned char> BuildChunkData() const;

  AAX_IController* mController = nullptr;
};
