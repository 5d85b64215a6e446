#include "CPasswordEntry.h"

#include <cstring>

#include "afx_key_text.h"
#include "afx_widget_geometry.h"
#include "installer_frame.h"

namespace {
// Escape, Tab, line ends and the like are keys, not characters of a password;
// a pasted line's end is not part of it either.
bool is_control(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}
// The character a key stands for, as UTF-8, whatever the locale, by the
// engine's one rule for every text entry (the password was set as UTF-8
// bytes). The length, 0 for a key that is no character (its text, if the
// input method gives one, is taken as it comes).
int utf8_of_key(unsigned int keysym, char out[8]) { return static_cast<int>(afx_key_text(keysym, 0, out, 8)); }
}  // namespace

void CPasswordEntry::set_text(const char* s) {
  clear_text();
  for (std::size_t n = 0; s && *s && n < kMaxTextBytes; ++s)
    if (!is_control(*s)) text[n++] = *s;
}

void CPasswordEntry::clear_text() { explicit_bzero(text, sizeof text); }

void CPasswordEntry::add_character(char c) {
  const std::size_t n = std::strlen(text);
  if (n >= kMaxTextBytes || is_control(c)) return;
  text[n] = c;
  text[n + 1] = 0;
}

bool CPasswordEntry::send_keypress(unsigned int keysym, const char* key_text) {
  if (hidden || !enabled) return false;
  if (keysym == 0xFF08 || keysym == 0xFFFF) {
    // The last character, all its bytes (UTF-8, whatever the locale).
    std::size_t n = std::strlen(text);
    while (n > 0 && (static_cast<unsigned char>(text[n - 1]) & 0xC0) == 0x80) text[--n] = 0;
    if (n > 0) text[--n] = 0;
    return false;
  }
  if (is_enter_key(keysym)) return true;
  // A key held with Control gives a control character as its text: no
  // character of the password either.
  if (key_text && key_text[0] && !key_text[1] && is_control(key_text[0])) return false;
  char bytes[8];
  const int length = utf8_of_key(keysym, bytes);
  if (length == 1 && is_control(bytes[0])) return false;  // Tab, Escape: keys, not characters
  if (length > 0) {
    // A character goes in whole or not at all.
    const std::size_t n = std::strlen(text);
    if (n + static_cast<std::size_t>(length) > kMaxTextBytes) return false;
    std::memcpy(text + n, bytes, static_cast<std::size_t>(length));
    return false;
  }
  for (const char* p = key_text; p && *p; ++p) add_character(*p);
  return false;
}

bool CPasswordEntry::text_entry_test_clicked(int x, int y) const {
  return afx_layout_hit(x, y, x_position, y_position, x_size, y_size, magnification);
}

void CPasswordEntry::queue_text_entry(int window) {
  afx_queue_layout_area(engine, window, x_position, y_position, x_size, y_size, magnification);
}

void CPasswordEntry::undraw_text_entry(afx_pixbuf* image) {
  if (hidden) return;
  engine->afxline_block_fill_to_pixbuf(image, x_position, y_position, x_size, y_size, background.r, background.g,
                                       background.b);
}

void CPasswordEntry::draw_text_entry(afx_pixbuf* image) {
  if (hidden) return;
  const int x = x_position, y = y_position, w = x_size, h = y_size;
  const int tw = font_engine->get_hid_string_length_in_pxls(text);
  const int k = x + 3 + tw < x + w - 1 ? x + 3 + tw : x + w - 2;
  const int b = y + h / 2 + 5;
  const Colour& c = enabled ? focus_colour : normal_colour;
  font_engine->draw_hid_clipped_string_to_pixbufR(image, text, k, b, y, y + h, x, x + w, c.r, c.g, c.b,
                                                  kMaxTextBytes + 1);
  engine->afxline_draw_line_on_pixbuf(image, k, b, k, b - 10, cursor.r, cursor.g, cursor.b, 255);
  engine->afxline_draw_line_on_pixbuf(image, k + 1, b, k + 1, b - 10, cursor.r, cursor.g, cursor.b, 255);
  installer_draw_frame(engine, image, x, y, w, h);
}
