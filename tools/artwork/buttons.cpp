// The small keys of the strip above the panel (two frames: released, pressed),
// the logo and the window and desktop icons.
#include <cmath>
#include <cstring>

#include "layout.h"
#include "painters.h"
#include "shade.h"
#include "text.h"

namespace {

// Each public painter makes its own surface with new_surface and its own context, destroys the
// context and returns the surface to the caller. paint_button stacks two 16-pixel frames, released
// above pressed, drawing the key body first and then the glyph named by `kind`. The editor and
// installer icons share meter_icon, which is laid out on a 32-unit grid and scaled to the
// requested size. kGlyph is the light colour shared by the document and triangle glyphs.
const Rgb kGlyph = {0.86, 0.85, 0.82};

// A dark grey key inside a one-pixel transparent border.
void key(cairo_t* cr, double w, bool pressed) {
  // The near-black outline fills x 1 to w-1 and y 1 to 15. The face is inset half a pixel on every
  // side, so a thin rim of the outline stays visible around it.
  rounded_rect(cr, 1, 1, w - 2, 14, 3);
  cairo_set_source_rgb(cr, 0.02, 0.02, 0.02);
  cairo_fill(cr);
  rounded_rect(cr, 1.5, 1.5, w - 3, 13, 2.5);
  // The gradient spans the face from y 1.5 to 14.5. The pressed face runs dark to lighter
  // downwards, the reverse of the released face, so it reads as sunk rather than raised.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 1.5, 0, 14.5);
  if (pressed) {
    cairo_pattern_add_color_stop_rgb(p, 0, 0.13, 0.13, 0.135);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.21, 0.21, 0.215);
  } else {
    cairo_pattern_add_color_stop_rgb(p, 0, 0.36, 0.36, 0.37);
    cairo_pattern_add_color_stop_rgb(p, 0.5, 0.26, 0.26, 0.27);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.19, 0.19, 0.20);
  }
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // A released key gets a faint white highlight along its top edge. A pressed key instead gets a
  // dark rim just inside its face.
  if (!pressed) {
    cairo_move_to(cr, 4, 2.0);
    cairo_line_to(cr, w - 4, 2.0);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.30);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  } else {
    rounded_rect(cr, 2, 2, w - 4, 12, 2);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}

void set_rgb(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// Draws an 8 by 10 page at (x, y) with its top-right corner cut off by 3 pixels, then strokes the
// fold. The three text lines sit 1.7 apart from y+5 and share one path. They are stroked in the
// grey left by the fold stroke, because cairo_stroke does not change the source.
void document(cairo_t* cr, double x, double y) {
  cairo_move_to(cr, x, y);
  cairo_line_to(cr, x + 5, y);
  cairo_line_to(cr, x + 8, y + 3);
  cairo_line_to(cr, x + 8, y + 10);
  cairo_line_to(cr, x, y + 10);
  cairo_close_path(cr);
  set_rgb(cr, kGlyph);
  cairo_fill(cr);
  cairo_move_to(cr, x + 5, y);
  cairo_line_to(cr, x + 5, y + 3);
  cairo_line_to(cr, x + 8, y + 3);
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  for (int i = 0; i < 3; i++) {
    cairo_move_to(cr, x + 1.5, y + 5 + i * 1.7);
    cairo_line_to(cr, x + 6.5, y + 5 + i * 1.7);
  }
  cairo_set_line_width(cr, 0.7);
  cairo_stroke(cr);
}

// Horizontal arrow from x0 to x1 (the head at x1).
void arrow(cairo_t* cr, double x0, double x1, double y, Rgb c) {
  // dir is +1 for a rightward arrow and -1 otherwise, including when x0 equals x1. The shaft stops
  // 3 pixels short of the tip, but the head's base is 4 back, so the two overlap with no gap. For
  // example, with x0 = cx+1 and x1 = cx+9, the shaft ends at cx+6 and the head spans cx+5 to cx+9.
  double dir = x1 > x0 ? 1 : -1;
  cairo_move_to(cr, x0, y);
  cairo_line_to(cr, x1 - dir * 3, y);
  set_rgb(cr, c);
  cairo_set_line_width(cr, 1.8);
  cairo_stroke(cr);
  cairo_move_to(cr, x1, y);
  cairo_line_to(cr, x1 - dir * 4, y - 3.5);
  cairo_line_to(cr, x1 - dir * 4, y + 3.5);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// dir +1 points right and -1 points left. The tip is 4 pixels from cx and the base is 3 pixels
// behind, 9 pixels tall.
void triangle(cairo_t* cr, double cx, double cy, double dir) {
  cairo_move_to(cr, cx + dir * 4, cy);
  cairo_line_to(cr, cx - dir * 3, cy - 4.5);
  cairo_line_to(cr, cx - dir * 3, cy + 4.5);
  cairo_close_path(cr);
  set_rgb(cr, kGlyph);
  cairo_fill(cr);
}

void power_symbol(cairo_t* cr, double cx, double cy, Rgb c) {
  // The arc leaves a gap centred on the top of the circle, and the vertical stroke below passes
  // through it. The round cap also applies to that stroke; the save and restore in paint_button
  // keep it from leaking out.
  cairo_arc(cr, cx, cy + 0.5, 4.2, rad(-90 + 40), rad(270 - 40));
  set_rgb(cr, c);
  cairo_set_line_width(cr, 1.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
  cairo_move_to(cr, cx, cy - 4.5);
  cairo_line_to(cr, cx, cy + 0.5);
  cairo_stroke(cr);
}

void glyph(cairo_t* cr, const char* kind, double w, bool pressed) {
  // cy 8 is the middle of a 16-pixel frame. A kind that matches no branch leaves just the bare
  // key.
  const double cx = w / 2, cy = 8;
  const Rgb amber = {1.0, 0.62, 0.12};
  if (!std::strcmp(kind, "status")) {
    print_text(cr, Font::serif_bold, 12, cx, cy + 4.5, Align::centre, "i", amber);
  } else if (!std::strcmp(kind, "status_wide")) {
    print_text(cr, Font::cond_bold, 10, cx, cy + 3.5, Align::centre, "Status", amber);
  } else if (!std::strcmp(kind, "load")) {
    document(cr, cx - 8, cy - 5);
    arrow(cr, cx + 1, cx + 9, cy + 1, amber);
  } else if (!std::strcmp(kind, "save")) {
    document(cr, cx + 1, cy - 5);
    arrow(cr, cx - 9, cx - 0.5, cy + 1, amber);
  } else if (!std::strcmp(kind, "left")) {
    triangle(cr, cx - 0.5, cy, -1);
  } else if (!std::strcmp(kind, "right")) {
    triangle(cr, cx + 0.5, cy, 1);
  } else if (!std::strcmp(kind, "power")) {
    // Only the power glyph changes with the frame: it is amber when pressed and grey when
    // released.
    power_symbol(cr, cx, cy, pressed ? amber : Rgb{0.55, 0.55, 0.55});
  }
}

// A small needle meter in a rounded black case: the product's picture for
// window, desktop and installer icons.
void meter_icon(cairo_t* cr, double size) {
  // At size 64, k is 2. The save and restore keep this scale from reaching the caller, which is
  // why paint_installer_icon draws its badge in plain 64-pixel units.
  double k = size / 32.0;
  cairo_save(cr);
  cairo_scale(cr, k, k);
  rounded_rect(cr, 1, 1, 30, 30, 5);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 1, 0, 31);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.30, 0.30, 0.31);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.10, 0.10, 0.11);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  rounded_rect(cr, 4, 5, 24, 15, 2);
  p = cairo_pattern_create_linear(0, 5, 0, 20);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.98, 0.93, 0.78);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.86, 0.80, 0.64);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // Scale arc, red end, needle.
  cairo_arc(cr, 16, 22, 13, rad(-90 - 45), rad(-90 + 20));
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_set_line_width(cr, 0.9);
  cairo_stroke(cr);
  cairo_arc(cr, 16, 22, 13.6, rad(-90 + 20), rad(-90 + 45));
  cairo_set_source_rgb(cr, 0.8, 0.1, 0.05);
  cairo_set_line_width(cr, 2.0);
  cairo_stroke(cr);
  cairo_move_to(cr, 16, 22);
  // The needle runs 14 units from the pivot (16, 22), with its tip at x = 16 + 14 sin and y = 22 −
  // 14 cos, so it leans right of upright.
  cairo_line_to(cr, 16 + 14 * std::sin(rad(12)), 22 - 14 * std::cos(rad(12)));
  cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
  cairo_set_line_width(cr, 1.1);
  cairo_stroke(cr);
  // This dark strip across the bottom of the dial window hides the needle's pivot.
  cairo_rectangle(cr, 4, 18, 24, 2);
  cairo_set_source_rgb(cr, 0.06, 0.06, 0.06);
  cairo_fill(cr);
  // Amber lamp and a knob below.
  cairo_arc(cr, 9, 25.5, 2.2, 0, 2 * kPi);
  cairo_set_source_rgb(cr, 1.0, 0.58, 0.12);
  cairo_fill(cr);
  cairo_arc(cr, 22, 25.5, 3.0, 0, 2 * kPi);
  cairo_set_source_rgb(cr, 0.02, 0.02, 0.02);
  cairo_fill(cr);
  cairo_move_to(cr, 22, 25.5);
  cairo_line_to(cr, 22 + 2.6 * std::sin(rad(40)), 25.5 - 2.6 * std::cos(rad(40)));
  cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace

cairo_surface_t* paint_button(const char* kind, int width) {
  cairo_surface_t* s = new_surface(width, 32);
  cairo_t* cr = cairo_create(s);
  // k 0 is the released frame at y 0, and k 1 is the pressed frame at y 16. The pressed glyph
  // drops 0.7 pixels so it looks pushed in.
  for (int k = 0; k < 2; k++) {
    cairo_save(cr);
    cairo_translate(cr, 0, 16 * k);
    key(cr, width, k == 1);
    cairo_translate(cr, 0, k == 1 ? 0.7 : 0);
    glyph(cr, kind, width, k == 1);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  return s;
}

cairo_surface_t* paint_editor_icon(int size) {
  cairo_surface_t* s = new_surface(size, size);
  cairo_t* cr = cairo_create(s);
  meter_icon(cr, size);
  cairo_destroy(cr);
  return s;
}

cairo_surface_t* paint_installer_icon() {
  cairo_surface_t* s = new_surface(64, 64);
  cairo_t* cr = cairo_create(s);
  meter_icon(cr, 64);
  // A downward arrow on an amber disc: "install".
  cairo_arc(cr, 50, 50, 11, 0, 2 * kPi);
  cairo_set_source_rgb(cr, 0.98, 0.60, 0.12);
  // fill_preserve keeps the circle for the outline stroke. The dark brown source then carries on
  // to the arrow shaft and head.
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.2, 0.12, 0.02);
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  cairo_move_to(cr, 50, 43);
  cairo_line_to(cr, 50, 53);
  cairo_set_line_width(cr, 2.6);
  cairo_stroke(cr);
  cairo_move_to(cr, 44.5, 50.5);
  cairo_line_to(cr, 50, 56.5);
  cairo_line_to(cr, 55.5, 50.5);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_destroy(cr);
  return s;
}

cairo_surface_t* paint_browser_icon() {
  cairo_surface_t* s = new_surface(32, 32);
  cairo_t* cr = cairo_create(s);
  // An amber folder holding a preset sheet.
  rounded_rect(cr, 2, 6, 12, 6, 1.5);
  cairo_set_source_rgb(cr, 0.80, 0.48, 0.08);
  cairo_fill(cr);
  cairo_rectangle(cr, 7, 7, 19, 14);
  cairo_set_source_rgb(cr, 0.95, 0.94, 0.90);
  cairo_fill(cr);
  rounded_rect(cr, 2, 9, 28, 20, 2);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 9, 0, 29);
  cairo_pattern_add_color_stop_rgb(p, 0, 1.0, 0.70, 0.22);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.85, 0.50, 0.08);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_move_to(cr, 3, 11.5);
  cairo_line_to(cr, 29, 11.5);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.45);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_destroy(cr);
  return s;
}

cairo_surface_t* paint_logo() {
  cairo_surface_t* s = new_surface(64, 64);
  cairo_t* cr = cairo_create(s);
  // A round badge: chrome ring, black enamel, amber monogram.
  cairo_arc(cr, 32, 32, 30, 0, 2 * kPi);
  cairo_pattern_t* p = cairo_pattern_create_linear(8, 4, 56, 60);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.95, 0.95, 0.96);
  cairo_pattern_add_color_stop_rgb(p, 0.5, 0.55, 0.56, 0.58);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.85, 0.85, 0.87);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_arc(cr, 32, 32, 26, 0, 2 * kPi);
  p = cairo_pattern_create_radial(26, 24, 2, 32, 32, 26);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.22, 0.22, 0.23);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.04, 0.04, 0.05);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  print_text(cr, Font::serif_bold, 30, 32, 40, Align::centre, "Q", {1.0, 0.62, 0.12});
  print_text(cr, Font::cond_bold, 9, 32, 51, Align::centre, "KD19", {0.9, 0.89, 0.85});
  cairo_destroy(cr);
  return s;
}
