#pragma once
// Separable Catmull-Rom scaling (a = -0.5) of an RGBA image into a display
// image, in 8.8 fixed point. The weights depend only on each destination
// column's and row's source position, so they are worked out once per column
// and per row; the result is the same, pixel for pixel, as evaluating the
// kernel for every pixel.
// The arithmetic is the toolkit's (afx_resample.h); this stores its rows in
// the display image's pixel format.
#include "afx_pixel_format.h"
#include "afx_resample.h"

// Scaled copy of `src` into `dst`, covering the destination rectangle
// (x, y, w, h) of the scaled image whose top-left pixel sits at (ox, oy).
// Never writes the destination's last column or row. A scale that is not a
// positive finite number copies nothing.
void afx_catrom_scaled_copy(const AfxSourceImage& src, XImage* dst, const AfxPixelPacker& pk, int x, int y, int w,
                            int h, int ox, int oy, float scale);

// The same arithmetic evaluated per pixel, one channel at a time; used to
// check the fast path.
void afx_catrom_scaled_copy_reference(const AfxSourceImage& src, XImage* dst, const AfxPixelPacker& pk, int x, int y,
                                      int w, int h, int ox, int oy, float scale);
