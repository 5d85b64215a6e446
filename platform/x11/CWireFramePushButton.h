// A framed text button. The owner sets its state on press and release; the
// button draws its frame, a highlight while its state is set, and a centred
// caption.
#pragma once

#include "AFX_engine.h"
#include "AFX_font_engine.h"

class CWireFramePushButton {
public:
  CWireFramePushButton(AFX_engine* engine, AFX_font_engine* font_engine) : engine(engine), font_engine(font_engine) {}
  ~CWireFramePushButton();
  CWireFramePushButton(const CWireFramePushButton&) = delete;
  CWireFramePushButton& operator=(const CWireFramePushButton&) = delete;

  void set_x_pos(int v) { x_position = v; }
  void set_y_pos(int v) { y_position = v; }
  void set_x_size(int v) { x_size = v; }
  void set_y_size(int v) { y_size = v; }
  void set_magnification(float m) { magnification = m; }
  void set_background_colour(int r, int g, int b) { background = {r, g, b}; }
  void set_frame_colour(int r, int g, int b) { frame = {r, g, b}; }
  void set_highlight_colour(int r, int g, int b) { highlight = {r, g, b}; }
  void set_text_colour(int r, int g, int b) { text_colour = {r, g, b}; }
  void set_text_highlight_colour(int r, int g, int b) { text_highlight = {r, g, b}; }
  void set_state(bool s) { state = s ? 1 : 0; }
  void set_button_has_focus(bool f) { has_focus = f ? 1 : 0; }
  bool get_state() const { return state != 0; }
  bool get_focus() const { return has_focus != 0; }
  void get_invalid_area(int* x, int* y, int* w, int* h) const;

  // False when the copy cannot be made (the button keeps no caption then).
  bool set_button_text(const char* text);
  bool test_clicked(int x, int y) const;
  void queue_pushbutton(int window);
  void undraw_pushbutton(afx_pixbuf* pixbuf);
  void draw_pushbutton(afx_pixbuf* pixbuf);
#if defined(KD19_INSTALLER_ENGINE)
  // The installer's OK button waits hidden until the end; a hidden button
  // neither draws nor undraws (its hit test still answers).
  void set_button_hidden(bool h) { hidden = h ? 1 : 0; }
  void set_control_dirty(bool d) { dirty = d ? 1 : 0; }
  bool get_button_hidden() const { return hidden != 0; }
  bool get_control_dirty() const { return dirty != 0; }
#endif

private:
  struct Colour {
    int r, g, b;
  };
  int x_position = 0, y_position = 0, x_size = 0, y_size = 0;
  Colour background{0, 0, 0}, frame{0, 0, 0}, highlight{0, 0, 0}, text_colour{0, 0, 0}, text_highlight{0, 0, 0};
  float magnification = 1.0f;
  unsigned char state = 0;
  unsigned char has_focus = 0;
  char* caption = nullptr;
#if defined(KD19_INSTALLER_ENGINE)
  unsigned char hidden = 0;
  unsigned char dirty = 0;
#endif
  AFX_engine* engine;
  AFX_font_engine* font_engine;
};
