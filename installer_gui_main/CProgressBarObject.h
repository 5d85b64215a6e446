// The installer's progress bar: a shaded fill proportional to the value, or
// (busy) a 16-pixel block that bounces within the middle half of the bar and
// moves one step each time it is drawn; a centred label and a grey frame.
#pragma once

#include "AFX_engine.h"
#include "AFX_font_engine.h"

class CProgressBarObject {
public:
  static constexpr int kMaxTextBytes = 1023;
  enum { kDeterminate = 0, kBusy = 1 };

  CProgressBarObject(AFX_engine* engine, AFX_font_engine* font_engine) : engine(engine), font_engine(font_engine) {}
  ~CProgressBarObject() {}

  void set_x_pos(int v) { x_position = v; }
  void set_y_pos(int v) { y_position = v; }
  void set_y_size(int v) { y_size = v; }
  // Also centres the busy block.
  void set_x_size(int v) {
    x_size = v;
    busy_position = v / 2 - 8;
  }
  void set_magnification(float m) { magnification = m; }
  void set_background_colour(int r, int g, int b) { background = {r, g, b}; }
  void set_fill_colour(int r, int g, int b) { fill = {r, g, b}; }
  void set_text_colour(int r, int g, int b) { text_colour = {r, g, b}; }
  void set_progress_value(float v) { value = v; }
  void set_progress_mode(int m) { mode = m; }
  void set_progress_hidden(bool h) { hidden = h ? 1 : 0; }
  void set_control_dirty(bool d) { dirty = d ? 1 : 0; }
  int get_progress_mode() const { return mode; }
  bool get_progress_hidden() const { return hidden != 0; }
  bool get_control_dirty() const { return dirty != 0; }
  float get_progress_value() const { return value; }
  int get_busy_position() const { return busy_position; }
  const char* get_progress_text() const { return label; }

  void set_progress_text(const char* text);
  void clear_progress_text() { label[0] = 0; }
  void queue_progress_bar(int window);
  void undraw_progress_bar(afx_pixbuf* image);
  void draw_progress_bar(afx_pixbuf* image);

private:
  struct Colour {
    int r, g, b;
  };
  void draw_fill(afx_pixbuf* image);
  void draw_busy_block(afx_pixbuf* image);

  char label[kMaxTextBytes + 1] = {};
  int x_position = 0, y_position = 0, x_size = 0, y_size = 0;
  float magnification = 1.0f;
  Colour fill{127, 127, 127}, background{0, 0, 0}, text_colour{255, 255, 255};
  int busy_position = 0;
  int busy_step = 4;
  int mode = kDeterminate;
  float value = 0.0f;
  unsigned char dirty = 0, hidden = 0;
  AFX_engine* engine;
  AFX_font_engine* font_engine;
};
