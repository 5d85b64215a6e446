/*
 * Draws a framed button in layout pixels onto the owner's pixbuf and answers hit tests, redraw
 * queues and the invalid area in window pixels, through the toolkit's layout-to-window helpers and
 * the magnification. The caption is a heap copy the button owns; copying the button is deleted so
 * that only one object frees it. undraw fills the box with the background; draw puts the frame,
 * then a highlight and the brighter caption colour while the state is set. In the installer build
 * a hidden button skips both.
 */
#include "CWireFramePushButton.h"

#include <cstdlib>
#include <cstring>

#include "afx_widget_geometry.h"

CWireFramePushButton::~CWireFramePushButton() { std::free(caption); }

// The old caption goes first; null clears it. False only when text was given and strdup failed.
bool CWireFramePushButton::set_button_text(const char* text) {
  std::free(caption);
  caption = text ? strdup(text) : nullptr;
  return text == nullptr || caption != nullptr;
}

void CWireFramePushButton::get_invalid_area(int* x, int* y, int* w, int* h) const {
  // The layout box scaled by magnification into window pixels.
  const AfxWindowRect r = afx_layout_to_window(x_position, y_position, x_size, y_size, magnification);
  *x = r.x;
  *y = r.y;
  *w = r.w;
  *h = r.h;
}

bool CWireFramePushButton::test_clicked(int x, int y) const {
  return afx_layout_hit(x, y, x_position, y_position, x_size, y_size, magnification);
}

void CWireFramePushButton::queue_pushbutton(int window) {
  afx_queue_layout_area(engine, window, x_position, y_position, x_size, y_size, magnification);
}

void CWireFramePushButton::undraw_pushbutton(afx_pixbuf* pixbuf) {
#if defined(KD19_INSTALLER_ENGINE)
  if (hidden) return;
#endif
  engine->afxline_block_fill_to_pixbuf(pixbuf, x_position, y_position, x_size, y_size, background.r, background.g,
                                       background.b);
}

void CWireFramePushButton::draw_pushbutton(afx_pixbuf* pixbuf) {
#if defined(KD19_INSTALLER_ENGINE)
  if (hidden) return;
#endif
  const int x = x_position, y = y_position, w = x_size, h = y_size;
  auto line = [&](int x0, int y0, int x1, int y1, const Colour& c, int alpha) {
    engine->afxline_draw_line_on_pixbuf(pixbuf, x0, y0, x1, y1, c.r, c.g, c.b, alpha);
  };
  // Lines run from x to x + w, so the frame covers w + 1 columns and h + 1 rows.
  line(x, y, x + w, y, frame, 255);
  line(x, y, x, y + h, frame, 255);
  line(x, y + h, x + w, y + h, frame, 255);
  line(x + w, y, x + w, y + h, frame, 255);
  // Fills the interior one column at a time, blended at alpha 175.
  if (state)
    for (int col = x + 1; col <= x + w - 1; ++col) line(col, y + 1, col, y + h - 1, highlight, 175);
  if (!caption) return;
  // Centred by halves: w 100 and tw 40 start the text at x + 30; h 30 and th 12 pass y + 21.
  const int tw = font_engine->get_string_length_in_pxls(caption);
  const int th = font_engine->get_string_height_in_pxls(caption);
  const Colour& c = state ? text_highlight : text_colour;
  // Full opacity while pressed, 175 otherwise.
  font_engine->draw_string_to_pixbuf(pixbuf, caption, x + w / 2 - tw / 2, y + h / 2 + th / 2, c.r, c.g, c.b,
                                     state ? 255 : 175);
}
