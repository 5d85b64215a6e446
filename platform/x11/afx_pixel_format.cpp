/*
 * Converts 8-bit R, G, B values to and from the pixels of an XImage. afx_pixel_packer_init
 * classifies the image by its masks, takes each channel's position and width from its own mask,
 * and records whether rows can be written as native words. pack and unpack then use those layouts
 * for each pixel. The packer must be initialised before pack, unpack or the row helpers use it; an
 * unsupported result leaves every field at its default.
 */
#include "afx_pixel_format.h"

#include <cstdio>

namespace {

// Finds the mask's lowest set bit and counts the run of set bits from there, so 0xF800 gives low
// 11 and bits 5. A zero mask leaves both at 0, and the channel functions then treat the channel as
// absent.
AfxChannelLayout layout_of(unsigned long mask) {
  AfxChannelLayout l;
  l.mask = mask;
  if (!mask) return l;
  while (!((mask >> l.low) & 1UL)) ++l.low;
  for (unsigned long m = mask >> l.low; m & 1UL; m >>= 1) ++l.bits;
  return l;
}

uint32_t pack_channel(int v, const AfxChannelLayout& l) {
  if (l.bits == 0) return 0;
  uint32_t c = static_cast<uint32_t>(v) & 255u;
  // Keeps the channel's top bits. For 200 into 5 bits at low 11 this is (200 >> 3) << 11. An 8-bit
  // field at low 16 gives 200 << 16, and wider fields put the byte at their high end.
  uint32_t placed = l.bits >= 8 ? (c << (l.low + l.bits - 8)) : ((c >> (8 - l.bits)) << l.low);
  return placed & static_cast<uint32_t>(l.mask);
}

int unpack_channel(unsigned long pixel, const AfxChannelLayout& l) {
  if (l.bits == 0) return 0;
  unsigned v = static_cast<unsigned>((pixel & l.mask) >> l.low);
  // Fields of 8 bits or more keep only their top 8 bits.
  if (l.bits >= 8) return static_cast<int>(v >> (l.bits - 8));
  // Replicate the top bits into the low ones: 5 bits v -> (v << 3) | (v >> 2).
  unsigned out = 0;
  int filled = 0;
  // Repeats v at falling shifts until 8 bits are filled. A 5-bit 25 gives (25 << 3) | (25 >> 2) =
  // 206, and full-scale 31 gives 255.
  while (filled < 8) {
    int shift = 8 - filled - l.bits;
    out |= shift >= 0 ? (v << shift) : (v >> -shift);
    filled += l.bits;
  }
  return static_cast<int>(out & 255u);
}

// The first byte of a 16-bit 1 is 1 only on a little-endian host.
bool host_is_lsb_first() {
  const uint16_t probe = 1;
  return *reinterpret_cast<const unsigned char*>(&probe) == 1;
}

}  // namespace

AfxPixelFormat afx_pixel_format_of(unsigned long red_mask, unsigned long green_mask, unsigned long blue_mask) {
  // Only the union of the masks is compared, so channel order does not matter: 0xF800 | 0x07E0 |
  // 0x001F and its BGR mirror both give 0xFFFF.
  switch (red_mask | green_mask | blue_mask) {
    case 0xFFFF:
      return AfxPixelFormat::rgb565;
    case 0xFFFFFF:
      return AfxPixelFormat::rgb888;
    case 0x7FFF:
      return AfxPixelFormat::rgb555;
    default:
      return AfxPixelFormat::unsupported;
  }
}

bool afx_pixel_packer_init(AfxPixelPacker* pk, const XImage* image) {
  *pk = AfxPixelPacker{};
  if (!image) return false;
  pk->format = afx_pixel_format_of(image->red_mask, image->green_mask, image->blue_mask);
  if (pk->format == AfxPixelFormat::unsupported) return false;
  pk->red = layout_of(image->red_mask);
  pk->green = layout_of(image->green_mask);
  pk->blue = layout_of(image->blue_mask);
  pk->bits_per_pixel = image->bits_per_pixel;
  // With masks 0xFF0000, 0xFF00 and 0xFF, the spare byte gives 0xFF000000, which pack ORs into
  // every pixel.
  if (image->depth == 32)
    pk->alpha_bits = ~static_cast<uint32_t>(image->red_mask | image->green_mask | image->blue_mask);
  // Direct word access needs ZPixmap layout, allocated data and a byte order that matches the
  // host's. Otherwise the row helpers fall back to XPutPixel and XGetPixel.
  bool native_order = (image->byte_order == LSBFirst) == host_is_lsb_first();
  bool zpixmap = image->format == ZPixmap && image->data;
  pk->native32 = zpixmap && native_order && image->bits_per_pixel == 32;
  pk->native16 = zpixmap && native_order && image->bits_per_pixel == 16;
  return true;
}

uint32_t AfxPixelPacker::pack(int r, int g, int b) const {
  return pack_channel(r, red) | pack_channel(g, green) | pack_channel(b, blue) | alpha_bits;
}

void AfxPixelPacker::unpack(unsigned long pixel, int* r, int* g, int* b) const {
  *r = unpack_channel(pixel, red);
  *g = unpack_channel(pixel, green);
  *b = unpack_channel(pixel, blue);
}

void afx_print_unsupported_format(const char* operation, const XImage* image) {
  // A null image prints zeros, and %04lX pads each mask to at least four hex digits.
  std::printf("*** Error *** TRUX-UI - AFX_engine %s - Image / display colour depth is not supported\n", operation);
  std::printf("*** Error *** TRUX-UI - AFX_engine %s - bits per pixel is %d\n", operation,
              image ? image->bits_per_pixel : 0);
  std::printf("*** Error *** TRUX-UI - AFX_engine %s - red_mask is %04lX\n", operation, image ? image->red_mask : 0UL);
  std::printf("*** Error *** TRUX-UI - AFX_engine %s - green_mask is %04lX\n", operation,
              image ? image->green_mask : 0UL);
  std::printf("*** Error *** TRUX-UI - AFX_engine %s - blue_mask is %04lX\n\n", operation,
              image ? image->blue_mask : 0UL);
  std::fflush(stdout);
}
