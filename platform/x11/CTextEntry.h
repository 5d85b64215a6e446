// A single-line text entry. The owner routes keys to send_keypress; the
// entry draws into the owner's unscaled pixbuf with its end always in view.
// It holds a whole path: up to PATH_MAX - 1 bytes. A text that does not fit
// is refused as a whole rather than cut, so a path is never silently changed
// into another one.
#pragma once

#include <climits>

#include "AFX_engine.h"
#include "AFX_font_engine.h"

class CTextEntry {
public:
  // Longest text in bytes, without its terminator.
  static constexpr int kMaxTextBytes = PATH_MAX - 1;

  CTextEntry(AFX_engine* engine, AFX_font_engine* font_engine) : engine(engine), font_engine(font_engine) {}
  ~CTextEntry() {}

  void set_text_entry_pos_x(int v) { x_position = v; }
  void set_text_entry_pos_y(int v) { y_position = v; }
  void set_text_entry_size_x(int v) { x_size = v; }
  void set_text_entry_size_y(int v) { y_size = v; }
  void set_magnification(float m) { magnification = m; }
  void set_background_colour(int r, int g, int b) { background = {r, g, b}; }
  void set_focus_colour(int r, int g, int b) { focus_colour = {r, g, b}; }
  void set_normal_colour(int r, int g, int b) { normal_colour = {r, g, b}; }
  void set_cursor_colour(int r, int g, int b) { cursor = {r, g, b}; }
  void set_text_entry_has_focus(bool f) { has_focus = f ? 1 : 0; }
  bool get_focus() const { return has_focus != 0; }
  char* get_text_string() { return text; }

  // Null empties the text. A text longer than kMaxTextBytes is refused:
  // false, and the entry keeps what it had.
  bool set_text(const char* s);
  // Appends one byte while the text is shorter than kMaxTextBytes.
  void add_character(char c);
  // True for Return with focus (confirm); BackSpace/Delete remove the last
  // character; other keys append their text when all of it fits.
  bool send_keypress(unsigned int keysym, const char* key_text);
  bool text_entry_test_clicked(int x, int y) const;

  void queue_text_entry(int window);
  void undraw_text_entry(afx_pixbuf* pixbuf);
  void draw_text_entry(afx_pixbuf* pixbuf);
  // Column of the caret's left line (layout pixels).
  int caret_column();

private:
  struct Colour {
    int r, g, b;
  };

  // One spare byte beyond the longest text: the font engine leaves a text
  // that fills its whole buffer alone, and this entry must shorten a full one.
  char text[kMaxTextBytes + 2] = {};
  int x_position = 0, y_position = 0, x_size = 0, y_size = 0;
  Colour cursor{255, 255, 255}, focus_colour{255, 255, 255}, normal_colour{255, 255, 255}, background{0, 0, 0};
  float magnification = 1.0f;
  unsigned char has_focus = 0;
  AFX_engine* engine;
  AFX_font_engine* font_engine;
};
