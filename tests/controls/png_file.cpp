/*
 * Reads and writes 8-bit RGBA PNG files through libpng's simplified png_image interface, and
 * compares a rendered image against a golden file on disk. read_png and write_png fill or consume
 * RgbaImage's packed pixel rows. compare_with_golden builds both of its paths from the directory
 * and the name.
 */
#include "png_file.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool read_png(const std::string& path, RgbaImage* out) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  // The format is set after begin_read so that finish_read converts any stored PNG to RGBA.
  img.format = PNG_FORMAT_RGBA;
  out->width = static_cast<int>(img.width);
  out->height = static_cast<int>(img.height);
  // PNG_IMAGE_SIZE uses this format, so a 3x2 image takes 3*2*4 = 24 bytes.
  out->pixels.assign(PNG_IMAGE_SIZE(img), 0);
  // A row stride of 0 means packed rows, top to bottom.
  if (!png_image_finish_read(&img, nullptr, out->pixels.data(), 0, nullptr)) {
    png_image_free(&img);
    return false;
  }
  return true;
}

bool write_png(const std::string& path, const RgbaImage& image) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(image.width);
  img.height = static_cast<png_uint_32>(image.height);
  img.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&img, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

std::string compare_with_golden(const std::string& dir, const std::string& name, const RgbaImage& actual) {
  const std::string golden = dir + "/" + name + ".png";
  const std::string actual_path = dir + "/" + name + ".actual.png";
  // Only the exact value "1" switches to rewriting the golden file.
  if (const char* u = std::getenv("KD19_UPDATE_GOLDEN"); u != nullptr && std::strcmp(u, "1") == 0)
    return write_png(golden, actual) ? std::string() : "cannot write " + golden;
  RgbaImage want;
  if (read_png(golden, &want) && want.width == actual.width && want.height == actual.height &&
      want.pixels == actual.pixels) {
    // On a match, a stale .actual.png left by an earlier failure is deleted.
    std::remove(actual_path.c_str());
    return std::string();
  }
  write_png(actual_path, actual);
  return "differs from " + golden + "; actual written to " + actual_path;
}
