// Numbers as the C locale writes them, whatever the process's locale (a
// plug-in shares its host's): fixed notation out, and a decimal number in.
// Where the C++ library has the floating-point <charconv> calls they are
// used; libc++, the library of Apple's toolchain, lacks from_chars for
// floating point and offers to_chars only from macOS 13.3, so there the C
// library formats and parses with this thread switched to the C locale.
#pragma once

#include <charconv>
#include <cstring>
#include <system_error>

#if defined(_LIBCPP_VERSION)
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#if defined(__APPLE__)
#include <xlocale.h>
#endif
#endif

#if defined(_LIBCPP_VERSION)
namespace kd19_c_number_detail {
// This thread in the C locale for the lifetime of the object.
class CLocaleScope {
public:
  CLocaleScope() : previous(uselocale(c_locale())) {}
  ~CLocaleScope() { uselocale(previous); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
  static locale_t c_locale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
  }
  locale_t previous;
};
}  // namespace kd19_c_number_detail
#endif

// std::to_chars(first, last, value, std::chars_format::fixed, precision):
// no terminator; errc::value_too_large when the text does not fit.
inline std::to_chars_result kd19_fixed_chars(char* first, char* last, double value, int precision) {
#if defined(_LIBCPP_VERSION)
  // 309 integer digits for the largest double, sign, point and decimals.
  char text[360];
  int n = -1;
  if (precision >= 0 && precision <= 17) {
    kd19_c_number_detail::CLocaleScope c_locale;
    n = std::snprintf(text, sizeof text, "%.*f", precision, value);
  }
  if (n < 0 || n > last - first) return {last, std::errc::value_too_large};
  std::memcpy(first, text, static_cast<std::size_t>(n));
  return {first + n, std::errc()};
#else
  return std::to_chars(first, last, value, std::chars_format::fixed, precision);
#endif
}

// The decimal number at the start of text, as std::from_chars reads it (no
// leading space or plus sign); false and *out unchanged when there is none
// or it is out of range.
inline bool kd19_parse_double(const char* text, double* out) {
#if defined(_LIBCPP_VERSION)
  if (*text == 0 || std::isspace(static_cast<unsigned char>(*text)) || *text == '+') return false;
  char* end = nullptr;
  double v = 0.0;
  {
    kd19_c_number_detail::CLocaleScope c_locale;
    errno = 0;
    v = std::strtod(text, &end);
  }
  if (end == text || errno == ERANGE) return false;
  *out = v;
  return true;
#else
  return std::from_chars(text, text + std::strlen(text), *out).ec == std::errc();
#endif
}
