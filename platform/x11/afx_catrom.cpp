/*
 * Adapts the toolkit's Catmull-Rom resampler to an XImage. The resampler hands rows of packed RGB
 * words to put_row, which turns each into the display's pixel through three 256-entry tables built
 * once per call, writing straight into the row for native 32- and 16-bit layouts and through
 * XPutPixel otherwise. The fast and reference entry points share this sink; they differ only in
 * the resampler they call.
 */
#include "afx_catrom.h"

#include <cstdint>

namespace {

// Per-channel parts of a display pixel, indexed by 8-bit channel value.
struct PackTables {
  uint32_t r[256], g[256], b[256];
};

struct ImageSink {
  XImage* image;
  const AfxPixelPacker* pk;
  PackTables tables;
};

// Only the red table keeps the packer's alpha bits; green and blue drop them, so OR-ing one entry
// of each sets alpha once.
void make_pack_tables(PackTables* t, const AfxPixelPacker& pk) {
  for (int v = 0; v < 256; ++v) {
    t->r[v] = pk.pack(v, 0, 0);
    t->g[v] = pk.pack(0, v, 0) & ~pk.alpha_bits;
    t->b[v] = pk.pack(0, 0, v) & ~pk.alpha_bits;
  }
}

void put_row(void* context, int y, int x, const uint32_t* rgb, int n) {
  auto* s = static_cast<ImageSink*>(context);
  const AfxPixelPacker& pk = *s->pk;
  // Row start from bytes_per_line, computed in long.
  char* row = s->image->data + static_cast<long>(y) * s->image->bytes_per_line;
  for (int k = 0; k < n; ++k) {
    const uint32_t v = rgb[k];
    // Red is the low byte, green the next, blue the third; the top byte is not read.
    const uint32_t pixel = s->tables.r[v & 255] | s->tables.g[(v >> 8) & 255] | s->tables.b[(v >> 16) & 255];
    // Native layouts index the row directly; the 16-bit path keeps the low 16 bits.
    if (pk.native32)
      reinterpret_cast<uint32_t*>(row)[x + k] = pixel;
    else if (pk.native16)
      reinterpret_cast<uint16_t*>(row)[x + k] = static_cast<uint16_t>(pixel);
    else
      XPutPixel(s->image, x + k, y, pixel);
  }
}

}  // namespace

void afx_catrom_scaled_copy(const AfxSourceImage& src, XImage* dst, const AfxPixelPacker& pk, int x, int y, int w,
                            int h, int ox, int oy, float scale) {
  // Nothing is written without an image or for an unsupported format.
  if (!dst || pk.format == AfxPixelFormat::unsupported) return;
  ImageSink sink{dst, &pk, {}};
  make_pack_tables(&sink.tables, pk);
  // The destination's own size bounds the resampler's writes.
  afx_resample_catrom(src, dst->width, dst->height, x, y, w, h, ox, oy, scale, put_row, &sink);
}

void afx_catrom_scaled_copy_reference(const AfxSourceImage& src, XImage* dst, const AfxPixelPacker& pk, int x, int y,
                                      int w, int h, int ox, int oy, float scale) {
  if (!dst || pk.format == AfxPixelFormat::unsupported) return;
  ImageSink sink{dst, &pk, {}};
  make_pack_tables(&sink.tables, pk);
  afx_resample_catrom_reference(src, dst->width, dst->height, x, y, w, h, ox, oy, scale, put_row, &sink);
}
