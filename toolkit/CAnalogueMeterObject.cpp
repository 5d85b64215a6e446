#include "CAnalogueMeterObject.h"

#include <algorithm>
#include <cmath>

bool CAnalogueMeterObject::test_meter_clicked(int x, int y) const {
  const float m = magnification;
  const int fx = background_pos_x + offset_x - focus_x / 2;
  const int fy = background_pos_y + offset_y - focus_y / 2;
  return x >= static_cast<int>(fx * m) && y >= static_cast<int>(fy * m) &&
         x <= static_cast<int>((fx + focus_x) * m + 0.5f) && y <= static_cast<int>((fy + focus_y) * m + 0.5f);
}

void CAnalogueMeterObject::get_invalid_area(int* x, int* y, int* w, int* h) {
  const float m = magnification;
  *x = static_cast<int>(invalid_x0 * m);
  *y = static_cast<int>(invalid_y0 * m);
  *w = static_cast<int>(invalid_x1 * m + 0.5f) - *x;
  *h = static_cast<int>(invalid_y1 * m + 0.5f) - *y;
  invalid_x0 = needle_x0;
  invalid_x1 = needle_x1;
  invalid_y0 = needle_y0;
  invalid_y1 = needle_y1;
}

void CAnalogueMeterObject::undraw_analogue_meter(afx_control_target* target) {
  const int sx = background_pos_x - background_size_x / 2, sy = background_pos_y - background_size_y / 2;
  afx_control_erase(engine, front_panel_pixbuf, target, sx, sy, sx + offset_x, sy + offset_y, background_size_x,
                    background_size_y);
}

// Angle 90 degrees minus the swing for this value, in single precision as
// the needle has always been drawn; the end point counts up from the pivot.
CAnalogueMeterObject::Needle CAnalogueMeterObject::needle_geometry() const {
  const float deg = 90.0f - (needle_min_deg + (needle_max_deg - needle_min_deg) * value / 99.0f);
  const float theta = deg / 360.0f * 6.2831855f;
  const float s = std::sin(theta), c = std::cos(theta);
  const float ox = static_cast<float>(face_x()), oy = static_cast<float>(face_y());
  const float len = static_cast<float>(needle_length);
  Needle n;
  n.end_x = ox + static_cast<float>(needle_centre_x) + c * len;
  n.end_y = oy + static_cast<float>(needle_centre_y) - len * s;
  n.base_x = static_cast<float>(needle_centre_x) + ox;
  n.base_y = static_cast<float>(needle_centre_y) + oy;
  return n;
}

// The needle is masked to the face above the bezel; the mask is also kept
// inside the target so that a face at the target's edge cannot be overrun.
// The mask is exclusive, and the line draws up to one pixel inside it on the
// left and top but, with its quarter-weight halo, up to two rows below its
// bottom (a flat needle) and one column right of its right edge (a steep
// one): the mask ends that far inside the target.
void CAnalogueMeterObject::draw_needle(afx_control_target* target, const Needle& n) {
  if (target == nullptr || target->data == nullptr) return;
  const int left = std::max(face_x(), -1), top = std::max(face_y(), -1);
  const int right = std::min(face_x() + background_size_x, static_cast<int>(target->width) - 1);
  const int bottom = std::min(face_y() + clip_height(n), static_cast<int>(target->height) - 2);
  if (right <= left || bottom <= top) return;
#if defined(KD19_OS_MACOS)
  engine->draw_masked_thin_wu_line_to_drawable(
#else
  engine->draw_masked_thin_wu_line_to_pixbuf(
#endif
      target, n.base_x + 0.5f, n.base_y + 0.5f, n.end_x + 0.5f, n.end_y + 0.5f, static_cast<float>(left),
      static_cast<float>(top), static_cast<float>(right - left), static_cast<float>(bottom - top), needle_r, needle_g,
      needle_b, needle_alpha);
}

void CAnalogueMeterObject::set_needle_box(const Needle& n) {
  needle_x0 = face_x() + pad_left;
  needle_x1 = face_x() + background_size_x - pad_right;
  needle_y0 = face_y() + pad_top;
  needle_y1 = clip_height(n) + face_y() + pad_bottom;
}

void CAnalogueMeterObject::draw_analogue_meter(afx_control_target* target) {
  afx_control_blend(engine, background_pixbuf, target, 0, 0, face_x(), face_y(), background_size_x, background_size_y);
  const Needle n = needle_geometry();
  end_x = prev_end_x = static_cast<int>(n.end_x);
  end_y = prev_end_y = static_cast<int>(n.end_y);
  base_x = static_cast<int>(n.base_x);
  base_y = static_cast<int>(n.base_y);
  draw_needle(target, n);
  set_needle_box(n);
  invalid_x0 = needle_x0;
  invalid_x1 = needle_x1;
  invalid_y0 = needle_y0;
  invalid_y1 = needle_y1;
}

bool CAnalogueMeterObject::redraw_analogue_meter(afx_control_target* target) {
  const Needle n = needle_geometry();
  end_x = static_cast<int>(n.end_x);
  end_y = static_cast<int>(n.end_y);
  if (end_x == prev_end_x && end_y == prev_end_y) return false;
  // The face under the area the needle may have covered, then the new needle.
  afx_control_copy(engine, background_pixbuf, target, invalid_x0 - face_x(), invalid_y0 - face_y(), invalid_x0,
                   invalid_y0, invalid_x1 - invalid_x0, invalid_y1 - invalid_y0);
  base_x = static_cast<int>(n.base_x);
  base_y = static_cast<int>(n.base_y);
  draw_needle(target, n);
  set_needle_box(n);
  invalid_x0 = std::min(invalid_x0, needle_x0);
  invalid_y0 = std::min(invalid_y0, needle_y0);
  invalid_x1 = std::max(invalid_x1, needle_x1);
  invalid_y1 = std::max(invalid_y1, needle_y1);
  prev_end_x = end_x;
  prev_end_y = end_y;
  return true;
}
