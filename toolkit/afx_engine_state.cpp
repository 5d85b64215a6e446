// AFX_engine's portable state: the gamma table and the mouse reference.
#include <cmath>

#include "AFX_engine.h"

void AFX_engine::afx_build_gamma_table() {
  for (int i = 0; i < 256; ++i) {
    const float v = 255.0f * std::pow(static_cast<float>(i) / 255.0f, 0.8f);
    gamma_table[i] = static_cast<int>(v > 255.0f ? 255.0f : v);
  }
}

#if !defined(KD19_OS_MACOS)
void AFX_engine::init_mouse(double x, double y) {
  mouse_ref_x = x;
  mouse_ref_y = y;
}

int AFX_engine::get_mouse_delta_x(double x) {
  const int delta = static_cast<int>(x - mouse_ref_x);
  mouse_ref_x = x;
  return delta;
}

// Upward movement (smaller y) is positive.
int AFX_engine::get_mouse_delta_y(double y) {
  const int delta = static_cast<int>(mouse_ref_y - y);
  mouse_ref_y = y;
  return delta;
}

void AFX_engine::get_last_mouse_pos(double* x, double* y) {
  *x = mouse_ref_x;
  *y = mouse_ref_y;
}
#endif
