// CRotaryControlObject: a knob or multi-position switch drawn from a
// filmstrip. Adds to the shared filmstrip state the drag law that makes the
// knobs feel heavy (inertia smoothing of the mouse movement, a sticky detent
// frame), scroll-wheel steps, and snapping for switches.
#pragma once

#include "afx_filmstrip_control.h"

class CRotaryControlObject {
public:
  explicit CRotaryControlObject(AFX_engine* engine);
  ~CRotaryControlObject();

  void set_rotary_control_value(float value);
  // A switch reports the value its frame stands for.
  float get_rotary_control_value() const;

  void set_rotary_control_pad_left(int v) { c.pad_left = v; }
  void set_rotary_control_pad_right(int v) { c.pad_right = v; }
  void set_rotary_control_pad_top(int v) { c.pad_top = v; }
  void set_rotary_control_pad_bottom(int v) { c.pad_bottom = v; }
  void set_rotary_control_pos_x(int v) { c.pos_x = v; }
  void set_rotary_control_pos_y(int v) { c.pos_y = v; }
  void set_rotary_control_size_x(int v) { c.size_x = v; }
  void set_rotary_control_size_y(int v) { c.size_y = v; }
  void set_rotary_control_nframes(int v) { c.nframes = v; }
  void set_rotary_control_focus_x(int v) { c.focus_x = v; }
  void set_rotary_control_focus_y(int v) { c.focus_y = v; }
  void set_rotary_control_has_focus(bool v) { c.has_focus = v; }
  void set_rotary_control_pixbuf(afx_pixbuf* p) { c.pixbuf = p; }
  void set_front_panel_pixbuf(afx_pixbuf* p) { c.front_panel_pixbuf = p; }
  void set_offset_x(int v) { c.offset_x = v; }
  void set_offset_y(int v) { c.offset_y = v; }
  void set_control_dirty(bool v) { c.dirty = v; }

  int get_rotary_control_pos_x() const { return c.pos_x; }
  int get_rotary_control_pos_y() const { return c.pos_y; }
  int get_rotary_control_size_x() const { return c.size_x; }
  int get_rotary_control_size_y() const { return c.size_y; }
  bool get_rotary_control_focus() const { return c.has_focus; }
  bool get_control_dirty() const { return c.dirty; }
  int get_rotary_control_update_x() const { return c.update_x(); }
  int get_rotary_control_update_y() const { return c.update_y(); }
  void get_invalid_area(int* x, int* y, int* w, int* h) const { c.invalid_area(x, y, w, h); }

  // Hit test in target coordinates, both edges included. Outside macOS a hit
  // also starts a new drag from rest (velocity 0); the macOS views call
  // reset_inertia on mouse-down instead.
  bool test_rotary_control_clicked(int x, int y);
#if !defined(KD19_OS_MACOS)
  void queue_rotary_control(int window) const { c.queue(window); }
#endif

  void undraw_rotary_control(afx_control_target* target) const { c.undraw(target); }
  void draw_rotary_control(afx_control_target* target);
  // Erases and draws only when the frame changed since the last draw.
  bool redraw_rotary_control(afx_control_target* target);

  // One drag step: delta is the vertical mouse movement, upward positive.
#if defined(KD19_OS_MACOS)
  void update_rotary_control_value(float delta);
#else
  void update_rotary_control_value(int unused, int delta);
#endif
  // Scroll wheel: one frame up (+1) or down (-1); other steps are ignored.
  void step_control(int step);

  void set_detent_value(float v) { detent_value = afx_control_value(v); }
  void set_detent_spring_value(int v) { detent_spring_value = v; }
  void set_control_is_switch(bool v) { control_is_switch = v; }
  void enable_inertia(bool v) { inertia_enabled = v; }
  bool get_detent_flag() const;
  void reset_inertia() { velocity = 0.0f; }

private:
  void drag(float delta);

  afx_filmstrip_control c;
  float detent_value = 0.0f;  // 0 = no detent
  float velocity = 0.0f;      // the smoothed drag step
  float inertia_factor = 0.25f;
#if defined(KD19_OS_LINUX)
  int reserved = 0;
#endif
  int detent_spring_value = 0;  // stored for the editors; the drag does not use it
  int last_frame_offset = -1;   // size y x frame of the last draw; -1 before the first
  bool control_is_switch = false;
  bool inertia_enabled = true;
  [[maybe_unused]] bool reserved_flag = false;
};
