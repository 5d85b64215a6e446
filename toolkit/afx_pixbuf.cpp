// Image life cycle: embedded-stream decoding, allocation and destruction.
#include "afx_pixbuf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Big-endian 32-bit read; the caller guarantees four readable bytes at p.
uint32_t read_be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Always returns null, so a failed check can log and return in one statement.
afx_pixbuf* reject(const char* why) {
  std::printf("afx_pixbuf_new_from_inline - %s\n", why);
  return nullptr;
}

// The largest value the record's int32_t fields can hold; the size checks below compare against
// it.
constexpr uint64_t kMaxInt = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

// Every pixel of rows [0, height) set to (0, 0, 0, 255), stepping by rowstride.
void fill_opaque_black(afx_pixbuf* p) {
  for (int y = 0; y < p->height; ++y) {
    // Rows are addressed by rowstride, so any padding bytes past 4 * width in a row are left as
    // they were.
    unsigned char* row = p->data + static_cast<std::ptrdiff_t>(y) * p->rowstride;
    for (int x = 0; x < p->width; ++x) {
      row[4 * x + 0] = 0;
      row[4 * x + 1] = 0;
      row[4 * x + 2] = 0;
      row[4 * x + 3] = 255;
    }
  }
}

// Bytes needed for width x height pixels at 4 bytes each, or 0 when the size
// is not positive or the row step would not fit the record's 32-bit rowstride.
std::size_t allocation_size(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  const uint64_t rowstride = 4 * static_cast<uint64_t>(width);
  // Example: width 600000000 gives a rowstride of 2400000000, which is above kMaxInt, so 0 is
  // returned and nothing is allocated.
  if (rowstride > kMaxInt) return 0;
  const uint64_t bytes = rowstride * static_cast<uint64_t>(height);  // < 2^62, no wrap
  // The ceiling is half of size_t's range; on a 32-bit build this also rejects images of 2 GiB or
  // more.
  if (bytes > std::numeric_limits<std::size_t>::max() / 2) return 0;
  return static_cast<std::size_t>(bytes);
}

}  // namespace

afx_pixbuf* afx_pixbuf_new_from_inline(const unsigned char* stream, std::size_t length, int window) {
  if (stream == nullptr) return reject("no stream");
  if (length < AFX_PIXDATA_HEADER_LENGTH) return reject("stream shorter than its header");
  if (std::memcmp(stream, "GdkP", 4) != 0) return reject("pixbuf is not a pixbuf test failed");

  // The header fields sit at offsets 4, 8, 12, 16 and 20. They are widened to 64 bits so the
  // checks and products below cannot wrap.
  const uint64_t total = read_be32(stream + 4);
  const uint32_t type = read_be32(stream + 8);
  const uint64_t rowstride = read_be32(stream + 12);
  const uint64_t width = read_be32(stream + 16);
  const uint64_t height = read_be32(stream + 20);

  if (type != AFX_PIXDATA_TYPE_RAW_RGBA8) return reject("pixel data is not raw 8-bit RGBA");
  if (width < 1 || height < 1 || width > kMaxInt || height > kMaxInt) return reject("bad image size");
  if (rowstride < 4 * width || rowstride > kMaxInt) return reject("bad rowstride");
  // Both factors are below 2^31, so the product cannot wrap in 64 bits.
  const uint64_t pixel_bytes = rowstride * height;
  // Keeps header plus pixels within 32 bits, the width of the stream's own length field; a larger
  // image could never match that field.
  if (pixel_bytes > std::numeric_limits<uint32_t>::max() - AFX_PIXDATA_HEADER_LENGTH)
    return reject("pixel data too large");
  const uint64_t needed = AFX_PIXDATA_HEADER_LENGTH + pixel_bytes;
  if (static_cast<uint64_t>(length) < needed) return reject("stream shorter than its pixel data");
  // Example: width 2, height 3, rowstride 8 gives 24 pixel bytes, so needed is 48. The length
  // field must be exactly 48, while length may be larger.
  if (total != needed) return reject("length field does not match the pixel data");

  auto* p = static_cast<afx_pixbuf*>(std::calloc(1, sizeof(afx_pixbuf)));
  if (p == nullptr) return reject("out of memory");
  p->width = static_cast<int32_t>(width);
  p->height = static_cast<int32_t>(height);
  p->rowstride = static_cast<int32_t>(rowstride);
  // Read-only program data: owns_data stays false, so nothing writes or frees it.
  p->data = const_cast<unsigned char*>(stream + AFX_PIXDATA_HEADER_LENGTH);
  p->extra = nullptr;
  p->window = window;
  p->owns_data = false;
  return p;
}

afx_pixbuf* afx_pixbuf_new_with_allocation(int width, int height, int window) {
  const std::size_t bytes = allocation_size(width, height);
  if (bytes == 0) return nullptr;
  auto* p = static_cast<afx_pixbuf*>(std::calloc(1, sizeof(afx_pixbuf)));
  if (p == nullptr) return nullptr;
  p->data = static_cast<unsigned char*>(std::calloc(bytes, 1));
  if (p->data == nullptr) {
    std::free(p);
    return nullptr;
  }
  p->width = width;
  p->height = height;
  p->rowstride = 4 * width;
  p->extra = nullptr;
  p->window = window;
  p->owns_data = true;
  // The fresh pixels are all zero from calloc; the fill sets their alpha to 255.
  fill_opaque_black(p);
  return p;
}

bool afx_pixbuf_init(afx_pixbuf* p) {
  if (p == nullptr) return false;
  // A record with no pixels gets a tightly packed buffer of its own width and height. A record
  // that has pixels is only cleared, and only if it owns them.
  if (p->data == nullptr) {
    const std::size_t bytes = allocation_size(p->width, p->height);
    if (bytes == 0) return false;
    p->data = static_cast<unsigned char*>(std::calloc(bytes, 1));
    if (p->data == nullptr) return false;
    p->rowstride = 4 * p->width;
    p->owns_data = true;
  } else if (!p->owns_data) {
    return false;
  }
  fill_opaque_black(p);
  return true;
}

void afx_pixbuf_destroy(afx_pixbuf* p) {
  if (p == nullptr) return;
  // The pixels are not freed here, so this is the release for stream-backed images.
  std::free(p->extra);
  std::free(p);
}

void afx_pixbuf_destroy_with_allocation(afx_pixbuf* p) {
  if (p == nullptr) return;
  // owns_data keeps stream-backed pixels, which point into program data, from being passed to
  // free.
  if (p->owns_data) std::free(p->data);
  afx_pixbuf_destroy(p);
}

void afx_pixbuf_reparent(afx_pixbuf* p, int window) {
  if (p != nullptr) p->window = window;
}
