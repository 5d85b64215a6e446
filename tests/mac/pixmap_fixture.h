// Pixmaps for the macOS back end's tests: made by the engine, with pixel
// access by (x, y).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "AFX_engine.h"

using Rgba = std::array<int, 4>;

struct TestPixmap {
  AFX_engine* engine;
  afx_pixmap* p;
  // Every pixel is then set to fill, so the background and grip that the engine paints are
  // overwritten before any test reads them.
  TestPixmap(AFX_engine* e, int w, int h, Rgba fill = {0, 0, 0, 255})
      : engine(e), p(e->afx_pixmap_create_fixed(w, h, 0, 0, 0, 5, 0, 1 << 20, 0)) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) set(x, y, fill);
  }
  ~TestPixmap() { engine->afx_pixmap_destroy(p); }
  // Copies are deleted because the destructor destroys p, and two copies would destroy it twice.
  TestPixmap(const TestPixmap&) = delete;
  TestPixmap& operator=(const TestPixmap&) = delete;

  unsigned char* px(int x, int y) const { return p->data + static_cast<size_t>(y) * p->rowstride + x * 4; }
  Rgba at(int x, int y) const {
    const unsigned char* q = px(x, y);
    return {q[0], q[1], q[2], q[3]};
  }
  void set(int x, int y, Rgba c) const {
    for (int i = 0; i < 4; ++i) px(x, y)[i] = static_cast<unsigned char>(c[i]);
  }
  // Copies rowstride times height bytes, padding included, so a test can compare the whole buffer
  // before and after a call.
  std::vector<unsigned char> bytes() const {
    return std::vector<unsigned char>(p->data, p->data + static_cast<size_t>(p->rowstride) * p->height);
  }
};
