// What the banner strip looks like with a given text: drawn by the toolkit's
// banner object over the embedded panel image, as the editor sets it up, so
// that a test can read the running program's banner from its window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BannerPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB
};

BannerPicture render_banner(const std::string& text);
