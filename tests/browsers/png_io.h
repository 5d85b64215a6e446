/*
 * Converts between RgbImage, which packs each pixel into one 0xRRGGBB word, and the
 * three-bytes-per-pixel RGB buffers of libpng's simplified API. Both functions return false when
 * libpng fails.
 */
#pragma once
// Golden screenshots as PNG files (libpng's simplified interface): 0xRRGGBB
// pixels, row by row.
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
};

inline bool write_png(const std::string& path, const RgbImage& img) {
  // rgb must hold width × height pixels, because the buffer size and the loop bound come from
  // different fields.
  std::vector<unsigned char> bytes(static_cast<size_t>(img.width) * img.height * 3);
  for (size_t i = 0; i < img.rgb.size(); ++i) {
    // For example, 0x12AB34 becomes the bytes 0x12, 0xAB and 0x34, since each cast keeps only the
    // low eight bits.
    bytes[3 * i] = static_cast<unsigned char>(img.rgb[i] >> 16);
    bytes[3 * i + 1] = static_cast<unsigned char>(img.rgb[i] >> 8);
    bytes[3 * i + 2] = static_cast<unsigned char>(img.rgb[i]);
  }
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  p.width = static_cast<png_uint_32>(img.width);
  p.height = static_cast<png_uint_32>(img.height);
  p.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&p, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
}

inline bool read_png(const std::string& path, RgbImage* out) {
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&p, path.c_str())) return false;
  // The format is set after the header is read, so libpng converts whatever the file stores to
  // 8-bit RGB. PNG_IMAGE_SIZE then sizes the buffer for that format.
  p.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> bytes(PNG_IMAGE_SIZE(p));
  if (!png_image_finish_read(&p, nullptr, bytes.data(), 0, nullptr)) return false;
  // out is written only after both reads succeed.
  out->width = static_cast<int>(p.width);
  out->height = static_cast<int>(p.height);
  out->rgb.resize(static_cast<size_t>(out->width) * out->height);
  for (size_t i = 0; i < out->rgb.size(); ++i)
    out->rgb[i] = (uint32_t{bytes[3 * i]} << 16) | (uint32_t{bytes[3 * i + 1]} << 8) | bytes[3 * i + 2];
  return true;
}
