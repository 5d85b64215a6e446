/*
 * Draws a progress bar into a pixbuf in one of two modes, picked by mode at each draw: a
 * horizontal fill proportional to value, or a 16-pixel busy block whose position advances each
 * time it is drawn. The label is then centred over either, and a frame is drawn last.
 * undraw_progress_bar only fills the area with the background colour, so the owner calls it before
 * drawing again.
 */
#include "CProgressBarObject.h"

#include <cstring>

#include "afx_widget_geometry.h"
#include "installer_frame.h"

void CProgressBarObject::set_progress_text(const char* text) {
  if (!text) {
    label[0] = 0;
    return;
  }
  const std::size_t n = strnlen(text, kMaxTextBytes);
  std::memcpy(label, text, n);
  label[n] = 0;
}

void CProgressBarObject::queue_progress_bar(int window) {
  afx_queue_layout_area(engine, window, x_position, y_position, x_size, y_size, magnification);
}

void CProgressBarObject::undraw_progress_bar(afx_pixbuf* image) {
  if (hidden) return;
  engine->afxline_block_fill_to_pixbuf(image, x_position, y_position, x_size, y_size, background.r, background.g,
                                       background.b);
}

// Rows brightest in the middle of the bar.
void CProgressBarObject::draw_fill(afx_pixbuf* image) {
  const int x = x_position, y = y_position, w = x_size, h = y_size, hh = h / 2;
  // value 0 to 1 spans the inner w - 4 pixels: w 550 and value 0.5 end the fill 273 pixels past x
  // + 2.
  const int end = x + 2 + static_cast<int>(static_cast<float>(w - 4) * value);
  // With h 16 (hh 8), rows y+3 to y+7 get alpha 131 to 179 and rows y+13 up to y+8 get 131 to 191,
  // so both halves brighten towards the middle.
  for (int o = 3; o <= hh - 1; ++o)
    engine->afxline_draw_line_on_pixbuf(image, x + 2, y + o, end, y + o, fill.r, fill.g, fill.b,
                                        (((o * 256 / hh) * 95) >> 8) + 96);
  for (int i = 3; i <= hh; ++i)
    engine->afxline_draw_line_on_pixbuf(image, x + 2, y + h - i, end, y + h - i, fill.r, fill.g, fill.b,
                                        (((i * 256 / hh) * 95) >> 8) + 96);
}

// The edge that leads the movement is the brightest.
void CProgressBarObject::draw_busy_block(afx_pixbuf* image) {
  const int x = x_position, y = y_position, w = x_size, h = y_size;
  for (int j = 0; j < 16; ++j) {
    // Alpha runs 0 to 239 across the 16 columns, reversed when moving left.
    const int a = (j * 255) >> 4;
    engine->afxline_draw_line_on_pixbuf(image, x + busy_position + j, y + 3, x + busy_position + j, y + h - 3, fill.r,
                                        fill.g, fill.b, busy_step >= 0 ? a : 255 - a);
  }
  busy_position += busy_step;
  // With w 550, r is 137: the block bounces between 137 and 396, the middle half of the bar.
  const int r = (w - (w >> 1)) >> 1;
  if (busy_position >= w - r - 16) {
    busy_step = -busy_step;
    busy_position = w - r - 17;
  }
  if (busy_position < r) {
    busy_step = -busy_step;
    busy_position = r;
  }
}

void CProgressBarObject::draw_progress_bar(afx_pixbuf* image) {
  if (hidden) return;
  const int x = x_position, y = y_position, w = x_size, h = y_size;
  if (mode == kBusy)
    draw_busy_block(image);
  else
    draw_fill(image);
  const int tw = font_engine->get_string_length_in_pxls(label);
  // The label's x is offset by 3 pixels from centre and is clipped to the bar.
  font_engine->draw_clipped_string_to_pixbufL(image, label, x + (w - tw) / 2 + 3, y + h / 2 + 5, y, y + h, x, x + w,
                                              text_colour.r, text_colour.g, text_colour.b, kMaxTextBytes + 1);
  installer_draw_frame(engine, image, x, y, w, h);
}
