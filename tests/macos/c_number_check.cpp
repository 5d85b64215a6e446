// kd19_c_number.h against a table, under a decimal-comma locale: the same
// table holds whichever C++ library the program was built with (libstdc++:
// <charconv>; libc++, Apple's: the C library in the C locale).
//   c_number_check   exit status 0 when every case holds
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "kd19_c_number.h"

namespace {

int failures = 0;

void expect_fixed(double value, int precision, const char* want, std::size_t room = 64) {
  char out[400];
  const std::to_chars_result r = kd19_fixed_chars(out, out + room, value, precision);
  const std::string got = r.ec == std::errc() ? std::string(out, r.ptr) : std::string("<too large>");
  if (got != want) {
    std::printf("fixed(%.17g, %d) in %zu bytes: \"%s\", want \"%s\"\n", value, precision, room, got.c_str(), want);
    ++failures;
  }
}

void expect_parse(const char* text, bool ok, double want) {
  double got = -7.0;
  const bool parsed = kd19_parse_double(text, &got);
  if (parsed != ok || got != (ok ? want : -7.0)) {
    std::printf("parse(\"%s\"): %d %.17g, want %d %.17g\n", text, parsed, got, ok, ok ? want : -7.0);
    ++failures;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The locale the caller generated (LOCPATH), else whatever decimal-comma
  // locale the system has.
  const char* locale = argc > 1 ? argv[1] : "de_DE.UTF-8";
  if (std::setlocale(LC_ALL, locale) == nullptr || std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
    std::printf("c_number_check: no decimal-comma locale %s\n", locale);
    return 2;
  }
  expect_fixed(0.0, 1, "0.0");
  expect_fixed(7.5, 1, "7.5");
  expect_fixed(0.125, 2, "0.12");  // the exact binary value's tie: to even
  expect_fixed(0.375, 2, "0.38");
  expect_fixed(2.5, 0, "2");
  expect_fixed(-0.05, 1, "-0.1");  // -0.05000000000000000277
  expect_fixed(0.6180339887, 4, "0.6180");
  expect_fixed(static_cast<double>(0.1f), 4, "0.1000");
  expect_fixed(1234.56789, 3, "1234.568");
  expect_fixed(-20.0, 1, "-20.0");
  expect_fixed(1e21, 0, "1000000000000000000000");
  expect_fixed(1234.5, 1, "1234.5", 6);
  expect_fixed(1234.5, 1, "<too large>", 5);
  expect_parse("0.5", true, 0.5);
  expect_parse("1,5", true, 1.0);  // the comma ends the number
  expect_parse("-2.25e1", true, -22.5);
  expect_parse("3 dB", true, 3.0);
  expect_parse(" 1", false, 0);
  expect_parse("+1", false, 0);
  expect_parse("dB", false, 0);
  expect_parse("", false, 0);
  expect_parse("1e999", false, 0);
  if (failures == 0) std::printf("c_number_check: all cases hold\n");
  return failures == 0 ? 0 : 1;
}
