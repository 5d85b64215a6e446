// Straight-line taper between a minimum and a maximum; with a non-zero
// precision, real values are rounded to 1 / RealPrecision.
#pragma once

#include <cmath>
#include <cstdint>

#include "AAX_ITaperDelegate.h"

// RealPrecision 0 turns rounding off. The default 1000 rounds real values to thousandths.
template <typename T, int32_t RealPrecision = 1000>
class AAX_CLinearTaperDelegate : public AAX_ITaperDelegate<T> {
public:
  AAX_CLinearTaperDelegate(T inMinValue = 0, T inMaxValue = 1) : mMinValue(inMinValue), mMaxValue(inMaxValue) {}

  AAX_CLinearTaperDelegate* Clone() const override { return new AAX_CLinearTaperDelegate(*this); }
  T GetMinimumValue() const override { return mMinValue; }
  T GetMaximumValue() const override { return mMaxValue; }

  // Rounds first, then clamps, so the bounds hold even when they are not multiples of 1 /
  // RealPrecision. For range 0..1 at precision 1000, 0.12345 becomes 0.123 and 1.0004 becomes 1.0.
  T ConstrainRealValue(T inValue) const override {
    if (RealPrecision) inValue = T(std::round(double(inValue) * RealPrecision) / RealPrecision);
    if (inValue > mMaxValue) return mMaxValue;
    if (inValue < mMinValue) return mMinValue;
    return inValue;
  }

  // Maps 0..1 onto min..max in a straight line, then constrains. With min -12 and max 12, 0.25
  // gives -6. An integer T truncates at the cast, before any rounding.
  T NormalizedToReal(double inNormalizedValue) const override {
    double real = inNormalizedValue * (double(mMaxValue) - double(mMinValue)) + double(mMinValue);
    return ConstrainRealValue(T(real));
  }

  // A zero-width range returns 0 instead of dividing by zero. With min -12 and max 12, a real
  // value of 6 gives 0.75.
  double RealToNormalized(T inRealValue) const override {
    inRealValue = ConstrainRealValue(inRealValue);
    if (mMaxValue == mMinValue) return 0.0;
    return (double(inRealValue) - double(mMinValue)) / (double(mMaxValue) - double(mMinValue));
  }

private:
  T mMinValue;
  T mMaxValue;
};
