// CAnalogueMeterObject: a needle meter. An anti-aliased needle over a
// photographic meter face; an incremental redraw repaints only the area the
// needle can cover, and only when the needle's end point moved, because the
// editors' timers run every 20 to 50 ms while the meters move continuously.
#pragma once

#include "afx_control_blit.h"

class CAnalogueMeterObject {
public:
  explicit CAnalogueMeterObject(AFX_engine* engine) : engine(engine) {}
  ~CAnalogueMeterObject() = default;

  void set_analogue_meter_value(float v) { value = afx_control_value(v); }
  float get_meter_value() const { return value; }

  void set_background_x_size(int v) { background_size_x = v; }
  void set_background_y_size(int v) { background_size_y = v; }
  void set_background_x_pos(int v) { background_pos_x = v; }
  void set_background_y_pos(int v) { background_pos_y = v; }
  void set_bezel_height(int v) { bezel_height = v; }
  void set_offset_x(int v) { offset_x = v; }
  void set_offset_y(int v) { offset_y = v; }
  void set_control_dirty(bool v) { dirty = v; }
  bool get_control_dirty() const { return dirty; }
  void set_needle_cntr_x(int v) { needle_centre_x = v; }
  void set_needle_cntr_y(int v) { needle_centre_y = v; }
  void set_needle_length(int v) { needle_length = v; }
  void set_needle_colour(int r, int g, int b) {
    needle_r = r;
    needle_g = g;
    needle_b = b;
  }
  void set_needle_min_deg(float v) { needle_min_deg = v; }
  void set_needle_max_deg(float v) { needle_max_deg = v; }
  void set_analogue_meter_focus_x(int v) { focus_x = v; }
  void set_analogue_meter_focus_y(int v) { focus_y = v; }
  void set_magnification(float m) { magnification = m; }
  void set_pad_left(int v) { pad_left = v; }
  void set_pad_right(int v) { pad_right = v; }
  void set_pad_top(int v) { pad_top = v; }
  void set_pad_bottom(int v) { pad_bottom = v; }
  void set_background_pixbuf(afx_pixbuf* p) { background_pixbuf = p; }
  void set_front_panel_pixbuf(afx_pixbuf* p) { front_panel_pixbuf = p; }

  // Hit box around the face centre, scaled by the magnification; no pads.
  bool test_meter_clicked(int x, int y) const;
  // The accumulated invalid box scaled by the magnification; the box then
  // starts again from the needle box.
  void get_invalid_area(int* x, int* y, int* w, int* h);

  void undraw_analogue_meter(afx_control_target* target);
  // Face, then needle.
  void draw_analogue_meter(afx_control_target* target);
  // Moves the needle; false when its end point did not move.
  bool redraw_analogue_meter(afx_control_target* target);

private:
  struct Needle {
    float end_x, end_y, base_x, base_y;
  };
  int face_x() const { return offset_x + background_pos_x - background_size_x / 2; }
  int face_y() const { return offset_y + background_pos_y - background_size_y / 2; }
  Needle needle_geometry() const;
  int clip_height(const Needle& n) const { return static_cast<int>(n.base_y) - bezel_height - face_y(); }
  void draw_needle(afx_control_target* target, const Needle& n);
  void set_needle_box(const Needle& n);

  float value = 0.0f;
  float magnification = 1.0f;
  int reserved = 0;
  int prev_end_x = 0, prev_end_y = 0;
  int background_size_x = 0, background_size_y = 0;
  int background_pos_x = 0, background_pos_y = 0;
  int pad_left = 0, pad_right = 0, pad_top = 0, pad_bottom = 0;
  int needle_centre_x = 80, needle_centre_y = 100;
  int end_x = 0, end_y = 0;
  int base_x = 0, base_y = 0;
  int bezel_height = 0;
  int needle_r = 0, needle_g = 0, needle_b = 0;
  int needle_alpha = 255;
  int needle_length = 50;
  int invalid_x0 = 0, invalid_x1 = 0, invalid_y0 = 0, invalid_y1 = 0;
  int needle_x0 = 0, needle_x1 = 0, needle_y0 = 0, needle_y1 = 0;
  int focus_x = 0, focus_y = 0;
  float needle_min_deg = -60.0f, needle_max_deg = 60.0f;
  int offset_x = 0, offset_y = 0;
  bool dirty = false;
  AFX_engine* engine;
  afx_pixbuf* front_panel_pixbuf = nullptr;
  afx_pixbuf* background_pixbuf = nullptr;
};
