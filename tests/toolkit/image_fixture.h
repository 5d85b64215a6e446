// Small helpers for drawing tests: owned images filled with one colour,
// pixel access and whole-image comparison.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "afx_pixbuf.h"

using Rgba = std::array<int, 4>;

// Owns its pixbuf: it is allocated with the _with_allocation constructor and released with the
// matching destroy, and copying is deleted so one buffer is never destroyed twice.
struct TestImage {
  afx_pixbuf* p;
  TestImage(int w, int h, Rgba fill) : p(afx_pixbuf_new_with_allocation(w, h, 0)) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) set(x, y, fill);
  }
  ~TestImage() { afx_pixbuf_destroy_with_allocation(p); }
  TestImage(const TestImage&) = delete;
  TestImage& operator=(const TestImage&) = delete;

  Rgba at(int x, int y) const {
    const unsigned char* px = afx_pixbuf_pixel(p, x, y);
    return {px[0], px[1], px[2], px[3]};
  }
  void set(int x, int y, Rgba c) {
    unsigned char* px = afx_pixbuf_pixel(p, x, y);
    for (int i = 0; i < 4; ++i) px[i] = static_cast<unsigned char>(c[i]);
  }
  std::vector<unsigned char> bytes() const {
    // Copies rowstride * height bytes, padding included, so only images of equal size and stride
    // compare equal.
    return std::vector<unsigned char>(p->data, p->data + static_cast<std::size_t>(p->rowstride) * p->height);
  }
};
