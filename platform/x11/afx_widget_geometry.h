// Where a widget laid out in unscaled pixels meets its window: a layout span
// from a to b covers the window span from int(a * m) to int(b * m + 0.5), m
// being the magnification. Hit tests include both ends.
#pragma once

#include "AFX_engine.h"

struct AfxWindowRect {
  int x, y, w, h;
};

inline int afx_span_start(int a, float m) { return static_cast<int>(static_cast<float>(a) * m); }
inline int afx_span_end(int b, float m) { return static_cast<int>(static_cast<float>(b) * m + 0.5f); }

inline bool afx_span_hit(int v, int a, int b, float m) { return v >= afx_span_start(a, m) && v <= afx_span_end(b, m); }

// The window rectangle of the layout rectangle (x, y, w, h).
inline AfxWindowRect afx_layout_to_window(int x, int y, int w, int h, float m) {
  const int x0 = afx_span_start(x, m), y0 = afx_span_start(y, m);
  return {x0, y0, afx_span_end(x + w, m) - x0, afx_span_end(y + h, m) - y0};
}

// Window point within the layout rectangle, edges included.
inline bool afx_layout_hit(int px, int py, int x, int y, int w, int h, float m) {
  return afx_span_hit(px, x, x + w, m) && afx_span_hit(py, y, y + h, m);
}

// Redraw request for the layout rectangle (x, y, w, h).
inline void afx_queue_layout_area(AFX_engine* engine, int window, int x, int y, int w, int h, float m) {
  const AfxWindowRect r = afx_layout_to_window(x, y, w, h, m);
  engine->afx_queue_afx_draw_area_fixed(window, r.x, r.y, r.w, r.h);
}

// The same for a line of text that changes in place. Magnified, a window
// pixel blends the layout pixels up to two away from the one it stands for,
// so the rows and columns around the line change with it: the request takes
// them in too, or they keep blending what the line showed before.
inline void afx_queue_layout_text_line(AFX_engine* engine, int window, int x, int y, int w, int h, float m) {
  afx_queue_layout_area(engine, window, x - 2, y - 2, w + 4, h + 4, m);
}
