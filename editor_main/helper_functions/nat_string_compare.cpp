#include "nat_string_compare.h"

#include <cassert>
#include <cctype>

namespace {

// By range, not by locale: a digit run must mean the same everywhere.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ctype calls take an unsigned char value; bytes of UTF-8 names are >= 0x80.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Runs that start with a zero: the first differing digit decides, a shorter run first.
int compare_left(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const bool da = is_digit(*a), db = is_digit(*b);
    if (!da) return db ? -1 : 0;
    if (!db) return 1;
    if (*a < *b) return -1;
    if (*a > *b) return 1;
  }
}

// Integer runs: the longer run is larger; at equal length the first
// differing digit decides. Walking in step never forms the value, so runs
// of any length compare without overflow.
int compare_right(const char* a, const char* b) {
  int bias = 0;
  for (;; ++a, ++b) {
    const bool da = is_digit(*a), db = is_digit(*b);
    if (!da) return db ? -1 : bias;
    if (!db) return 1;
    if (bias == 0) {
      if (*a < *b)
        bias = -1;
      else if (*a > *b)
        bias = 1;
    }
  }
}

}  // namespace

int strnatcmp0(const char* a, const char* b, int fold_case) {
  assert(a && b);
  const char* pa = a;
  const char* pb = b;
  for (;;) {
    while (is_blank(*pa)) ++pa;
    while (is_blank(*pb)) ++pb;
    char ca = *pa, cb = *pb;
    if (is_digit(ca) && is_digit(cb)) {
      const int r = (ca == '0' || cb == '0') ? compare_left(pa, pb) : compare_right(pa, pb);
      if (r != 0) return r;
    }
    if (ca == '\0' && cb == '\0') return 0;
    if (fold_case) {
      ca = static_cast<char>(std::toupper(static_cast<unsigned char>(ca)));
      cb = static_cast<char>(std::toupper(static_cast<unsigned char>(cb)));
    }
    // Plain char order: bytes of 0x80 and above sort before ASCII.
    const signed char sa = static_cast<signed char>(ca), sb = static_cast<signed char>(cb);
    if (sa < sb) return -1;
    if (sa > sb) return 1;
    ++pa;
    ++pb;
  }
}

int strnatcmp(const char* a, const char* b) { return strnatcmp0(a, b, 0); }

int strnatcasecmp(const char* a, const char* b) { return strnatcmp0(a, b, 1); }
