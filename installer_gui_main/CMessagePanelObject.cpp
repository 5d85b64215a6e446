/*
 * Keeps twelve 64-byte text lines, each with an alignment, and paints them into a pixbuf in one
 * pass: a black fill, the background centred horizontally at the panel's top, an optional halving
 * of every pixel, then each non-empty line in white. The setters only change the arrays, so
 * nothing shows until draw_message_panel runs.
 */
#include "CMessagePanelObject.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "afx_widget_geometry.h"

void CMessagePanelObject::set_line(const char* text, int n) {
  if (n < 0 || n >= kLines) return;
  // The size given is one less than the buffer, so at most 62 characters are kept; a null text
  // empties the line.
  std::snprintf(lines[n], kLineBytes - 1, "%s", text ? text : "");
}

void CMessagePanelObject::set_line_keeping_end(const char* text, int n) {
  if (!text) text = "";
  const std::size_t length = std::strlen(text);
  static constexpr std::size_t kRoom = kLineBytes - 2;  // what set_line keeps
  if (length <= kRoom) return set_line(text, n);
  char fitted[kLineBytes];
  // A 100-character text keeps its last 59 characters after the dots, 62 in all, which set_line
  // keeps whole.
  std::snprintf(fitted, sizeof fitted, "...%s", text + length - (kRoom - 3));
  set_line(fitted, n);
}

void CMessagePanelObject::set_line_aligned(const char* text, int n, int align) {
  if (n < 0 || n >= kLines) return;
  set_line(text, n);
  alignment[n] = align;
}

void CMessagePanelObject::clear_line(int n) {
  if (n < 0 || n >= kLines) return;
  lines[n][0] = 0;
  // Clearing also resets the alignment to centred, which set_line alone never does.
  alignment[n] = kCentred;
}

void CMessagePanelObject::clear_lines() {
  for (int i = 0; i < kLines; ++i) clear_line(i);
}

void CMessagePanelObject::queue_message_panel(int window) {
  afx_queue_layout_area(engine, window, x_position, y_position, x_size, y_size, magnification);
}

void CMessagePanelObject::draw_message_panel(afx_pixbuf* image) {
  const int x = x_position, y = y_position, w = x_size, h = y_size;
  engine->afxline_block_fill_to_pixbuf(image, x, y, w, h, 0, 0, 0);
  if (background)
    engine->afx_combine_pixbuf_fixed(background, image, 0, 0, x + ((w - background->width) >> 1), y, background->width,
                                     background->height);
  if (dim)
    for (int row = 0; row < image->height; ++row) {
      unsigned char* p = afx_pixbuf_pixel(image, 0, row);
      for (int col = 0; col < image->width; ++col, p += 4) {
        // Halves red, green and blue of every pixel in the whole image; the fourth byte is
        // untouched.
        p[0] >>= 1;
        p[1] >>= 1;
        p[2] >>= 1;
      }
    }
  int block = w;
  for (int i = 0; i < kLines; ++i)
    if (alignment[i] == kLeftBlock) block = std::min(block, (w - font_engine->get_string_length_in_pxls(lines[i])) / 2);
  for (int i = 0; i < kLines; ++i) {
    if (!lines[i][0]) continue;
    const int tx = alignment[i] == kLeftBlock ? block : (w - font_engine->get_string_length_in_pxls(lines[i])) / 2;
    font_engine->draw_string_to_pixbuf(image, lines[i], tx, 24 + 16 * i, 255, 255, 255, kLineBytes - 1);
  }
}
