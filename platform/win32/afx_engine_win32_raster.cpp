// AFX_engine, Win32 section: small raster operations on the DIB back buffer,
// the counterparts of the toolkit's pixbuf primitives (colour and weight as
// bytes, the toolkit's blend, coordinates unclipped), and saving a back-buffer
// rectangle into an image's auxiliary buffer to put it back later.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "AFX_engine.h"
#include "afx_blend.h"
#include "afx_line_walk.h"
#include "afx_win32.h"

namespace {

// Same addressing as pixel_at in the drawing code: no bounds check, and the stride is used between
// rows.
inline unsigned char* px(afx_pixmap* p, int x, int y) {
  return p->bits + static_cast<std::ptrdiff_t>(y) * p->stride + 3 * static_cast<std::ptrdiff_t>(x);
}

// Each byte of the pixel goes through afx_blend_channel with the new channel and weight a. The
// bytes are in blue, green, red order, hence the reversed arguments.
inline void blend(afx_pixmap* p, int x, int y, int r, int g, int b, int a) {
  unsigned char* d = px(p, x, y);
  d[0] = afx_blend_channel(d[0], b, a);
  d[1] = afx_blend_channel(d[1], g, a);
  d[2] = afx_blend_channel(d[2], r, a);
}

// Image pixels start R, G, B, and the back buffer stores B, G, R.
inline void copy(afx_pixmap* p, int x, int y, afx_pixbuf* src, int sx, int sy) {
  const unsigned char* s = afx_pixbuf_pixel(src, sx, sy);
  unsigned char* d = px(p, x, y);
  d[0] = s[2];
  d[1] = s[1];
  d[2] = s[0];
}

// The auxiliary buffer of a saved rectangle: its size, then rows of R, G, B
// and a fourth byte, `row` bytes apart.
struct SavedArea {
  // The header and the pixels share one malloc block, with the pixels right after the header. row
  // and rows record the capacity, so a later, smaller save can reuse the block, while w and h are
  // the size last saved.
  int w, h, row, rows;  // rows: how many the buffer holds
  unsigned char* pixels() { return reinterpret_cast<unsigned char*>(this + 1); }
};

// Rows of the image's rowstride (at least 4 w), or packed at 4 w.
SavedArea* new_saved_area(afx_pixbuf* pixbuf, int w, int h, bool packed = false) {
  if (w <= 0 || h <= 0) return nullptr;
  // Uses the image's rowstride when it exceeds 4 w, else 4 w, and `packed` always uses 4 w.
  // Rowstride 400 gives 400 for w 50 and 480 for w 120.
  const int row = !packed && pixbuf->rowstride > 4 * w ? pixbuf->rowstride : 4 * w;
  auto* a = static_cast<SavedArea*>(std::malloc(sizeof(SavedArea) + static_cast<size_t>(row) * h));
  if (a == nullptr) return nullptr;
  a->w = w;
  a->h = h;
  a->row = row;
  a->rows = h;
  return a;
}

// Unclipped: the w x h rectangle from (x, y) must lie inside the back buffer. Each stored pixel
// gets `fourth` as its last byte.
void save_into(SavedArea* a, afx_pixmap* p, int x, int y, unsigned char fourth) {
  for (int j = 0; j < a->h; ++j) {
    unsigned char* out = a->pixels() + static_cast<size_t>(j) * a->row;
    for (int i = 0; i < a->w; ++i, out += 4) {
      const unsigned char* d = px(p, x + i, y + j);
      out[0] = d[2];
      out[1] = d[1];
      out[2] = d[0];
      out[3] = fourth;
    }
  }
}

// A fresh auxiliary buffer for w x h pixels in place of the old one.
SavedArea* replace_saved_area(afx_pixbuf* pixbuf, int w, int h, bool packed = false) {
  // On a failed allocation `extra` is left null, so the old saved rectangle is gone.
  std::free(pixbuf->extra);
  pixbuf->extra = new_saved_area(pixbuf, w, h, packed);
  return static_cast<SavedArea*>(pixbuf->extra);
}

// Writes back the w x h last saved, unclipped, from (x, y).
void restore_from(SavedArea* a, afx_pixmap* p, int x, int y) {
  for (int j = 0; j < a->h; ++j) {
    const unsigned char* in = a->pixels() + static_cast<size_t>(j) * a->row;
    for (int i = 0; i < a->w; ++i, in += 4) {
      unsigned char* d = px(p, x + i, y + j);
      d[0] = in[2];
      d[1] = in[1];
      d[2] = in[0];
    }
  }
}

}  // namespace

void AFX_engine::plot_pixel_to_drawable(afx_pixmap* p, int x, int y, int r, int g, int b, int a) {
  if (p != nullptr) blend(p, x, y, r, g, b, a);
}

void AFX_engine::plot_block_to_drawable(afx_pixmap* p, int x, int y, int r, int g, int b, int a) {
  if (p == nullptr) return;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) blend(p, x + i, y + j, r, g, b, a);
}

void AFX_engine::draw_block_line_to_drawable(afx_pixmap* p, int x0, int y0, int x1, int y1, int r, int g, int b,
                                             int a) {
  if (p == nullptr) return;
  // Each point the line walker reports is drawn as a 2 x 2 block at the weight it gives, and its
  // flag is ignored.
  afx_walk_unclipped_line(x0, y0, x1, y1, a, [&](int x, int y, int weight, bool) {
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) blend(p, x + i, y + j, r, g, b, weight);
  });
}

// The end points are inclusive in either order: x0 5 and x1 2 blend 2 through 5. The unnamed
// parameter is ignored.
void AFX_engine::draw_horiz_line_to_drawable(afx_pixmap* p, int x0, int y, int x1, int, int r, int g, int b, int a) {
  if (p == nullptr) return;
  for (int x = x0 < x1 ? x0 : x1, end = x0 < x1 ? x1 : x0; x <= end; ++x) blend(p, x, y, r, g, b, a);
}

void AFX_engine::draw_vert_line_to_drawable(afx_pixmap* p, int x, int y0, int, int y1, int r, int g, int b, int a) {
  if (p == nullptr) return;
  for (int y = y0 < y1 ? y0 : y1, end = y0 < y1 ? y1 : y0; y <= end; ++y) blend(p, x, y, r, g, b, a);
}

void AFX_engine::copy_pixbuf_pixel_to_drawable(afx_pixmap* p, afx_pixbuf* src, int x, int y, int sx, int sy) {
  if (p != nullptr && src != nullptr && src->data != nullptr) copy(p, x, y, src, sx, sy);
}

void AFX_engine::copy_pixbuf_row_to_drawable(afx_pixmap* p, afx_pixbuf* src, int x0, int y, int x1, int, int sx,
                                             int sy) {
  if (p == nullptr || src == nullptr || src->data == nullptr) return;
  // n counts both ends. The source steps rightward from sx whichever end is the start, so 7 and 4
  // copy four pixels from sx.
  const int start = x0 < x1 ? x0 : x1, n = (x0 < x1 ? x1 - x0 : x0 - x1) + 1;
  for (int i = 0; i < n; ++i) copy(p, start + i, y, src, sx + i, sy);
}

void AFX_engine::copy_pixbuf_column_to_drawable(afx_pixmap* p, afx_pixbuf* src, int x, int y0, int, int y1, int sx,
                                                int sy) {
  if (p == nullptr || src == nullptr || src->data == nullptr) return;
  const int start = y0 < y1 ? y0 : y1, n = (y0 < y1 ? y1 - y0 : y0 - y1) + 1;
  for (int i = 0; i < n; ++i) copy(p, x, start + i, src, sx, sy + i);
}

void AFX_engine::copy_pixbuf_block_to_drawable(afx_pixmap* p, afx_pixbuf* src, int x, int y, int sx, int sy) {
  if (p == nullptr || src == nullptr || src->data == nullptr) return;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) copy(p, x + i, y + j, src, sx + i, sy + j);
}

void AFX_engine::copy_pixbuf_block_line_to_drawable(afx_pixmap* p, afx_pixbuf* src, int x0, int y0, int x1, int y1,
                                                    int sx0, int sy0, int sx1, int sy1) {
  if (p == nullptr || src == nullptr || src->data == nullptr) return;
  // The line is walked top first: its source end points turn with it.
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    std::swap(sx0, sx1);
    std::swap(sy0, sy1);
  }
  const int dx = x1 - x0 < 0 ? x0 - x1 : x1 - x0;
  const int steps = dx > y1 - y0 ? dx : y1 - y0;
  // Counts only the calls flagged main.
  int k = 0;  // the pixel on the line, 0 ... steps
  afx_walk_unclipped_line(x0, y0, x1, y1, 255, [&](int x, int y, int, bool main) {
    if (!main) return;
    // The source point moves linearly with k over `steps`, the longer of the two spans: steps 4
    // with sx0 0 and sx1 8 gives 0, 2, 4, 6, 8.
    const int sx = steps == 0 ? sx0 : sx0 + (sx1 - sx0) * k / steps;
    const int sy = steps == 0 ? sy0 : sy0 + (sy1 - sy0) * k / steps;
    ++k;
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) copy(p, x + i, y + j, src, sx + i, sy + j);
  });
}

void AFX_engine::afx_save_pixmap_area(afx_pixmap* p, afx_pixbuf* pixbuf, int x, int y, int w, int h) {
  if (p == nullptr || pixbuf == nullptr) return;
  auto* a = static_cast<SavedArea*>(pixbuf->extra);
  // Kept from the last save when it is large enough.
  if (a == nullptr || a->rows < h || a->row < 4 * w) a = replace_saved_area(pixbuf, w, h);
  if (a == nullptr) return;
  a->w = w;
  a->h = h;
  save_into(a, p, x, y, 0);
}

void AFX_engine::afx_restore_pixmap_area(afx_pixmap* p, afx_pixbuf* pixbuf, int x, int y) {
  // Does nothing when no rectangle is saved.
  if (p == nullptr || pixbuf == nullptr || pixbuf->extra == nullptr) return;
  restore_from(static_cast<SavedArea*>(pixbuf->extra), p, x, y);
}

void AFX_engine::afx_save_pixmap_area_scaled(afx_pixmap* p, afx_pixbuf* pixbuf, int x, int y, int w, int h) {
  if (p == nullptr || pixbuf == nullptr) return;
  const afx_window_slot* slot = pixbuf_slot(pixbuf);
  const float s = slot != nullptr ? slot->scale : 1.0f;
  // Always a fresh, packed buffer whose size follows the window scale: 10 at 1.5 gives 15. The
  // corner (x, y) is used unscaled.
  SavedArea* a = replace_saved_area(pixbuf, static_cast<int>(w * s + 0.5f), static_cast<int>(h * s + 0.5f), true);
  if (a != nullptr) save_into(a, p, x, y, 0);
}

// The saved rectangle knows its own row length, packed or not.
void AFX_engine::afx_restore_pixmap_area_packed(afx_pixmap* p, afx_pixbuf* pixbuf, int x, int y) {
  afx_restore_pixmap_area(p, pixbuf, x, y);
}

void AFX_engine::afx_save_and_draw_pixbuf(afx_pixmap* p, afx_pixbuf* pixbuf, int sx, int sy, int dx, int dy, int w,
                                          int h) {
  if (p == nullptr || pixbuf == nullptr) return;
  SavedArea* a = replace_saved_area(pixbuf, w, h);
  // The rectangle the image will cover is saved first, so afx_restore_pixmap_area can put it back.
  // If the save's allocation fails, the image is still drawn and nothing is saved.
  if (a != nullptr) save_into(a, p, dx, dy, 255);
  afx_draw_pixbuf_fixed(p, pixbuf, sx, sy, dx, dy, w, h);
}
