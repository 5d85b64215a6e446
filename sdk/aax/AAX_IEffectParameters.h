// The host's view of an effect's parameter object.
#pragma once

#include "AAX.h"

class AAX_IController;
class AAX_IString;

// A pure interface. Each parameter query names its parameter by an identifier string, writes its
// answer through an out-pointer and reports success or failure as an AAX_Result.
class AAX_IEffectParameters {
public:
  virtual ~AAX_IEffectParameters() = default;

  // Receives the host's controller, through which the parameter object reaches the host's rate,
  // data ports and meters.
  virtual AAX_Result Initialize(AAX_IController* iController) = 0;
  virtual AAX_Result Uninitialize() = 0;

  virtual AAX_Result GetNumberOfParameters(int32_t* oNumControls) const = 0;
  virtual AAX_Result GetMasterBypassParameter(AAX_IString* oIDString) const = 0;
  virtual AAX_Result GetParameterIsAutomatable(AAX_CParamID iParameterID, AAX_CBoolean* oAutomatable) const = 0;
  virtual AAX_Result GetParameterNumberOfSteps(AAX_CParamID iParameterID, int32_t* oNumSteps) const = 0;
  virtual AAX_Result GetParameterName(AAX_CParamID iParameterID, AAX_IString* oName) const = 0;
  virtual AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID iParameterID, double* oValue) const = 0;
  virtual AAX_Result GetParameterType(AAX_CParamID iParameterID, AAX_EParameterType* oParameterType) const = 0;
  // These two map an identifier to its control index and back.
  virtual AAX_Result GetParameterIndex(AAX_CParamID iParameterID, int32_t* oControlIndex) const = 0;
  virtual AAX_Result GetParameterIDFromIndex(int32_t iControlIndex, AAX_IString* oParameterIDString) const = 0;
  // iMaxLength bounds the length of the text asked for.
  virtual AAX_Result GetParameterValueString(AAX_CParamID iParameterID, AAX_IString* oValueString,
                                             int32_t iMaxLength) const = 0;
  virtual AAX_Result GetParameterStringFromValue(AAX_CParamID iParameterID, double iValue, AAX_IString* oValueString,
                                                 int32_t iMaxLength) const = 0;
  virtual AAX_Result GetParameterValueFromString(AAX_CParamID iParameterID, double* oValue,
                                                 const AAX_IString& iValueString) const = 0;
  virtual AAX_Result GetParameterNormalizedValue(AAX_CParamID iParameterID, double* oValuePtr) const = 0;
  // Normalised values lie in the range 0 ... 1 that the taper delegates map to.
  virtual AAX_Result SetParameterNormalizedValue(AAX_CParamID iParameterID, double iValue) = 0;
  // A user gesture on the parameter starts and ends (automation writing).
  virtual AAX_Result TouchParameter(AAX_CParamID iParameterID) = 0;
  // Ends the gesture that TouchParameter began, so the two calls come in pairs.
  virtual AAX_Result ReleaseParameter(AAX_CParamID iParameterID) = 0;

  virtual AAX_Result GenerateCoefficients() = 0;
  // Fills inDataSize bytes at oData with the reset contents of the context field inFieldIndex.
  virtual AAX_Result ResetFieldData(AAX_CFieldIndex inFieldIndex, void* oData, uint32_t inDataSize) const = 0;

  // Chunks are listed by index to learn their identifiers, then sized, read and written by
  // identifier.
  virtual AAX_Result GetNumberOfChunks(int32_t* oNumChunks) const = 0;
  virtual AAX_Result GetChunkIDFromIndex(int32_t iIndex, AAX_CTypeID* oChunkID) const = 0;
  virtual AAX_Result GetChunkSize(AAX_CTypeID iChunkID, uint32_t* oSize) const = 0;
  virtual AAX_Result GetChunk(AAX_CTypeID iChunkID, AAX_SPlugInChunk* oChunk) const = 0;
  virtual AAX_Result SetChunk(AAX_CTypeID iChunkID, const AAX_SPlugInChunk* iChunk) = 0;
};
