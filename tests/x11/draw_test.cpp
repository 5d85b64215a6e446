// Drawing to windows on real servers of depth 24, 16 and 15: what the window
// shows is read back over a second connection.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "afx_catrom.h"
#include "afx_pixel_format.h"
#include "x11_fixture.h"

namespace {

// Lets unique_ptr release a pixbuf through the matching destroy call.
struct PixbufDeleter {
  void operator()(afx_pixbuf* p) const { afx_pixbuf_destroy_with_allocation(p); }
};
using PixbufPtr = std::unique_ptr<afx_pixbuf, PixbufDeleter>;

// Fills the first w * h * 4 data bytes with the same byte generator as the Catmull-Rom tests,
// alpha included.
PixbufPtr noise_pixbuf(int w, int h, unsigned seed) {
  PixbufPtr p(afx_pixbuf_new_with_allocation(w, h, 0));
  for (int i = 0; i < w * h * 4; ++i) {
    seed = seed * 1664525u + 1013904223u;
    p->data[i] = static_cast<unsigned char>(seed >> 24);
  }
  return p;
}

// Alpha defaults to 255 (opaque); AlphaDrawLeavesLowAlphaAlone passes 15 and 16.
PixbufPtr solid_pixbuf(int w, int h, int r, int g, int b, int a = 255) {
  PixbufPtr p(afx_pixbuf_new_with_allocation(w, h, 0));
  for (int i = 0; i < w * h; ++i) {
    p->data[4 * i] = static_cast<unsigned char>(r);
    p->data[4 * i + 1] = static_cast<unsigned char>(g);
    p->data[4 * i + 2] = static_cast<unsigned char>(b);
    p->data[4 * i + 3] = static_cast<unsigned char>(a);
  }
  return p;
}

// What the window shows for an 8-bit colour after packing for `pk`.
uint32_t shown(const AfxPixelPacker& pk, int r, int g, int b) {
  // Packing and then unpacking drops the bits the format cannot hold. At 16 and 15 bits the
  // expected value therefore carries the same loss as the window.
  int rr, gg, bb;
  pk.unpack(pk.pack(r, g, b), &rr, &gg, &bb);
  return static_cast<uint32_t>((rr << 16) | (gg << 8) | bb);
}

// For a value that is already packed, such as one read from a pixmap.
uint32_t shown_pixel(const AfxPixelPacker& pk, unsigned long pixel) {
  int r, g, b;
  pk.unpack(pixel, &r, &g, &b);
  return static_cast<uint32_t>((r << 16) | (g << 8) | b);
}

// Each test runs once per server depth: 24, 16 and 15.
class DrawTest : public testing::TestWithParam<int> {
protected:
  // The engine connects to the server for this depth and must report 1. The probe opens a second
  // connection to the same display to read back what the engine drew.
  void SetUp() override {
    ASSERT_TRUE(use_x11_server(GetParam())) << "Xvfb did not start";
    ASSERT_EQ(engine.open_display_connection(), 1);
    probe = std::make_unique<XProbe>(x11_server(GetParam())->display_name());
    ASSERT_TRUE(probe->ok());
  }

  // Opens the window at scale 1, shows it and syncs before the caller draws into it.
  int open_window(int w, int h) {
    int win = engine.create_new_afx_window(0, 0, w, h, 1.0f, nullptr);
    EXPECT_GE(win, 0);
    engine.show_afx_window(win);
    x11_sync(&engine);
    return win;
  }

  // Syncs first, so the engine's drawing has reached the server before the probe reads the
  // window's pixels.
  XProbeImage grab(int win, int w, int h) {
    x11_sync(&engine);
    XProbeImage img;
    EXPECT_TRUE(probe->grab(engine.get_SYS_window_idx_for_afx_window(win), 0, 0, w, h, &img));
    return img;
  }

  AFX_engine engine;
  std::unique_ptr<XProbe> probe;
};

}  // namespace

// Blitted at scale one, each of the 120 x 70 noise pixels must appear in the window exactly as
// packed for the depth.
TEST_P(DrawTest, WindowShowsThePixbufAtScaleOne) {
  const int W = 120, H = 70;
  int win = open_window(W, H);
  PixbufPtr pb = noise_pixbuf(W, H, 11);
  afx_pixmap* img = engine.afx_pixmap_create_fixed(W, H);
  ASSERT_NE(img, nullptr);
  AfxPixelPacker pk;
  ASSERT_TRUE(afx_pixel_packer_init(&pk, img));
  engine.afx_blit_pixbuf_fixed(img, pb.get(), 0, 0, 0, 0, W, H);
  engine.afx_draw_afx_drawable(win, img, 0, 0, 0, 0, W, H);
  XProbeImage shot = grab(win, W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const unsigned char* p = afx_pixbuf_pixel(pb.get(), x, y);
      ASSERT_EQ(shot.at(x, y), shown(pk, p[0], p[1], p[2])) << x << "," << y;
    }
  engine.afx_pixmap_destroy(img);
}

TEST_P(DrawTest, ScaledCopyMatchesTheArithmeticAndKeepsConstantColours) {
  const int W = 90, H = 50;
  const float s = 1.5f;
  // 90 x 1.5 + 0.5 truncates to 135, and 50 x 1.5 + 0.5 truncates to 75.
  const int WW = static_cast<int>(W * s + 0.5f), HH = static_cast<int>(H * s + 0.5f);
  int win = open_window(WW, HH);
  PixbufPtr pb = noise_pixbuf(W, H, 5);
  // A constant block in the middle keeps its colour away from the edges of the block.
  for (int y = 15; y < 35; ++y)
    for (int x = 30; x < 60; ++x) {
      unsigned char* p = afx_pixbuf_pixel(pb.get(), x, y);
      p[0] = 200, p[1] = 120, p[2] = 40;
    }
  afx_pixmap* img = engine.afx_pixmap_create_fixed(WW, HH);
  AfxPixelPacker pk;
  ASSERT_TRUE(afx_pixel_packer_init(&pk, img));
  engine.afx_stretch_blit_pixbuf_CATROM2(pb.get(), img, 0, 0, WW, HH, 0, 0, s);
  engine.afx_draw_afx_drawable(win, img, 0, 0, 0, 0, WW, HH);
  XProbeImage shot = grab(win, WW, HH);
  // The reference path writes into a second pixmap with the same packer. Each window pixel must
  // equal the unpacked reference pixel.
  afx_pixmap* ref = engine.afx_pixmap_create_fixed(WW, HH);
  afx_catrom_scaled_copy_reference(AfxSourceImage{pb->data, W, H, pb->rowstride}, ref, pk, 0, 0, WW, HH, 0, 0, s);
  for (int y = 0; y < HH; ++y)
    for (int x = 0; x < WW; ++x) ASSERT_EQ(shot.at(x, y), shown_pixel(pk, XGetPixel(ref, x, y))) << x << "," << y;
  // The last column and row stay black.
  for (int y = 0; y < HH; ++y) ASSERT_EQ(shot.at(WW - 1, y), 0u);
  for (int x = 0; x < WW; ++x) ASSERT_EQ(shot.at(x, HH - 1), 0u);
  // Source pixels 32 ... 57 x 17 ... 32 have all their taps inside the block.
  for (int y = 27; y < 48; ++y)
    for (int x = 48; x < 85; ++x) ASSERT_EQ(shot.at(x, y), shown(pk, 200, 120, 40)) << x << "," << y;
  engine.afx_pixmap_destroy(img);
  engine.afx_pixmap_destroy(ref);
}

// Dim shows each unpacked channel halved. The grey view shows v = r/4 + g/2 + b/8 in bands of 2 x
// scale rows, with even bands lowered by v/8. Neither view may change the pixmap.
TEST_P(DrawTest, DimAndGreyPresentationsRestoreTheImage) {
  const int W = 40, H = 24;
  int win = open_window(W, H);
  PixbufPtr pb = solid_pixbuf(W, H, 200, 100, 60);
  afx_pixmap* img = engine.afx_pixmap_create_fixed(W, H);
  AfxPixelPacker pk;
  ASSERT_TRUE(afx_pixel_packer_init(&pk, img));
  engine.afx_blit_pixbuf_fixed(img, pb.get(), 0, 0, 0, 0, W, H);
  // Expected values start from the packed pixel rather than from 200, 100, 60, so they hold at
  // every depth.
  const unsigned long before = XGetPixel(img, 3, 3);
  int r, g, b;
  pk.unpack(before, &r, &g, &b);

  engine.afx_draw_afx_drawable_dim(win, img, 0, 0, 0, 0, W, H);
  XProbeImage dim = grab(win, W, H);
  EXPECT_EQ(dim.at(3, 3), shown(pk, r >> 1, g >> 1, b >> 1));
  EXPECT_EQ(XGetPixel(img, 3, 3), before);

  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    engine.afx_draw_afx_drawable_mono(win, img, 0, 0, 0, 0, W, H, scale);
    XProbeImage grey = grab(win, W, H);
    // If r, g, b come back as 200, 100, 60, then v = 50 + 50 + 7 = 107 and the dark value is 107 -
    // 13 = 94.
    const int v = (r >> 2) + (g >> 1) + (b >> 3);
    const int band = static_cast<int>(2 * scale);
    for (int y = 0; y < H; ++y) {
      // Row 5 lies in band 2 (dark) at scale 1 and in band 1 (light) at scale 2.
      const bool dark = (y / band) % 2 == 0;
      const int want = dark ? v - (v >> 3) : v;
      ASSERT_EQ(grey.at(5, y), shown(pk, want, want, want)) << "row " << y;
    }
    EXPECT_EQ(XGetPixel(img, 3, 3), before);
  }
  engine.afx_pixmap_destroy(img);
}

// Opaque white at alpha 15 leaves the black pixmap untouched. At alpha 16 the pixel becomes 15,
// which is 255 x 16 / 256 rounded down.
TEST_P(DrawTest, AlphaDrawLeavesLowAlphaAlone) {
  const int W = 16, H = 8;
  int win = open_window(W, H);
  afx_pixmap* img = engine.afx_pixmap_create_fixed(W, H);
  AfxPixelPacker pk;
  ASSERT_TRUE(afx_pixel_packer_init(&pk, img));
  PixbufPtr a15 = solid_pixbuf(W, H, 255, 255, 255, 15);
  PixbufPtr a16 = solid_pixbuf(W, H, 255, 255, 255, 16);
  engine.afx_draw_pixbuf_fixed(img, a15.get(), 0, 0, 0, 0, W, H);
  EXPECT_EQ(shown_pixel(pk, XGetPixel(img, 1, 1)), 0u);
  // Drawn over the pixmap that a15 left black, so only the alpha 16 draw contributes.
  engine.afx_draw_pixbuf_fixed(img, a16.get(), 0, 0, 0, 0, W, H);
  EXPECT_EQ(shown_pixel(pk, XGetPixel(img, 1, 1)), shown(pk, 15, 15, 15));
  engine.afx_draw_afx_drawable(win, img, 0, 0, 0, 0, W, H);
  EXPECT_EQ(grab(win, W, H).at(1, 1), shown(pk, 15, 15, 15));
  engine.afx_pixmap_destroy(img);
}

// At depth 24 the dot is 197, 142, 0 and the fill is black. At 16 and 15 bits the dot is the plain
// colour and the fill is colour x 256 / 597, here 109, 72, 0. Pixels 0,0 and 4,4 get colour x 256
// / 896, here 72, 48, 0, while 1,0 stays black.
TEST_P(DrawTest, BackgroundGripDots) {
  const int W = 100, H = 60, d = 20, e = 2, p = 4, q = 1;
  const int R = 255, G = 170, B = 0;
  int win = open_window(W, H);
  afx_pixmap* img = engine.afx_pixmap_create_fixed(W, H, R, G, B, d, e, p, q);
  ASSERT_NE(img, nullptr);
  AfxPixelPacker pk;
  ASSERT_TRUE(afx_pixel_packer_init(&pk, img));
  engine.afx_draw_afx_drawable(win, img, 0, 0, 0, 0, W, H);
  XProbeImage shot = grab(win, W, H);
  const bool deep = GetParam() == 24;
  const uint32_t dot = deep ? shown(pk, 197, 142, 0) : shown(pk, R, G, B);
  const uint32_t fill = deep ? 0u : shown(pk, 256 * R / 597, 256 * G / 597, 256 * B / 597);
  // With W = 100, H = 60 and e = 2 this is 97, 57.
  const int cx = W - e - 1, cy = H - e - 1;  // u = v = 0
  EXPECT_EQ(shot.at(cx, cy), dot);           // a dot at the corner (cell 4, half 2)
  EXPECT_EQ(shot.at(cx - 1, cy - 1), dot);
  EXPECT_EQ(shot.at(cx - 2, cy), fill);      // u = 2: between dots
  EXPECT_EQ(shot.at(cx - 4, cy), dot);       // next cell
  EXPECT_EQ(shot.at(cx - 15, cy - 15), 0u);  // outside the triangle
  EXPECT_EQ(shot.at(0, 0), shown(pk, 256 * R / 896, 256 * G / 896, 256 * B / 896));
  EXPECT_EQ(shot.at(1, 0), 0u);
  EXPECT_EQ(shot.at(4, 4), shown(pk, 256 * R / 896, 256 * G / 896, 256 * B / 896));
  engine.afx_pixmap_destroy(img);
}

TEST_P(DrawTest, ServerGivenRectanglesAreClipped) {
  // An expose area larger than the back buffer (a window grown past it).
  const int W = 30, H = 20;
  // A 60 x 40 window sits over a 30 x 20 pixmap, and every copy below names the full 60 x 40 area,
  // two of them with negative offsets. Pixel 29,19 must still show red after all of them.
  int win = open_window(60, 40);
  PixbufPtr pb = solid_pixbuf(W, H, 255, 0, 0);
  afx_pixmap* img = engine.afx_pixmap_create_fixed(W, H);
  engine.afx_blit_pixbuf_fixed(img, pb.get(), 0, 0, 0, 0, 60, 40);
  engine.afx_blit_pixbuf_fixed(img, pb.get(), -10, -10, 0, 0, 60, 40);
  engine.afx_draw_pixbuf_fixed(img, pb.get(), 20, 10, 25, 15, 60, 40);
  engine.afx_draw_afx_drawable(win, img, 0, 0, 0, 0, 60, 40);
  engine.afx_draw_afx_drawable(win, img, -5, -5, 0, 0, 60, 40);
  XProbeImage shot = grab(win, 60, 40);
  AfxPixelPacker pk;
  ASSERT_TRUE(afx_pixel_packer_init(&pk, img));
  EXPECT_EQ(shot.at(W - 1, H - 1), shown(pk, 255, 0, 0));
  engine.afx_pixmap_destroy(img);
}

// Names the instances depth24, depth16 and depth15.
INSTANTIATE_TEST_SUITE_P(Depths, DrawTest, testing::Values(24, 16, 15),
                         [](const testing::TestParamInfo<int>& i) { return "depth" + std::to_string(i.param); });

// Servers whose formats the engine does not handle print the error lines.
TEST(UnsupportedDepth, ErrorLinesFor30And8Bit) {
  struct Case {
    int depth;
    const char* bpp_line;
    const char* masks;
  };
  // Each '|' starts a new output line that carries the prefix. The text after the last '|' ends in
  // a blank line.
  const Case cases[] = {
      {30, "bits per pixel is 32", "red_mask is 3FF00000\n|green_mask is FFC00\n|blue_mask is 03FF\n\n"},
      {8, "bits per pixel is 8", "red_mask is 0000\n|green_mask is 0000\n|blue_mask is 0000\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    ASSERT_TRUE(use_x11_server(c.depth));
    AFX_engine engine;
    ASSERT_EQ(engine.open_display_connection(), 1);
    afx_pixmap* img = engine.afx_pixmap_create_fixed(8, 8);
    ASSERT_NE(img, nullptr);
    PixbufPtr pb = solid_pixbuf(8, 8, 1, 2, 3);
    // The message prefixes use these names, which differ from the engine method names for the
    // plain and scaled blits.
    const char* names[] = {"afx_blit_pixbuf", "afx_draw_pixbuf_fixed", "afx_blit_pixbuf_scaled"};
    for (const char* name : names) {
      // Output is captured per call, so each call must print the full set of lines on its own.
      testing::internal::CaptureStdout();
      if (std::strcmp(name, "afx_blit_pixbuf") == 0) engine.afx_blit_pixbuf_fixed(img, pb.get(), 0, 0, 0, 0, 8, 8);
      if (std::strcmp(name, "afx_draw_pixbuf_fixed") == 0)
        engine.afx_draw_pixbuf_fixed(img, pb.get(), 0, 0, 0, 0, 8, 8);
      if (std::strcmp(name, "afx_blit_pixbuf_scaled") == 0)
        engine.afx_stretch_blit_pixbuf_CATROM2(pb.get(), img, 0, 0, 8, 8, 0, 0, 1.0f);
      std::string out = testing::internal::GetCapturedStdout();
      std::string prefix = std::string("*** Error *** TRUX-UI - AFX_engine ") + name + " - ";
      std::string want = prefix + "Image / display colour depth is not supported\n" + prefix + c.bpp_line + "\n";
      std::string masks = c.masks;
      size_t start = 0;
      for (size_t bar; (bar = masks.find('|', start)) != std::string::npos; start = bar + 1)
        want += prefix + masks.substr(start, bar - start);
      want += prefix + masks.substr(start);
      EXPECT_EQ(out, want);
    }
    // After all three calls, every pixel is still 0.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(XGetPixel(img, x, y), 0u) << "nothing is copied";
    engine.afx_pixmap_destroy(img);
  }
}
