// CLampObject: a two-frame lamp (off, lit). Redraws always erase and draw.
// The macOS views scale the lamp's hit box by their magnification.
#pragma once

#include "afx_filmstrip_control.h"

// Forwards every setting and draw to the shared filmstrip control c, which holds all geometry,
// value and focus state.
class CLampObject {
public:
  explicit CLampObject(AFX_engine* engine) : c(engine) {}
  ~CLampObject() = default;

  // afx_control_value turns NaN into 0 and clamps the rest, so 120 is stored as 99.
  void set_lamp_value(float value) { c.value = afx_control_value(value); }
  float get_lamp_value() const { return c.value; }
  // Toggle: off (0) from 50 up, else lit (99).
  void update_lamp_value() { c.toggle(); }
#if defined(KD19_OS_MACOS)
  // Only test_lamp_clicked reads this; drawing and the invalid area stay in unscaled pixels.
  void set_magnification(float m) { magnification = m; }
#endif

  void set_lamp_pad_left(int v) { c.pad_left = v; }
  void set_lamp_pad_right(int v) { c.pad_right = v; }
  void set_lamp_pad_top(int v) { c.pad_top = v; }
  void set_lamp_pad_bottom(int v) { c.pad_bottom = v; }
  void set_lamp_pos_x(int v) { c.pos_x = v; }
  void set_lamp_pos_y(int v) { c.pos_y = v; }
  void set_lamp_size_x(int v) { c.size_x = v; }
  void set_lamp_size_y(int v) { c.size_y = v; }
  void set_lamp_nframes(int v) { c.nframes = v; }
  void set_lamp_focus_x(int v) { c.focus_x = v; }
  void set_lamp_focus_y(int v) { c.focus_y = v; }
  void set_lamp_has_focus(bool v) { c.has_focus = v; }
  void set_lamp_pixbuf(afx_pixbuf* p) { c.pixbuf = p; }
  void set_front_panel_pixbuf(afx_pixbuf* p) { c.front_panel_pixbuf = p; }
  void set_offset_x(int v) { c.offset_x = v; }
  void set_offset_y(int v) { c.offset_y = v; }
  void set_control_dirty(bool v) { c.dirty = v; }

  int get_lamp_pos_x() const { return c.pos_x; }
  int get_lamp_pos_y() const { return c.pos_y; }
  int get_lamp_size_x() const { return c.size_x; }
  int get_lamp_size_y() const { return c.size_y; }
  bool get_lamp_focus() const { return c.has_focus; }
  bool get_control_dirty() const { return c.dirty; }
  int get_lamp_update_x() const { return c.update_x(); }
  int get_lamp_update_y() const { return c.update_y(); }
  void get_invalid_area(int* x, int* y, int* w, int* h) const { c.invalid_area(x, y, w, h); }

  bool test_lamp_clicked(int x, int y) const;
#if !defined(KD19_OS_MACOS)
  // Outside macOS the lamp queues its own area; the macOS views invalidate their own rectangles
  // instead.
  void queue_lamp(int window) const { c.queue(window); }
#endif

  void undraw_lamp(afx_control_target* target) const { c.undraw(target); }
  void draw_lamp(afx_control_target* target) const { c.draw(target); }
  // Always erases and draws and always reports a redraw, even when the lamp frame has not changed.
  bool redraw_lamp(afx_control_target* target) const {
    c.undraw(target);
    c.draw(target);
    return true;
  }

private:
#if defined(KD19_OS_MACOS)
  float magnification = 1.0f;
#endif
  // Every accessor reads or writes this one member, so this class keeps no state of its own apart
  // from the macOS magnification.
  afx_filmstrip_control c;
};
