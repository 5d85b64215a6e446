// Texts the host shows for the switch and knob parameters. Each delegate
// turns a normalised value into the name of the position the algorithm will
// use; none of them reads text back.
#pragma once

#include <cstdint>

#include "AAX_CString.h"
#include "AAX_IDisplayDelegate.h"

// Shared bodies, so the templates below stay thin.
void kd19_mtrsel_text(float v, AAX_CString* out);
void kd19_mode_text(float v, AAX_CString* out);
void kd19_tc_text(float v, AAX_CString* out);
void kd19_gain_text(float v, AAX_CString* out);
// Threshold knob: v * 10 with `decimals` decimals; a non-negative
// maxChars shortens it (see the definition).
void kd19_thresh_text(float v, int32_t decimals, bool sized, int32_t maxChars, AAX_CString* out);

template <typename T, int32_t Precision, int32_t SpaceAfter, void (*Text)(float, AAX_CString*)>
class KD19_SwitchDisplayDelegate : public AAX_IDisplayDelegate<T> {
public:
  bool ValueToString(T inValue, AAX_CString* outString) const override {
    if (!outString) return false;
    Text(float(inValue), outString);
    return true;
  }
  // Switch texts are short; the host's width is not applied.
  bool ValueToString(T inValue, int32_t /*inMaxNumChars*/, AAX_CString* outString) const override {
    return ValueToString(inValue, outString);
  }
  bool StringToValue(const AAX_CString& /*inValueString*/, T* outValue) const override {
    if (outValue) *outValue = T(0);
    return false;
  }
};

template <typename T, int32_t Precision = 2, int32_t SpaceAfter = 0>
class KD19_MtrSelDisplayDelegate : public KD19_SwitchDisplayDelegate<T, Precision, SpaceAfter, kd19_mtrsel_text> {
public:
  KD19_MtrSelDisplayDelegate* Clone() const override { return new KD19_MtrSelDisplayDelegate(*this); }
};

template <typename T, int32_t Precision = 2, int32_t SpaceAfter = 0>
class KD19_ModeDisplayDelegate : public KD19_SwitchDisplayDelegate<T, Precision, SpaceAfter, kd19_mode_text> {
public:
  KD19_ModeDisplayDelegate* Clone() const override { return new KD19_ModeDisplayDelegate(*this); }
};

template <typename T, int32_t Precision = 2, int32_t SpaceAfter = 0>
class KD19_TCDisplayDelegate : public KD19_SwitchDisplayDelegate<T, Precision, SpaceAfter, kd19_tc_text> {
public:
  KD19_TCDisplayDelegate* Clone() const override { return new KD19_TCDisplayDelegate(*this); }
};

template <typename T, int32_t Precision = 2, int32_t SpaceAfter = 0>
class KD19_GainDisplayDelegate : public KD19_SwitchDisplayDelegate<T, Precision, SpaceAfter, kd19_gain_text> {
public:
  KD19_GainDisplayDelegate* Clone() const override { return new KD19_GainDisplayDelegate(*this); }
};

template <typename T, int32_t Precision = 2, int32_t SpaceAfter = 0>
class KD19_GenDisplayDelegate : public AAX_IDisplayDelegate<T> {
public:
  KD19_GenDisplayDelegate* Clone() const override { return new KD19_GenDisplayDelegate(*this); }
  bool ValueToString(T inValue, AAX_CString* outString) const override {
    if (!outString) return false;
    kd19_thresh_text(float(inValue), Precision, false, 0, outString);
    return true;
  }
  bool ValueToString(T inValue, int32_t inMaxNumChars, AAX_CString* outString) const override {
    if (!outString) return false;
    kd19_thresh_text(float(inValue), Precision, true, inMaxNumChars, outString);
    return true;
  }
  bool StringToValue(const AAX_CString& /*inValueString*/, T* outValue) const override {
    if (outValue) *outValue = T(0);
    return false;
  }
};
