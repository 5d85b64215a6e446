// Owning string used for names and display texts.
#pragma once

#include <string>

#include "AAX_IString.h"

class AAX_CString : public AAX_IString {
public:
  AAX_CString() = default;
  explicit AAX_CString(const char* inString);
  AAX_CString(const AAX_CString&) = default;
  AAX_CString& operator=(const AAX_CString&) = default;
  AAX_CString& operator=(const char* inString);

  uint32_t Length() const override;
  uint32_t MaxLength() const override;
  const char* Get() const override;
  void Set(const char* inString) override;

  void Clear();
  bool Empty() const;
  void Append(const char* inString);
  void Append(const AAX_CString& inString);
  // Fixed notation with inPrecision decimals, independent of the locale.
  void AppendNumber(double inNumber, int32_t inPrecision);
  // Removes up to inLength characters from inPos on.
  void Erase(uint32_t inPos, uint32_t inLength);
  char operator[](uint32_t inIndex) const;
  bool operator==(const AAX_CString& other) const { return mString == other.mString; }
  bool operator==(const char* other) const { return other && mString == other; }
  const std::string& StdString() const { return mString; }

private:
  std::string mString;
};
