#pragma once
// Conversion between 8-bit R, G, B and the pixels of a display image.
// A format is recognised by the OR of the image's three masks; where each
// channel sits is taken from its own mask, so visuals that store blue in the
// high bits (BGR) keep all three colours.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

enum class AfxPixelFormat { unsupported, rgb565, rgb888, rgb555 };

struct AfxChannelLayout {
  unsigned long mask = 0;
  int low = 0;   // index of the mask's lowest set bit
  int bits = 0;  // number of set bits
};

struct AfxPixelPacker {
  AfxPixelFormat format = AfxPixelFormat::unsupported;
  AfxChannelLayout red, green, blue;
  // Depth-32 (ARGB) images: the bits outside the three colour masks, set so
  // that a compositing server shows the pixel opaque.
  uint32_t alpha_bits = 0;
  int bits_per_pixel = 0;
  // Pixels can be stored as plain native 32- or 16-bit words.
  bool native32 = false;
  bool native16 = false;

  uint32_t pack(int r, int g, int b) const;
  void unpack(unsigned long pixel, int* r, int* g, int* b) const;
};

AfxPixelFormat afx_pixel_format_of(unsigned long red_mask, unsigned long green_mask, unsigned long blue_mask);
// Fills the packer for the image; false (format unsupported) when the masks
// are none of the three formats.
bool afx_pixel_packer_init(AfxPixelPacker* packer, const XImage* image);

// Prints the five error lines of an unsupported format, naming `operation`.
void afx_print_unsupported_format(const char* operation, const XImage* image);

// Row access that skips the per-pixel function call where the image stores
// native words; falls back to XPutPixel / XGetPixel otherwise.
inline void afx_put_packed(XImage* image, const AfxPixelPacker& pk, int x, int y, uint32_t pixel) {
  char* row = image->data + static_cast<long>(y) * image->bytes_per_line;
  if (pk.native32)
    reinterpret_cast<uint32_t*>(row)[x] = pixel;
  else if (pk.native16)
    reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(pixel);
  else
    XPutPixel(image, x, y, pixel);
}

inline unsigned long afx_get_packed(XImage* image, const AfxPixelPacker& pk, int x, int y) {
  const char* row = image->data + static_cast<long>(y) * image->bytes_per_line;
  if (pk.native32) return reinterpret_cast<const uint32_t*>(row)[x];
  if (pk.native16) return reinterpret_cast<const uint16_t*>(row)[x];
  return XGetPixel(image, x, y);
}
