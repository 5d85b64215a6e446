// Reading and writing 8-bit RGBA PNG files for golden-image tests.
#pragma once

#include <string>
#include <vector>

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // rows top to bottom, 4 bytes a pixel
};

// False when the file is missing or not a PNG; any PNG is converted to RGBA.
bool read_png(const std::string& path, RgbaImage* out);
bool write_png(const std::string& path, const RgbaImage& image);

// A golden-image check: empty when `actual` equals dir/name.png pixel for
// pixel, else what differs, with the actual image written beside the golden
// one as name.actual.png. With KD19_UPDATE_GOLDEN=1 in the environment the
// golden image is rewritten instead (and the check passes when that worked).
std::string compare_with_golden(const std::string& dir, const std::string& name, const RgbaImage& actual);
