// The macOS back buffer: RGBA bytes, top row first, rows of 4 x width bytes.
// Its leading fields match afx_pixbuf, so the panel controls and the raster
// operations draw into it as into a pixbuf. A pixmap owns its data.
#pragma once

#include <cstdint>

struct afx_pixmap {
  uint32_t width;
  uint32_t height;
  uint32_t rowstride;  // 4 x width
  unsigned char* data;
};
