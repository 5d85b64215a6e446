// A vertical scroll bar: arrow boxes at both ends, a trough and a handle
// whose length is a share of the trough. It owns no window: the owner routes
// input to it, it draws into the owner's unscaled pixbuf and asks for its
// own redraw. Positions are layout pixels; hit tests take window pixels.
#pragma once

#include "AFX_engine.h"

class CVerticalScroller {
public:
  explicit CVerticalScroller(AFX_engine* engine) : engine(engine) {}
  ~CVerticalScroller() {}

  void set_x_position(int v) { x_position = v; }
  void set_y_position(int v) { y_position = v; }
  void set_x_size(int v) { x_size = v; }
  void set_y_size(int v) { y_size = v; }
  void set_frame_colour(int r, int g, int b, int a) { frame = {r, g, b, a}; }
  void set_handle_colour(int r, int g, int b, int a) { handle = {r, g, b, a}; }
  void set_background_colour(int r, int g, int b) { background = {r, g, b, 255}; }
  void set_magnification(float m) { magnification = m; }
  bool get_control_focus() const { return control_has_focus != 0; }

  void set_scroller_scale(float percent);
  void set_scroller_value(float v);
  float get_scroller_value();
  void update_scroller_value(int d);
  void step_scroller_value(int d);
  void set_control_has_focus(bool focus);

  bool test_control_clicked(int x, int y) const;
  bool test_trough_upper_clicked(int x, int y) const;
  bool test_trough_lower_clicked(int x, int y) const;
  bool test_upper_arrow_clicked(int x, int y) const;
  bool test_lower_arrow_clicked(int x, int y) const;

  void queue_scroller(int window);
  void undraw_scroller(afx_pixbuf* pixbuf);
  void draw_scroller(afx_pixbuf* pixbuf);

  // Derived geometry (layout pixels): track start S, track length T, handle
  // length L, lowest handle top E.
  int track_start() const { return y_position + x_size; }
  int track_length() const { return y_size - 2 * x_size; }
  int handle_length() const;
  int track_end() const { return y_position + y_size - x_size - handle_length(); }
  int get_handle_position() const { return handle_position; }
  float get_scroller_scale() const { return scroller_scale; }

private:
  struct Colour {
    int r, g, b, a;
  };
  int clamp_position(int p) const;
  bool hit_rows(int x, int y, int top, int bottom) const;
  void place_handle(float v);

  int x_position = 0, y_position = 0, x_size = 0, y_size = 0;
  int handle_position = 0;
  Colour frame{0, 0, 0, 255}, handle{0, 0, 0, 255}, background{0, 0, 0, 255};
  float scroller_scale = 100.0f;
  float scroller_value = 0.0f;
  float magnification = 1.0f;
  float handle_position_f = 0.0f;
  unsigned char control_has_focus = 0;
  AFX_engine* engine;
};
