/*
 * Loads a fixed set of font files through FreeType and sets panel lettering with cairo. fonts_load
 * fills the global library and face tables, set_font picks a face from them by its Font value, so
 * loading must come first. print_runs measures all runs for alignment, then draws every run twice
 * as an engraving rim and once in its own ink, advancing the pen run by run.
 */
#include "text.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>

namespace {

// The order must match the Font enum, since set_font indexes the face tables with int(f).
const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed-Bold.ttf",
};
constexpr int kFonts = sizeof kFontFiles / sizeof kFontFiles[0];

FT_Library g_lib = nullptr;
FT_Face g_ft[kFonts] = {};
cairo_font_face_t* g_faces[kFonts] = {};

}  // namespace

bool fonts_load() {
  if (FT_Init_FreeType(&g_lib) != 0) return false;
  for (int i = 0; i < kFonts; i++) {
    // On a failure the faces loaded so far stay in the tables; fonts_unload skips null entries, so
    // it can clean up either way.
    if (FT_New_Face(g_lib, kFontFiles[i], 0, &g_ft[i]) != 0) {
      std::fprintf(stderr, "kd19-artwork: cannot load font %s\n", kFontFiles[i]);
      return false;
    }
    g_faces[i] = cairo_ft_font_face_create_for_ft_face(g_ft[i], 0);
  }
  return true;
}

void fonts_unload() {
  for (int i = 0; i < kFonts; i++) {
    // Each cairo face is released before the FreeType face it was made from.
    if (g_faces[i]) cairo_font_face_destroy(g_faces[i]);
    if (g_ft[i]) FT_Done_Face(g_ft[i]);
    g_faces[i] = nullptr;
    g_ft[i] = nullptr;
  }
  if (g_lib) FT_Done_FreeType(g_lib);
  g_lib = nullptr;
}

void set_font(cairo_t* cr, Font f, double size) {
  cairo_set_font_face(cr, g_faces[int(f)]);
  cairo_set_font_size(cr, size);
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
  // No hinting and unhinted metrics, so outlines and widths scale smoothly with size instead of
  // snapping to the pixel grid.
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, o);
  cairo_font_options_destroy(o);
}

double text_width(cairo_t* cr, const char* s) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, s, &e);
  // The advance, not the ink width, so runs placed one after another abut as in one string.
  return e.x_advance;
}

void text_path(cairo_t* cr, double x, double y, Align a, const char* s) {
  double w = text_width(cr, s);
  if (a == Align::centre) x -= w / 2;
  if (a == Align::right) x -= w;
  cairo_move_to(cr, x, y);
  cairo_text_path(cr, s);
}

void print_runs(cairo_t* cr, Font f, double size, double x, double y, Align a, const Run* runs, int n) {
  set_font(cr, f, size);
  double w = 0;
  for (int i = 0; i < n; i++) w += text_width(cr, runs[i].text);
  if (a == Align::centre) x -= w / 2;
  // Runs of widths 10 and 20 centred on x = 100 start at 85, the second at 95.
  if (a == Align::right) x -= w;
  // The ink sits in a shallow engraving: a dark rim below and a faint light
  // rim above make it read as filled lettering rather than a sticker.
  const struct {
    double dx, dy, a;
    bool dark;
  } passes[] = {{0.0, 0.9, 0.55, true}, {0.0, -0.6, 0.10, false}};
  // Both rim passes come before the ink, so the ink covers all but their offset edges.
  for (const auto& p : passes) {
    double px = x;
    for (int i = 0; i < n; i++) {
      cairo_new_path(cr);
      cairo_move_to(cr, px + p.dx, y + p.dy);
      cairo_text_path(cr, runs[i].text);
      if (p.dark)
        cairo_set_source_rgba(cr, 0, 0, 0, p.a);
      else
        cairo_set_source_rgba(cr, 1, 1, 1, p.a);
      cairo_fill(cr);
      px += text_width(cr, runs[i].text);
    }
  }
  double px = x;
  for (int i = 0; i < n; i++) {
    cairo_new_path(cr);
    cairo_move_to(cr, px, y);
    cairo_text_path(cr, runs[i].text);
    cairo_set_source_rgb(cr, runs[i].ink.r, runs[i].ink.g, runs[i].ink.b);
    cairo_fill(cr);
    px += text_width(cr, runs[i].text);
  }
}

void print_text(cairo_t* cr, Font f, double size, double x, double y, Align a, const char* s, Rgb ink) {
  Run r{s, ink};
  print_runs(cr, f, size, x, y, a, &r, 1);
}
