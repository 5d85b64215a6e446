// Stand-in platform members of AFX_engine for toolkit tests.
#include "AFX_engine.h"

AFX_engine::AFX_engine() {
  for (float& s : standin_scale) s = 1.0f;
  afx_build_gamma_table();
}

AFX_engine::~AFX_engine() = default;

float AFX_engine::afx_get_scale_factor(int window) {
  ++standin_scale_queries;
  if (window < 0 || window >= 255) return 1.0f;
  return standin_scale[window];
}

void AFX_engine::standin_set_scale_factor(int window, float scale) {
  if (window >= 0 && window < 255) standin_scale[window] = scale;
}
