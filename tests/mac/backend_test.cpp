// The macOS back end: back buffers with their background pattern and grip,
// copies of images into them, the three resamplers, presenting into a
// CoreGraphics context, and the mouse and view coordinates.
#include <gtest/gtest.h>

#include <vector>

#include "AFX_engine.h"
#include "pixmap_fixture.h"

namespace {

TEST(MacPixmap, BackgroundDotsAndResizeGrip) {
  AFX_engine engine;
  afx_pixmap* p = engine.afx_pixmap_create_fixed(24, 24, 112, 112, 112, 10, 1, 4, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 24u);
  EXPECT_EQ(p->height, 24u);
  EXPECT_EQ(p->rowstride, 96u);
  auto at = [p](int x, int y) {
    const unsigned char* q = p->data + y * p->rowstride + x * 4;
    return Rgba{q[0], q[1], q[2], q[3]};
  };
  const Rgba dot{32, 32, 32, 255}, black{0, 0, 0, 255}, grip{197, 142, 0, 255};
  const struct {
    int x, y;
    Rgba want;
  } cases[] = {
      {0, 0, dot},     {1, 0, black},  {4, 4, dot},     {12, 12, dot},   {22, 22, grip},
      {20, 22, grip},  {14, 22, grip}, {22, 14, grip},  {21, 22, black}, {22, 21, black},
      {13, 13, black}, {12, 16, dot},  {23, 23, black}, {16, 16, black}};  // (16,16): a dot place in the grip square
  for (const auto& c : cases) EXPECT_EQ(at(c.x, c.y), c.want) << c.x << "," << c.y;
  engine.afx_pixmap_destroy(p);
  engine.afx_pixmap_destroy(nullptr);
}

// With a grip of 5 ... 9 the dot pitch is one pixel and the triangle stays
// black; below 5 the pitch would be 0 and is taken as no dots at all.
TEST(MacPixmap, SmallGripHasNoDots) {
  AFX_engine engine;
  for (int grip = 0; grip <= 9; ++grip) {
    afx_pixmap* p = engine.afx_pixmap_create_fixed(20, 20, 112, 112, 112, grip, 0, 100, 0);
    int orange = 0;
    for (uint32_t i = 0; i < p->height * p->rowstride; i += 4) orange += p->data[i] == 197;
    EXPECT_EQ(orange, 0) << grip;
    engine.afx_pixmap_destroy(p);
  }
}

TEST(MacPixmap, BlendAndBlitOfAPixbufRectangle) {
  AFX_engine engine;
  TestPixmap dst(&engine, 4, 4, {100, 100, 100, 7});
  afx_pixbuf* src = afx_pixbuf_new_with_allocation(2, 2, 0);
  unsigned char* s = afx_pixbuf_pixel(src, 1, 1);
  s[0] = 200, s[1] = 0, s[2] = 100, s[3] = 128;
  engine.afx_draw_pixbuf_fixed(dst.p, src, 1, 1, 2, 3, 1, 1);
  EXPECT_EQ(dst.at(2, 3), (Rgba{150, 50, 100, 7}));            // alpha byte of the destination kept
  engine.afx_draw_pixbuf_fixed(dst.p, src, 1, 1, 0, 0, 1, 0);  // h = 0: nothing
  EXPECT_EQ(dst.at(0, 0), (Rgba{100, 100, 100, 7}));
  engine.afx_blit_pixbuf_fixed(dst.p, src, 0, 0, 0, 0, 2, 2);
  EXPECT_EQ(dst.at(1, 1), (Rgba{200, 0, 100, 128}));
  EXPECT_EQ(dst.at(0, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(dst.at(2, 2), (Rgba{100, 100, 100, 7}));
  afx_pixbuf_destroy_with_allocation(src);
}

using Resampler = void (AFX_engine::*)(afx_pixmap*, afx_pixmap*, int, int, int, int, int, int, float);
const struct {
  const char* name;
  Resampler fn;
} kResamplers[] = {{"CATROM2", &AFX_engine::afx_stretch_copy_pixmap_CATROM2},
                   {"CATROM", &AFX_engine::afx_stretch_copy_pixmap_CATROM},
                   {"bilinear", &AFX_engine::afx_stretch_copy_pixmap}};

// At scale 1 without offset every resampler reproduces the source, and
// leaves the destination's last column and row alone.
TEST(MacResample, ScaleOneCopiesExactly) {
  AFX_engine engine;
  TestPixmap src(&engine, 5, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) src.set(x, y, {x * 50, y * 80, (x * 37 + y * 91) % 256, 9});
  for (const auto& r : kResamplers) {
    TestPixmap dst(&engine, 6, 5, {1, 2, 3, 4});
    (engine.*r.fn)(src.p, dst.p, 0, 0, 6, 5, 0, 0, 1.0f);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        Rgba want = x < 5 && y < 4 ? src.at(x, y) : Rgba{1, 2, 3, 4};
        if (x < 5 && y < 4) want[3] = 255;
        EXPECT_EQ(dst.at(x, y), want) << r.name << " " << x << "," << y;
      }
  }
}

// Source row R 0 100 200 40, G 0 0 0 255, B 255 255 0 0, doubled. Odd
// columns fall half-way: Catmull-Rom weights -16 144 144 -16 (sum 256),
// with over- and undershoot clamped; bilinear averages.
TEST(MacResample, DoublingHandCheckedValues) {
  AFX_engine engine;
  TestPixmap src(&engine, 4, 1);
  const Rgba row[4] = {{0, 0, 255, 255}, {100, 0, 255, 255}, {200, 0, 0, 255}, {40, 255, 0, 255}};
  for (int x = 0; x < 4; ++x) src.set(x, 0, row[x]);
  const Rgba catrom[8] = {{0, 0, 255, 255}, {43, 0, 255, 255},  {100, 0, 255, 255}, {166, 0, 127, 255},
                          {200, 0, 0, 255}, {126, 127, 0, 255}, {40, 255, 0, 255},  {30, 255, 0, 255}};
  const Rgba bilinear[8] = {{0, 0, 255, 255}, {50, 0, 255, 255},  {100, 0, 255, 255}, {150, 0, 127, 255},
                            {200, 0, 0, 255}, {120, 127, 0, 255}, {40, 255, 0, 255},  {40, 255, 0, 255}};
  for (const auto& r : kResamplers) {
    TestPixmap dst(&engine, 12, 4, {9, 9, 9, 9});
    (engine.*r.fn)(src.p, dst.p, 0, 0, 12, 4, 1, 1, 2.0f);
    const Rgba* want = r.fn == &AFX_engine::afx_stretch_copy_pixmap ? bilinear : catrom;
    for (int v = 0; v < 2; ++v)
      for (int u = 0; u < 8; ++u) EXPECT_EQ(dst.at(1 + u, 1 + v), want[u]) << r.name << " u " << u << " v " << v;
    // Left of and above the origin, and what would sample past the source: untouched.
    EXPECT_EQ(dst.at(0, 1), (Rgba{9, 9, 9, 9})) << r.name;
    EXPECT_EQ(dst.at(1, 0), (Rgba{9, 9, 9, 9})) << r.name;
    EXPECT_EQ(dst.at(9, 1), (Rgba{9, 9, 9, 9})) << r.name;
    EXPECT_EQ(dst.at(1, 3), (Rgba{9, 9, 9, 9})) << r.name;
  }
}

// A request starting left of the image is drawn from the panel origin on; a
// request past the right edge stops one column before it; one outside does nothing.
TEST(MacResample, RequestsAreClipped) {
  AFX_engine engine;
  TestPixmap src(&engine, 40, 10, {200, 100, 50, 255});
  TestPixmap dst(&engine, 20, 10, {0, 0, 0, 0});
  engine.afx_stretch_copy_pixmap_CATROM2(src.p, dst.p, -5, 0, 30, 4, 3, 0, 1.0f);
  EXPECT_EQ(dst.at(2, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(dst.at(3, 0), (Rgba{200, 100, 50, 255}));
  EXPECT_EQ(dst.at(18, 3), (Rgba{200, 100, 50, 255}));
  EXPECT_EQ(dst.at(19, 3), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(dst.at(5, 4), (Rgba{0, 0, 0, 0}));
  TestPixmap other(&engine, 20, 10, {0, 0, 0, 0});
  engine.afx_stretch_copy_pixmap_CATROM2(src.p, other.p, 19, 0, 5, 5, 0, 0, 1.0f);
  engine.afx_stretch_copy_pixmap_CATROM2(src.p, other.p, 0, 0, 5, 5, 20, 0, 1.0f);
  engine.afx_stretch_copy_pixmap(src.p, other.p, 0, 9, 5, 5, 0, 0, 1.0f);
  EXPECT_EQ(other.bytes(), std::vector<unsigned char>(other.bytes().size(), 0));
}

// Presents into a bitmap context set up as a flipped view of 4 x 4 points:
// device row 0 (memory) is the view's top.
struct FlippedView {
  std::vector<unsigned char> mem = std::vector<unsigned char>(4 * 4 * 4, 0);
  CGContextRef ctx;
  FlippedView() {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    ctx = CGBitmapContextCreate(mem.data(), 4, 4, 8, 16, space, kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(space);
    CGContextTranslateCTM(ctx, 0, 4);
    CGContextScaleCTM(ctx, 1, -1);
  }
  ~FlippedView() { CGContextRelease(ctx); }
  int red(int x, int y) const { return mem[(y * 4 + x) * 4]; }
};

TEST(MacPresent, PixmapRectangleShowsUprightInAFlippedView) {
  AFX_engine engine;
  TestPixmap p(&engine, 3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) p.set(x, y, {10 * (y * 3 + x + 1), 0, 0, 255});
  FlippedView view;
  // Pixmap (1, 1, 2, 2) into view points (0, 2, 2, 2); a source past the edge is cut.
  engine.afx_draw_pixmap_to_view(p.p, view.ctx, 1, 1, 0, 2, 5, 5, 2, 2);
  EXPECT_EQ(view.red(0, 2), 50);
  EXPECT_EQ(view.red(1, 2), 60);
  EXPECT_EQ(view.red(0, 3), 80);
  EXPECT_EQ(view.red(1, 3), 90);
  EXPECT_EQ(view.red(0, 1), 0);
  EXPECT_EQ(view.red(2, 2), 0);
  engine.afx_draw_pixmap_to_view(nullptr, view.ctx, 0, 0, 0, 0, 1, 1, 1, 1);
  engine.afx_draw_pixmap_to_view(p.p, nullptr, 0, 0, 0, 0, 1, 1, 1, 1);
}

TEST(MacPresent, DimAndGreyLeaveThePixmapUnchanged) {
  AFX_engine engine;
  TestPixmap p(&engine, 1, 4, {200, 100, 40, 255});
  const std::vector<unsigned char> before = p.bytes();
  FlippedView dimmed;
  engine.afx_draw_dim_pixmap_to_view(p.p, dimmed.ctx, 0, 0, 0, 0, 1, 4, 1, 4);
  EXPECT_EQ(dimmed.mem[0], 100);
  EXPECT_EQ(dimmed.mem[1], 50);
  EXPECT_EQ(dimmed.mem[2], 20);
  EXPECT_EQ(p.bytes(), before);
  // v = 200 / 4 + 100 / 2 + 40 / 8 = 105; darker rows 105 - 13 = 92. Bands of
  // two rows at scale 1, four at scale 2.
  FlippedView grey1, grey2;
  engine.afx_draw_mono_pixmap_to_view(p.p, grey1.ctx, 0, 0, 0, 0, 1, 4, 1, 4, 1.0);
  engine.afx_draw_mono_pixmap_to_view(p.p, grey2.ctx, 0, 0, 0, 0, 1, 4, 1, 4, 2.0);
  const int want1[4] = {92, 92, 105, 105}, want2[4] = {92, 92, 92, 92};
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(grey1.red(0, y), want1[y]) << y;
    EXPECT_EQ(grey1.mem[y * 16 + 2], want1[y]) << y;
    EXPECT_EQ(grey2.red(0, y), want2[y]) << y;
  }
  EXPECT_EQ(p.bytes(), before);
  CGColorSpaceRef space = engine.AFXCreateColorSpace();
  EXPECT_NE(space, nullptr);
  CGColorSpaceRelease(space);
}

TEST(MacEngine, MouseDeltasAndViewCoordinates) {
  AFX_engine engine;
  engine.init_mouse(0.0f, 100.0f);
  EXPECT_FLOAT_EQ(engine.get_mouse_delta_y(90.0f), 10.0f);
  EXPECT_FLOAT_EQ(engine.get_mouse_delta_y(92.5f), -2.5f);
  EXPECT_FLOAT_EQ(engine.get_mouse_delta_x(3.0f), 3.0f);
  EXPECT_FLOAT_EQ(engine.get_mouse_delta_x(1.0f), -2.0f);
  engine.afx_set_view_dimensions(662, 364);
  EXPECT_EQ(engine.afx_translate_view_coord_y(14), 350);
  EXPECT_EQ(engine.afx_translate_view_coord_x(14), 14);
  EXPECT_EQ(engine.get_gamma_table()[255], 255);
  EXPECT_EQ(engine.get_gamma_table()[0], 0);
}

}  // namespace
