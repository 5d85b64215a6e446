// Filmstrips of the knobs, switches, the effect toggle and the lamp. Each frame
// is the same object turned (or switched) to the next position and lit by the
// same fixed light, so highlights stay put while pointer and flutes turn.
#include <cmath>
#include <functional>

#include "layout.h"
#include "painters.h"
#include "shade.h"

namespace {

const Rgb kBakelite = {0.060, 0.046, 0.036};
const Rgb kPaint = {0.90, 0.88, 0.82};
const Rgb kChrome = {0.86, 0.87, 0.90};

Material bakelite() {
  Material m;
  m.albedo = kBakelite;
  m.spec = 0.55;
  m.gloss = 45;
  m.env = 0.60;
  return m;
}
Material paint() {
  Material m;
  m.albedo = kPaint;
  m.spec = 0.25;
  m.gloss = 18;
  m.env = 0.08;
  return m;
}
Material chrome() {
  Material m;
  m.albedo = kChrome;
  m.spec = 0.9;
  m.gloss = 90;
  m.env = 1.05;
  m.metal = true;
  return m;
}

// Polar coordinates around (cx, cy) with the angle measured clockwise from
// twelve o'clock and turned back by `turn` degrees (knob-local).
struct Local {
  double r, phi, lx, ly;  // lx, ly: knob-local, -ly points along the pointer
};
Local local(double x, double y, double cx, double cy, double turn) {
  double dx = x - cx, dy = y - cy, a = rad(turn);
  double lx = dx * std::cos(a) + dy * std::sin(a);
  double ly = -dx * std::sin(a) + dy * std::cos(a);
  return {std::hypot(dx, dy), std::atan2(lx, -ly), lx, ly};
}

// Rounded shoulder: 0 at the edge (d = 0) rising to 1 over w pixels.
double shoulder(double d, double w) {
  if (d <= 0) return 0;
  if (d >= w) return 1;
  double t = 1 - d / w;
  return std::sqrt(1 - t * t);
}

// The large knob: a fluted bakelite cap on a conical skirt with a printed
// pointer line, seen from straight ahead.
Sample skirted_knob(double x, double y, double c, double turn) {
  Local p = local(x, y, c, c, turn);
  Sample s;
  const int flutes = 20;
  double rc = kCapR - 2.0 * std::pow(0.5 - 0.5 * std::cos(flutes * p.phi), 0.7);
  const double top = kCapR - 6.5;  // flat top; the flutes shape only the rim
  if (p.r < rc) {
    s.inside = true;
    s.m = bakelite();
    if (p.r < top) {
      s.h = 16.5 + 3.0 * (1 - (p.r / top) * (p.r / top)) + 0.012 * std::sin(p.r * 2.6);
      s.m.gloss = 70;
    } else {
      double t = (p.r - top) / (rc - top);
      s.h = 9.0 + 7.5 * std::sqrt(std::max(0.0, 1 - t * t));
    }
    if (std::fabs(p.lx) < 1.0 && p.ly < -6 && p.ly > -(top - 1)) s.m = paint();
    return s;
  }
  if (p.r < kSkirtR) {
    double d = kSkirtR - p.r;
    s.inside = true;
    s.m = bakelite();
    s.m.gloss = 35;
    // The cap shades the skirt right next to it.
    s.m.albedo = scale(s.m.albedo, 0.5 + 0.5 * smoothstep(rc, rc + 5, p.r));
    s.m.env *= 0.4 + 0.6 * smoothstep(rc, rc + 4, p.r);
    s.h = 2.0 + (8.5 - (p.r - kCapR) * 0.36 - 2.0) * shoulder(d, 2.5);
    if (std::fabs(p.lx) < 1.25 && p.ly < 0 && p.r > rc + 1.8 && d > 2.4) s.m = paint();
    return s;
  }
  s.h = 0;
  return s;
}

// Signed distance to a capsule along +y from the origin (radius r1) to
// (0, len) (radius r2); negative inside.
double uneven_capsule(double px, double py, double r1, double r2, double len) {
  px = std::fabs(px);
  double b = (r1 - r2) / len, a = std::sqrt(1 - b * b);
  double k = -b * px + a * py;
  if (k < 0) return std::hypot(px, py) - r1;
  if (k > a * len) return std::hypot(px, py - len) - r2;
  return a * px + b * py - r1;
}

double smin(double a, double b, double k) {
  double h = clamp01(0.5 + 0.5 * (b - a) / k);
  return b + (a - b) * h - k * h * (1 - h);
}

// The rotary switch knob: a bakelite "chicken head" with a raised ridge and a
// white line along its beak.
Sample chicken_head(double x, double y, double cx, double cy, double turn) {
  Local p = local(x, y, cx, cy, turn);
  double beak = uneven_capsule(p.lx, 9 - p.ly, 10.5, 4.0, 36);
  double body = std::hypot(p.lx, p.ly) - 14.5;
  double sdf = smin(beak, body, 4);
  Sample s;
  double d = -sdf;
  if (d <= 0) {
    // A round bakelite collar under the head.
    double rr = std::hypot(p.lx, p.ly);
    if (rr >= 17.5) return s;
    s.inside = true;
    s.m = bakelite();
    s.m.gloss = 30;
    s.h = 1 + 2.5 * shoulder(17.5 - rr, 2.0);
    s.m.albedo = scale(s.m.albedo, 0.6 + 0.4 * smoothstep(0, 3, d > -3 ? -d : 3));
    return s;
  }
  s.inside = true;
  s.m = bakelite();
  double ridge = p.ly < 4 ? 2.2 * std::max(0.0, 1 - std::fabs(p.lx) / 5.5) * smoothstep(6, -8, p.ly) : 0;
  s.h = 4 + (8.5 + ridge) * shoulder(d, 3.5);
  if (std::fabs(p.lx) < 0.85 && p.ly < -9 && p.ly > -25.5) s.m = paint();
  return s;
}

using FramePainter = std::function<void(cairo_t* cr, int frame)>;

cairo_surface_t* filmstrip(int w, int fh, int frames, const FramePainter& paint_frame) {
  cairo_surface_t* s = new_surface(w, fh * frames);
  cairo_t* cr = cairo_create(s);
  for (int k = 0; k < frames; k++) {
    cairo_save(cr);
    cairo_rectangle(cr, 0, k * fh, w, fh);
    cairo_clip(cr);
    cairo_translate(cr, 0, k * fh);
    paint_frame(cr, k);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  return s;
}

cairo_surface_t* knob_strip(int frames, double (*angle)(int)) {
  const double c = kKnobFrame / 2 + 0.5;
  return filmstrip(kKnobFrame, kKnobFrame, frames, [&](cairo_t* cr, int k) {
    disc_shadow(cr, c, c, kSkirtR, 2.0, 3.5, 5.0, 0.65);
    double turn = angle(k);
    cairo_surface_t* knob = shade(
        kKnobFrame, kKnobFrame, [&](double x, double y) { return skirted_knob(x, y, c, turn); }, 3);
    paint_at(cr, knob, 0, 0);
    cairo_surface_destroy(knob);
  });
}

cairo_surface_t* switch_strip(int frames, double (*angle)(int)) {
  return filmstrip(kSwitchW, kSwitchH, frames, [&](cairo_t* cr, int k) {
    double turn = angle(k);
    // The shadow follows the knob's outline: the body and the beak.
    disc_shadow(cr, kSwitchCx, kSwitchCy, 17.5, 1.5, 2.5, 3.0, 0.6);
    double a = rad(turn);
    for (int i = 1; i <= 5; i++) {
      double t = i * 4.5;
      disc_shadow(cr, kSwitchCx + std::sin(a) * t, kSwitchCy - std::cos(a) * t, 10.5 - i * 1.2, 1.8, 3.0, 3.5, 0.35);
    }
    cairo_surface_t* knob = shade(
        kSwitchW, kSwitchH, [&](double x, double y) { return chicken_head(x, y, kSwitchCx, kSwitchCy, turn); }, 4);
    paint_at(cr, knob, 0, 0);
    cairo_surface_destroy(knob);
  });
}

// Chrome toggle: hex nut, threaded bushing and a bat handle tilted up (frame
// 1, effect in) or down (frame 0, effect out).
Sample toggle(double x, double y, bool up) {
  const double cx = 12.5, cy = 13.0;
  double dx = x - cx, dy = y - cy;
  Sample s;
  // Lever: a round shaft out of the bushing's hole ending in a ball, nearer
  // the viewer the further out it goes.
  double along = up ? -dy : dy;  // 0 at the centre, growing towards the tip
  const double len = 7.8, shaft = 1.9, ball = 3.3;
  double to_ball = std::hypot(dx, along - len);
  if (to_ball < ball) {
    s.inside = true;
    s.m = chrome();
    s.h = 11 + 1.5 * std::sqrt(ball * ball - to_ball * to_ball);
    return s;
  }
  if (along > 0 && along < len && std::fabs(dx) < shaft) {
    s.inside = true;
    s.m = chrome();
    s.h = 8 + 3 * along / len + 1.5 * std::sqrt(shaft * shaft - dx * dx);
    return s;
  }
  double r = std::hypot(dx, dy);
  if (r < 5.6) {  // bushing with its dark hole
    s.inside = true;
    s.m = chrome();
    s.h = 5 + 2.0 * shoulder(5.6 - r, 1.6);
    if (r < 3.0) {
      s.m.albedo = {0.04, 0.04, 0.04};
      s.m.env = 0.15;
      s.h = 3;
    }
    return s;
  }
  // Hex nut, flats left and right.
  double ang = std::atan2(dy, dx);
  double sector = std::fmod(ang + kPi / 6 + 4 * kPi, kPi / 3) - kPi / 6;
  double apothem = r * std::cos(sector);
  if (apothem < 9.0) {
    s.inside = true;
    s.m = chrome();
    s.m.albedo = {0.80, 0.81, 0.84};
    s.m.gloss = 30;
    s.h = 1 + 2.5 * shoulder(9.0 - apothem, 1.4);
    return s;
  }
  return s;
}

Sample lamp(double x, double y, bool lit) {
  const double c = 18.0;
  double dx = x - c, dy = y - c, r = std::hypot(dx, dy);
  Sample s;
  if (r >= 15.5) return s;
  s.inside = true;
  if (r > 10.5) {  // knurled chrome bezel
    double t = (r - 10.5) / 5.0;
    s.m = chrome();
    s.h = 3 + 3 * std::sin(kPi * t) + 0.25 * std::cos(std::atan2(dy, dx) * 40) * std::sin(kPi * t);
    return s;
  }
  // Faceted jewel lens.
  double phi = std::atan2(dy, dx);
  double facet = 0.45 * std::fabs(std::sin(phi * 4)) * (r / 10.5);
  s.h = 6 + 4.5 * std::sqrt(std::max(0.0, 1 - (r / 10.5) * (r / 10.5))) + facet;
  s.m.spec = 0.9;
  s.m.gloss = 80;
  s.m.env = 0.45;
  if (lit) {
    double glow = std::exp(-(r * r) / 40.0);
    s.m.albedo = {1.0, 0.50, 0.10};
    s.m.emit = {0.55 + 0.45 * glow, 0.22 + 0.45 * glow, 0.02 + 0.25 * glow};
  } else {
    s.m.albedo = {0.32, 0.035, 0.03};
  }
  return s;
}

}  // namespace

cairo_surface_t* paint_in_gain_knob() { return knob_strip(21, in_gain_angle); }
cairo_surface_t* paint_threshold_knob() { return knob_strip(39, threshold_angle); }
cairo_surface_t* paint_three_pos_switch() { return switch_strip(3, three_pos_angle); }
cairo_surface_t* paint_time_const_switch() { return switch_strip(6, time_const_angle); }

cairo_surface_t* paint_bypass_switch() {
  return filmstrip(25, 26, 2, [](cairo_t* cr, int k) {
    disc_shadow(cr, 12.5, 13, 9.0, 0.8, 1.2, 1.2, 0.55);
    cairo_surface_t* t = shade(
        25, 26, [k](double x, double y) { return toggle(x, y, k == 1); }, 4);
    paint_at(cr, t, 0, 0);
    cairo_surface_destroy(t);
  });
}

cairo_surface_t* paint_power_lamp() {
  return filmstrip(36, 36, 2, [](cairo_t* cr, int k) {
    if (k == 1) {  // the lit lens throws a little light on the panel around it
      cairo_pattern_t* p = cairo_pattern_create_radial(18, 18, 10, 18, 18, 17);
      cairo_pattern_add_color_stop_rgba(p, 0, 1.0, 0.5, 0.1, 0.35);
      cairo_pattern_add_color_stop_rgba(p, 1, 1.0, 0.5, 0.1, 0.0);
      cairo_set_source(cr, p);
      cairo_arc(cr, 18, 18, 17, 0, 2 * kPi);
      cairo_fill(cr);
      cairo_pattern_destroy(p);
    }
    disc_shadow(cr, 18, 18, 15.0, 0.5, 0.8, 1.0, 0.5);
    cairo_surface_t* t = shade(
        36, 36, [k](double x, double y) { return lamp(x, y, k == 1); }, 4);
    paint_at(cr, t, 0, 0);
    cairo_surface_destroy(t);
  });
}
