// afx_pixbuf: the in-memory RGBA image every drawing operation works on,
// and its life cycle (embedded-stream decoding, allocation, destruction).
#pragma once

#include <cstddef>
#include <cstdint>

// Pixels are 4 bytes R, G, B, A, rows top to bottom, `rowstride` bytes apart.
// Made only by the two constructors below and released by the matching
// destroy operation.
struct afx_pixbuf {
  int32_t width;
  int32_t height;
  int32_t rowstride;
  unsigned char* data;  // first byte of the top row
  void* extra;          // auxiliary buffer owned by the image, freed on destroy
  uint32_t reserved0;   // declared for layout; unused
  uint32_t reserved1;
  int32_t window;  // window index the image was made for; stored only
  // True when `data` was allocated for this image. Images decoded from an
  // embedded stream point into read-only program data and must never be
  // written to or freed through this record.
  bool owns_data;
};

// Size of the embedded-stream header; pixel rows follow it.
constexpr std::size_t AFX_PIXDATA_HEADER_LENGTH = 24;
// The only pixel-data type accepted: raw RGBA, 8 bits per sample.
constexpr uint32_t AFX_PIXDATA_TYPE_RAW_RGBA8 = 0x01010002u;

// Decodes the header of an embedded GdkPixdata stream of `length` bytes and
// returns an image whose pixels point into the stream (not copied). Returns
// null, with a line on standard output, for anything but a complete,
// self-consistent raw RGBA stream.
afx_pixbuf* afx_pixbuf_new_from_inline(const unsigned char* stream, std::size_t length, int window);

// An image that owns width x height opaque black pixels, rowstride 4 x width.
// Null for a non-positive or overflowing size, or when memory runs out.
afx_pixbuf* afx_pixbuf_new_with_allocation(int width, int height, int window);

// Clears an image to opaque black, first allocating its pixels when it has
// none. Returns false (and leaves the image alone) for a null image, an
// image that does not own its pixels, or when memory runs out.
bool afx_pixbuf_init(afx_pixbuf* pixbuf);

// Frees the record and `extra`; the pixels stay where they are.
void afx_pixbuf_destroy(afx_pixbuf* pixbuf);
// Frees the pixels (when the image owns them), `extra` and the record.
void afx_pixbuf_destroy_with_allocation(afx_pixbuf* pixbuf);

void afx_pixbuf_reparent(afx_pixbuf* pixbuf, int window);

// Address of pixel (x, y); the caller keeps the coordinates inside.
inline unsigned char* afx_pixbuf_pixel(afx_pixbuf* pixbuf, int x, int y) {
  return pixbuf->data + static_cast<std::ptrdiff_t>(y) * pixbuf->rowstride + static_cast<std::ptrdiff_t>(x) * 4;
}
