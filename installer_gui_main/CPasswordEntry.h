// The installer's password entry: one masked line (an asterisk per
// character) whose end stays in view, with a caret and a grey frame. It owns
// no window; the owner routes keys and clicks to it and undraws it before
// drawing. Clearing the text wipes the whole buffer.
#pragma once

#include "AFX_engine.h"
#include "AFX_font_engine.h"

class CPasswordEntry {
public:
  static constexpr int kMaxTextBytes = 1023;

  CPasswordEntry(AFX_engine* engine, AFX_font_engine* font_engine) : engine(engine), font_engine(font_engine) {}
  ~CPasswordEntry() { clear_text(); }
  CPasswordEntry(const CPasswordEntry&) = delete;
  CPasswordEntry& operator=(const CPasswordEntry&) = delete;

  void set_text_entry_pos_x(int v) { x_position = v; }
  void set_text_entry_pos_y(int v) { y_position = v; }
  void set_text_entry_size_x(int v) { x_size = v; }
  void set_text_entry_size_y(int v) { y_size = v; }
  void set_magnification(float m) { magnification = m; }
  void set_background_colour(int r, int g, int b) { background = {r, g, b}; }
  void set_focus_colour(int r, int g, int b) { focus_colour = {r, g, b}; }
  void set_normal_colour(int r, int g, int b) { normal_colour = {r, g, b}; }
  void set_cursor_colour(int r, int g, int b) { cursor = {r, g, b}; }
  void set_text_entry_enabled(bool e) { enabled = e ? 1 : 0; }
  void set_text_entry_hidden(bool h) { hidden = h ? 1 : 0; }
  void set_control_dirty(bool d) { dirty = d ? 1 : 0; }
  bool get_text_entry_enabled() const { return enabled != 0; }
  bool get_text_entry_hidden() const { return hidden != 0; }
  bool get_control_dirty() const { return dirty != 0; }
  char* get_text_string() { return text; }

  // Return and the keypad's Enter submit.
  static bool is_enter_key(unsigned int keysym) { return keysym == 0xFF0D || keysym == 0xFF8D; }

  // At most 1023 bytes are kept, control characters never; null empties the
  // text.
  void set_text(const char* s);
  void clear_text();
  // Control characters (Escape, Tab, line ends) are not added.
  void add_character(char c);
  // True for Return and keypad Enter; BackSpace and Delete remove the last
  // character; other keys append their text as far as it fits. Hidden or
  // disabled: false and nothing changes.
  bool send_keypress(unsigned int keysym, const char* key_text);
  bool text_entry_test_clicked(int x, int y) const;
  void queue_text_entry(int window);
  void undraw_text_entry(afx_pixbuf* image);
  void draw_text_entry(afx_pixbuf* image);

private:
  struct Colour {
    int r, g, b;
  };
  // One spare byte beyond the longest text: the font engine leaves a text that
  // fills its whole buffer alone, and BackSpace must shorten a full entry too.
  char text[kMaxTextBytes + 2] = {};
  int x_position = 0, y_position = 0, x_size = 0, y_size = 0;
  float magnification = 1.0f;
  Colour cursor{255, 255, 255}, focus_colour{0, 0, 0}, normal_colour{0, 0, 0}, background{0, 0, 0};
  unsigned char enabled = 0, dirty = 0, hidden = 0;
  AFX_engine* engine;
  AFX_font_engine* font_engine;
};
