// A very small check harness for the Windows test programs, which run under
// Wine where GoogleTest is not built: CHECK records a failure with its line
// and goes on; each program returns the number of failures.
#pragma once

#include <cstdio>

inline int& win_check_failures() {
  static int n = 0;
  return n;
}

#define CHECK(cond)                                                        \
  do {                                                                     \
    if (!(cond)) {                                                         \
      std::printf("%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #cond); \
      std::fflush(stdout);                                                 \
      ++win_check_failures();                                              \
    }                                                                      \
  } while (0)

#define CHECK_EQ(a, b)                                                                        \
  do {                                                                                        \
    const auto va_ = (a);                                                                     \
    const auto vb_ = (b);                                                                     \
    if (!(va_ == vb_)) {                                                                      \
      std::printf("%s:%d: CHECK_EQ failed: %s (%lld) != %s (%lld)\n", __FILE__, __LINE__, #a, \
                  static_cast<long long>(va_), #b, static_cast<long long>(vb_));              \
      std::fflush(stdout);                                                                    \
      ++win_check_failures();                                                                 \
    }                                                                                         \
  } while (0)

// Runs one named group of checks and says how it went.
#define RUN(group)                                                                             \
  do {                                                                                         \
    const int before_ = win_check_failures();                                                  \
    group();                                                                                   \
    std::printf("%s %s\n", win_check_failures() == before_ ? "[  OK  ]" : "[FAILED]", #group); \
    std::fflush(stdout);                                                                       \
  } while (0)
