// The installer's message panel: twelve lines of white text over a
// background image, each centred or part of one left-aligned block that is
// centred by its widest line. Dimming halves the whole image's brightness
// before the text is drawn, so the text stays at full brightness.
#pragma once

#include "AFX_engine.h"
#include "AFX_font_engine.h"

class CMessagePanelObject {
public:
  static constexpr int kLines = 12;
  static constexpr int kLineBytes = 64;
  enum { kCentred = 0, kLeftBlock = 1 };

  CMessagePanelObject(AFX_engine* engine, AFX_font_engine* font_engine) : engine(engine), font_engine(font_engine) {}
  ~CMessagePanelObject() {}

  void set_x_size(int v) { x_size = v; }
  void set_y_size(int v) { y_size = v; }
  void set_x_pos(int v) { x_position = v; }
  void set_y_pos(int v) { y_position = v; }
  void set_magnification(float m) { magnification = m; }
  void set_background_pixbuf(afx_pixbuf* p) { background = p; }
  void set_dim(bool d) { dim = d ? 1 : 0; }
  void set_control_dirty(bool d) { dirty = d ? 1 : 0; }
  bool get_dim() const { return dim != 0; }
  bool get_control_dirty() const { return dirty != 0; }
  const char* get_line(int n) const { return n >= 0 && n < kLines ? lines[n] : ""; }
  int get_alignment(int n) const { return n >= 0 && n < kLines ? alignment[n] : kCentred; }

  // Line n (0 ... 11) holds at most 62 characters; its alignment stays.
  void set_line(const char* text, int n);
  void set_line_aligned(const char* text, int n, int align);
  // For a message whose end says the most (a command's error: the cause
  // comes last): a text too long for the line keeps its end after "...".
  void set_line_keeping_end(const char* text, int n);
  void clear_line(int n);
  void clear_lines();
  void queue_message_panel(int window);
  void draw_message_panel(afx_pixbuf* image);

private:
  char lines[kLines][kLineBytes] = {};
  int alignment[kLines] = {};
  int x_size = 0, y_size = 0, x_position = 0, y_position = 0;
  float magnification = 1.0f;
  unsigned char dirty = 0, dim = 0;
  afx_pixbuf* background = nullptr;
  AFX_engine* engine;
  AFX_font_engine* font_engine;
};
