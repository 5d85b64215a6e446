#include "host_parameters.h"

int host_convert_switch_value(int n, int min, int max, float v) {
  // Kept as separate float steps: the order of the operations decides
  // where the switch positions change.
  float x = v - static_cast<float>(min);
  x = x / static_cast<float>(max - min);
  x = x * 99.0f;
  x = x / 100.0f;
  x = x * static_cast<float>(n);
  return static_cast<int>(x);
}
