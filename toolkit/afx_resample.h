#pragma once
// Separable Catmull-Rom scaling (a = -0.5) of an RGBA image into a back
// buffer of any pixel format, in 8.8 fixed point. The weights depend only on
// each destination column's and row's source position, so they are worked
// out once per column and per row; the result is the same, pixel for pixel,
// as evaluating the kernel for every pixel. Each back end hands the finished
// rows to a sink that stores them in its own format.
#include <cstdint>

struct AfxSourceImage {
  const unsigned char* data;  // R, G, B, A bytes
  int width;
  int height;
  int rowstride;
};

// Kernel weight for a distance of d / 256 pixels (d may be negative).
int afx_catrom_weight(int d);

// Receives n finished pixels of destination row y from column x on, each
// packed as R | G << 8 | B << 16.
typedef void (*afx_resample_row_sink)(void* context, int y, int x, const uint32_t* rgb, int n);

// Scaled copy of `src` into a destination of dst_width x dst_height, covering
// the destination rectangle (x, y, w, h) of the scaled image whose top-left
// pixel sits at (ox, oy). Never writes the destination's last column or row.
// A scale that is not a positive finite number copies nothing.
void afx_resample_catrom(const AfxSourceImage& src, int dst_width, int dst_height, int x, int y, int w, int h, int ox,
                         int oy, float scale, afx_resample_row_sink sink, void* context);

// The same arithmetic evaluated per pixel, one channel at a time; used to
// check the fast path.
void afx_resample_catrom_reference(const AfxSourceImage& src, int dst_width, int dst_height, int x, int y, int w, int h,
                                   int ox, int oy, float scale, afx_resample_row_sink sink, void* context);

// The same placement and clipping, one pass: each destination pixel weighs
// the 4 x 4 source pixels around its position by K(row) x K(column).
void afx_resample_catrom_one_pass(const AfxSourceImage& src, int dst_width, int dst_height, int x, int y, int w, int h,
                                  int ox, int oy, float scale, afx_resample_row_sink sink, void* context);

// The same placement and clipping, bilinear with 8-bit fractions.
void afx_resample_bilinear(const AfxSourceImage& src, int dst_width, int dst_height, int x, int y, int w, int h, int ox,
                           int oy, float scale, afx_resample_row_sink sink, void* context);
