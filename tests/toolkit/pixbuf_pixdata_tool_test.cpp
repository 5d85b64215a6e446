// Streams made by gdk-pixbuf-pixdata from a PNG decode to the PNG's pixels.
// The PNG is written here (stored deflate blocks), so the expected pixels
// are known exactly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "afx_pixbuf.h"
#include "skip_report.h"

namespace {

// Bitwise CRC-32 as PNG chunks need it. 0u - (crc & 1) is all ones only when the low bit is set,
// so the polynomial is folded in just then. The inversions before and after make a start of 0 give
// the standard value.
uint32_t crc32(const unsigned char* p, std::size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Big-endian, the byte order PNG uses for lengths, sizes and checksums.
void be32(std::vector<unsigned char>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<unsigned char>(x >> s));
}

void chunk(std::vector<unsigned char>& png, const char* type, const std::vector<unsigned char>& data) {
  // The length counts the data alone, while the CRC covers the four type letters and the data.
  be32(png, static_cast<uint32_t>(data.size()));
  std::vector<unsigned char> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  be32(png, crc32(body.data(), body.size()));
}

// An 8-bit RGBA PNG of the given pixels (w * h * 4 bytes).
std::vector<unsigned char> make_png(uint32_t w, uint32_t h, const std::vector<unsigned char>& rgba) {
  std::vector<unsigned char> raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), rgba.begin() + y * w * 4, rgba.begin() + (y + 1) * w * 4);
  }
  // A zlib stream of stored blocks. Each block holds at most 65535 bytes behind a final-block flag
  // and LEN and NLEN in little-endian order. For 130 × 3, the 3 × 521 = 1563 bytes fit in one
  // block.
  std::vector<unsigned char> z{0x78, 0x01};
  // The at == 0 test emits one block even for empty data.
  for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    z.push_back(at + n >= raw.size() ? 1 : 0);
    z.insert(z.end(), {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                       static_cast<unsigned char>(~n), static_cast<unsigned char>(~n >> 8)});
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
  }
  // An Adler-32 of the uncompressed rows closes the zlib stream, stored big-endian.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
  be32(z, (b << 16) | a);

  std::vector<unsigned char> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> ihdr;
  be32(ihdr, w);
  be32(ihdr, h);
  // Bit depth 8 and colour type RGBA, then default compression and filter method and no interlace.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", {});
  return png;
}

TEST(PixbufPixdataTool, StreamsDecodeToThePngPixels) {
  const char* tool = KD19_GDK_PIXBUF_PIXDATA;
  // The tool's path is compiled in; an empty path skips the test unless it runs in CI.
  if (tool[0] == '\0') KD19_SKIP_UNLESS_CI("gdk-pixbuf-pixdata not installed");
  char dir[] = "/tmp/kd19-pixdata-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string png_path = std::string(dir) + "/in.png", out_path = std::string(dir) + "/out.pixdata";

  const uint32_t sizes[][2] = {{1, 1}, {7, 5}, {130, 3}};
  for (const auto& s : sizes) {
    const uint32_t w = s[0], h = s[1];
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    std::vector<unsigned char> rgba(w * h * 4);
    // (i × 31 + i / 4) mod 256 makes neighbouring bytes differ, so a swapped channel or shifted
    // row is caught.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<unsigned char>(i * 31 + i / 4);
    const auto png = make_png(w, h, rgba);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the tool reads it.
    std::ofstream(png_path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    const std::string cmd = std::string(tool) + " " + png_path + " " + out_path;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(out_path, std::ios::binary);
    const std::vector<unsigned char> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    afx_pixbuf* p = afx_pixbuf_new_from_inline(stream.data(), stream.size(), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, static_cast<int>(w));
    EXPECT_EQ(p->height, static_cast<int>(h));
    // Each channel of each pixel must equal the PNG's byte, so whatever rowstride the tool wrote
    // is read correctly through afx_pixbuf_pixel.
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(afx_pixbuf_pixel(p, x, y)[c], rgba[(y * w + x) * 4 + c]) << x << "," << y << "," << c;
    afx_pixbuf_destroy(p);
  }
  std::remove(png_path.c_str());
  std::remove(out_path.c_str());
  rmdir(dir);
}

}  // namespace
