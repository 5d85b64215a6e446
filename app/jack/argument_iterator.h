// Walks the words of the command line one at a time.
#pragma once

class CArgumentIterator {
public:
  CArgumentIterator(int argc, char** argv);
  ~CArgumentIterator() {}

  // Next word, or null once the words are used up.
  char* get_next_string();
  // Reads the next word as a number (strtod rules, always in the C locale).
  // Returns -1 and leaves *out alone when no word is left, else 0.
  int get_next_float(float* out);

  int index;
  int argc;
  char** argv;
};

// strtod that ignores the process's locale, so "1.25" means the same
// whatever LC_NUMERIC the desktop hands us.
double kd19_strtod_c(const char* text);
