// One host-visible parameter, seen through its normalised value.
#pragma once

#include "AAX.h"

class AAX_CString;

// A pure interface whose host-facing values are normalised doubles; AAX_CParameter<T> implements
// it over a real value of type T.
class AAX_IParameter {
public:
  virtual ~AAX_IParameter() = default;

  virtual AAX_CParamID Identifier() const = 0;
  virtual const AAX_CString& Name() const = 0;
  virtual bool Automatable() const = 0;

  // Normalised values lie in 0 ... 1, mapped through the parameter's taper.
  virtual double GetNormalizedValue() const = 0;
  virtual void SetNormalizedValue(double inNormalizedValue) = 0;
  virtual double GetNormalizedDefaultValue() const = 0;
  virtual void SetToDefaultValue() = 0;

  virtual void SetNumberOfSteps(uint32_t inNumSteps) = 0;
  virtual uint32_t GetNumberOfSteps() const = 0;
  virtual void SetType(AAX_EParameterType inType) = 0;
  virtual AAX_EParameterType GetType() const = 0;

  virtual bool GetValueString(AAX_CString* outValueString) const = 0;
  // inMaxNumChars asks for text no longer than that many characters.
  virtual bool GetValueString(int32_t inMaxNumChars, AAX_CString* outValueString) const = 0;
  // Formats a normalised value that need not be the current one.
  virtual bool GetStringFromNormalizedValue(double inNormalizedValue, int32_t inMaxNumChars,
                                            AAX_CString& outValueString) const = 0;
  virtual bool GetNormalizedValueFromString(const AAX_CString& inValueString, double* outNormalizedValue) const = 0;

  // Typed reads; each succeeds only for a parameter of that value type.
  virtual bool GetValueAsBool(bool* outValue) const = 0;
  // AAX_CPacketDispatcher tries the bool, int32 and float reads in that order and sends the first
  // that succeeds.
  virtual bool GetValueAsInt32(int32_t* outValue) const = 0;
  virtual bool GetValueAsFloat(float* outValue) const = 0;
};
