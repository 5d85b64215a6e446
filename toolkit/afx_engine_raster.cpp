// AFX_engine's portable raster operations: rectangle copy and blend, fills,
// blended pixels and straight lines. No clipping: callers keep coordinates
// inside their images.
#include <algorithm>
#include <cstring>

#include "AFX_engine.h"
#include "afx_blend.h"

// Copies h rows of w pixels with one memmove per row, from the top row down; memmove keeps each
// row correct even when source and destination are the same image and the two spans overlap.
void AFX_engine::afx_pixbuf_copy(afx_pixbuf* src, afx_pixbuf* dst, int sx, int sy, int dx, int dy, int w, int h) {
  // Returning early on a non-positive width keeps 4 * w from being converted into a huge size_t
  // for memmove.
  if (w <= 0) return;
  for (int row = 0; row < h; ++row)
    std::memmove(afx_pixbuf_pixel(dst, dx, dy + row), afx_pixbuf_pixel(src, sx, sy + row),
                 4 * static_cast<std::size_t>(w));
}

void AFX_engine::afx_combine_pixbuf_fixed(afx_pixbuf* src, afx_pixbuf* dst, int sx, int sy, int dx, int dy, int w,
                                          int h) {
  for (int row = 0; row < h; ++row) {
    const unsigned char* s = afx_pixbuf_pixel(src, sx, sy + row);
    unsigned char* d = afx_pixbuf_pixel(dst, dx, dy + row);
    // Each source pixel is blended onto the destination, using its own alpha byte s[3] as the
    // weight.
    for (int col = 0; col < w; ++col, s += 4, d += 4) afx_blend_rgb(d, s[0], s[1], s[2], s[3]);
  }
}

void AFX_engine::afxline_block_fill_to_pixbuf(afx_pixbuf* pixbuf, int x, int y, int w, int h, int r, int g, int b) {
  if (pixbuf == nullptr) return;
  for (int row = 0; row < h; ++row) {
    unsigned char* d = afx_pixbuf_pixel(pixbuf, x, y + row);
    for (int col = 0; col < w; ++col, d += 4) {
      // The casts keep only the low 8 bits, so 256 stores 0 and -1 stores 255. Alpha is always set
      // opaque.
      d[0] = static_cast<unsigned char>(r);
      d[1] = static_cast<unsigned char>(g);
      d[2] = static_cast<unsigned char>(b);
      d[3] = 255;
    }
  }
}

void AFX_engine::plot_pixel_to_pixbuf(afx_pixbuf* pixbuf, int x, int y, int r, int g, int b, int alpha, bool) {
  afx_blend_rgb(afx_pixbuf_pixel(pixbuf, x, y), r, g, b, alpha);
}

void AFX_engine::draw_horiz_line_to_pixbuf(afx_pixbuf* pixbuf, int x0, int y0, int x1, int, int r, int g, int b,
                                           int alpha) {
  // Only y0 is used. The span is min(x0, x1) ... max(x0, x1) inclusive, so x0 = 5, x1 = 2 blends x
  // = 2 ... 5, which is four pixels.
  for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
    afx_blend_rgb(afx_pixbuf_pixel(pixbuf, x, y0), r, g, b, alpha);
}

void AFX_engine::draw_vert_line_to_pixbuf(afx_pixbuf* pixbuf, int x0, int y0, int, int y1, int r, int g, int b,
                                          int alpha) {
  for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
    afx_blend_rgb(afx_pixbuf_pixel(pixbuf, x0, y), r, g, b, alpha);
}

void AFX_engine::afxline_plot_pixel_to_pixbuf(afx_pixbuf* pixbuf, int x, int y, int r, int g, int b, int alpha) {
  unsigned char* d = afx_pixbuf_pixel(pixbuf, x, y);
  afx_blend_rgb(d, r, g, b, alpha);
  // Unlike plot_pixel_to_pixbuf, this forces the destination alpha to opaque after the blend.
  d[3] = 255;
}
