#include "CTextEntry.h"

#include <cstring>

#include "afx_widget_geometry.h"

namespace {
constexpr unsigned kKeyBackSpace = 0xFF08;
constexpr unsigned kKeyDelete = 0xFFFF;
constexpr unsigned kKeyReturn = 0xFF0D;

// A name takes printable text only: Tab, Escape, Ctrl with a letter and the
// like bring control characters (C0, DEL, and C1 in UTF-8) that nobody
// means to put into a file name and nobody can see in the entry.
bool printable(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 0x20 || *p == 0x7F) return false;
    if (*p == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F) return false;
  }
  return true;
}
}  // namespace

bool CTextEntry::set_text(const char* s) {
  if (s == nullptr) {
    text[0] = '\0';
    return true;
  }
  const size_t n = strnlen(s, kMaxTextBytes + 1);
  if (n > static_cast<size_t>(kMaxTextBytes)) return false;
  std::memcpy(text, s, n);
  text[n] = '\0';
  return true;
}

void CTextEntry::add_character(char c) {
  const size_t n = std::strlen(text);
  if (n >= static_cast<size_t>(kMaxTextBytes)) return;
  text[n] = c;
  text[n + 1] = '\0';
}

bool CTextEntry::send_keypress(unsigned int keysym, const char* key_text) {
  if (!has_focus) return false;
  if (keysym == kKeyBackSpace || keysym == kKeyDelete) {
    font_engine->remove_char(text, static_cast<int>(sizeof text));
    return false;
  }
  if (keysym == kKeyReturn) return true;
  if (key_text == nullptr || !printable(key_text)) return false;
  const size_t have = std::strlen(text), add = std::strlen(key_text);
  // Whole or nothing: half of a UTF-8 sequence would be a different name.
  if (have + add > static_cast<size_t>(kMaxTextBytes)) return false;
  std::memcpy(text + have, key_text, add + 1);
  return false;
}

bool CTextEntry::text_entry_test_clicked(int x, int y) const {
  return afx_layout_hit(x, y, x_position, y_position, x_size, y_size, magnification);
}

void CTextEntry::queue_text_entry(int window) {
  afx_queue_layout_text_line(engine, window, x_position, y_position, x_size, y_size, magnification);
}

void CTextEntry::undraw_text_entry(afx_pixbuf* pixbuf) {
  engine->afxline_block_fill_to_pixbuf(pixbuf, x_position, y_position, x_size, y_size, background.r, background.g,
                                       background.b);
}

int CTextEntry::caret_column() {
  int width = 0;
  font_engine->get_visible_tail(text, x_size, &width);
  int k = x_position + 3 + width;
  if (k >= x_position + x_size - 1) k = x_position + x_size - 2;
  return k;
}

void CTextEntry::draw_text_entry(afx_pixbuf* pixbuf) {
  const int k = caret_column();
  const int baseline = y_position + y_size / 2 + 5;
  const Colour& c = has_focus ? focus_colour : normal_colour;
  // Only the end that reaches into the entry is drawn, measured whole: a
  // text of any length ends at the caret.
  int width = 0;
  const char* shown = font_engine->get_visible_tail(text, k - x_position, &width);
  // The clip is every pixel the undraw fills, and no other: whole glyphs,
  // descenders and underscores included, and nothing left behind.
  font_engine->draw_clipped_string_to_pixbufL(pixbuf, shown, k - width, baseline, y_position - 1, y_position + y_size,
                                              x_position - 1, x_position + x_size, c.r, c.g, c.b, kMaxTextBytes + 1);
  for (int col = k; col <= k + 1; ++col)
    engine->afxline_draw_line_on_pixbuf(pixbuf, col, baseline, col, baseline - 10, cursor.r, cursor.g, cursor.b, 255);
}
