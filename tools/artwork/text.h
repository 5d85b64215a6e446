// Panel lettering. Fonts are loaded from fixed files through FreeType (not
// through fontconfig) with hinting off, so the lettering does not depend on
// the desktop's font configuration.
#pragma once
#include <cairo.h>

#include "raster.h"

enum class Font { sans, sans_bold, cond, cond_bold, serif_bold };

bool fonts_load();  // false (with a message) when a font file is missing
void fonts_unload();

enum class Align { left, centre, right };

void set_font(cairo_t* cr, Font f, double size);
double text_width(cairo_t* cr, const char* s);

// Adds the text's outline to the path with its baseline at y.
void text_path(cairo_t* cr, double x, double y, Align a, const char* s);

// Paint-filled lettering on the panel: a soft dark edge below, then the ink.
void print_text(cairo_t* cr, Font f, double size, double x, double y, Align a, const char* s, Rgb ink);

// Several runs of text set as one line, each run in its own ink (captions
// with amber words). Centred on x when a is centre.
struct Run {
  const char* text;
  Rgb ink;
};
void print_runs(cairo_t* cr, Font f, double size, double x, double y, Align a, const Run* runs, int n);
