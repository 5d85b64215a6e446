// The state and drawing the three filmstrip controls share (knobs and
// switches, the latching button, the lamp): value, geometry relative to the
// panel image, hit box, dirty flag and images. Each control class holds one
// and names its operations after itself.
#pragma once

#include "afx_control_blit.h"

struct afx_filmstrip_control {
  explicit afx_filmstrip_control(AFX_engine* e) : engine(e) {}

  float value = 0.0f;  // 0 ... 99
  // Shifts of the image and hit box; only left and top move anything.
  int pad_left = 0, pad_right = 0, pad_top = 0, pad_bottom = 0;
  int pos_x = 0, pos_y = 0;    // centre in panel-image coordinates
  int size_x = 0, size_y = 0;  // one frame
  int nframes = 0;
  int focus_x = 0, focus_y = 0;    // hit box, centred like the image
  int offset_x = 0, offset_y = 0;  // where the panel image sits in the target
  bool has_focus = false;
  bool dirty = false;
  AFX_engine* engine;
  afx_pixbuf* pixbuf = nullptr;              // nframes frames stacked vertically
  afx_pixbuf* front_panel_pixbuf = nullptr;  // the bare panel, to erase with

  int frame_index() const;
  // Left and top of the image rectangle without the offsets.
  int update_x() const { return pos_x - size_x / 2 - pad_left; }
  int update_y() const { return pos_y - size_y / 2 - pad_top; }
  void invalid_area(int* x, int* y, int* w, int* h) const;
  // Both edges of the box hit.
  bool hit(int x, int y) const;
#if !defined(KD19_OS_MACOS)
  void queue(int window) const;
#endif
  void undraw(afx_control_target* target) const;
  // Blends the frame of the current value; returns its first source row.
  int draw(afx_control_target* target) const;
  // Toggle of the latching button and the lamp: off from 50 up, else on.
  void toggle();
};
