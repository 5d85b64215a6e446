/*
 * Wraps a std::string. Null input to Set clears the string, and null input to Append changes
 * nothing. AppendNumber formats into a stack buffer with kd19_fixed_chars and appends nothing if
 * that reports an error. Erase and operator[] check the position first: past the end, Erase does
 * nothing and operator[] returns '\0'.
 */
#include "AAX_CString.h"

#include <charconv>
#include <cmath>

#include "kd19_c_number.h"

AAX_CString::AAX_CString(const char* inString) { Set(inString); }

AAX_CString& AAX_CString::operator=(const char* inString) {
  Set(inString);
  return *this;
}

uint32_t AAX_CString::Length() const { return uint32_t(mString.size()); }
uint32_t AAX_CString::MaxLength() const { return 0xFFFFFFFFu; }
const char* AAX_CString::Get() const { return mString.c_str(); }

void AAX_CString::Set(const char* inString) {
  if (inString)
    mString = inString;
  else
    mString.clear();
}

void AAX_CString::Clear() { mString.clear(); }
bool AAX_CString::Empty() const { return mString.empty(); }

void AAX_CString::Append(const char* inString) {
  if (inString) mString += inString;
}

void AAX_CString::Append(const AAX_CString& inString) { mString += inString.mString; }

void AAX_CString::AppendNumber(double inNumber, int32_t inPrecision) {
  // The precision is clamped to 0 ... 17, so 20 becomes 17 and -3 becomes 0.
  if (inPrecision < 0) inPrecision = 0;
  if (inPrecision > 17) inPrecision = 17;
  // 309 integer digits for the largest double, the point and the decimals.
  char buf[340];
  std::to_chars_result r = kd19_fixed_chars(buf, buf + sizeof buf, inNumber, inPrecision);
  if (r.ec == std::errc()) mString.append(buf, r.ptr);
}

void AAX_CString::Erase(uint32_t inPos, uint32_t inLength) {
  // std::string::erase trims the count to what remains, so Erase(2, 100) on "abcdef" leaves "ab".
  if (inPos < mString.size()) mString.erase(inPos, inLength);
}

char AAX_CString::operator[](uint32_t inIndex) const { return inIndex < mString.size() ? mString[inIndex] : '\0'; }
