// Portable raster operations of AFX_engine: blend formula, copies, fills,
// straight lines, the gamma table and the mouse reference.
#include <gtest/gtest.h>

#include "AFX_engine.h"
#include "image_fixture.h"

namespace {

// Worked examples: 0 + floor(255 × 255 / 256) = 254, so full alpha never reaches 255. 200 +
// floor(128 × -100 / 256) = 150. 1 + floor(-1 / 256) = 0, where truncation would leave 1.
struct BlendCase {
  int d, s, a, want;
};
// d + floor(a * (s - d) / 256), flooring negative products.
constexpr BlendCase kBlend[] = {
    {0, 255, 255, 254}, {100, 200, 128, 150}, {200, 100, 128, 150}, {37, 210, 0, 37},
    {10, 0, 255, 0},    {1, 0, 1, 0},         {255, 0, 255, 0},     {128, 128, 255, 128},
};

TEST(Raster, CombineBlendsRgbByTheSourceAlphaAndKeepsDestinationAlpha) {
  AFX_engine engine;
  for (const auto& c : kBlend) {
    SCOPED_TRACE(testing::Message() << c.d << " " << c.s << " " << c.a);
    TestImage src(3, 3, {0, 0, 0, 0});
    TestImage dst(4, 4, {9, 9, 9, 77});
    src.set(1, 2, {c.s, c.s / 2, 255 - c.s, c.a});
    dst.set(2, 1, {c.d, c.d, c.d, 77});
    // The arguments are source x, y, destination x, y, width and height, as afx_draw_pixbuf_fixed
    // passes them, so src (1, 2) lands on dst (2, 1).
    engine.afx_combine_pixbuf_fixed(src.p, dst.p, 1, 2, 2, 1, 1, 1);
    EXPECT_EQ(dst.at(2, 1)[0], c.want);
    EXPECT_EQ(dst.at(2, 1)[3], 77);
    // The same formula drives the single-pixel blends.
    TestImage one(1, 1, {c.d, c.d, c.d, 33});
    engine.plot_pixel_to_pixbuf(one.p, 0, 0, c.s, c.s, c.s, c.a, false);
    EXPECT_EQ(one.at(0, 0), (Rgba{c.want, c.want, c.want, 33}));
    // With a last argument of 0, the colour stays as the first blend left it, yet alpha becomes
    // 255: this plot sets alpha while the other keeps it.
    engine.afxline_plot_pixel_to_pixbuf(one.p, 0, 0, c.s, c.s, c.s, 0);
    EXPECT_EQ(one.at(0, 0), (Rgba{c.want, c.want, c.want, 255}));
  }
}

TEST(Raster, CopyMovesAllFourBytesOfTheRectangleOnly) {
  AFX_engine engine;
  TestImage src(5, 5, {0, 0, 0, 0});
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) src.set(x, y, {x, y, x + y, 10 * x});
  TestImage dst(6, 6, {1, 2, 3, 4});
  // A 2 × 3 block from source (1, 2) goes to destination (3, 0): dst (x, y) takes src (x - 2, y +
  // 2) for x 3 to 4 and y 0 to 2.
  engine.afx_pixbuf_copy(src.p, dst.p, 1, 2, 3, 0, 2, 3);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool in = x >= 3 && x < 5 && y < 3;
      EXPECT_EQ(dst.at(x, y), in ? src.at(x - 2, y + 2) : (Rgba{1, 2, 3, 4})) << x << "," << y;
    }
}

TEST(Raster, BlockFillIsOpaqueAndIgnoresANullImage) {
  AFX_engine engine;
  TestImage img(4, 3, {5, 5, 5, 0});
  // A 2 × 2 rectangle at (1, 1), clipped by the 3-row image to rows 1 and 2. Alpha becomes 255
  // although the image started at 0.
  engine.afxline_block_fill_to_pixbuf(img.p, 1, 1, 2, 2, 10, 20, 30);
  engine.afxline_block_fill_to_pixbuf(nullptr, 1, 1, 2, 2, 10, 20, 30);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool in = x >= 1 && x <= 2 && y >= 1;
      EXPECT_EQ(img.at(x, y), in ? (Rgba{10, 20, 30, 255}) : (Rgba{5, 5, 5, 0}));
    }
}

TEST(Raster, StraightLinesIncludeBothEndsInEitherOrder) {
  AFX_engine engine;
  TestImage a(8, 8, {0, 0, 0, 50}), b(8, 8, {0, 0, 0, 50});
  // The fourth argument differs here (99, -7), as does the third of the vertical lines (99, -1).
  // The images must still match, so those arguments do not change these lines.
  engine.draw_horiz_line_to_pixbuf(a.p, 2, 3, 5, 99, 255, 255, 255, 255);
  engine.draw_horiz_line_to_pixbuf(b.p, 5, 3, 2, -7, 255, 255, 255, 255);
  engine.draw_vert_line_to_pixbuf(a.p, 6, 1, 99, 4, 255, 0, 0, 128);
  engine.draw_vert_line_to_pixbuf(b.p, 6, 4, -1, 1, 255, 0, 0, 128);
  EXPECT_EQ(a.bytes(), b.bytes());
  // Opaque white over 0 gives 254. Red at alpha 128 gives floor(128 × 255 / 256) = 127, also at
  // (6, 3) where the lines cross.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(a.at(x, 3)[0], (x >= 2 && x <= 5) ? 254 : (x == 6 ? 127 : 0)) << x;
  for (int y = 0; y < 8; ++y) EXPECT_EQ(a.at(6, y)[0], (y >= 1 && y <= 4) ? 127 : 0) << y;
  EXPECT_EQ(a.at(3, 3)[3], 50);  // blends leave alpha alone
}

TEST(Raster, UnclippedLineIsWuWeightedAndOpaque) {
  AFX_engine engine;
  // Hand-worked: adj = 16384, so the three inner steps split 255 as
  // 191/64, 127/128 and 63/192 between the near and the far pixel.
  const int y_major[6][4] = {{254, 0, 0, 0},  {190, 63, 0, 0}, {126, 127, 0, 0},
                             {62, 191, 0, 0}, {0, 254, 0, 0},  {0, 0, 0, 0}};
  // A weight w at full colour blends to floor(w × 255 / 256) = w - 1, so 191 shows as 190 and 64
  // as 63; both end pixels get 255 and show 254.
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    bool transposed;  // the same line mirrored across the diagonal
  };
  // The x-major case is the same line with x and y swapped, in a 6 × 4 image, so it reads the
  // table as y_major[x][y].
  const Case cases[] = {{"y-major, drawn upwards", 1, 4, 0, 0, false}, {"x-major", 0, 0, 4, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = c.transposed ? 6 : 4, h = c.transposed ? 4 : 6;
    TestImage img(w, h, {0, 0, 0, 0});
    engine.afxline_draw_line_on_pixbuf(img.p, c.x0, c.y0, c.x1, c.y1, 255, 255, 255, 255);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int v = c.transposed ? y_major[x][y] : y_major[y][x];
        EXPECT_EQ(img.at(x, y)[0], v) << x << "," << y;
        // Every plotted pixel is opaque, also where its weight was small.
        const int along = c.transposed ? x : y, across = c.transposed ? y : x;
        const bool plotted =
            (along >= 1 && along <= 3 && across <= 1) || (along == 0 && across == 0) || (along == 4 && across == 1);
        EXPECT_EQ(img.at(x, y)[3], plotted ? 255 : 0) << x << "," << y;
      }
  }
}

TEST(Raster, UnclippedLineCounts) {
  AFX_engine engine;
  TestImage dot(10, 10, {0, 0, 0, 0});
  // A zero-length line plots exactly one pixel.
  engine.afxline_draw_line_on_pixbuf(dot.p, 5, 5, 5, 5, 255, 0, 0, 255);
  TestImage row(10, 10, {0, 0, 0, 0});
  // Drawn right to left along row 2, from x 7 to x 1.
  engine.afxline_draw_line_on_pixbuf(row.p, 7, 2, 1, 2, 255, 0, 0, 255);
  int dots = 0, rows = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      dots += dot.at(x, y)[3] == 255;
      rows += row.at(x, y) == Rgba{254, 0, 0, 255};
    }
  EXPECT_EQ(dots, 1);
  EXPECT_EQ(dot.at(5, 5)[3], 255);
  EXPECT_EQ(rows, 7);  // length 6 plots 7 pixels
}

TEST(Raster, GammaTable) {
  AFX_engine engine;
  const int* g = engine.get_gamma_table();
  const int want[][2] = {{0, 0}, {1, 3}, {2, 5}, {64, 84}, {126, 145}, {127, 145}, {128, 146}, {254, 254}, {255, 255}};
  for (const auto& w : want) EXPECT_EQ(g[w[0]], w[1]) << w[0];
  // Beyond the sampled values, the table must never decrease.
  for (int i = 1; i < 256; ++i) EXPECT_GE(g[i], g[i - 1]);
}

TEST(Raster, MouseReference) {
  AFX_engine engine;
  engine.init_mouse(10, 100);
  EXPECT_EQ(engine.get_mouse_delta_y(90), 10);   // upward is positive
  EXPECT_EQ(engine.get_mouse_delta_x(7.9), -2);  // integer part of -2.1
  // Each delta is taken from the last reported position, which then replaces it: 10.5 - 7.9 = 2.6
  // gives 2, not the 0 that the starting 10 would give.
  EXPECT_EQ(engine.get_mouse_delta_x(10.5), 2);
  double x, y;
  engine.get_last_mouse_pos(&x, &y);
  EXPECT_EQ(x, 10.5);
  EXPECT_EQ(y, 90);
}

}  // namespace
