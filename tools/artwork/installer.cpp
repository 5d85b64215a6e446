// The installer's splash (a picture of the panel and the product's name) and
// the dark background of its dialog, behind white message lines.
#include <cmath>

#include "layout.h"
#include "painters.h"
#include "text.h"

namespace {

void backdrop(cairo_surface_t* s, Rng& rng, double top, double bottom) {
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  cairo_surface_flush(s);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double v = double(y) / h, u = double(x) / w - 0.5;
      double k = (top + (bottom - top) * v) * (1 - 0.35 * u * u) * (1 + 0.03 * rng.gauss());
      set_pixel(s, x, y, {k, k * 1.0, k * 1.04, 1});
    }
  cairo_surface_mark_dirty(s);
}

void blit_frame(cairo_t* cr, cairo_surface_t* strip, int frames, int x, int y, double value) {
  int w = cairo_image_surface_get_width(strip), fh = cairo_image_surface_get_height(strip) / frames;
  int k = int(float(value) / 100.0f * frames);
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, fh);
  cairo_clip(cr);
  cairo_set_source_surface(cr, strip, x, y - k * fh);
  cairo_paint(cr);
  cairo_restore(cr);
}

void needle(cairo_t* cr, Pos face_centre, double value) {
  double ox = face_centre.x - kFace / 2, oy = face_centre.y - kFace / 2;
  double a = rad(-52 + 104 * value / 99);
  double bx = ox + kPivotX + 0.5, by = oy + kPivotY + 0.5;
  cairo_save(cr);
  cairo_rectangle(cr, ox, oy, kFace, kBezelRow);
  cairo_clip(cr);
  cairo_move_to(cr, bx, by);
  cairo_line_to(cr, bx + kNeedleLen * std::sin(a), by - kNeedleLen * std::cos(a));
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1.1);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace

void compose_panel(cairo_t* cr, const Painted& painted) {
  cairo_set_source_surface(cr, painted("front_panel"), 0, 0);
  cairo_paint(cr);
  for (int ch = 0; ch < 2; ch++) {
    blit_frame(cr, painted("meter_sel_switch"), 3, kMeterSel[ch].x - 43, kMeterSel[ch].y - 42, 64);
    blit_frame(cr, painted("in_gain_control"), 21, kInGain[ch].x - 56, kInGain[ch].y - 56, 29.7);
    blit_frame(cr, painted("threshold_control"), 39, kThreshold[ch].x - 56, kThreshold[ch].y - 56, 0);
    blit_frame(cr, painted("time_const_control"), 6, kTimeConst[ch].x - 43, kTimeConst[ch].y - 42, 0);
    cairo_set_source_surface(cr, painted("meter_background"), kMeter[ch].x - kFace / 2, kMeter[ch].y - kFace / 2);
    cairo_paint(cr);
    needle(cr, kMeter[ch], 67);
  }
  blit_frame(cr, painted("meter_sel_switch"), 3, kMode.x - 43, kMode.y - 42, 64);
  blit_frame(cr, painted("bypass_switch"), 2, 27, 82, 99);
  blit_frame(cr, painted("power_lamp"), 2, kLamp.x - 18, kLamp.y - 18, 99);
}

cairo_surface_t* paint_installer_background() {
  Rng rng(0x494E5354);  // "INST"
  cairo_surface_t* s = new_surface(600, 336);
  backdrop(s, rng, 0.10, 0.04);
  cairo_t* cr = cairo_create(s);
  // A faint engraved name behind the message lines, and an amber rule.
  cairo_set_font_size(cr, 1);
  set_font(cr, Font::serif_bold, 96);
  text_path(cr, 300, 250, Align::centre, "KD19");
  cairo_set_source_rgba(cr, 1, 1, 1, 0.035);
  cairo_fill(cr);
  cairo_rectangle(cr, 40, 320, 520, 1);
  cairo_set_source_rgba(cr, 0.98, 0.60, 0.12, 0.55);
  cairo_fill(cr);
  cairo_destroy(cr);
  return s;
}

cairo_surface_t* paint_installer_splash(const Painted& painted) {
  Rng rng(0x53504C53);  // "SPLS"
  cairo_surface_t* s = new_surface(600, 400);
  backdrop(s, rng, 0.13, 0.02);
  cairo_t* cr = cairo_create(s);
  // The panel, slightly reduced, with a soft shadow under it.
  const double k = 0.84, x = (600 - 662 * k) / 2, y = 26;
  cairo_surface_t* panel = new_surface(662, 346);
  cairo_t* pc = cairo_create(panel);
  compose_panel(pc, painted);
  cairo_destroy(pc);
  for (int i = 6; i >= 1; i--) {
    cairo_rectangle(cr, x - i + 2, y - i + 5, 662 * k + 2 * i - 4, 346 * k + 2 * i - 2);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.09);
    cairo_fill(cr);
  }
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, k, k);
  cairo_set_source_surface(cr, panel, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(panel);
  print_text(cr, Font::serif_bold, 30, 300, 350, Align::centre, "Quillmar KD19", {0.95, 0.94, 0.90});
  print_text(cr, Font::cond_bold, 14, 300, 376, Align::centre, "Vintage Limiter", {0.98, 0.62, 0.14});
  cairo_destroy(cr);
  return s;
}
