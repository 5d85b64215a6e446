// A small height-field renderer for the photographic parts (knobs, screws,
// lamps, levers): a shape gives a height and a material at every point; the
// renderer derives normals from the heights and lights them with a key light
// from the upper left, a soft light from above and a studio-like reflection.
// Supersampling gives the silhouette its coverage (alpha).
#pragma once
#include <cairo.h>

#include <functional>

#include "raster.h"

struct Material {
  Rgb albedo{0.05, 0.05, 0.05};
  double spec = 0.6;   // strength of the key light's highlight
  double gloss = 40;   // its sharpness
  double env = 0.15;   // strength of the reflected surroundings
  bool metal = false;  // reflections tinted by the albedo (chrome, aluminium)
  Rgb emit{0, 0, 0};   // light of its own (a lit lamp)
};

struct Sample {
  bool inside = false;
  double h = 0;  // height in pixels above the panel; defined also outside
  Material m;
};

using Field = std::function<Sample(double x, double y)>;

// Renders the field over a w x h surface (pixel centres at +0.5) with ss x ss
// samples per pixel. Outside samples are transparent.
cairo_surface_t* shade(int w, int h, const Field& f, int ss);

// A soft contact shadow of a disc of radius r at (cx, cy), cast down and to the
// right: alpha falls off smoothly over `soft` pixels.
void disc_shadow(cairo_t* cr, double cx, double cy, double r, double dx, double dy, double soft, double alpha);
