// windows.h as the back end's sources use it, and the back buffer record.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <windowsx.h>
#include <shellapi.h>

// The back buffer: a top-down 24-bit DIB section, pixels B, G, R, rows top
// first, `stride` bytes apart (3 x width rounded up to a multiple of 4).
struct afx_pixmap {
  BITMAPINFO info;
  HBITMAP bitmap;
  unsigned char* bits;  // owned by the DIB section
  int stride;
  int width;
  int height;
};

// Row stride of a 24-bit DIB of the given width.
inline int afx_dib_stride(int width) { return (width * 3 + 3) & ~3; }

// The user-interface scale for a screen of the given dpi: 1 up to 96 dpi,
// else dpi / 96 up to 2.
float afx_scale_for_dpi(int dpi);
