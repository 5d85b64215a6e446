// Two-state taper: the lower half of the range is false, the upper half true.
#pragma once

#include "AAX_ITaperDelegate.h"

template <typename T>
class AAX_CBinaryTaperDelegate : public AAX_ITaperDelegate<T> {
public:
  AAX_CBinaryTaperDelegate* Clone() const override { return new AAX_CBinaryTaperDelegate(*this); }
  T GetMinimumValue() const override { return T(false); }
  T GetMaximumValue() const override { return T(true); }
  T ConstrainRealValue(T inValue) const override { return T(bool(inValue)); }
  T NormalizedToReal(double inNormalizedValue) const override { return T(inNormalizedValue >= 0.5); }
  double RealToNormalized(T inRealValue) const override { return bool(inRealValue) ? 1.0 : 0.0; }
};
