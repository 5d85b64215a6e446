// A parameter whose real value has type T, shaped by a taper delegate and
// shown through a display delegate (both cloned and owned).
#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "AAX_CString.h"
#include "AAX_IDisplayDelegate.h"
#include "AAX_IParameter.h"
#include "AAX_ITaperDelegate.h"

// The value is stored in real units of T. Normalised calls go through the taper and text calls
// through the display delegate. Both delegates are cloned into unique_ptrs, so the caller's
// delegate objects need not outlive the parameter, and the class cannot be copied.
template <typename T>
class AAX_CParameter : public AAX_IParameter {
public:
  AAX_CParameter(AAX_CParamID inIdentifier, const AAX_CString& inName, T inDefaultValue,
                 const AAX_ITaperDelegate<T>& inTaperDelegate, const AAX_IDisplayDelegate<T>& inDisplayDelegate,
                 bool inAutomatable = false)
      : mIdentifier(inIdentifier ? inIdentifier : ""),
        mName(inName),
        mTaper(inTaperDelegate.Clone()),
        mDisplay(inDisplayDelegate.Clone()),
        mAutomatable(inAutomatable) {
    // The default is passed through the taper's constraint before it becomes the current value, so
    // the two start out equal.
    mDefaultValue = mTaper->ConstrainRealValue(inDefaultValue);
    mValue = mDefaultValue;
  }

  AAX_CParamID Identifier() const override { return mIdentifier.c_str(); }
  const AAX_CString& Name() const override { return mName; }
  bool Automatable() const override { return mAutomatable; }

  T GetValue() const { return mValue; }
  // Real values are constrained; the normalised setter below stores NormalizedToReal's result
  // without calling ConstrainRealValue.
  void SetValue(T inValue) { mValue = mTaper->ConstrainRealValue(inValue); }
  T GetDefaultValue() const { return mDefaultValue; }
  const AAX_ITaperDelegate<T>* TaperDelegate() const { return mTaper.get(); }
  const AAX_IDisplayDelegate<T>* DisplayDelegate() const { return mDisplay.get(); }

  double GetNormalizedValue() const override { return mTaper->RealToNormalized(mValue); }
  void SetNormalizedValue(double inNormalizedValue) override { mValue = mTaper->NormalizedToReal(inNormalizedValue); }
  double GetNormalizedDefaultValue() const override { return mTaper->RealToNormalized(mDefaultValue); }
  // Restores the default that was constrained at construction.
  void SetToDefaultValue() override { mValue = mDefaultValue; }

  // Steps and type are only stored and returned here; they start at 128 and continuous.
  void SetNumberOfSteps(uint32_t inNumSteps) override { mNumSteps = inNumSteps; }
  uint32_t GetNumberOfSteps() const override { return mNumSteps; }
  void SetType(AAX_EParameterType inType) override { mType = inType; }
  AAX_EParameterType GetType() const override { return mType; }

  bool GetValueString(AAX_CString* outValueString) const override {
    return mDisplay->ValueToString(mValue, outValueString);
  }
  bool GetValueString(int32_t inMaxNumChars, AAX_CString* outValueString) const override {
    return mDisplay->ValueToString(mValue, inMaxNumChars, outValueString);
  }
  bool GetStringFromNormalizedValue(double inNormalizedValue, int32_t inMaxNumChars,
                                    AAX_CString& outValueString) const override {
    // Formats the real value that the given normalised value would map to; mValue is left
    // unchanged.
    return mDisplay->ValueToString(mTaper->NormalizedToReal(inNormalizedValue), inMaxNumChars, &outValueString);
  }
  bool GetNormalizedValueFromString(const AAX_CString& inValueString, double* outNormalizedValue) const override {
    T value{};
    // Returns false on a null output or a failed parse, and the output is then left untouched.
    if (!outNormalizedValue || !mDisplay->StringToValue(inValueString, &value)) return false;
    *outNormalizedValue = mTaper->RealToNormalized(value);
    return true;
  }

  bool GetValueAsBool(bool* outValue) const override {
    // if constexpr discards this branch for every other T, so for example AAX_CParameter<double>
    // fails all three typed reads and the packet dispatcher skips it.
    if constexpr (std::is_same_v<T, bool>) {
      if (outValue) *outValue = mValue;
      return outValue != nullptr;
    }
    return false;
  }
  bool GetValueAsInt32(int32_t* outValue) const override {
    if constexpr (std::is_same_v<T, int32_t>) {
      if (outValue) *outValue = mValue;
      return outValue != nullptr;
    }
    return false;
  }
  bool GetValueAsFloat(float* outValue) const override {
    if constexpr (std::is_same_v<T, float>) {
      if (outValue) *outValue = mValue;
      return outValue != nullptr;
    }
    return false;
  }

private:
  std::string mIdentifier;
  AAX_CString mName;
  std::unique_ptr<AAX_ITaperDelegate<T>> mTaper;
  std::unique_ptr<AAX_IDisplayDelegate<T>> mDisplay;
  T mValue{};
  T mDefaultValue{};
  bool mAutomatable;
  // Default step count until SetNumberOfSteps changes it.
  uint32_t mNumSteps = 128;
  AAX_EParameterType mType = AAX_eParameterType_Continuous;
};
