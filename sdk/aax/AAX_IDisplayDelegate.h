// Turns a parameter's real value into text and back.
#pragma once

#include <cstdint>

class AAX_CString;

// A non-template base, so that display delegates of every T share a virtual destructor.
class AAX_IDisplayDelegateBase {
public:
  virtual ~AAX_IDisplayDelegateBase() = default;
};

template <typename T>
class AAX_IDisplayDelegate : public AAX_IDisplayDelegateBase {
public:
  // Returns a new copy; AAX_CParameter takes ownership of it through a unique_ptr.
  virtual AAX_IDisplayDelegate* Clone() const = 0;
  virtual bool ValueToString(T inValue, AAX_CString* outString) const = 0;
  virtual bool ValueToString(T inValue, int32_t inMaxNumChars, AAX_CString* outString) const = 0;
  virtual bool StringToValue(const AAX_CString& inValueString, T* outValue) const = 0;
};
