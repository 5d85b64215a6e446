// Two fixed texts, one per state; reading text back accepts either text.
#pragma once

#include "AAX_CString.h"
#include "AAX_IDisplayDelegate.h"

template <typename T>
class AAX_CBinaryDisplayDelegate : public AAX_IDisplayDelegate<T> {
public:
  AAX_CBinaryDisplayDelegate(const char* inFalseString, const char* inTrueString)
      : mFalseString(inFalseString), mTrueString(inTrueString) {}

  AAX_CBinaryDisplayDelegate* Clone() const override { return new AAX_CBinaryDisplayDelegate(*this); }

  // Any non-zero value shows the true text and zero shows the false text. A null out-string
  // returns false.
  bool ValueToString(T inValue, AAX_CString* outString) const override {
    if (!outString) return false;
    *outString = bool(inValue) ? mTrueString : mFalseString;
    return true;
  }

  // The length limit is ignored and the whole fixed text is given.
  bool ValueToString(T inValue, int32_t /*inMaxNumChars*/, AAX_CString* outString) const override {
    return ValueToString(inValue, outString);
  }

  // Text equal to the true text is checked first and reads as true; if both texts are equal, that
  // text always reads as true. Any other text, or a null out-value, returns false and writes
  // nothing.
  bool StringToValue(const AAX_CString& inValueString, T* outValue) const override {
    if (!outValue) return false;
    if (inValueString == mTrueString) {
      *outValue = T(true);
      return true;
    }
    if (inValueString == mFalseString) {
      *outValue = T(false);
      return true;
    }
    return false;
  }

private:
  AAX_CString mFalseString;
  AAX_CString mTrueString;
};
