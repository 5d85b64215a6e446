// AFX_engine's anti-aliased lines: the meter needle (16.16 Wu line with a
// rectangular mask, gamma-weighted coverage and a quarter-weight halo), its
// integer twin, and the unclipped line for widget frames.
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "AFX_engine.h"
#include "afx_blend.h"
#include "afx_line_walk.h"

namespace {

// Exclusive rectangle: (x, y) is inside when left < x < right and top < y < bottom.
struct Mask {
  int left, top, right, bottom;
  bool inside(int x, int y) const { return left < x && x < right && top < y && y < bottom; }
};

struct Colour {
  int r, g, b;
};

void blend(afx_pixbuf* p, int x, int y, const Colour& c, int a) {
  afx_blend_rgb(afx_pixbuf_pixel(p, x, y), c.r, c.g, c.b, a);
}

int64_t to_fixed(float v) { return static_cast<int64_t>(v * 65536.0f); }

// The needle in major/minor coordinates: x-major draws (major, minor), y-major
// (minor, major). The masks' far-side tests differ by one pixel between the
// two orientations, hence the explicit slack.
struct NeedleFrame {
  bool y_major;
  Mask mask;
  int lo_major, hi_major, lo_minor, hi_minor;  // mask bounds along each axis
  int span_far_slack;                          // 0 x-major, 1 y-major

  void plot(afx_pixbuf* p, int major, int minor, const Colour& c, int a) const {
    if (y_major)
      blend(p, minor, major, c, a);
    else
      blend(p, major, minor, c, a);
  }
  bool end_inside(int major, int minor) const {
    return lo_major < major && major < hi_major && lo_minor < minor && minor + 1 < hi_minor;
  }
  bool span_inside(int major, int minor) const {
    return lo_major < major && major < hi_major && lo_minor < minor - 1 && minor + span_far_slack < hi_minor;
  }
};

// Offset of an end point's minor coordinate: the 64-bit product shifted right
// by 32 as unsigned, which is -1 (in 16.16 units) for a negative product and
// 0 otherwise.
int64_t end_correction(int64_t major_floor_minus_start, int64_t gradient) {
  const uint64_t product = static_cast<uint64_t>(major_floor_minus_start * gradient);
  return static_cast<int32_t>(static_cast<uint32_t>(product >> 32));
}

}  // namespace

void AFX_engine::draw_masked_thin_wu_line_to_pixbuf(afx_pixbuf* p, float fx0, float fy0, float fx1, float fy1,
                                                    float clip_x, float clip_y, float clip_w, float clip_h, int r,
                                                    int g, int b, int alpha) {
  const Colour c{r, g, b};
  const int64_t cx = to_fixed(clip_x), cy = to_fixed(clip_y);
  const Mask mask{static_cast<int>(cx >> 16), static_cast<int>(cy >> 16),
                  static_cast<int>((to_fixed(clip_w) + cx) >> 16), static_cast<int>((to_fixed(clip_h) + cy) >> 16)};
  int64_t x0 = to_fixed(fx0), y0 = to_fixed(fy0), x1 = to_fixed(fx1), y1 = to_fixed(fy1);

  const bool y_major = !(std::llabs(y1 - y0) < std::llabs(x1 - x0));
  NeedleFrame f{y_major, mask, 0, 0, 0, 0, 0};
  // Major axis first from here on.
  int64_t a0 = x0, b0 = y0, a1 = x1, b1 = y1;
  if (y_major) {
    std::swap(a0, b0);
    std::swap(a1, b1);
    f.lo_major = mask.top, f.hi_major = mask.bottom, f.lo_minor = mask.left, f.hi_minor = mask.right;
    f.span_far_slack = 1;
  } else {
    f.lo_major = mask.left, f.hi_major = mask.right, f.lo_minor = mask.top, f.hi_minor = mask.bottom;
  }
  if (a1 < a0) {
    std::swap(a0, a1);
    std::swap(b0, b1);
  }
  const int64_t da = a1 - a0, db = b1 - b0;
  const int64_t gradient = da == 0 ? 65536 : (db * 65536) / da;
  const int* gamma = gamma_table;

  auto end_point = [&](int64_t a, int64_t bcoord, bool first, int64_t* minor_out) {
    const int64_t ae = a + 32768;
    const int pa = static_cast<int>(ae >> 16);
    const int64_t be = bcoord + end_correction((ae & ~int64_t{0xFFFF}) - a, gradient);
    const int pb = static_cast<int>(be >> 16);
    const int frac = static_cast<int>((ae >> 8) & 255);
    const int gap = first ? 255 - frac : frac;
    const int fb = static_cast<int>((be >> 8) & 255);
    if (f.end_inside(pa, pb)) {
      f.plot(p, pa, pb, c, gamma[(((255 - fb) * gap * alpha) >> 16) & 255]);
      f.plot(p, pa, pb + 1, c, gamma[((fb * gap * alpha) >> 16) & 255]);
    }
    *minor_out = be;
    return pa;
  };

  int64_t intery;
  int64_t unused;
  const int pa_first = end_point(a0, b0, true, &intery);
  const int pa_last = end_point(a1, b1, false, &unused);

  for (int m = pa_first + 1; m <= pa_last - 1; ++m) {
    intery += gradient;
    const int fr = static_cast<int>((intery >> 8) & 255);
    const int wa = gamma[(((255 - fr) * alpha) >> 8) & 255];
    const int wb = gamma[((fr * alpha) >> 8) & 255];
    const int im = static_cast<int>(intery >> 16);
    if (!f.span_inside(m, im)) continue;
    f.plot(p, m, im, c, wa);
    f.plot(p, m, im + 1, c, wa >> 2);
    f.plot(p, m, im - 1, c, wa >> 2);
    f.plot(p, m, im + 1, c, wb);
    f.plot(p, m, im + 2, c, wb >> 2);
    f.plot(p, m, im, c, wb >> 2);
  }
}

void AFX_engine::draw_masked_thin_wu_line_to_pixbuf(afx_pixbuf* p, int x0, int y0, int x1, int y1, int clip_x,
                                                    int clip_y, int clip_w, int clip_h, int r, int g, int b,
                                                    int alpha) {
  const Colour c{r, g, b};
  const Mask mask{clip_x, clip_y, clip_x + clip_w, clip_y + clip_h};
  // A group (centre plus its quarter-weight neighbours) is drawn only when
  // its centre is inside.
  auto group = [&](int x, int y, int a, bool vertical_halo) {
    if (!mask.inside(x, y)) return;
    blend(p, x, y, c, a);
    if (vertical_halo) {
      blend(p, x, y + 1, c, a >> 2);
      blend(p, x, y - 1, c, a >> 2);
    } else {
      blend(p, x + 1, y, c, a >> 2);
      blend(p, x - 1, y, c, a >> 2);
    }
  };
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  if (mask.inside(x0, y0)) blend(p, x0, y0, c, alpha);
  const bool ends = afx_wu_walk(
      x0, y0, x1, y1, [&](int x, int y, bool horizontal) { group(x, y, alpha, horizontal); },
      [&](int x, int y, int w, bool y_major, int xdir) {
        const int wa = alpha - w, wb = alpha - (w ^ 255);
        if (y_major) {
          group(x, y, wa, false);
          group(x + xdir, y, wb, false);
          return;
        }
        group(x, y, wa, true);
        // The far pixel's halo lands on (x, y) and (x, y + 2).
        if (mask.inside(x, y + 1)) {
          blend(p, x, y + 1, c, wb);
          blend(p, x, y, c, wb >> 2);
          blend(p, x, y + 2, c, wb >> 2);
        }
      });
  if (ends && mask.inside(x1, y1)) blend(p, x1, y1, c, alpha);
}

void AFX_engine::afxline_draw_line_on_pixbuf(afx_pixbuf* p, int x0, int y0, int x1, int y1, int r, int g, int b,
                                             int alpha) {
  afx_walk_unclipped_line(x0, y0, x1, y1, alpha, [&](int x, int y, int weight, bool) {
    afxline_plot_pixel_to_pixbuf(p, x, y, r, g, b, weight);
  });
}
