// The macOS back buffer's record as the controls see it (the macOS back end
// supplies the real one): leading fields as in afx_pixbuf, RGBA pixels.
#pragma once

#include <cstdint>

struct afx_pixmap {
  uint32_t width;
  uint32_t height;
  uint32_t rowstride;
  unsigned char* data;
};
