/*
 * Places one filmstrip control in a target image. draw blends the rows of the frame that value
 * selects into the control's rectangle. undraw copies the same rectangle back from the bare panel
 * image, and queue asks the engine to repaint it. hit tests a separate focus box centred the same
 * way as the image.
 */
#include "afx_filmstrip_control.h"

#include "afx_filmstrip.h"

int afx_filmstrip_control::frame_index() const { return afx_filmstrip_frame_index(value, nframes); }

void afx_filmstrip_control::invalid_area(int* x, int* y, int* w, int* h) const {
  *x = offset_x + update_x();
  *y = offset_y + update_y();
  *w = size_x;
  *h = size_y;
}

bool afx_filmstrip_control::hit(int x, int y) const {
  const int left = offset_x + pos_x - focus_x / 2 - pad_left;
  const int top = offset_y + pos_y - focus_y / 2 - pad_top;
  return left <= x && x <= left + focus_x && top <= y && y <= top + focus_y;
}

#if !defined(KD19_OS_MACOS)
void afx_filmstrip_control::queue(int window) const {
  int x, y, w, h;
  invalid_area(&x, &y, &w, &h);
  engine->afx_queue_afx_draw_area_fixed(window, x, y, w, h);
}
#endif

void afx_filmstrip_control::undraw(afx_control_target* target) const {
  afx_control_erase(engine, front_panel_pixbuf, target, update_x(), update_y(), offset_x + update_x(),
                    offset_y + update_y(), size_x, size_y);
}

int afx_filmstrip_control::draw(afx_control_target* target) const {
  const int row = size_y * frame_index();
  afx_control_blend(engine, pixbuf, target, 0, row, offset_x + update_x(), offset_y + update_y(), size_x, size_y);
  return row;
}

// Reads value as a two-frame strip. Value 40 gives int(0.8) = frame 0, so value becomes 99; value
// 50 gives frame 1, so value becomes 0.
void afx_filmstrip_control::toggle() { value = afx_filmstrip_frame_index(value, 2) != 0 ? 0.0f : 99.0f; }
