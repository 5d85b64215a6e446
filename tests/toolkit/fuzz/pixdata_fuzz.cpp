// libFuzzer target for the embedded-image decoder: any byte string must be
// rejected or give an image whose every pixel lies inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "afx_pixbuf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  afx_pixbuf* p = afx_pixbuf_new_from_inline(data, size, 0);
  if (p == nullptr) return 0;
  // Touch the first and last byte of every row: out-of-bounds reads trap
  // under AddressSanitizer.
  volatile unsigned sum = 0;
  for (int y = 0; y < p->height; ++y) {
    const unsigned char* row = p->data + static_cast<std::ptrdiff_t>(y) * p->rowstride;
    sum = sum + row[0] + row[4 * static_cast<std::ptrdiff_t>(p->width) - 1];
  }
  if (p->width < 1 || p->height < 1 || p->rowstride < 4 * p->width) std::abort();
  afx_pixbuf_destroy(p);
  return 0;
}
