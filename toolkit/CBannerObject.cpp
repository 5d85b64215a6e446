/*
 * Renders one line of text into a private image and shows a horizontally scrollable window of it
 * on the back buffer. init_banner sizes that image from the font engine's glyph metrics and the
 * window width, and keeps the scroll value in range. set_text clears the image, draws the text
 * (with a darker shadow when bold) and then the frame. The update, set and drag methods move
 * value, the first visible column, inside 0 to max_value. draw_banner blends the image from that
 * column into the target, and undraw_banner puts the panel back. init_banner must run first,
 * because set_text does nothing while the image is missing.
 */
#include "CBannerObject.h"

#include <algorithm>

CBannerObject::~CBannerObject() {
  if (text_pixbuf != nullptr) AFX_engine::afx_pixbuf_destroy_with_allocation(text_pixbuf);
}

void CBannerObject::init_banner(int win) {
  const int glyph_w = static_cast<int>(font_engine->get_glyph_max_width());
  const int glyph_h = static_cast<int>(font_engine->get_glyph_max_height());
  // Example with glyph_w 10 and max_chars 20: x_size 150 gives 200, but x_size 250 gives 260,
  // because the width must cover the window plus one glyph.
  text_width = x_size < max_chars * glyph_w ? max_chars * glyph_w : x_size + glyph_w;
  // A later call with another width must not leave a text image narrower
  // than the scroll window reaches: make it again at the new width.
  if (text_pixbuf != nullptr && text_pixbuf->width != text_width) {
    AFX_engine::afx_pixbuf_destroy_with_allocation(text_pixbuf);
    text_pixbuf = nullptr;
    initialised = false;
  }
  // The clamp runs before the early return, so a narrower image after a resize never leaves value
  // past the new end.
  value = std::min(value, max_value());
  // A repeat call at the same width keeps the image and the text already drawn in it.
  if (initialised) return;
  if (text_pixbuf == nullptr) text_pixbuf = AFX_engine::afx_pixbuf_new_with_allocation(text_width, 2 * glyph_h, win);
  text_line = glyph_h;
  // The frame's top row and the first source row of draw_banner outside macOS both start here.
  frame_top = glyph_h - static_cast<int>(font_engine->get_glyphs_top());
  reserved = 0;
  AFX_engine::afx_pixbuf_init(text_pixbuf);
  initialised = true;
}

void CBannerObject::set_colour(int red, int green, int blue) {
  r = red;
  g = green;
  b = blue;
  font_engine->set_foreground_rgb(r, g, b);
}

void CBannerObject::set_frame_colour(int red, int green, int blue) {
  frame_r = red;
  frame_g = green;
  frame_b = blue;
}

void CBannerObject::set_text(const char* text) {
  if (text_pixbuf == nullptr || text == nullptr) return;
  // The image is cleared first, so each call replaces the old text instead of drawing over it.
  AFX_engine::afx_pixbuf_init(text_pixbuf);
  // The font engine's colour is shared with every other user of it: set ours.
  if (bold) {
    // A darker copy one pixel to the right makes the text look heavier.
    font_engine->set_foreground_rgb(static_cast<int>(r / 2.5 + 0.5), static_cast<int>(g / 2.5 + 0.5),
                                    static_cast<int>(b / 2.5 + 0.5));
    // The shadow is drawn at x 9, one pixel right of the main text at 8; a colour of 200 becomes
    // 80.
    font_engine->draw_string(text_pixbuf, text, 9, text_line, max_chars);
  }
  font_engine->set_foreground_rgb(r, g, b);
  font_engine->draw_string(text_pixbuf, text, 8, text_line, max_chars);
  // The frame goes on last so that it lies over any glyph pixels beneath it.
  if (frame_enabled) draw_frame();
}

void CBannerObject::frame_pixel(int x, int y, int red, int green, int blue) {
  // Frame pixels outside the image are dropped, for example when frame_top plus y_size exceeds the
  // image height.
  if (x < 0 || y < 0 || x >= text_pixbuf->width || y >= text_pixbuf->height) return;
  engine->plot_pixel_to_pixbuf(text_pixbuf, x, y, red, green, blue, 255, false);
}

// A one-pixel frame round the visible window, its corners in half the frame
// colour so that they look rounded.
void CBannerObject::draw_frame() {
  const int t = frame_top, X = x_size, Y = y_size;
  for (int x = 1; x <= X - 2; ++x) {
    frame_pixel(x, t, frame_r, frame_g, frame_b);
    frame_pixel(x, t + Y - 1, frame_r, frame_g, frame_b);
  }
  for (int y = t + 1; y <= t + Y - 2; ++y) {
    frame_pixel(0, y, frame_r, frame_g, frame_b);
    frame_pixel(X - 1, y, frame_r, frame_g, frame_b);
  }
  // Example: the default frame grey of 95 gives corners of 47.
  const int hr = frame_r >> 1, hg = frame_g >> 1, hb = frame_b >> 1;
  frame_pixel(0, t, hr, hg, hb);
  frame_pixel(X - 1, t, hr, hg, hb);
  frame_pixel(0, t + Y - 1, hr, hg, hb);
  frame_pixel(X - 1, t + Y - 1, hr, hg, hb);
}

// With text_width 200 and x_size 150, max_value is 50, so set_value(80) stores 50.
void CBannerObject::set_value(int v) { value = std::clamp(v, 0, max_value()); }

void CBannerObject::update_right() {
  if (value + x_size < text_width) value += 1;
}

void CBannerObject::update_left() {
  if (value > 0) value -= 1;
}

void CBannerObject::update_banner_position(int d) { value = std::clamp(value - d, 0, max_value()); }

bool CBannerObject::test_banner_clicked(int x, int y) const {
  int bx, by, bw, bh;
  get_invalid_area(&bx, &by, &bw, &bh);
  // Both edges are included, so the hit area is one pixel wider and taller than w by h.
  return bx <= x && x <= bx + bw && by <= y && y <= by + bh;
}

void CBannerObject::get_invalid_area(int* x, int* y, int* w, int* h) const {
#if defined(KD19_OS_MACOS)
  *x = x_pos;
  *y = y_pos;
#else
  *x = offset_x + x_pos;
  *y = offset_y + y_pos;
#endif
  *w = x_size;
  *h = y_size;
}

void CBannerObject::queue_banner(int win) const {
#if defined(KD19_OS_MACOS)
  (void)win;  // the views invalidate their own rectangles
#else
  int x, y, w, h;
  get_invalid_area(&x, &y, &w, &h);
  engine->afx_queue_afx_draw_area_fixed(win, x, y, w, h);
#endif
}

void CBannerObject::undraw_banner(afx_control_target* target) const {
#if defined(KD19_OS_MACOS)
  afx_control_erase(engine, front_panel_pixbuf, target, 0, 0, x_pos, y_pos, x_size, y_size);
#else
  afx_control_erase(engine, front_panel_pixbuf, target, x_pos, y_pos, offset_x + x_pos, offset_y + y_pos, x_size,
                    y_size);
#endif
}

void CBannerObject::draw_banner(afx_control_target* target) const {
#if defined(KD19_OS_MACOS)
  afx_control_blend(engine, text_pixbuf, target, value, 0, x_pos, y_pos, x_size, y_size);
#else
  // On macOS the source row is 0 and no offset is added; here the blit starts at frame_top.
  afx_control_blend(engine, text_pixbuf, target, value, frame_top, offset_x + x_pos, offset_y + y_pos, x_size, y_size);
#endif
}
