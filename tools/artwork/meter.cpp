// The meter face: a cream scale from -20 to +3 dB behind glass in a black
// housing, its marks placed by the editor's needle law, and a black cover
// plate over the needle's pivot. Rows 0-3 and 154-157 stay transparent: the
// two faces overlap there on the panel.
#include <cmath>
#include <cstdio>

#include "layout.h"
#include "painters.h"
#include "shade.h"
#include "text.h"

namespace {

const Rgb kCream = {0.94, 0.89, 0.74};
const Rgb kInk = {0.08, 0.07, 0.06};
const Rgb kRed = {0.78, 0.10, 0.06};
// kBottom also bounds the cover plate, which stops 5 rows above it.
constexpr double kTop = 4, kBottom = 154;             // housing rows
constexpr double kWinL = 7, kWinR = 151, kWinT = 10;  // cream window

// A vertical gradient that brightens only the top 8 percent, then a faint outline set half a pixel
// inside so the 1-pixel stroke lands on whole pixels.
void housing(cairo_t* cr) {
  rounded_rect(cr, 0, kTop, kFace, kBottom - kTop, 6);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, kTop, 0, kBottom);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.16, 0.155, 0.15);
  cairo_pattern_add_color_stop_rgb(p, 0.08, 0.07, 0.068, 0.065);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.03, 0.03, 0.03);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  rounded_rect(cr, 0.5, kTop + 0.5, kFace - 1, kBottom - kTop - 1, 6);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

void window(cairo_t* cr, Rng& rng) {
  const double w = kWinR - kWinL, h = kBezelRow - kWinT;
  cairo_surface_t* paper = new_surface(int(w), int(h));
  cairo_surface_flush(paper);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double u = (x - w * 0.45) / w, v = (y - h * 0.2) / h;
      double k = 1.03 - 0.20 * (u * u + v * v) + 0.012 * rng.gauss();
      set_pixel(paper, x, y, {kCream.r * k, kCream.g * k, kCream.b * k, 1});
    }
  cairo_surface_mark_dirty(paper);
  cairo_save(cr);
  // The clip reaches 8 rows below the paper, so its lower rounded corners fall outside it. The
  // paper keeps square corners at kBezelRow, where the cover plate starts.
  rounded_rect(cr, kWinL, kWinT, w, h + 8, 5);
  cairo_clip(cr);
  paint_at(cr, paper, kWinL, kWinT);
  cairo_surface_destroy(paper);
  // The housing's lip shades the paper along the top and left.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, kWinT, 0, kWinT + 7);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.45);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
  p = cairo_pattern_create_linear(kWinL, 0, kWinL + 5, 0);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.30);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
  cairo_restore(cr);
}

// Converts a radius and a layout angle (degrees clockwise from twelve o'clock) to face
// coordinates; the 0.5 centres them on the pivot pixel. Example: 90 degrees gives a point r to its
// right.
void polar(double r, double deg, double* x, double* y) {
  *x = kPivotX + 0.5 + r * std::sin(rad(deg));
  *y = kPivotY + 0.5 - r * std::cos(rad(deg));
}

// Each mark lies along the needle's direction for db, so the needle points at it exactly.
void tick(cairo_t* cr, double db, double r0, double r1, double width, Rgb ink) {
  double x0, y0, x1, y1, a = meter_angle(db);
  polar(r0, a, &x0, &y0);
  polar(r1, a, &x1, &y1);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_set_source_rgb(cr, ink.r, ink.g, ink.b);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_stroke(cr);
}

void ink_text(cairo_t* cr, Font f, double size, double x, double y, const char* text, Rgb ink) {
  set_font(cr, f, size);
  cairo_new_path(cr);
  // The baseline sits 0.36 em below y so the characters centre on the point.
  text_path(cr, x, y + size * 0.36, Align::centre, text);
  cairo_set_source_rgb(cr, ink.r, ink.g, ink.b);
  cairo_fill(cr);
}

// cairo measures angles from the positive x axis, turning clockwise on this y-down surface, so 90
// degrees is subtracted from the layout's twelve-o'clock angles.
void scale(cairo_t* cr) {
  const double r = 65;
  const double a0 = rad(meter_angle(-20) - 90), a1 = rad(meter_angle(0) - 90), a2 = rad(meter_angle(3) - 90);
  const double px = kPivotX + 0.5, py = kPivotY + 0.5;
  cairo_new_path(cr);
  cairo_arc(cr, px, py, r, a0, a1);
  cairo_set_source_rgb(cr, kInk.r, kInk.g, kInk.b);
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  // The red band above 0 dB, on the outside of the arc.
  cairo_new_path(cr);
  // Radius 66.6 and width 3.2 cover 65 to 68.2, so the band starts on the black arc and lies
  // outside it.
  cairo_arc(cr, px, py, r + 1.6, a1, a2);
  cairo_set_source_rgb(cr, kRed.r, kRed.g, kRed.b);
  cairo_set_line_width(cr, 3.2);
  cairo_stroke(cr);
  const double major[] = {-20, -10, -7, -5, -3, 0};
  // Major marks cross the arc from r - 1 to r + 8. The red 1 and 2 dB marks stay on the band, from
  // r + 3 to r + 6.
  for (double db : major) tick(cr, db, r - 1, r + 8, 1.4, kInk);
  const double minor[] = {-18, -16, -14, -12, -9, -8, -6, -4, -2, -1};
  for (double db : minor) tick(cr, db, r - 0.5, r + 4.5, 0.9, kInk);
  for (double db : {1.0, 2.0}) tick(cr, db, r + 3, r + 6, 0.9, kRed);
  tick(cr, 3, r - 1, r + 8, 1.4, kRed);
  const struct {
    double db;
    const char* text;
  } nums[] = {{-20, "20"}, {-10, "10"}, {-7, "7"}, {-5, "5"}, {-3, "3"}, {0, "0"}, {3, "3"}};
  double x, y;
  for (const auto& n : nums) {
    polar(r + 14, meter_angle(n.db), &x, &y);
    ink_text(cr, Font::cond_bold, 9.5, x, y, n.text, n.db > 0 ? kRed : kInk);
  }
  // The signs sit just past the scale's ends, 8 degrees before -20 dB and 9 degrees after +3 dB.
  // The dB label below is placed at a fixed radius and angle.
  polar(r + 1, meter_angle(-20) - 8, &x, &y);
  ink_text(cr, Font::sans_bold, 10, x, y, "-", kInk);
  polar(r + 14, meter_angle(3) + 9, &x, &y);
  ink_text(cr, Font::sans_bold, 10, x, y, "+", kRed);
  polar(44, 52, &x, &y);
  ink_text(cr, Font::serif_bold, 13, x, y, "dB", kInk);
}

// The black plate that hides the needle's pivot, from row 94 down.
void cover_plate(cairo_t* cr) {
  // The plate reaches one pixel past each side of the window and ends 5 rows above kBottom.
  cairo_rectangle(cr, kWinL - 1, kBezelRow, kWinR - kWinL + 2, kBottom - 5 - kBezelRow);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, kBezelRow, 0, kBottom);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.10, 0.10, 0.10);
  cairo_pattern_add_color_stop_rgb(p, 0.15, 0.05, 0.05, 0.05);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.02, 0.02, 0.02);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // Its top edge catches the light.
  cairo_rectangle(cr, kWinL - 1, kBezelRow, kWinR - kWinL + 2, 1);
  cairo_set_source_rgb(cr, 0.36, 0.35, 0.33);
  cairo_fill(cr);
  // Zero-adjust screw in the plate, below the pivot.
  double cx = kPivotX + 0.5, cy = 124.5;
  cairo_arc(cr, cx, cy, 5, 0, 2 * kPi);
  cairo_pattern_t* s = cairo_pattern_create_radial(cx - 1.5, cy - 1.5, 0.5, cx, cy, 5);
  cairo_pattern_add_color_stop_rgb(s, 0, 0.45, 0.44, 0.42);
  cairo_pattern_add_color_stop_rgb(s, 1, 0.12, 0.12, 0.12);
  cairo_set_source(cr, s);
  cairo_fill(cr);
  cairo_pattern_destroy(s);
  cairo_move_to(cr, cx - 3.5, cy + 0.8);
  cairo_line_to(cr, cx + 3.5, cy - 0.8);
  cairo_set_source_rgb(cr, 0.03, 0.03, 0.03);
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  print_text(cr, Font::serif_bold, 8.5, cx, 146, Align::centre, "QUILLMAR", {0.75, 0.73, 0.68});
}

// A faint reflection on the glass across the upper left.
void glass(cairo_t* cr) {
  cairo_save(cr);
  cairo_rectangle(cr, kWinL, kWinT, kWinR - kWinL, kBezelRow - kWinT);
  cairo_clip(cr);
  cairo_pattern_t* p = cairo_pattern_create_linear(kWinL, kWinT, kWinL + 70, kWinT + 50);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.10);
  cairo_pattern_add_color_stop_rgba(p, 0.6, 1, 1, 1, 0.04);
  cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
  cairo_restore(cr);
}

}  // namespace

// Layers go back to front, so the glass tints the printed scale and the cover plate lies over the
// paper's lower edge. The fixed seed gives the same grain on every run.
cairo_surface_t* paint_meter_face() {
  Rng rng(0x4D45544552);  // "METER"
  cairo_surface_t* s = new_surface(kFace, kFace);
  cairo_t* cr = cairo_create(s);
  housing(cr);
  window(cr, rng);
  scale(cr);
  glass(cr);
  cover_plate(cr);
  cairo_destroy(cr);
  return s;
}
