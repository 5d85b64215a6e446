// Natural-order comparison of names: digit runs compare by value (take2
// before take10), runs that start with a zero compare digit by digit from the
// left (as fractional parts), and blanks outside digit runs do not count.
// Results are -1, 0 or 1. Both strings must be non-null.
#pragma once

int strnatcmp0(const char* a, const char* b, int fold_case);
// Without case folding (ASCII order: B before a); the file browsers sort with this.
int strnatcmp(const char* a, const char* b);
// With case folding (a before B).
int strnatcasecmp(const char* a, const char* b);
