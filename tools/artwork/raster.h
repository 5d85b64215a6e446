// Surfaces, colours, a seeded random source and the PNG writer of the artwork
// generator. Everything is deterministic: the same inputs give the same bytes.
#pragma once
#include <cairo.h>
#include <cstdint>
#include <string>

struct Rgb {
  double r, g, b;
};

inline Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
inline Rgb scale(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb add(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

double clamp01(double v);
double smoothstep(double e0, double e1, double x);

// SplitMix64: small, fast and identical on every platform.
class Rng {
public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t next();
  double uniform();  // [0, 1)
  double gauss();    // mean 0, deviation 1 (sum of uniforms, good enough for grain)

private:
  uint64_t s_;
};

// A transparent ARGB32 surface; the caller destroys it.
cairo_surface_t* new_surface(int w, int h);

// Writes the surface as an 8-bit RGBA PNG (always with an alpha channel, also
// for opaque images: the embedding accepts only RGBA streams). No time stamp
// or other varying chunk is written. Returns false on failure.
bool write_png_rgba(cairo_surface_t* s, const std::string& path);

// Pixel access on premultiplied ARGB32 surfaces (straight 0..1 values).
struct Pixel {
  double r, g, b, a;
};
Pixel get_pixel(cairo_surface_t* s, int x, int y);
void set_pixel(cairo_surface_t* s, int x, int y, Pixel p);

// Paints `src` onto `dst` at (x, y) with the OVER operator.
void paint_at(cairo_t* cr, cairo_surface_t* src, double x, double y, double alpha = 1.0);

// Painted steel with a fine horizontal brush and grain, lit from the upper
// left, over the whole surface; opaque everywhere.
void paint_metal(cairo_surface_t* s, Rng& rng, Rgb base);

// Adds a rectangle with rounded corners of radius r to the path.
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);

// Multiplies every pixel's colour by a grain factor 1 + amount * gauss
// (film-grain look on flat areas); alpha is kept.
void add_grain(cairo_surface_t* s, Rng& rng, double amount);
