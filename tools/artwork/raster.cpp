/*
 * Raster helpers shared by the painters: a seeded random generator, pixel access to cairo ARGB32
 * surfaces, a rounded-rectangle path, grain and brushed-metal fills, and the PNG writer. cairo
 * keeps colour premultiplied by alpha, and get_pixel and set_pixel convert to and from straight
 * colour. Code that writes pixels through them flushes the surface first and marks it dirty after.
 * Painters that draw from one seed in a fixed order get the same image on every run.
 */
#include "raster.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <vector>

double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

double smoothstep(double e0, double e1, double x) {
  double t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

uint64_t Rng::next() {
  uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double Rng::uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

// The sum of four uniforms has mean 2 and variance 4/12. Subtracting 2 and multiplying by the
// square root of 3 gives mean 0 and variance 1, within about ±3.46.
double Rng::gauss() {
  double s = 0;
  for (int i = 0; i < 4; i++) s += uniform();
  return (s - 2.0) * 1.7320508;
}

cairo_surface_t* new_surface(int w, int h) { return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h); }

// Undoes premultiplication: alpha 128 with red 64 reads as a = 0.502 and r = 0.5. A transparent
// pixel reads as all zero.
Pixel get_pixel(cairo_surface_t* s, int x, int y) {
  const unsigned char* d = cairo_image_surface_get_data(s);
  uint32_t v = reinterpret_cast<const uint32_t*>(d + y * cairo_image_surface_get_stride(s))[x];
  double a = (v >> 24) / 255.0;
  if (a <= 0) return {0, 0, 0, 0};
  return {((v >> 16) & 255) / 255.0 / a, ((v >> 8) & 255) / 255.0 / a, (v & 255) / 255.0 / a, a};
}

// Clamps, then premultiplies and rounds: {1.2, 0.5, 0, 0.5} stores alpha 128, red 128 and green
// 64, since 1.2 is first clamped to 1.
void set_pixel(cairo_surface_t* s, int x, int y, Pixel p) {
  unsigned char* d = cairo_image_surface_get_data(s);
  double a = clamp01(p.a);
  auto ch = [a](double c) { return uint32_t(std::lround(clamp01(c) * a * 255.0)); };
  uint32_t v = (uint32_t(std::lround(a * 255.0)) << 24) | (ch(p.r) << 16) | (ch(p.g) << 8) | ch(p.b);
  reinterpret_cast<uint32_t*>(d + y * cairo_image_surface_get_stride(s))[x] = v;
}

void paint_at(cairo_t* cr, cairo_surface_t* src, double x, double y, double alpha) {
  cairo_save(cr);
  cairo_set_source_surface(cr, src, x, y);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
  cairo_close_path(cr);
}

// A draw is taken for every pixel, transparent or not, so the generator's later output does not
// depend on the image's alpha.
void add_grain(cairo_surface_t* s, Rng& rng, double amount) {
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      Pixel p = get_pixel(s, x, y);
      double k = 1.0 + amount * rng.gauss();
      if (p.a > 0) set_pixel(s, x, y, {p.r * k, p.g * k, p.b * k, p.a});
    }
  cairo_surface_mark_dirty(s);
}

// Painted steel with a fine horizontal brush and grain, lit from the upper
// left. Written pixel by pixel; opaque everywhere.
void paint_metal(cairo_surface_t* s, Rng& rng, Rgb base) {
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  std::vector<double> streak(size_t(w) * h);
  std::vector<double> row(w + 80);
  for (int y = 0; y < h; y++) {
    double row_bias = 0.012 * rng.gauss();
    for (double& v : row) v = rng.gauss();
    // Two passes of a long box blur along the row give the brushed streaks.
    for (int pass = 0; pass < 2; pass++) {
      std::vector<double> out(row.size());
      double acc = 0;
      const int len = 24;
      // This is a running sum of the last 24 samples, divided by 24. The first 23 outputs are
      // short of samples, and after two passes the first 46 are. Reading from index 60 skips them,
      // and index w + 59 still fits in the row's w + 80 entries.
      for (size_t i = 0; i < row.size(); i++) {
        acc += row[i];
        if (i >= len) acc -= row[i - len];
        out[i] = acc / len;
      }
      row.swap(out);
    }
    for (int x = 0; x < w; x++) streak[size_t(y) * w + x] = row[x + 60] * 0.11 + row_bias;
  }
  cairo_surface_flush(s);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double u = double(x) / w, v = double(y) / h;
      // Light runs from 1.10 at the top left to 0.82 at the bottom right.
      double light = 1.10 - 0.16 * u - 0.12 * v;
      double vignette = 1 - 0.10 * std::pow(std::hypot(u - 0.45, (v - 0.45) * 0.8), 2.0);
      // A broad, soft sheen of the satin paint where the room light falls.
      double sheen = 0.07 * std::exp(-((u - 0.32) * (u - 0.32) / 0.09 + (v - 0.18) * (v - 0.18) / 0.12));
      double k = (light + sheen) * vignette * (1 + streak[size_t(y) * w + x] + 0.018 * rng.gauss());
      set_pixel(s, x, y, {base.r * k, base.g * k, base.b * k, 1});
    }
  cairo_surface_mark_dirty(s);
}

// Writes to path.tmp and renames only after libpng, fflush and fclose succeed, so a failure leaves
// no partial file at path.
bool write_png_rgba(cairo_surface_t* s, const std::string& path) {
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  std::vector<unsigned char> rows(size_t(w) * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      Pixel p = get_pixel(s, x, y);
      unsigned char* o = &rows[(size_t(y) * w + x) * 4];
      o[0] = (unsigned char)std::lround(clamp01(p.r) * 255.0);
      o[1] = (unsigned char)std::lround(clamp01(p.g) * 255.0);
      o[2] = (unsigned char)std::lround(clamp01(p.b) * 255.0);
      o[3] = (unsigned char)std::lround(clamp01(p.a) * 255.0);
      if (o[3] == 0) o[0] = o[1] = o[2] = 0;  // one spelling of "nothing"
    }
  std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back here, where the temporary is closed and removed.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::remove(tmp.c_str());
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; y++) png_write_row(png, &rows[size_t(y) * w * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  bool ok = std::fflush(f) == 0;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}
