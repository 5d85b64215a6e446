/*
 * A vertical scroll bar drawn in unscaled layout pixels. Square arrow boxes, each x_size tall, sit
 * at both ends, with the handle's track between them. The handle is handle_length rows long,
 * scroller_scale percent of the track but at least 16. Its top is kept both as an int and as a
 * float, so fractional drag steps add up. The value from 0 to 1 maps linearly onto the handle's
 * travel. Hit tests convert window pixels through magnification.
 */
#include "CVerticalScroller.h"

#include <algorithm>

#include "afx_widget_geometry.h"

int CVerticalScroller::handle_length() const {
  // Example: a 300-row track at 25 percent gives a 75-row handle, and at 2 percent the 6 rows it
  // would give become 16.
  return std::max(16, static_cast<int>(static_cast<float>(track_length()) * scroller_scale / 100.0f));
}

int CVerticalScroller::clamp_position(int p) const {
  // The lower bound wins when the handle is longer than the track.
  return std::max(track_start(), std::min(p, track_end()));
}

void CVerticalScroller::place_handle(float v) {
  const int s = track_start();
  // Example: track length 300, handle 75, start 20 and v 0.5 give 225 * 0.5 + 0.5 + 20, so the
  // handle's top is at row 133. The float copy follows so that a later drag starts from here.
  handle_position = static_cast<int>(static_cast<float>(track_length() - handle_length()) * v + 0.5f + s);
  handle_position_f = static_cast<float>(handle_position);
}

void CVerticalScroller::set_scroller_scale(float percent) {
  // The value is read before the scale changes the handle length, so the handle keeps its relative
  // place.
  const float v = get_scroller_value();
  scroller_scale = percent;
  place_handle(v);
}

void CVerticalScroller::set_scroller_value(float v) {
  scroller_value = v;
  place_handle(v);
}

float CVerticalScroller::get_scroller_value() {
  const int s = track_start(), e = track_end();
  float v;
  if (handle_position <= s)
    v = 0.0f;
  else if (handle_position >= e)
    v = 1.0f;
  else
    v = std::clamp(static_cast<float>(handle_position - s) / static_cast<float>(e - s), 0.0f, 1.0f);
  scroller_value = v;
  return v;
}

void CVerticalScroller::update_scroller_value(int d) {
  // The window-pixel delta is scaled down into layout rows. At magnification 2, each one-pixel
  // step adds half a row to the float, and the int top moves on every second event.
  handle_position_f -= static_cast<float>(d) / magnification;
  handle_position = static_cast<int>(handle_position_f);
}

void CVerticalScroller::step_scroller_value(int d) {
  handle_position = clamp_position(handle_position);
  // Only single steps move the handle; a larger d just clamps it.
  if (d >= -1 && d <= 1) handle_position = clamp_position(handle_position + d);
  handle_position_f = static_cast<float>(handle_position);
}

void CVerticalScroller::set_control_has_focus(bool focus) {
  control_has_focus = focus ? 1 : 0;
  if (focus) {
    // Clamping at the start of a drag keeps it from beginning outside the track.
    handle_position = clamp_position(handle_position);
    handle_position_f = static_cast<float>(handle_position);
  }
}

bool CVerticalScroller::hit_rows(int x, int y, int top, int bottom) const {
  return afx_span_hit(x, x_position, x_position + x_size, magnification) && afx_span_hit(y, top, bottom, magnification);
}

bool CVerticalScroller::test_control_clicked(int x, int y) const {
  return hit_rows(x, y, handle_position, handle_position + handle_length());
}
bool CVerticalScroller::test_trough_upper_clicked(int x, int y) const {
  return hit_rows(x, y, track_start(), handle_position);
}
bool CVerticalScroller::test_trough_lower_clicked(int x, int y) const {
  // The lower trough ends where the lower arrow box begins.
  return hit_rows(x, y, handle_position + handle_length(), y_position + y_size - x_size);
}
bool CVerticalScroller::test_upper_arrow_clicked(int x, int y) const {
  return hit_rows(x, y, y_position, track_start());
}
bool CVerticalScroller::test_lower_arrow_clicked(int x, int y) const {
  return hit_rows(x, y, y_position + y_size - x_size, y_position + y_size);
}

void CVerticalScroller::queue_scroller(int window) {
  afx_queue_layout_area(engine, window, x_position, y_position, x_size, y_size, magnification);
}

void CVerticalScroller::undraw_scroller(afx_pixbuf* pixbuf) {
  engine->afxline_block_fill_to_pixbuf(pixbuf, x_position, y_position, x_size, y_size, background.r, background.g,
                                       background.b);
}

void CVerticalScroller::draw_scroller(afx_pixbuf* pixbuf) {
  const int x = x_position, y = y_position, w = x_size, h = y_size;
  auto line = [&](int x0, int y0, int x1, int y1, const Colour& c) {
    engine->afxline_draw_line_on_pixbuf(pixbuf, x0, y0, x1, y1, c.r, c.g, c.b, c.a);
  };
  line(x, y, x + w, y, frame);
  line(x, y + h, x + w, y + h, frame);
  line(x, y, x, y + h, frame);
  line(x + w, y, x + w, y + h, frame);
  // Lines at y + w and y + h - w separate the arrow boxes from the track.
  line(x, y + w, x + w, y + w, frame);
  line(x, y + h - w, x + w, y + h - w, frame);
  for (int i = 0; i < 8; ++i) {
    // Eight widening rows form each arrow. The upper one narrows toward the top and the lower one
    // toward the bottom; with w = 16 the upper arrow runs from y + 4 to y + 11.
    line(x + w / 2 - i, y + w / 2 + i - 4, x + w / 2 + i, y + w / 2 + i - 4, handle);
    line(x + w / 2 - i, y + h - w + w / 2 + 4 - i, x + w / 2 + i, y + h - w + w / 2 + 4 - i, handle);
  }
  const int d = clamp_position(handle_position), l = handle_length();
  // The handle is filled between its end rows, 2 pixels in from each side, at its clamped
  // position.
  for (int row = d + 1; row <= d + l - 1; ++row) line(x + 2, row, x + w - 2, row, handle);
}
