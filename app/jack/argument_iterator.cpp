/*
 * Steps through argv, incrementing index before each read so argv[0] is skipped; numbers go
 * through strtod in a C locale made once.
 */
#include "argument_iterator.h"

#include <locale.h>
#include <stdlib.h>

CArgumentIterator::CArgumentIterator(int count, char** words) : index(0), argc(count), argv(words) {}

char* CArgumentIterator::get_next_string() {
  index++;
  if (index >= argc) return nullptr;
  return argv[index];
}

int CArgumentIterator::get_next_float(float* out) {
  index++;
  if (index >= argc) return -1;
  *out = static_cast<float>(kd19_strtod_c(argv[index]));
  return 0;
}

double kd19_strtod_c(const char* text) {
  // If newlocale failed, plain strtod uses the process locale.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (c_locale == static_cast<locale_t>(0)) return strtod(text, nullptr);
  return strtod_l(text, nullptr, c_locale);
}
