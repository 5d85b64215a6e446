// The installer's splash (a picture of the panel and the product's name) and
// the dark background of its dialog, behind white message lines.
#include <cmath>

#include "layout.h"
#include "painters.h"
#include "text.h"

namespace {

// Paints the installer pictures from filmstrips and panel art looked up through `painted`.
// backdrop writes pixels directly, so it flushes the surface before and marks it dirty after.
// compose_panel paints the bare front panel first and then blends over it each control's default
// frame and each meter's face and needle, at positions taken from the layout table. The splash
// builds that panel offscreen at full size, then scales it onto the backdrop above a layered
// shadow and the title text.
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
  // The frame index is value / 100 × frames, truncated. For example, value 50 with 21 frames gives
  // 10.5, which becomes frame 10. The clip shows one frame, and the strip is shifted up by k frame
  // heights.
  int k = int(float(value) / 100.0f * frames);
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, fh);
  cairo_clip(cr);
  cairo_set_source_surface(cr, strip, x, y - k * fh);
  cairo_paint(cr);
  cairo_restore(cr);
}

void needle(cairo_t* cr, Pos face_centre, double value) {
  // The face's top-left corner comes from its centre. The half pixel puts the pivot in the middle
  // of a pixel, and the clip limits the needle to the face's top kBezelRow rows.
  double ox = face_centre.x - kFace / 2, oy = face_centre.y - kFace / 2;
  double a = rad(needle_angle(value));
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

namespace {

// Blends the default frame of a control's filmstrip at its place, as the
// editors do when they open.
void draw_default(cairo_t* cr, const Painted& painted, const char* control, const char* image) {
  // A control missing from the layout table is skipped. The frame's top-left corner is the centre
  // minus half its size minus its padding.
  const kd19_control_layout* c = kd19_find_control_layout(control);
  if (!c) return;
  int x = c->pos_x - c->size_x / 2 - c->pad_left, y = c->pos_y - c->size_y / 2 - c->pad_top;
  blit_frame(cr, painted(image), c->nframes, x, y, c->default_value);
}

}  // namespace

void compose_panel(cairo_t* cr, const Painted& painted) {
  cairo_set_source_surface(cr, painted("front_panel"), 0, 0);
  cairo_paint(cr);
  const char* const rotary[][2] = {{"TheMeterSelSwitchL", "meter_sel_switch"},
                                   {"TheMeterSelSwitchR", "meter_sel_switch"},
                                   {"TheInGainControlKnobL", "in_gain_control"},
                                   {"TheInGainControlKnobR", "in_gain_control"},
                                   {"TheThresholdControlKnobL", "threshold_control"},
                                   {"TheThresholdControlKnobR", "threshold_control"},
                                   {"TheTimeConstControlKnobL", "time_const_control"},
                                   {"TheTimeConstControlKnobR", "time_const_control"},
                                   {"TheModeSwitch", "meter_sel_switch"},
                                   {"TheBypassSwitch", "bypass_switch"},
                                   {"ThePowerLamp", "power_lamp"}};
  for (const auto& r : rotary) draw_default(cr, painted, r[0], r[1]);
  const char* const meters[] = {"TheVUMeterL", "TheVUMeterR"};
  // A meter missing from the layout is skipped. Each meter draws its background and then its
  // needle at the default value.
  for (int ch = 0; ch < 2; ch++) {
    const kd19_control_layout* m = kd19_find_control_layout(meters[ch]);
    if (!m) continue;
    cairo_set_source_surface(cr, painted("meter_background"), kMeter[ch].x - kFace / 2, kMeter[ch].y - kFace / 2);
    cairo_paint(cr);
    needle(cr, kMeter[ch], m->default_value);
  }
}

cairo_surface_t* paint_installer_background() {
  Rng rng(0x494E5354);  // "INST"
  cairo_surface_t* s = new_surface(600, 336);
  paint_metal(s, rng, {0.075, 0.075, 0.080});
  cairo_t* cr = cairo_create(s);
  // A faint engraved name behind the message lines, and an amber rule.
  set_font(cr, Font::serif_bold, 96);
  // The name is filled at 3.5% white, so it only faintly lightens the metal.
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
  // Six rectangles at alpha 0.09 are stacked, largest first and shifted about 4 pixels down. The
  // area under every layer reaches about 1 − 0.91⁶ ≈ 0.43, darkening towards the panel.
  for (int i = 6; i >= 1; i--) {
    cairo_rectangle(cr, x - i + 2, y - i + 5, 662 * k + 2 * i - 4, 346 * k + 2 * i - 2);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.09);
    cairo_fill(cr);
  }
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, k, k);
  cairo_set_source_surface(cr, panel, 0, 0);
  // The best filter smooths the 0.84 reduction of the full-size panel.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(panel);
  print_text(cr, Font::serif_bold, 30, 300, 350, Align::centre, "Quillmar KD19", {0.95, 0.94, 0.90});
  print_text(cr, Font::cond_bold, 14, 300, 376, Align::centre, "Vintage Limiter", {0.98, 0.62, 0.14});
  cairo_destroy(cr);
  return s;
}
