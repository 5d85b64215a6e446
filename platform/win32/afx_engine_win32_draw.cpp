// AFX_engine, Win32 section: the DIB back buffer with its background pattern,
// copies of images into it (plain, blended, resampled), its presentation to a
// window (plain, dimmed, grey), redraw requests and the panel images from the
// module's resources.
#include <cstdlib>
#include <cstring>

#include "AFX_engine.h"
#include "afx_blend.h"
#include "afx_resample.h"
#include "afx_win32.h"

namespace {

// Makes a w x h, 24-bit, top-down DIB section for the given device context and returns null for a
// non-positive size or a failed allocation. When GDI fails, it frees whatever was already made.
// The pixel memory belongs to the bitmap, so `bits` stays valid until afx_pixmap_destroy deletes
// it.
afx_pixmap* new_dib(HDC dc, int w, int h) {
  if (w <= 0 || h <= 0) return nullptr;
  auto* p = static_cast<afx_pixmap*>(std::calloc(1, sizeof(afx_pixmap)));
  if (p == nullptr) return nullptr;
  BITMAPINFOHEADER& hdr = p->info.bmiHeader;
  hdr.biSize = sizeof(BITMAPINFOHEADER);
  hdr.biWidth = w;
  hdr.biHeight = -h;  // top-down: the first row in memory is the top row
  hdr.biPlanes = 1;
  hdr.biBitCount = 24;
  hdr.biCompression = BI_RGB;
  hdr.biSizeImage = static_cast<DWORD>(w * h * 3);
  void* bits = nullptr;
  p->bitmap = CreateDIBSection(dc, &p->info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (p->bitmap == nullptr || bits == nullptr) {
    if (p->bitmap != nullptr) DeleteObject(p->bitmap);
    std::free(p);
    return nullptr;
  }
  p->bits = static_cast<unsigned char*>(bits);
  // Rows in memory are `stride` bytes apart rather than 3 w, and pixel_at steps by it, so every
  // row walk here must use the stride and not the width.
  p->stride = afx_dib_stride(w);
  p->width = w;
  p->height = h;
  return p;
}

// No bounds check: x must be in 0 .. width - 1 and y in 0 .. height - 1. The ptrdiff_t casts keep
// y times stride from overflowing int on large buffers. With a stride of 12, (2, 1) sits at byte
// 12 + 6 = 18.
inline unsigned char* pixel_at(afx_pixmap* p, int x, int y) {
  return p->bits + static_cast<std::ptrdiff_t>(y) * p->stride + 3 * static_cast<std::ptrdiff_t>(x);
}

// DIB bytes run blue, green, red, so the R, G, B arguments are written in reverse order. Values
// are cut to their low byte, not clamped.
inline void put_rgb(unsigned char* d, int r, int g, int b) {
  d[0] = static_cast<unsigned char>(b);
  d[1] = static_cast<unsigned char>(g);
  d[2] = static_cast<unsigned char>(r);
}

// Row callback for the resamplers. `context` is the target afx_pixmap, and the n packed pixels are
// written rightward from (x, y). Red is the low byte, green bits 8 to 15 and blue bits 16 to 23,
// so 0x00FF8040 becomes R 0x40, G 0x80, B 0xFF.
void put_bgr_row(void* context, int y, int x, const uint32_t* rgb, int n) {
  unsigned char* d = pixel_at(static_cast<afx_pixmap*>(context), x, y);
  for (int k = 0; k < n; ++k, d += 3) put_rgb(d, rgb[k] & 255, (rgb[k] >> 8) & 255, (rgb[k] >> 16) & 255);
}

// Halves every byte (the dimmed look).
void dim_bytes(afx_pixmap* p) {
  // Covers the whole buffer, row padding included; e.g. 200 becomes 100.
  const size_t n = static_cast<size_t>(p->stride) * p->height;
  for (size_t i = 0; i < n; ++i) p->bits[i] >>= 1;
}

// Grey with darker bands: v = R/4 + G/2 + B/8; rows whose (y * int(256 / scale))
// has bit 9 set keep v, the others become v - v/8.
void mono_bytes(afx_pixmap* p, float scale) {
  // At scale 1, step is 256, so bit 9 of y * 256 flips every two rows: rows 0 and 1 are darkened
  // and rows 2 and 3 keep v. At scale 2, step is 128 and the bands are four rows tall.
  const int step = static_cast<int>(256.0f / scale);
  for (int y = 0; y < p->height; ++y) {
    const bool light = ((y * step) & 0x200) != 0;
    unsigned char* d = pixel_at(p, 0, y);
    for (int x = 0; x < p->width; ++x, d += 3) {
      // d[2] is red, d[1] green and d[0] blue. The weights add up to 7/8, so white gives 63 + 127
      // + 31 = 221 on light rows and 221 - 27 = 194 on dark ones.
      int v = d[2] / 4 + d[1] / 2 + d[0] / 8;
      if (!light) v -= v / 8;
      d[0] = d[1] = d[2] = static_cast<unsigned char>(v);
    }
  }
}

}  // namespace

// ---- Back buffer ----------------------------------------------------------------

afx_pixmap* AFX_engine::afx_pixmap_create_fixed(int w, int h, int r, int g, int b, int grip, int margin, int period,
                                                int dot, int window) {
  // The buffer is exactly w x h, not scaled. Each pixel is the grip, a dot or black. The dot
  // colour is each channel at 2/7, so 255 gives 65280 / 896 = 72.
  afx_pixmap* p = new_dib(windows[window].window_dc, w, h);
  if (p == nullptr) return nullptr;
  const int dr = 256 * r / 896, dg = 256 * g / 896, db = 256 * b / 896;
  const int f = grip / 5;
  for (int i = 0; i < h; ++i) {
    unsigned char* d = pixel_at(p, 0, i);
    for (int j = 0; j < w; ++j, d += 3) {
      // k and e count pixels leftward and upward from the point `margin` in from the lower-right
      // corner. A grip x grip square from there is the grip area; its pixels outside the corner
      // triangle k + e < grip, or between dots, are black.
      const int k = w - margin - 1 - j, e = h - margin - 1 - i;
      if (k >= 0 && k < grip && e >= 0 && e < grip) {
        // The resize grip: a dotted orange triangle in the lower-right corner.
        if (f > 0 && k + e < grip && k % f < f / 2 && e % f < f / 2)
          put_rgb(d, 197, 142, 0);
        else
          put_rgb(d, 0, 0, 0);
      } else if (period > 0 && i % period < dot && j % period < dot) {
        put_rgb(d, dr, dg, db);
      } else {
        put_rgb(d, 0, 0, 0);
      }
    }
  }
  return p;
}

// The size follows the window scale with 8 spare pixels each way: 100 at scale 1.5 gives int(158)
// = 158.
afx_pixmap* AFX_engine::afx_pixmap_create(int w, int h, int window) {
  const float s = windows[window].scale;
  return new_dib(windows[window].window_dc, static_cast<int>(w * s + 8), static_cast<int>(h * s + 8));
}

// Null is ignored. Every presentation in this file selects the bitmap only for the copy, so it is
// not left selected when deleted here.
void AFX_engine::afx_pixmap_destroy(afx_pixmap* pixmap) {
  if (pixmap == nullptr) return;
  DeleteObject(pixmap->bitmap);
  std::free(pixmap);
}

// Copies w x h image pixels from (sx, sy) to (dx, dy) one to one. Image pixels are 4 bytes with R,
// G, B first, and the fourth is ignored. Nothing is clipped, so both rectangles must lie inside
// their buffers.
void AFX_engine::afx_blit_pixbuf_fixed(afx_pixmap* dst, afx_pixbuf* src, int sx, int sy, int dx, int dy, int w, int h) {
  if (dst == nullptr || src == nullptr || src->data == nullptr) return;
  for (int row = 0; row < h; ++row) {
    const unsigned char* s = afx_pixbuf_pixel(src, sx, sy + row);
    unsigned char* d = pixel_at(dst, dx, dy + row);
    for (int col = 0; col < w; ++col, s += 4, d += 3) put_rgb(d, s[0], s[1], s[2]);
  }
}

// Like afx_blit_pixbuf_fixed, but each destination channel goes through afx_blend_channel with the
// image channel and the image's fourth byte as the weight.
void AFX_engine::afx_draw_pixbuf_fixed(afx_pixmap* dst, afx_pixbuf* src, int sx, int sy, int dx, int dy, int w, int h) {
  if (dst == nullptr || src == nullptr || src->data == nullptr) return;
  for (int row = 0; row < h; ++row) {
    const unsigned char* s = afx_pixbuf_pixel(src, sx, sy + row);
    unsigned char* d = pixel_at(dst, dx, dy + row);
    for (int col = 0; col < w; ++col, s += 4, d += 3)
      put_rgb(d, afx_blend_channel(d[2], s[0], s[3]), afx_blend_channel(d[1], s[1], s[3]),
              afx_blend_channel(d[0], s[2], s[3]));
  }
}

// Gives the image's window slot, or null when its window index is out of range or the slot is
// unused. The callers treat null as scale 1.
const afx_window_slot* AFX_engine::pixbuf_slot(const afx_pixbuf* pixbuf) const {
  const int window = pixbuf->window;
  return window >= 0 && window < AFX_MAX_WINDOWS && windows[window].in_use ? &windows[window] : nullptr;
}

namespace {

// Fills int(w x s - 0.5) x int(h x s - 0.5) back-buffer pixels from (dx, dy)
// with the image rectangle from (sx, sy) magnified: each pixel steps
// `inverse` (16.16) through the image and interpolates its four neighbours
// bilinearly with 8-bit fractions (the last row and column stand in for
// their missing neighbours). With `blend` the result is weighed onto the
// back buffer by its interpolated alpha, else copied.
void copy_magnified(afx_pixmap* dst, afx_pixbuf* src, int sx, int sy, int dx, int dy, int w, int h, float s,
                    int inverse, bool blend) {
  // Example: w 10 at scale 1.5 gives int(14.5) = 14 output pixels. With inverse 43690, v = 3 gives
  // pv = 131070, so the source row is sy + 1 and the fraction p is 511 & 255 = 255.
  const int dw = static_cast<int>(w * s - 0.5f), dh = static_cast<int>(h * s - 0.5f);
  for (int v = 0; v < dh; ++v) {
    const long long pv = static_cast<long long>(inverse) * v;
    const int r = sy + static_cast<int>(pv >> 16), p = static_cast<int>((pv >> 8) & 255);
    // The clamp uses the last row of the whole image, not of the rectangle, so r1 can come from
    // below sy + h.
    const int r1 = r < src->height - 1 ? r + 1 : r;
    unsigned char* d = pixel_at(dst, dx, dy + v);
    for (int u = 0; u < dw; ++u, d += 3) {
      const long long pu = static_cast<long long>(inverse) * u;
      const int m = sx + static_cast<int>(pu >> 16), q = static_cast<int>((pu >> 8) & 255);
      const int m1 = m < src->width - 1 ? m + 1 : m;
      const unsigned char* a0 = afx_pixbuf_pixel(src, m, r);
      const unsigned char* a1 = afx_pixbuf_pixel(src, m1, r);
      const unsigned char* b0 = afx_pixbuf_pixel(src, m, r1);
      const unsigned char* b1 = afx_pixbuf_pixel(src, m1, r1);
      // The four weights always add up to 65536, so the >> 16 below normalises them. p = q = 128
      // gives 16384 each, the plain mean of the four neighbours. The largest sum, 255 x 65536,
      // still fits an int.
      const int w00 = (256 - p) * (256 - q), w01 = q * (256 - p), w10 = p * (256 - q), w11 = p * q;
      int c[4];
      // Channel 3, the weight, is interpolated the same way as the colours, so blending uses a
      // smoothed weight.
      for (int ch = 0; ch < 4; ++ch) c[ch] = (w00 * a0[ch] + w01 * a1[ch] + w10 * b0[ch] + w11 * b1[ch]) >> 16;
      if (blend)
        put_rgb(d, afx_blend_channel(d[2], c[0], c[3]), afx_blend_channel(d[1], c[1], c[3]),
                afx_blend_channel(d[0], c[2], c[3]));
      else
        put_rgb(d, c[0], c[1], c[2]);
    }
  }
}

}  // namespace

// Copies one to one when the image has no window slot or its scale is exactly 1. Otherwise it
// magnifies with the slot's scale and inverse_scale.
void AFX_engine::afx_blit_pixbuf_at_window_scale(afx_pixmap* dst, afx_pixbuf* src, int sx, int sy, int dx, int dy,
                                                 int w, int h) {
  if (dst == nullptr || src == nullptr || src->data == nullptr) return;
  const afx_window_slot* slot = pixbuf_slot(src);
  if (slot == nullptr || slot->scale == 1.0f)
    afx_blit_pixbuf_fixed(dst, src, sx, sy, dx, dy, w, h);
  else
    copy_magnified(dst, src, sx, sy, dx, dy, w, h, slot->scale, slot->inverse_scale, false);
}

void AFX_engine::afx_draw_pixbuf_at_window_scale(afx_pixmap* dst, afx_pixbuf* src, int sx, int sy, int dx, int dy,
                                                 int w, int h) {
  if (dst == nullptr || src == nullptr || src->data == nullptr) return;
  const afx_window_slot* slot = pixbuf_slot(src);
  if (slot == nullptr || slot->scale == 1.0f)
    afx_draw_pixbuf_fixed(dst, src, sx, sy, dx, dy, w, h);
  else
    copy_magnified(dst, src, sx, sy, dx, dy, w, h, slot->scale, slot->inverse_scale, true);
}

// Describes the image as an AfxSourceImage and lets afx_resample_catrom write each row through
// put_bgr_row into dst. The destination's own width and height go along, and the other arguments
// pass through unchanged.
void AFX_engine::afx_stretch_copy_pixmap_CATROM2(afx_pixbuf* src, afx_pixmap* dst, int x, int y, int w, int h, int ox,
                                                 int oy, float scale) {
  if (dst == nullptr || src == nullptr || src->data == nullptr) return;
  const AfxSourceImage image{src->data, src->width, src->height, src->rowstride};
  afx_resample_catrom(image, dst->width, dst->height, x, y, w, h, ox, oy, scale, put_bgr_row, dst);
}

// Same hand-off as afx_stretch_copy_pixmap_CATROM2, but to afx_resample_catrom_one_pass.
void AFX_engine::afx_stretch_copy_pixmap_CATROM(afx_pixbuf* src, afx_pixmap* dst, int x, int y, int w, int h, int ox,
                                                int oy, float scale) {
  if (dst == nullptr || src == nullptr || src->data == nullptr) return;
  const AfxSourceImage image{src->data, src->width, src->height, src->rowstride};
  afx_resample_catrom_one_pass(image, dst->width, dst->height, x, y, w, h, ox, oy, scale, put_bgr_row, dst);
}

// Same hand-off, to afx_resample_bilinear.
void AFX_engine::afx_stretch_copy_pixmap(afx_pixbuf* src, afx_pixmap* dst, int x, int y, int w, int h, int ox, int oy,
                                         float scale) {
  if (dst == nullptr || src == nullptr || src->data == nullptr) return;
  const AfxSourceImage image{src->data, src->width, src->height, src->rowstride};
  afx_resample_bilinear(image, dst->width, dst->height, x, y, w, h, ox, oy, scale, put_bgr_row, dst);
}

// ---- Presentation -----------------------------------------------------------------

void AFX_engine::afx_draw_afx_drawable(int window, afx_pixmap* pixmap, int sx, int sy, int dx, int dy, int w, int h) {
  if (pixmap == nullptr) return;
  // Clamps the source corner into the buffer and trims w and h to what remains. With width 100, sx
  // 120 becomes 100 and w at most 0, so nothing is copied. dx, dy and the window index are not
  // checked.
  sx = sx < 0 ? 0 : (sx > pixmap->width ? pixmap->width : sx);
  sy = sy < 0 ? 0 : (sy > pixmap->height ? pixmap->height : sy);
  if (w > pixmap->width - sx) w = pixmap->width - sx;
  if (h > pixmap->height - sy) h = pixmap->height - sy;
  afx_window_slot& s = windows[window];
  // The bitmap is selected only for the copy, so it can be re-created between paints.
  HGDIOBJ previous = SelectObject(s.memory_dc, pixmap->bitmap);
  BitBlt(s.window_dc, dx, dy, w, h, s.memory_dc, sx, sy, SRCCOPY);
  SelectObject(s.memory_dc, previous);
}

namespace {

// Changes the whole back buffer, copies the rectangle to the window, and puts
// every byte back: the back buffer is unchanged afterwards. Without memory
// for the copy the rectangle is shown unchanged.
template <class Change>
void present_changed(afx_window_slot& s, afx_pixmap* p, int sx, int sy, int dx, int dy, int w, int h, Change change) {
  // The saved copy spans the whole buffer, padding included, because `change` rewrites every byte.
  // The change happens before the copy to the window, and the bytes go back only after the bitmap
  // is deselected.
  const size_t n = static_cast<size_t>(p->stride) * p->height;
  auto* saved = static_cast<unsigned char*>(std::malloc(n));
  if (saved != nullptr) {
    std::memcpy(saved, p->bits, n);
    change(p);
  }
  HGDIOBJ previous = SelectObject(s.memory_dc, p->bitmap);
  BitBlt(s.window_dc, dx, dy, w, h, s.memory_dc, sx, sy, SRCCOPY);
  SelectObject(s.memory_dc, previous);
  if (saved != nullptr) {
    std::memcpy(p->bits, saved, n);
    std::free(saved);
  }
}

}  // namespace

void AFX_engine::afx_draw_afx_drawable_dim(int window, afx_pixmap* pixmap, int sx, int sy, int dx, int dy, int w,
                                           int h) {
  if (pixmap == nullptr) return;
  // Unlike afx_draw_afx_drawable, the rectangle is passed to BitBlt without clamping.
  present_changed(windows[window], pixmap, sx, sy, dx, dy, w, h, dim_bytes);
}

void AFX_engine::afx_draw_afx_drawable_mono(int window, afx_pixmap* pixmap, int sx, int sy, int dx, int dy, int w,
                                            int h, float scale) {
  if (pixmap == nullptr) return;
  // The lambda carries the scale, so the band height follows the window scale.
  present_changed(windows[window], pixmap, sx, sy, dx, dy, w, h, [scale](afx_pixmap* p) { mono_bytes(p, scale); });
}

// ---- Redraw requests ---------------------------------------------------------------

void AFX_engine::afx_queue_afx_draw_area_fixed(int window, int x, int y, int w, int h) {
  // The right and bottom edges are exclusive. FALSE asks for no background erase; the area is
  // drawn at the next paint.
  RECT r = {x, y, x + w, y + h};
  InvalidateRect(windows[window].hwnd, &r, FALSE);
}

void AFX_engine::afx_queue_afx_draw_area_scaled(int window, int x, int y, int w, int h) {
  const float s = windows[window].scale;
  // Only the size is scaled and the origin is taken as is: w 10 at 1.5 gives int(15.5) = 15.
  RECT r = {x, y, x + static_cast<int>(w * s + 0.5f), y + static_cast<int>(h * s + 0.5f)};
  InvalidateRect(windows[window].hwnd, &r, FALSE);
}

void AFX_engine::afx_fill_rect(int window, int r, int g, int b, int x, int y, int w, int h) {
  RECT rc = {x, y, x + w, y + h};
  // Draws straight onto the window's device context, not the back buffer. The brush is made and
  // deleted on every call.
  HBRUSH brush = CreateSolidBrush(RGB(r, g, b));
  FillRect(windows[window].window_dc, &rc, brush);
  DeleteObject(brush);
}

// ---- Images from resources -------------------------------------------------------

afx_pixbuf* AFX_engine::afx_pixbuf_new_from_inline(int id, int window) {
  // Looks up a "BINARY" resource by the id's low 16 bits, and any failed step gives null. The data
  // and its size then go to the global afx_pixbuf_new_from_inline.
  HRSRC found = FindResourceA(module_instance, MAKEINTRESOURCEA(id & 0xFFFF), "BINARY");
  if (found == nullptr) return nullptr;
  HGLOBAL loaded = LoadResource(module_instance, found);
  if (loaded == nullptr) return nullptr;
  const void* data = LockResource(loaded);
  if (data == nullptr) return nullptr;
  // The resource stays mapped for the module's life; the image points into it.
  return ::afx_pixbuf_new_from_inline(static_cast<const unsigned char*>(data), SizeofResource(module_instance, found),
                                      window);
}
