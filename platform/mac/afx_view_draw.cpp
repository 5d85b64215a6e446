// Presenting a pixmap rectangle in a view through CoreGraphics: plain,
// dimmed and grey.
#include <cstdlib>
#include <cstring>

#include "AFX_engine.h"

namespace {

// Source rectangle in pixmap pixels.
struct Rect {
  int x, y, w, h;
};

// The source rectangle kept inside the pixmap; false when nothing is left.
bool clamp_source(const afx_pixmap* p, int sx, int sy, int sw, int sh, Rect* r) {
  const int width = static_cast<int>(p->width), height = static_cast<int>(p->height);
  // Origins are clamped into 0 ... size and the width and height cut to what remains, so an origin
  // at or past the edge leaves zero: a width of 100 and sx 120 gives x 100, w 0, and the call
  // returns false.
  r->x = sx < 0 ? 0 : (sx > width ? width : sx);
  r->y = sy < 0 ? 0 : (sy > height ? height : sy);
  r->w = sw > width - r->x ? width - r->x : sw;
  r->h = sh > height - r->y ? height - r->y : sh;
  return r->w > 0 && r->h > 0;
}

unsigned char* at(afx_pixmap* p, int x, int y) {
  // Four bytes a pixel, rows rowstride bytes apart; the size_t products keep large offsets from
  // overflowing int.
  return p->data + static_cast<size_t>(y) * p->rowstride + static_cast<size_t>(x) * 4;
}

void dim(unsigned char* px, int, int) {
  // Halves the first three bytes (200 becomes 100) and leaves the fourth, alpha, as it is.
  px[0] >>= 1;
  px[1] >>= 1;
  px[2] >>= 1;
}

// Rows whose (row x int(256 / scale)) has bit 9 set stay light, the others
// are 1/8 darker: bands two points high at any backing scale.
void grey(unsigned char* px, int row, int inverse_scale) {
  // The weights sum to 7/8, so white (255) becomes 63 + 127 + 31 = 221.
  int v = px[0] / 4 + px[1] / 2 + px[2] / 8;
  // At scale 2 the factor is 128, so bit 9 flips every 4 rows; at scale 1 it is 256 and flips
  // every 2 rows. Dark rows drop by v/8 (221 becomes 194).
  if (((row * inverse_scale) & 0x200) == 0) v -= v / 8;
  px[0] = px[1] = px[2] = static_cast<unsigned char>(v);
}

}  // namespace

CGColorSpaceRef AFX_engine::AFXCreateColorSpace() { return CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB); }

void AFX_engine::afx_draw_pixmap_to_view(afx_pixmap* pixmap, CGContext* ctx, int sx, int sy, double dx, double dy,
                                         int sw, int sh, double dw, double dh) {
  Rect r;
  if (pixmap == nullptr || pixmap->data == nullptr || ctx == nullptr || !clamp_source(pixmap, sx, sy, sw, sh, &r))
    return;
  CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
  // The bitmap context reads the pixmap's own memory from the clamped corner, with the pixmap's
  // row stride skipping the rest of each row.
  CGContextRef bitmap = CGBitmapContextCreate(at(pixmap, r.x, r.y), static_cast<size_t>(r.w), static_cast<size_t>(r.h),
                                              8, pixmap->rowstride, space, kCGImageAlphaPremultipliedLast);
  CGColorSpaceRelease(space);
  CGImageRef image = CGBitmapContextCreateImage(bitmap);
  // Flip around the rectangle so that the pixmap's top row shows at the top
  // of the rectangle in the view's flipped coordinates.
  const float flip = static_cast<float>(dy) + static_cast<float>(dy) + static_cast<float>(dh);
  CGContextSaveGState(ctx);
  // Together with the scale below this maps y to 2dy + dh - y, which turns the rectangle onto
  // itself: with dy 10 and dh 20, y 10 goes to 30 and 30 goes to 10.
  CGContextTranslateCTM(ctx, 0, flip);
  CGContextScaleCTM(ctx, 1, -1);
  CGContextDrawImage(ctx, CGRectMake(dx, dy, dw, dh), image);
  // Restoring the state keeps the flip out of the view's later drawing.
  CGContextRestoreGState(ctx);
  CGContextRelease(bitmap);
  CGImageRelease(image);
}

void AFX_engine::draw_pixmap_changed(afx_pixmap* pixmap, CGContext* ctx, int sx, int sy, double dx, double dy, int sw,
                                     int sh, double dw, double dh, void (*change)(unsigned char*, int, int), int k) {
  Rect r;
  if (pixmap == nullptr || pixmap->data == nullptr || ctx == nullptr || !clamp_source(pixmap, sx, sy, sw, sh, &r))
    return;
  const size_t line = static_cast<size_t>(r.w) * 4;
  // When the copy cannot be allocated nothing is drawn.
  unsigned char* saved = static_cast<unsigned char*>(std::malloc(line * static_cast<size_t>(r.h)));
  if (saved == nullptr) return;
  for (int y = 0; y < r.h; ++y) {
    unsigned char* row = at(pixmap, r.x, r.y + y);
    std::memcpy(saved + line * y, row, line);
    // Each pixel is changed in place, and the callback gets its absolute pixmap row.
    for (int x = 0; x < r.w; ++x) change(row + x * 4, r.y + y, k);
  }
  afx_draw_pixmap_to_view(pixmap, ctx, r.x, r.y, dx, dy, r.w, r.h, dw, dh);
  // Puts the saved rows back, so the pixmap leaves this call as it came in.
  for (int y = 0; y < r.h; ++y) std::memcpy(at(pixmap, r.x, r.y + y), saved + line * y, line);
  std::free(saved);
}

void AFX_engine::afx_draw_dim_pixmap_to_view(afx_pixmap* pixmap, CGContext* ctx, int sx, int sy, double dx, double dy,
                                             int sw, int sh, double dw, double dh) {
  draw_pixmap_changed(pixmap, ctx, sx, sy, dx, dy, sw, sh, dw, dh, dim, 0);
}

void AFX_engine::afx_draw_mono_pixmap_to_view(afx_pixmap* pixmap, CGContext* ctx, int sx, int sy, double dx, double dy,
                                              int sw, int sh, double dw, double dh, double backing_scale) {
  // A non-positive scale falls back to 256, the value for scale 1.
  const int inverse_scale = backing_scale > 0.0 ? static_cast<int>(256.0 / backing_scale) : 256;
  draw_pixmap_changed(pixmap, ctx, sx, sy, dx, dy, sw, sh, dw, dh, grey, inverse_scale);
}
