/*
 * Renders height fields into transparent surfaces and paints soft disc shadows. shade samples the
 * field on an ss by ss grid inside each pixel, builds a normal from height differences and hands
 * sample and normal to light, which sums key light, top light, highlight and a mirrored
 * surroundings term. The mean colour and the share of inside samples become each pixel's colour
 * and alpha.
 */
#include "shade.h"

#include <cmath>

namespace {

struct V3 {
  double x, y, z;
};
V3 norm(V3 v) {
  double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The key light comes from the upper left (negative y is up) and out of the panel; the viewer
// looks along z, and kHalf lies halfway between them for the highlight.
const V3 kKey = norm({-0.55, -0.75, 0.85});
const V3 kView = {0, 0, 1};
const V3 kHalf = norm({kKey.x, kKey.y, kKey.z + 1});

// What a shiny surface mirrors: bright ceiling, darker room, dark floor.
double surroundings(V3 r) {
  double up = -r.y;  // image y grows downwards
  double sky = 0.12 + 0.88 * smoothstep(-0.1, 0.75, up * 0.85 + r.z * 0.3);
  double window = std::exp(-((r.x + 0.35) * (r.x + 0.35) * 10 + (up - 0.5) * (up - 0.5) * 7));
  return sky * 0.6 + window * 1.1;
}

Rgb light(const Sample& s, V3 n) {
  const Material& m = s.m;
  double d = std::max(0.0, dot(n, kKey));
  double top = std::max(0.0, n.z * 0.6 - n.y * 0.4);
  double sp = m.spec * std::pow(std::max(0.0, dot(n, kHalf)), m.gloss);
  double nv = dot(n, kView);
  V3 r = {2 * nv * n.x - kView.x, 2 * nv * n.y - kView.y, 2 * nv * n.z - kView.z};
  // Weight 0.35 where the surface faces the viewer (nv = 1), rising towards 1 at grazing angles;
  // metals skip it.
  double fres = 0.35 + 0.65 * std::pow(1 - std::max(0.0, nv), 3);
  double env = m.env * surroundings(r) * (m.metal ? 1.0 : fres);
  Rgb c;
  if (m.metal) {
    c = scale(m.albedo, 0.22 + 0.30 * d + 1.3 * env);
    c = add(c, {sp, sp, sp});
  } else {
    c = scale(m.albedo, 0.22 + 0.7 * d + 0.25 * top);
    c = add(c, {sp + env, sp + env, sp * 0.97 + env});
  }
  return add(c, m.emit);
}

}  // namespace

cairo_surface_t* shade(int w, int h, const Field& f, int ss) {
  cairo_surface_t* out = new_surface(w, h);
  // Pixels are written directly, so the writes sit between a flush and mark_dirty.
  cairo_surface_flush(out);
  const double e = 0.35;
  for (int py = 0; py < h; py++)
    for (int px = 0; px < w; px++) {
      Rgb acc{0, 0, 0};
      int hits = 0;
      for (int sy = 0; sy < ss; sy++)
        for (int sx = 0; sx < ss; sx++) {
          double x = px + (sx + 0.5) / ss, y = py + (sy + 0.5) / ss;
          Sample s = f(x, y);
          if (!s.inside) continue;
          // Central differences with step e; the neighbours may fall outside the shape, so the
          // field must give heights there too.
          double gx = (f(x + e, y).h - f(x - e, y).h) / (2 * e);
          double gy = (f(x, y + e).h - f(x, y - e).h) / (2 * e);
          acc = add(acc, light(s, norm({-gx, -gy, 1})));
          hits++;
        }
      if (hits == 0) continue;
      Rgb c = scale(acc, 1.0 / hits);
      // With ss = 4 and 12 of 16 samples inside, alpha is 0.75 and the colour is the mean of those
      // 12.
      set_pixel(out, px, py, {c.r, c.g, c.b, double(hits) / (ss * ss)});
    }
  cairo_surface_mark_dirty(out);
  return out;
}

void disc_shadow(cairo_t* cr, double cx, double cy, double r, double dx, double dy, double soft, double alpha) {
  // The gradient spans r − soft (at least 0) to r + soft around the offset centre; at radius r it
  // reaches 45 % of alpha.
  cairo_pattern_t* p =
      cairo_pattern_create_radial(cx + dx, cy + dy, std::max(0.0, r - soft), cx + dx, cy + dy, r + soft);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, alpha);
  cairo_pattern_add_color_stop_rgba(p, 0.5, 0, 0, 0, alpha * 0.45);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
  cairo_save(cr);
  cairo_set_source(cr, p);
  cairo_arc(cr, cx + dx, cy + dy, r + soft, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(p);
}
