// Pixel formats recognised by their masks; channel positions from the masks.
#include <gtest/gtest.h>

#include "afx_pixel_format.h"
#include "synthetic_image.h"

// Only the bitwise or of the three masks decides the format, so swapped red and blue masks give
// the same answer: 0xF800 | 0x07E0 | 0x001F = 0xFFFF is rgb565 either way, while 30-bit masks and
// all-zero masks are refused.
TEST(PixelFormat, RecognisedByTheOrOfTheMasks) {
  struct Case {
    unsigned long r, g, b;
    AfxPixelFormat f;
  };
  const Case cases[] = {
      {0xF800, 0x07E0, 0x001F, AfxPixelFormat::rgb565}, {0x001F, 0x07E0, 0xF800, AfxPixelFormat::rgb565},
      {0xFF0000, 0xFF00, 0xFF, AfxPixelFormat::rgb888}, {0xFF, 0xFF00, 0xFF0000, AfxPixelFormat::rgb888},
      {0x7C00, 0x03E0, 0x001F, AfxPixelFormat::rgb555}, {0x3FF00000, 0xFFC00, 0x3FF, AfxPixelFormat::unsupported},
      {0, 0, 0, AfxPixelFormat::unsupported},
  };
  for (const Case& c : cases) EXPECT_EQ(afx_pixel_format_of(c.r, c.g, c.b), c.f) << std::hex << c.r;
}

TEST(PixelFormat, PackAndUnpackEveryFormat) {
  struct Case {
    const char* name;
    int depth, bpp;
    unsigned long r, g, b;
    int in[3];
    unsigned long packed;
    int out[3];
  };
  // The expected outputs fit widening each field by repeating its top bits below it: 565 red 31
  // comes back as 248 | 7 = 255 and blue 9 packs to 1 and comes back as 8; 555 red 200 packs to 25
  // and returns as 200 | 6 = 206.
  const Case cases[] = {
      {"888", 24, 32, 0xFF0000, 0xFF00, 0xFF, {0x12, 0x34, 0x56}, 0x123456, {0x12, 0x34, 0x56}},
      {"888 BGR", 24, 32, 0xFF, 0xFF00, 0xFF0000, {0x12, 0x34, 0x56}, 0x563412, {0x12, 0x34, 0x56}},
      {"565",
       16,
       16,
       0xF800,
       0x07E0,
       0x001F,
       {255, 130, 9},
       (0xF800u) | ((130u << 3) & 0x7E0) | (9u >> 3),
       {255, 130, 8}},
      {"565 BGR",
       16,
       16,
       0x001F,
       0x07E0,
       0xF800,
       {255, 130, 9},
       0x001F | ((130u << 3) & 0x7E0) | (1u << 11),
       {255, 130, 8}},
      {"555",
       15,
       16,
       0x7C00,
       0x03E0,
       0x001F,
       {200, 100, 50},
       ((200u << 7) & 0x7C00) | ((100u << 2) & 0x3E0) | (50u >> 3),
       {206, 99, 49}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImagePtr img = make_image(4, 4, c.depth, c.bpp, c.r, c.g, c.b);
    AfxPixelPacker pk;
    ASSERT_TRUE(afx_pixel_packer_init(&pk, img.get()));
    EXPECT_EQ(pk.pack(c.in[0], c.in[1], c.in[2]), c.packed);
    int r, g, b;
    pk.unpack(c.packed, &r, &g, &b);
    EXPECT_EQ(r, c.out[0]);
    EXPECT_EQ(g, c.out[1]);
    EXPECT_EQ(b, c.out[2]);
    // The fast store agrees with the image's own put-pixel.
    afx_put_packed(img.get(), pk, 2, 3, static_cast<uint32_t>(c.packed));
    EXPECT_EQ(XGetPixel(img.get(), 2, 3), c.packed);
  }
}

// Both ends of 0..255 must come back exactly after the 5- and 6-bit fields, so widening cannot
// stop short of 255.
TEST(PixelFormat, FullRangeSurvivesARoundTrip) {
  ImagePtr img = make_image(1, 1, 16, 16, 0xF800, 0x07E0, 0x001F);
  AfxPixelPacker pk;
  ASSERT_TRUE(afx_pixel_packer_init(&pk, img.get()));
  int r, g, b;
  pk.unpack(pk.pack(255, 255, 255), &r, &g, &b);
  EXPECT_EQ(r + g + b, 3 * 255);
  pk.unpack(pk.pack(0, 0, 0), &r, &g, &b);
  EXPECT_EQ(r + g + b, 0);
}

// Depth 32 with only 24 bits of colour masks: the packer fills the top byte with 0xFF, so 1, 2, 3
// packs to 0xFF010203.
TEST(PixelFormat, Depth32ImagesAreOpaque) {
  ImagePtr img = make_image(1, 1, 32, 32, 0xFF0000, 0xFF00, 0xFF);
  AfxPixelPacker pk;
  ASSERT_TRUE(afx_pixel_packer_init(&pk, img.get()));
  EXPECT_EQ(pk.pack(1, 2, 3), 0xFF010203u);
}

TEST(PixelFormat, UnsupportedFormatsAreRefused) {
  ImagePtr deep = make_image(1, 1, 30, 32, 0x3FF00000, 0xFFC00, 0x3FF);
  AfxPixelPacker pk;
  EXPECT_FALSE(afx_pixel_packer_init(&pk, deep.get()));
  // The expected text shows each mask in upper-case hex, blue padded to four digits, and one blank
  // line after the list.
  testing::internal::CaptureStdout();
  afx_print_unsupported_format("afx_blit_pixbuf", deep.get());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "*** Error *** TRUX-UI - AFX_engine afx_blit_pixbuf - Image / display colour depth is not supported\n"
            "*** Error *** TRUX-UI - AFX_engine afx_blit_pixbuf - bits per pixel is 32\n"
            "*** Error *** TRUX-UI - AFX_engine afx_blit_pixbuf - red_mask is 3FF00000\n"
            "*** Error *** TRUX-UI - AFX_engine afx_blit_pixbuf - green_mask is FFC00\n"
            "*** Error *** TRUX-UI - AFX_engine afx_blit_pixbuf - blue_mask is 03FF\n\n");
}
