// AFX_engine's macOS members: back buffers, copies of images into them, the
// mouse reference and the view size.
#include <cstdlib>
#include <cstring>

#include "AFX_engine.h"
#include "afx_blend.h"

AFX_engine::AFX_engine() : last_mouse_x(0.0f), last_mouse_y(0.0f), view_width(0), view_height(0) {
  afx_build_gamma_table();
}

AFX_engine::~AFX_engine() = default;

// The window argument is ignored: the result is always 1.
float AFX_engine::afx_get_scale_factor(int) { return 1.0f; }

afx_pixmap* AFX_engine::afx_pixmap_create_fixed(int w, int h, int r, int g, int b, int grip, int margin, int period,
                                                int dot) {
  // A period of 0 or less is rejected because it is used as a modulus below.
  if (w <= 0 || h <= 0 || period <= 0) return nullptr;
  afx_pixmap* p = static_cast<afx_pixmap*>(std::calloc(1, sizeof(afx_pixmap)));
  // One spare pixel per row and one spare row, as the resamplers' readers expect.
  unsigned char* data =
      static_cast<unsigned char*>(std::calloc((static_cast<size_t>(w) * 4 + 4) * (static_cast<size_t>(h) + 1), 1));
  // Both blocks are freed if either allocation failed; free ignores a null pointer.
  if (p == nullptr || data == nullptr) {
    std::free(p);
    std::free(data);
    return nullptr;
  }
  p->width = static_cast<uint32_t>(w);
  p->height = static_cast<uint32_t>(h);
  // Rows have no padding, so the spare bytes from the allocation lie after the last row.
  p->rowstride = static_cast<uint32_t>(w) * 4;
  p->data = data;
  // 256/896 is 2/7: r = 224 gives 64, and the maximum of 255 gives 72, so the result fits in a
  // byte.
  const unsigned char dot_r = static_cast<unsigned char>(r * 256 / 896);
  const unsigned char dot_g = static_cast<unsigned char>(g * 256 / 896);
  const unsigned char dot_b = static_cast<unsigned char>(b * 256 / 896);
  // The grip's dot spacing; when grip < 5, f is 0 and the grip area stays black.
  const int f = grip / 5;
  for (int i = 0; i < h; ++i) {
    unsigned char* px = data + static_cast<size_t>(i) * p->rowstride;
    for (int j = 0; j < w; ++j, px += 4) {
      px[0] = px[1] = px[2] = 0;
      px[3] = 255;
      // A grip x grip square whose lower-right corner sits margin pixels in from the pixmap's
      // right and bottom edges.
      const bool in_grip =
          j >= w - grip - margin && j <= w - margin - 1 && i >= h - grip - margin && i <= h - margin - 1;
      if (in_grip) {
        // Distances from the square's lower-right corner.
        const int k = w - margin - 1 - j, e = h - margin - 1 - i;
        // k + e < grip keeps the triangle toward the corner; the modulus tests draw dots f/2
        // pixels wide every f pixels, for example at k and e = 0, 3, 6 when grip is 15.
        if (k + e < grip && f > 0 && k % f < f / 2 && e % f < f / 2) {
          px[0] = 197;
          px[1] = 142;
        }
      } else if (i % period < dot && j % period < dot) {
        px[0] = dot_r;
        px[1] = dot_g;
        px[2] = dot_b;
      }
    }
  }
  return p;
}

void AFX_engine::afx_pixmap_destroy(afx_pixmap* pixmap) {
  if (pixmap == nullptr) return;
  std::free(pixmap->data);
  std::free(pixmap);
}

void AFX_engine::afx_draw_pixbuf_fixed(afx_pixmap* dst, afx_pixbuf* src, int sx, int sy, int dx, int dy, int w, int h) {
  if (dst == nullptr || src == nullptr || h <= 0) return;
  for (int row = 0; row < h; ++row) {
    // There is no clipping: the caller keeps both rectangles inside their images.
    const unsigned char* s = afx_pixbuf_pixel(src, sx, sy + row);
    unsigned char* d = dst->data + static_cast<size_t>(dy + row) * dst->rowstride + static_cast<size_t>(dx) * 4;
    // Each source pixel's RGB is blended into the destination by its own alpha.
    for (int col = 0; col < w; ++col, s += 4, d += 4) afx_blend_rgb(d, s[0], s[1], s[2], s[3]);
  }
}

void AFX_engine::afx_blit_pixbuf_fixed(afx_pixmap* dst, afx_pixbuf* src, int sx, int sy, int dx, int dy, int w, int h) {
  if (dst == nullptr || src == nullptr || h <= 0 || w <= 0) return;
  // Unlike the blend above, the source alpha bytes are copied too.
  for (int row = 0; row < h; ++row)
    std::memcpy(dst->data + static_cast<size_t>(dy + row) * dst->rowstride + static_cast<size_t>(dx) * 4,
                afx_pixbuf_pixel(src, sx, sy + row), static_cast<size_t>(w) * 4);
}

void AFX_engine::draw_masked_thin_wu_line_to_drawable(afx_pixmap* dst, float x0, float y0, float x1, float y1,
                                                      float clip_x, float clip_y, float clip_w, float clip_h, int r,
                                                      int g, int b, int alpha) {
  if (dst == nullptr) return;
  // The view shares the pixmap's bytes; this relies on afx_pixmap's leading fields matching
  // afx_pixbuf.
  afx_pixbuf view{};
  view.width = static_cast<int32_t>(dst->width);
  view.height = static_cast<int32_t>(dst->height);
  view.rowstride = static_cast<int32_t>(dst->rowstride);
  view.data = dst->data;
  draw_masked_thin_wu_line_to_pixbuf(&view, x0, y0, x1, y1, clip_x, clip_y, clip_w, clip_h, r, g, b, alpha);
}

void AFX_engine::init_mouse(float x, float y) {
  last_mouse_x = x;
  last_mouse_y = y;
}

float AFX_engine::get_mouse_delta_x(float x) {
  // Moving from x = 100 to x = 110 returns 10, and the new position becomes the reference.
  const float d = x - last_mouse_x;
  last_mouse_x = x;
  return d;
}

float AFX_engine::get_mouse_delta_y(float y) {
  // Operands are reversed relative to x: moving from y = 100 to y = 90 returns +10.
  const float d = last_mouse_y - y;
  last_mouse_y = y;
  return d;
}

void AFX_engine::afx_set_view_dimensions(int w, int h) {
  view_width = w;
  view_height = h;
}
