/*
 * Builds a zeroed ZPixmap XImage in memory with a chosen size, depth, bits per pixel and colour
 * masks, owned by a unique_ptr that frees it through XDestroyImage, so format code runs without a
 * server.
 */
#pragma once
// Display images built in memory, without a server, for format tests.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <memory>

struct ImageDeleter {
  void operator()(XImage* i) const {
    if (i) XDestroyImage(i);
  }
};
using ImagePtr = std::unique_ptr<XImage, ImageDeleter>;

inline ImagePtr make_image(int w, int h, int depth, int bpp, unsigned long r, unsigned long g, unsigned long b) {
  auto* img = static_cast<XImage*>(std::calloc(1, sizeof(XImage)));
  img->width = w;
  img->height = h;
  img->format = ZPixmap;
  img->byte_order = LSBFirst;
  img->bitmap_unit = 32;
  img->bitmap_bit_order = LSBFirst;
  img->bitmap_pad = 32;
  img->depth = depth;
  img->bits_per_pixel = bpp;
  // Each row is rounded up to whole 32-bit units: 1 pixel at 16 bits takes 4 bytes, 4 pixels take
  // 8.
  img->bytes_per_line = ((w * bpp + 31) / 32) * 4;
  img->red_mask = r;
  img->green_mask = g;
  img->blue_mask = b;
  img->data = static_cast<char*>(std::calloc(static_cast<size_t>(img->bytes_per_line) * h, 1));
  XInitImage(img);
  return ImagePtr(img);
}
