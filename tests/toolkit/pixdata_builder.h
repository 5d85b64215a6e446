// Builds GdkPixdata streams in memory for tests.
#pragma once

#include <cstdint>
#include <vector>

struct PixdataHeader {
  uint32_t length;
  uint32_t type;
  uint32_t rowstride;
  uint32_t width;
  uint32_t height;
};

inline void put_be32(std::vector<unsigned char>& v, uint32_t x) {
  v.push_back(static_cast<unsigned char>(x >> 24));
  v.push_back(static_cast<unsigned char>(x >> 16));
  v.push_back(static_cast<unsigned char>(x >> 8));
  v.push_back(static_cast<unsigned char>(x));
}

// Header followed by `pixel_bytes` bytes numbered 0, 1, 2, ... (mod 256).
inline std::vector<unsigned char> make_pixdata(const PixdataHeader& h, std::size_t pixel_bytes,
                                               const char* magic = "GdkP") {
  std::vector<unsigned char> v(magic, magic + 4);
  put_be32(v, h.length);
  put_be32(v, h.type);
  put_be32(v, h.rowstride);
  put_be32(v, h.width);
  put_be32(v, h.height);
  for (std::size_t i = 0; i < pixel_bytes; ++i) v.push_back(static_cast<unsigned char>(i));
  return v;
}

// A consistent raw RGBA stream of w x h pixels with the given rowstride.
inline std::vector<unsigned char> make_valid_pixdata(uint32_t w, uint32_t h, uint32_t rowstride = 0) {
  if (rowstride == 0) rowstride = 4 * w;
  return make_pixdata({24 + rowstride * h, 0x01010002u, rowstride, w, h}, std::size_t{rowstride} * h);
}
