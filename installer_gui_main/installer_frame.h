// The grey one-pixel frame of the password entry and the progress bar: four
// lines that leave the corners open.
#pragma once

#include "AFX_engine.h"

inline void installer_draw_frame(AFX_engine* engine, afx_pixbuf* image, int x, int y, int w, int h) {
  constexpr int r = 127, g = 127, b = 127;
  engine->afxline_draw_line_on_pixbuf(image, x + 1, y, x + w - 1, y, r, g, b, 255);
  engine->afxline_draw_line_on_pixbuf(image, x + 1, y + h, x + w - 1, y + h, r, g, b, 255);
  engine->afxline_draw_line_on_pixbuf(image, x, y + 1, x, y + h - 1, r, g, b, 255);
  engine->afxline_draw_line_on_pixbuf(image, x + w, y + 1, x + w, y + h - 1, r, g, b, 255);
}
