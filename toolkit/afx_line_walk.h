// The pixels of the toolkit's integer Wu lines, for every plotter that walks
// them: the engine's unclipped line and the needle's integer twin on images,
// and the back ends' lines on their back buffers.
#pragma once

#include <cstdlib>
#include <utility>

// The integer Wu walk shared by the integer twin and the unclipped line,
// from (x0, y0) with y0 <= y1 (the caller draws that first point). Straight
// horizontal, vertical and 45-degree lines call plain(x, y, horizontal) for
// each step and return false. Other lines call step(x, y, w, y_major, xdir)
// for each of the major - 1 inner steps, w being the 8-bit error, and return
// true: the caller then draws the end point.
template <class Plain, class Step>
bool afx_wu_walk(int x0, int y0, int x1, int y1, Plain plain, Step step) {
  const int xdir = x1 - x0 < 0 ? -1 : 1;
  const int dx = std::abs(x1 - x0), dy = y1 - y0;
  int x = x0, y = y0;
  if (dy == 0 || dx == 0 || dx == dy) {
    const int steps = dy == 0 ? dx : dy;
    for (int i = 0; i < steps; ++i) {
      if (dx != 0) x += xdir;
      if (dy != 0) ++y;
      plain(x, y, dy == 0);
    }
    return false;
  }
  const bool y_major = dy > dx;
  const int major = y_major ? dy : dx, minor = y_major ? dx : dy;
  const unsigned adj = (static_cast<unsigned>(minor) << 16) / static_cast<unsigned>(major);
  unsigned e = 0;
  for (int i = 0; i < major - 1; ++i) {
    const unsigned e2 = (e + adj) & 65535;
    const bool advance_minor = e2 <= e;  // the 16-bit accumulator wrapped
    e = e2;
    if (y_major) {
      if (advance_minor) x += xdir;
      ++y;
    } else {
      x += xdir;
      if (advance_minor) ++y;
    }
    step(x, y, static_cast<int>(e2 >> 8), y_major, xdir);
  }
  return true;
}

// The unclipped line from (x0, y0) to (x1, y1) with weight alpha (0 ... 255):
// plot(x, y, weight, main) for each pixel in drawing order, the end points
// ordered top first. A Wu step plots its pixel on the line (main) with
// alpha - w and its far neighbour (not main) with alpha - (255 - w) taken
// modulo 256; with alpha 255 the two add up to 255.
template <class Plot>
void afx_walk_unclipped_line(int x0, int y0, int x1, int y1, int alpha, Plot plot) {
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  plot(x0, y0, alpha, true);
  const bool ends = afx_wu_walk(
      x0, y0, x1, y1, [&](int x, int y, bool) { plot(x, y, alpha, true); },
      [&](int x, int y, int w, bool y_major, int xdir) {
        plot(x, y, alpha - w, true);
        const int far = (alpha - (255 - w)) & 255;
        if (y_major)
          plot(x + xdir, y, far, false);
        else
          plot(x, y + 1, far, false);
      });
  if (ends) plot(x1, y1, alpha, true);
}
