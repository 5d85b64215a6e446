/*
 * Computes where the Cocoa front panel sits in its view and how coordinates and switch values
 * convert, as plain arithmetic. kd19_view_place yields the magnification and offsets that
 * kd19_view_panel_point and kd19_view_invalid_rect then apply in opposite directions.
 * kd19_view_backing_scale clamps the scale that kd19_view_buffer and kd19_view_device_rect
 * multiply by.
 */
#include "front_panel_geometry.h"

#include <algorithm>

kd19_view_placement kd19_view_place(double w, double h) {
  kd19_view_placement p;
  // The 702 is the 662-point panel plus 40 points of margin. Example: a 1404 x 364 view gives
  // min(2.0, 1.0) = 1, and a 1404 x 728 view gives 2.
  p.magnification =
      std::min(static_cast<float>(std::max(1.0, w / 702.0)), static_cast<float>(std::max(1.0, h / 364.0)));
  p.size_x = static_cast<int>(w + 0.5);
  p.size_y = static_cast<int>(h + 0.5);
  // Example: size_x 800 at magnification 1 gives (800 - 662) >> 1 = 69. A view narrower than the
  // scaled panel gets a negative offset.
  p.x_pos = (p.size_x - static_cast<int>(662.0f * p.magnification)) >> 1;
  p.y_pos = 0;
  return p;
}

float kd19_view_backing_scale(double reported) {
  const float s = static_cast<float>(reported);
  return s < 1.0f || s > 2.0f ? 1.0f : s;
}

kd19_view_buffer_args kd19_view_buffer(int size_x, int size_y, float s) {
  const double d = s;
  return {static_cast<int>(size_x * d), static_cast<int>(size_y * d), static_cast<int>(20.0 * d),
          static_cast<int>(d),          static_cast<int>(8.0 * d),    static_cast<int>(d)};
}

void kd19_view_panel_point(int x, int y, const kd19_view_placement& p, int* px, int* py) {
  *px = static_cast<int>(static_cast<float>(x - p.x_pos) / p.magnification + 0.5f);
  *py = static_cast<int>(static_cast<float>(y - p.y_pos) / p.magnification + 0.5f);
}

kd19_view_rect kd19_view_invalid_rect(int x, int y, int w, int h, const kd19_view_placement& p) {
  const float m = p.magnification;
  return {static_cast<int>(static_cast<float>(x) * m + 0.5f) + p.x_pos,
          static_cast<int>(static_cast<float>(y) * m + 0.5f) + p.y_pos,
          static_cast<int>(static_cast<float>(w) * m + 0.5f), static_cast<int>(static_cast<float>(h) * m + 0.5f)};
}

kd19_view_rect kd19_view_device_rect(double x, double y, double w, double h, const kd19_view_placement& p, float s) {
  float wf = static_cast<float>(w), hf = static_cast<float>(h);
  if (static_cast<int>(w) > p.size_x) wf = static_cast<float>(p.size_x);
  if (static_cast<int>(h) > p.size_y) hf = static_cast<float>(p.size_y);
  return {static_cast<int>(static_cast<float>(x) * s + 0.5f), static_cast<int>(static_cast<float>(y) * s + 0.5f),
          static_cast<int>(wf * s + 0.5f), static_cast<int>(hf * s + 0.5f)};
}

int kd19_view_fract_to_switch_value(int n, float fraction) {
  // The 99/100 factor keeps fraction 1 below n. Example: a 3-position switch at 1.0 gives 3 * 0.99
  // = 2.97, which truncates to 2, the top position.
  return static_cast<int>(static_cast<float>(n) * (fraction * 99.0f / 100.0f));
}

float kd19_view_switch_position_to_fract(int n, int position) {
  return n > 1 ? static_cast<float>(position) / static_cast<float>(n - 1) : static_cast<float>(n);
}
