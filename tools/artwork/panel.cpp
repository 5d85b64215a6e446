// The bare front panel: dark grey painted and lightly brushed steel, corner
// screws, the meters' recess, printed scales around every knob and switch,
// captions, and the maker's plate.
#include <cmath>
#include <cstdio>
#include <vector>

#include "layout.h"
#include "painters.h"
#include "shade.h"
#include "text.h"

namespace {

constexpr int kW = 662, kH = 346;
const Rgb kSteel = {0.165, 0.168, 0.176};

// The edges of the plate catch the light at the top and left.
void paint_bevel(cairo_t* cr) {
  for (int i = 0; i < 3; i++) {
    double a = 0.16 - i * 0.05;
    cairo_set_source_rgba(cr, 1, 1, 1, a);
    cairo_rectangle(cr, i, i, kW - 2 * i, 1);
    cairo_rectangle(cr, i, i, 1, kH - 2 * i);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, a * 2.2);
    cairo_rectangle(cr, i, kH - 1 - i, kW - 2 * i, 1);
    cairo_rectangle(cr, kW - 1 - i, i, 1, kH - 2 * i);
    cairo_fill(cr);
  }
}

// A cut-out in the panel: dark inside, its upper edge in shadow and its lower
// lip catching the light.
void paint_recess(cairo_t* cr, double x, double y, double w, double h, double r) {
  rounded_rect(cr, x, y, w, h, r);
  cairo_set_source_rgb(cr, 0.035, 0.035, 0.038);
  cairo_fill(cr);
  for (int i = 0; i < 5; i++) {
    rounded_rect(cr, x + i * 0.5, y + i, w - i, h - i * 1.5, r);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.10);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
  }
  cairo_set_source_rgba(cr, 1, 1, 1, 0.13);
  cairo_set_line_width(cr, 1.0);
  cairo_move_to(cr, x + r, y + h + 0.5);
  cairo_line_to(cr, x + w - r, y + h + 0.5);
  cairo_stroke(cr);
}

Sample screw(double x, double y, double cx, double cy, double turn) {
  double dx = x - cx, dy = y - cy, r = std::hypot(dx, dy);
  Sample s;
  const double R = 6.2;
  if (r >= R) return s;
  s.inside = true;
  s.m.albedo = {0.62, 0.62, 0.64};
  s.m.metal = true;
  s.m.env = 0.85;
  s.m.spec = 0.7;
  s.m.gloss = 30;
  s.h = 1.5 + 2.8 * std::sqrt(1 - (r / R) * (r / R));
  // Phillips recess.
  double a = rad(turn);
  double lx = dx * std::cos(a) + dy * std::sin(a), ly = -dx * std::sin(a) + dy * std::cos(a);
  bool slot = (std::fabs(lx) < 0.85 && std::fabs(ly) < 3.6) || (std::fabs(ly) < 0.85 && std::fabs(lx) < 3.6);
  if (slot || r < 1.3) {
    s.h -= 1.6;
    s.m.albedo = {0.18, 0.18, 0.19};
    s.m.env = 0.3;
  }
  return s;
}

void paint_screw(cairo_t* cr, double cx, double cy, double turn) {
  disc_shadow(cr, cx, cy, 6.2, 0.8, 1.2, 1.8, 0.6);
  // A countersunk ring around the head.
  cairo_arc(cr, cx, cy, 7.2, 0, 2 * kPi);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  int x0 = int(cx) - 8, y0 = int(cy) - 8;
  cairo_surface_t* h = shade(
      17, 17, [&](double x, double y) { return screw(x + x0, y + y0, cx, cy, turn); }, 4);
  paint_at(cr, h, x0, y0);
  cairo_surface_destroy(h);
}

void dot(cairo_t* cr, double x, double y, double r, Rgb ink) {
  cairo_arc(cr, x, y + 0.7, r, 0, 2 * kPi);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  cairo_fill(cr);
  cairo_arc(cr, x, y, r, 0, 2 * kPi);
  cairo_set_source_rgb(cr, ink.r, ink.g, ink.b);
  cairo_fill(cr);
}

// Text centred on a point (the optical centre of digits sits ~0.36 em above
// the baseline).
void label_at(cairo_t* cr, double x, double y, double size, const char* s) {
  print_text(cr, Font::cond_bold, size, x, y + size * 0.36, Align::centre, s, kWhite);
}

void polar(double cx, double cy, double r, double deg, double* x, double* y) {
  *x = cx + r * std::sin(rad(deg));
  *y = cy - r * std::cos(rad(deg));
}

void knob_scales(cairo_t* cr) {
  for (int ch = 0; ch < 2; ch++) {
    double cx = kInGain[ch].x + 0.5, cy = kInGain[ch].y + 0.5, x, y;
    // Input gain: a dot at each of the 21 steps, numbers every fifth.
    for (int k = 0; k <= 20; k++) {
      polar(cx, cy, kScaleDotR, in_gain_angle(k), &x, &y);
      dot(cr, x, y, k % 5 == 0 ? 1.7 : 1.05, kWhite);
    }
    const char* gains[] = {"20", "15", "10", "5", "0"};
    for (int i = 0; i < 5; i++) {
      polar(cx, cy, kScaleNumR, in_gain_angle(i * 5), &x, &y);
      label_at(cr, x, y, 9.0, gains[i]);
    }
    // Threshold: 0 ... 10 with a small dot between numbers.
    cx = kThreshold[ch].x + 0.5;
    cy = kThreshold[ch].y + 0.5;
    for (int i = 0; i <= 20; i++) {
      polar(cx, cy, kScaleDotR, threshold_scale_angle(i * 0.5), &x, &y);
      dot(cr, x, y, i % 2 == 0 ? 1.7 : 1.05, kWhite);
    }
    for (int v = 0; v <= 10; v++) {
      char num[4];
      std::snprintf(num, sizeof num, "%d", v);
      polar(cx, cy, kScaleNumR, threshold_scale_angle(v), &x, &y);
      label_at(cr, x, y, 9.0, num);
    }
  }
}

void switch_marks(cairo_t* cr, Pos p, int n, double (*angle)(int), const char* const* labels, double label_r,
                  double size) {
  double cx = p.x + 0.5, cy = p.y + 0.5, x, y;
  for (int k = 0; k < n; k++) {
    polar(cx, cy, kSwitchDotR, angle(k), &x, &y);
    dot(cr, x, y, 1.6, kWhite);
    if (!labels) continue;
    polar(cx, cy, label_r, angle(k), &x, &y);
    label_at(cr, x, y, size, labels[k]);
  }
}

void caption(cairo_t* cr, double x, double y, const char* a, const char* amber = nullptr, const char* b = nullptr) {
  Run runs[3] = {{a, kWhite}, {amber ? amber : "", kAmber}, {b ? b : "", kWhite}};
  print_runs(cr, Font::cond_bold, 9.5, x, y, Align::centre, runs, amber ? (b ? 3 : 2) : 1);
}

void captions(cairo_t* cr) {
  const double base[2][2] = {{20, 31}, {176, 187}};
  for (int ch = 0; ch < 2; ch++) {
    const char* side = ch == 0 ? "Left - " : "Right - ";
    const char* word = ch == 0 ? "Lat" : "Vert";
    caption(cr, kMeterSel[ch].x + 0.5, base[ch][0], side, word);
    caption(cr, kMeterSel[ch].x + 0.5, base[ch][1], "Metering");
    caption(cr, kInGain[ch].x + 0.5, base[ch][0], ch == 0 ? "Left Channel" : "Right Channel");
    caption(cr, kInGain[ch].x + 0.5, base[ch][1], "Input Gain");
    caption(cr, kThreshold[ch].x + 0.5, base[ch][0], side, word);
    caption(cr, kThreshold[ch].x + 0.5, base[ch][1], "Threshold");
  }
  caption(cr, kTimeConst[0].x + 0.5, 20, "Time Constant");
  caption(cr, kTimeConst[1].x + 0.5, 335, "Time Constant");
  caption(cr, kMode.x + 0.5, 218, "AGC");
  // The effect toggle.
  print_text(cr, Font::cond_bold, 9.5, kToggleX, 78, Align::centre, "On", kWhite);
  print_text(cr, Font::cond_bold, 9.5, kToggleX, 119, Align::centre, "Off", kWhite);
}

void switch_scales(cairo_t* cr) {
  const char* const metering[] = {"Bal", "Zero", "Bal"};
  for (int ch = 0; ch < 2; ch++) {
    switch_marks(cr, kMeterSel[ch], 3, three_pos_angle, metering, kSwitchLabelR, 9.0);
    const char* const tc[] = {"1", "2", "3", "4", "5", "6"};
    switch_marks(cr, kTimeConst[ch], 6, time_const_angle, tc, kSwitchLabelR - 1, 9.0);
  }
  // The mode switch's positions, with Lat and Vert in amber. The side labels
  // are set in two lines to stay clear of the threshold scale and the edge.
  switch_marks(cr, kMode, 3, three_pos_angle, nullptr, 0, 0);
  double cx = kMode.x + 0.5, cy = kMode.y + 0.5, x, y;
  polar(cx, cy, kSwitchLabelR, three_pos_angle(1), &x, &y);
  label_at(cr, x, y, 9.0, "Link");
  polar(cx, cy, kSwitchDotR, three_pos_angle(0), &x, &y);
  print_text(cr, Font::cond_bold, 9.0, x - 5, y - 1, Align::right, "Left /", kWhite);
  print_text(cr, Font::cond_bold, 9.0, x - 5, y + 9, Align::right, "Right", kWhite);
  polar(cx, cy, kSwitchDotR, three_pos_angle(2), &x, &y);
  Run lat[] = {{"Lat", kAmber}, {" /", kWhite}};
  print_runs(cr, Font::cond_bold, 9.0, x + 5, y - 1, Align::left, lat, 2);
  print_text(cr, Font::cond_bold, 9.0, x + 5, y + 9, Align::left, "Vert", kAmber);
}

// Brushed aluminium maker's plate with two small screws and the model caption
// beside it.
void maker_plate(cairo_t* cr, Rng& rng) {
  const double x = 262, y = 313, w = 100, h = 22;
  cairo_surface_t* plate = new_surface(int(w), int(h));
  cairo_surface_flush(plate);
  for (int py = 0; py < h; py++) {
    double rowv = 0.03 * rng.gauss();
    for (int px = 0; px < w; px++) {
      double k = 0.78 + rowv + 0.02 * rng.gauss() - 0.10 * py / h + 0.06 * std::sin(px * 0.05 + py * 0.3);
      set_pixel(plate, px, py, {k * 0.95, k * 0.96, k, 1});
    }
  }
  cairo_surface_mark_dirty(plate);
  cairo_save(cr);
  rounded_rect(cr, x + 1, y + 2, w, h, 3);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  cairo_fill(cr);
  rounded_rect(cr, x, y, w, h, 3);
  cairo_clip(cr);
  paint_at(cr, plate, x, y);
  cairo_restore(cr);
  cairo_surface_destroy(plate);
  rounded_rect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 3);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // Engraved name: dark letters with a light lower edge.
  set_font(cr, Font::serif_bold, 12.5);
  cairo_new_path(cr);
  text_path(cr, x + w / 2, y + 15.5 + 0.8, Align::centre, "QUILLMAR");
  cairo_set_source_rgba(cr, 1, 1, 1, 0.55);
  cairo_fill(cr);
  text_path(cr, x + w / 2, y + 15.5, Align::centre, "QUILLMAR");
  cairo_set_source_rgb(cr, 0.10, 0.10, 0.11);
  cairo_fill(cr);
  for (double sx : {x + 6.0, x + w - 6.0}) {
    cairo_arc(cr, sx, y + h / 2, 2.0, 0, 2 * kPi);
    cairo_set_source_rgb(cr, 0.45, 0.45, 0.47);
    cairo_fill(cr);
    cairo_move_to(cr, sx - 1.5, y + h / 2);
    cairo_line_to(cr, sx + 1.5, y + h / 2);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.16);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
  }
  print_text(cr, Font::sans_bold, 12, 372, 325, Align::left, "KD19", kWhite);
  set_font(cr, Font::sans_bold, 12);
  double after = 372 + text_width(cr, "KD19") + 6;
  print_text(cr, Font::cond_bold, 9, after, 325, Align::left, "Vintage Limiter", kWhite);
}

}  // namespace

cairo_surface_t* paint_front_panel() {
  Rng rng(0x4B443139);  // "KD19"
  cairo_surface_t* s = new_surface(kW, kH);
  paint_metal(s, rng, kSteel);
  cairo_t* cr = cairo_create(s);
  paint_bevel(cr);
  // The two meter faces sit in one recess; their four transparent rows leave
  // a dark gap between them.
  paint_recess(cr, 67, 21, 166, 312, 5);
  knob_scales(cr);
  switch_scales(cr);
  captions(cr);
  // Recessed rings round the toggle and the lamp.
  cairo_arc(cr, kToggleX, kToggleY, 9.5, 0, 2 * kPi);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_fill(cr);
  cairo_arc(cr, kLamp.x + 0.5, kLamp.y + 0.5, 17, 0, 2 * kPi);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_fill(cr);
  maker_plate(cr, rng);
  const double screws[4][2] = {{13, 14}, {649, 14}, {13, 332}, {649, 332}};
  for (int i = 0; i < 4; i++) paint_screw(cr, screws[i][0], screws[i][1], 10 + 37 * i);
  // Row 0 lies under the banner's lower edge: keep it one plain colour.
  cairo_set_source_rgb(cr, 0.30, 0.30, 0.31);
  cairo_rectangle(cr, 0, 0, kW, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  return s;
}
