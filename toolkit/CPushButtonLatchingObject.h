// CPushButtonLatchingObject: a two-frame latching button (the effect toggle,
// the small preset buttons). Redraws always erase and draw.
#pragma once

#include "afx_filmstrip_control.h"

// Forwards every setting, query and draw to the shared filmstrip control c, so its behaviour
// matches the lamp apart from the hit test.
class CPushButtonLatchingObject {
public:
  explicit CPushButtonLatchingObject(AFX_engine* engine) : c(engine) {}
  ~CPushButtonLatchingObject() = default;

  // Host or preset values pass through afx_control_value, so NaN is stored as 0 and values above
  // 99 as 99.
  void set_pushbutton_latching_value(float value) { c.value = afx_control_value(value); }
  float get_pushbutton_latching_value() const { return c.value; }
  // Toggle: off (0) from 50 up, else on (99).
  void update_pushbutton_latching_value() { c.toggle(); }

  void set_pushbutton_latching_pad_left(int v) { c.pad_left = v; }
  void set_pushbutton_latching_pad_right(int v) { c.pad_right = v; }
  void set_pushbutton_latching_pad_top(int v) { c.pad_top = v; }
  void set_pushbutton_latching_pad_bottom(int v) { c.pad_bottom = v; }
  void set_pushbutton_latching_pos_x(int v) { c.pos_x = v; }
  void set_pushbutton_latching_pos_y(int v) { c.pos_y = v; }
  void set_pushbutton_latching_size_x(int v) { c.size_x = v; }
  void set_pushbutton_latching_size_y(int v) { c.size_y = v; }
  void set_pushbutton_latching_nframes(int v) { c.nframes = v; }
  void set_pushbutton_latching_focus_x(int v) { c.focus_x = v; }
  void set_pushbutton_latching_focus_y(int v) { c.focus_y = v; }
  void set_pushbutton_latching_has_focus(bool v) { c.has_focus = v; }
  void set_pushbutton_latching_pixbuf(afx_pixbuf* p) { c.pixbuf = p; }
  void set_front_panel_pixbuf(afx_pixbuf* p) { c.front_panel_pixbuf = p; }
  void set_offset_x(int v) { c.offset_x = v; }
  void set_offset_y(int v) { c.offset_y = v; }
  void set_control_dirty(bool v) { c.dirty = v; }

  int get_pushbutton_latching_pos_x() const { return c.pos_x; }
  int get_pushbutton_latching_pos_y() const { return c.pos_y; }
  int get_pushbutton_latching_size_x() const { return c.size_x; }
  int get_pushbutton_latching_size_y() const { return c.size_y; }
  bool get_pushbutton_latching_focus() const { return c.has_focus; }
  bool get_control_dirty() const { return c.dirty; }
  int get_pushbutton_latching_update_x() const { return c.update_x(); }
  int get_pushbutton_latching_update_y() const { return c.update_y(); }
  void get_invalid_area(int* x, int* y, int* w, int* h) const { c.invalid_area(x, y, w, h); }

  // Unlike the lamp, macOS applies no magnification scaling here, so callers must pass coordinates
  // already in the control's own pixels.
  bool test_pushbutton_latching_clicked(int x, int y) const { return c.hit(x, y); }
#if !defined(KD19_OS_MACOS)
  // This exists only outside macOS, where the control queues its own invalid area with the engine.
  void queue_pushbutton_latching(int window) const { c.queue(window); }
#endif

  void undraw_pushbutton_latching(afx_control_target* target) const { c.undraw(target); }
  void draw_pushbutton_latching(afx_control_target* target) const { c.draw(target); }
  // There is no check that the frame changed: every call erases the panel area, draws the current
  // frame and returns true.
  bool redraw_pushbutton_latching(afx_control_target* target) const {
    c.undraw(target);
    c.draw(target);
    return true;
  }

private:
  // All pad, position, size, frame count, pixbuf, focus and dirty state lives in this single
  // member.
  afx_filmstrip_control c;
};
