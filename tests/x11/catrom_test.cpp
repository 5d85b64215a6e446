// The Catmull-Rom scaled copy: the fast path against the per-pixel
// arithmetic, and the rules that hold at every scale.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "afx_catrom.h"
#include "synthetic_image.h"

namespace {

// Source pixels take 4 bytes each, with rows packed back to back, so view() hands over a stride of
// 4 * w. The scale-one test's expected value shows that bytes 0, 1 and 2 are read as red, green
// and blue.
struct Source {
  int w, h;
  std::vector<unsigned char> px;
  Source(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_ * 4) {}
  AfxSourceImage view() const { return AfxSourceImage{px.data(), w, h, 4 * w}; }
  // Each byte gets one linear congruential step and keeps the top 8 bits of the state. The same
  // seed always gives the same image, and the alpha bytes are random too.
  void noise(unsigned seed) {
    for (auto& b : px) {
      seed = seed * 1664525u + 1013904223u;
      b = static_cast<unsigned char>(seed >> 24);
    }
  }
  // Alpha is set to 255, so every pixel is opaque.
  void fill(int r, int g, int b) {
    for (size_t i = 0; i < px.size(); i += 4) {
      px[i] = static_cast<unsigned char>(r);
      px[i + 1] = static_cast<unsigned char>(g);
      px[i + 2] = static_cast<unsigned char>(b);
      px[i + 3] = 255;
    }
  }
};

// Holds the depth, bits per pixel and channel masks handed to make_image. kFormats covers both
// 32-bit channel orders and the 16-bit 565 and 555 layouts.
struct Format {
  const char* name;
  int depth, bpp;
  unsigned long r, g, b;
};
const Format kFormats[] = {
    {"888", 24, 32, 0xFF0000, 0xFF00, 0xFF},
    {"888 BGR", 24, 32, 0xFF, 0xFF00, 0xFF0000},
    {"565", 16, 16, 0xF800, 0x07E0, 0x001F},
    {"555", 15, 16, 0x7C00, 0x03E0, 0x001F},
};

// Written over a whole image beforehand; a pixel that still holds it was not written by the copy.
constexpr unsigned long kSentinel = 0x5A5A;

void fill_image(XImage* img, unsigned long v) {
  for (int y = 0; y < img->height; ++y)
    for (int x = 0; x < img->width; ++x) XPutPixel(img, x, y, v);
}

// Walks only a's size, so b must be at least as large. Stops at the first mismatch and reports it.
bool same_pixels(XImage* a, XImage* b) {
  for (int y = 0; y < a->height; ++y)
    for (int x = 0; x < a->width; ++x)
      if (XGetPixel(a, x, y) != XGetPixel(b, x, y)) {
        ADD_FAILURE() << "first difference at " << x << "," << y;
        return false;
      }
  return true;
}

}  // namespace

// Distances and weights are both in 1/256 units. The weight is 256 at distance 0 and zero at
// distances of one and two pixels, and negative distances give the same weights.
TEST(CatRom, KernelValues) {
  EXPECT_EQ(afx_catrom_weight(0), 256);
  EXPECT_EQ(afx_catrom_weight(256), 0);
  EXPECT_EQ(afx_catrom_weight(-256), 0);
  EXPECT_EQ(afx_catrom_weight(512), 0);
  EXPECT_EQ(afx_catrom_weight(128), 144);  // 256 * 0.5625
  EXPECT_EQ(afx_catrom_weight(384), -16);  // 256 * -0.0625
}

// Runs every format, scale and rectangle through both paths. The rectangles run past the 150 x 110
// image, start at negative coordinates and use positive and negative origins, and some scales
// shrink.
TEST(CatRom, FastPathMatchesPerPixelArithmetic) {
  Source src(97, 61);
  src.noise(7);
  const float scales[] = {1.0f, 1.125f, 1.25f, 1.5f, 1.875f, 2.0f, 0.75f, 3.3f};
  struct Rect {
    int x, y, w, h, ox, oy;
  };
  const Rect rects[] = {
      {0, 0, 1000, 1000, 0, 0}, {13, 7, 40, 30, 0, 0},  {0, 0, 1000, 1000, 5, 9},
      {2, 3, 50, 50, 20, 10},   {-5, -5, 30, 30, 0, 0}, {30, 20, 10, 10, -7, -3},
  };
  for (const Format& f : kFormats)
    for (float s : scales)
      for (const Rect& r : rects) {
        SCOPED_TRACE(testing::Message() << f.name << " scale " << s << " rect " << r.x << "," << r.y << " origin "
                                        << r.ox << "," << r.oy);
        ImagePtr fast = make_image(150, 110, f.depth, f.bpp, f.r, f.g, f.b);
        ImagePtr ref = make_image(150, 110, f.depth, f.bpp, f.r, f.g, f.b);
        // A packer built from fast also serves ref, whose format is the same.
        AfxPixelPacker pk;
        ASSERT_TRUE(afx_pixel_packer_init(&pk, fast.get()));
        afx_catrom_scaled_copy(src.view(), fast.get(), pk, r.x, r.y, r.w, r.h, r.ox, r.oy, s);
        afx_catrom_scaled_copy_reference(src.view(), ref.get(), pk, r.x, r.y, r.w, r.h, r.ox, r.oy, s);
        ASSERT_TRUE(same_pixels(fast.get(), ref.get()));
      }
}

TEST(CatRom, ScaleOneCopiesTheSourceExactly) {
  Source src(40, 30);
  src.noise(3);
  // The image is one pixel larger each way than the source because the last column and row are
  // never written. With 888 masks the expected value is R << 16 | G << 8 | B.
  ImagePtr img = make_image(41, 31, 24, 32, 0xFF0000, 0xFF00, 0xFF);
  AfxPixelPacker pk;
  ASSERT_TRUE(afx_pixel_packer_init(&pk, img.get()));
  afx_catrom_scaled_copy(src.view(), img.get(), pk, 0, 0, 41, 31, 0, 0, 1.0f);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const unsigned char* p = &src.px[(static_cast<size_t>(y) * 40 + x) * 4];
      ASSERT_EQ(XGetPixel(img.get(), x, y), (unsigned long)((p[0] << 16) | (p[1] << 8) | p[2])) << x << "," << y;
    }
}

// Kernel weights sum to one, so a flat colour must come out exact after rounding. The check covers
// ceil(30 s) columns and ceil(20 s) rows, capped one short of the image edge: s = 1.75 gives 53 by
// 35.
TEST(CatRom, ConstantColoursStayExactAtEveryScale) {
  const int colours[][3] = {{0, 0, 0}, {255, 255, 255}, {197, 142, 0}, {1, 254, 128}};
  for (const auto& c : colours)
    for (float s : {1.0f, 1.125f, 1.5f, 1.75f, 2.0f}) {
      Source src(30, 20);
      src.fill(c[0], c[1], c[2]);
      ImagePtr img = make_image(80, 60, 24, 32, 0xFF0000, 0xFF00, 0xFF);
      AfxPixelPacker pk;
      ASSERT_TRUE(afx_pixel_packer_init(&pk, img.get()));
      afx_catrom_scaled_copy(src.view(), img.get(), pk, 0, 0, 80, 60, 0, 0, s);
      const unsigned long want = pk.pack(c[0], c[1], c[2]);
      const int w = std::min(79, static_cast<int>(std::ceil(30 * s))),
                h = std::min(59, static_cast<int>(std::ceil(20 * s)));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(XGetPixel(img.get(), x, y), want) << s << " at " << x << "," << y;
    }
}

// In each case, even with rectangles and origins running past the image, column 63 and row 47 keep
// the marker. Pixel 62,46 does change, so the copy did reach the pixels just inside them.
TEST(CatRom, NeverWritesTheLastColumnOrRow) {
  Source src(200, 200);
  src.fill(10, 20, 30);
  struct Case {
    int x, y, w, h, ox, oy;
  };
  const Case cases[] = {
      {0, 0, 64, 48, 0, 0}, {0, 0, 500, 500, 0, 0}, {0, 0, 64, 48, 10, 8}, {5, 5, 1000, 1000, 30, 20}};
  for (const Case& c : cases) {
    ImagePtr img = make_image(64, 48, 24, 32, 0xFF0000, 0xFF00, 0xFF);
    fill_image(img.get(), kSentinel);
    AfxPixelPacker pk;
    ASSERT_TRUE(afx_pixel_packer_init(&pk, img.get()));
    afx_catrom_scaled_copy(src.view(), img.get(), pk, c.x, c.y, c.w, c.h, c.ox, c.oy, 1.5f);
    for (int y = 0; y < 48; ++y) ASSERT_EQ(XGetPixel(img.get(), 63, y), kSentinel);
    for (int x = 0; x < 64; ++x) ASSERT_EQ(XGetPixel(img.get(), x, 47), kSentinel);
    EXPECT_NE(XGetPixel(img.get(), 62, 46), kSentinel);
  }
}

TEST(CatRom, ColumnsBeyondTheSourceAreNotWritten) {
  Source src(10, 10);
  src.fill(255, 0, 0);
  ImagePtr img = make_image(40, 40, 24, 32, 0xFF0000, 0xFF00, 0xFF);
  fill_image(img.get(), kSentinel);
  AfxPixelPacker pk;
  ASSERT_TRUE(afx_pixel_packer_init(&pk, img.get()));
  afx_catrom_scaled_copy(src.view(), img.get(), pk, 0, 0, 40, 40, 0, 0, 2.0f);
  // Scaled column j samples source column j / 2: columns 0 ... 19 exist.
  EXPECT_EQ(XGetPixel(img.get(), 19, 19), 0xFF0000u);
  // Column 20 would sample source column 10, one past the last; it keeps the marker, and so does
  // row 20.
  EXPECT_EQ(XGetPixel(img.get(), 20, 5), kSentinel);
  EXPECT_EQ(XGetPixel(img.get(), 5, 20), kSentinel);
}

// Zero, negative, NaN and infinite scales write nothing, so the first pixel keeps the marker.
TEST(CatRom, RefusesScalesThatAreNotPositiveAndFinite) {
  Source src(10, 10);
  src.fill(255, 255, 255);
  for (float s : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    ImagePtr img = make_image(20, 20, 24, 32, 0xFF0000, 0xFF00, 0xFF);
    fill_image(img.get(), kSentinel);
    AfxPixelPacker pk;
    ASSERT_TRUE(afx_pixel_packer_init(&pk, img.get()));
    afx_catrom_scaled_copy(src.view(), img.get(), pk, 0, 0, 20, 20, 0, 0, s);
    EXPECT_EQ(XGetPixel(img.get(), 0, 0), kSentinel) << s;
  }
}

TEST(CatRom, SourcePositionsUseWideProducts) {
  // Scale 1/100: column j samples source column 100 j exactly (fraction 0);
  // P x j passes 2^31 from column 328 on.
  const int cols = 400;
  // Each source pixel encodes its column x: x / 100 in red (low byte) and green (high byte), and x
  // % 100 in blue. An exact hit on column 100 j therefore reads back j with blue 0.
  Source src(100 * cols, 2);
  for (int x = 0; x < src.w; ++x)
    for (int y = 0; y < 2; ++y) {
      unsigned char* p = &src.px[(static_cast<size_t>(y) * src.w + x) * 4];
      p[0] = static_cast<unsigned char>((x / 100) & 255);
      p[1] = static_cast<unsigned char>((x / 100) >> 8);
      p[2] = static_cast<unsigned char>(x % 100);
    }
  ImagePtr img = make_image(cols + 1, 2, 24, 32, 0xFF0000, 0xFF00, 0xFF);
  AfxPixelPacker pk;
  ASSERT_TRUE(afx_pixel_packer_init(&pk, img.get()));
  afx_catrom_scaled_copy(src.view(), img.get(), pk, 0, 0, cols + 1, 2, 0, 0, 0.01f);
  // Steps of 37 check columns 0, 37 ... 370, several of them past column 328.
  for (int j = 0; j < cols; j += 37) {
    const unsigned long want = (static_cast<unsigned long>(j & 255) << 16) | (static_cast<unsigned long>(j >> 8) << 8);
    ASSERT_EQ(XGetPixel(img.get(), j, 0), want) << j;
  }
  // Column 399 gives 399 & 255 = 143 in red and 399 >> 8 = 1 in green.
  EXPECT_EQ(XGetPixel(img.get(), 399, 0), (static_cast<unsigned long>(399 & 255) << 16) | (1ul << 8));
}
