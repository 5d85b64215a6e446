// CBannerObject: the one-line text display above the panel. Its text is
// rendered with the font engine into an image of its own (a black display
// with a thin frame); the banner shows a horizontally scrollable window of it.
#pragma once

#include "AFX_font_engine.h"
#include "afx_control_blit.h"

class CBannerObject {
public:
  CBannerObject(AFX_engine* engine, AFX_font_engine* font_engine) : engine(engine), font_engine(font_engine) {}
  ~CBannerObject();
  CBannerObject(const CBannerObject&) = delete;
  CBannerObject& operator=(const CBannerObject&) = delete;

  // Sizes the text image for the window (x size and max chars must be set):
  // wide enough for max chars of the widest glyph, or for the window plus one
  // glyph, two glyph heights high.
  void init_banner(int window);
  void set_text(const char* text);
  // Text colour; also becomes the font engine's current colour.
  void set_colour(int r, int g, int b);
  void set_frame_colour(int r, int g, int b);
  void enable_frame(bool v) { frame_enabled = v; }
  void set_bold(bool v) { bold = v; }
  void set_max_chars(int v) { max_chars = v; }
  void set_x_size(int v) { x_size = v; }
  void set_y_size(int v) { y_size = v; }
  void set_x_pos(int v) { x_pos = v; }
  void set_y_pos(int v) { y_pos = v; }
  void set_offset_x(int v) { offset_x = v; }
  void set_offset_y(int v) { offset_y = v; }
  void set_front_panel_pixbuf(afx_pixbuf* p) { front_panel_pixbuf = p; }
  // Scroll position: first visible column of the text image, kept so that
  // the window stays inside the text.
  void set_value(int v);
  int get_value() const { return value; }
  void set_banner_has_focus(bool v) { has_focus = v; }
  bool get_banner_has_focus() const { return has_focus; }
  void set_control_dirty(bool v) { dirty = v; }
  bool get_control_dirty() const { return dirty; }

  void update_right();
  void update_left();
  // Dragging scrolls the text: value -= d, kept inside the text.
  void update_banner_position(int d);

  bool test_banner_clicked(int x, int y) const;
  void get_invalid_area(int* x, int* y, int* w, int* h) const;
  void queue_banner(int window) const;
  void undraw_banner(afx_control_target* target) const;
  void draw_banner(afx_control_target* target) const;

  afx_pixbuf* get_text_pixbuf() const { return text_pixbuf; }
  int get_text_width() const { return text_width; }

private:
  int max_value() const { return text_width > x_size ? text_width - x_size : 0; }
  void draw_frame();
  void frame_pixel(int x, int y, int r, int g, int b);

  AFX_engine* engine;
  AFX_font_engine* font_engine;
  afx_pixbuf* text_pixbuf = nullptr;
  afx_pixbuf* front_panel_pixbuf = nullptr;
  int x_pos = 0, y_pos = 0;
  int x_size = 0, y_size = 0;
  int offset_x = 0, offset_y = 0;
  int text_width = 0;
  int text_line = 14;
  int frame_top = 0;
  int reserved = 0;
  int r = 0, g = 0, b = 0;
  int frame_r = 95, frame_g = 95, frame_b = 95;
  int value = 0;
  int max_chars = 0;
  bool initialised = false;
  bool has_focus = false;
  bool dirty = false;
  bool frame_enabled = true;
  bool bold = false;
};
