// The banner: text image size and placement, bold copy, frame, colours,
// scrolling limits, and the window drawn into the target.
#include <string>

#include "CBannerObject.h"
#include "controls_fixture.h"

namespace {

struct BannerTest : ::testing::Test {
  AFX_engine engine;
  AFX_font_engine font{&engine};
  TestImage panel{662, 346, {30, 40, 50, 255}};
  TestImage target{662, 364, {0, 0, 0, 255}};
  CBannerObject banner{&engine, &font};

  void setup(int x_size = 514, int max_chars = 64) { kd19_apply_banner_layout(banner, panel.p, 0, x_size, max_chars); }
  std::vector<unsigned char> text_bytes() const {
    const afx_pixbuf* p = banner.get_text_pixbuf();
    return std::vector<unsigned char>(p->data, p->data + static_cast<std::size_t>(p->rowstride) * p->height);
  }
};

TEST_F(BannerTest, TextImageSize) {
  const struct {
    int x_size, max_chars, width;
  } cases[] = {{514, 64, 704}, {538, 45, 549}, {100, 0, 111}, {704, 64, 715}};
  for (const auto& c : cases) {
    CBannerObject b(&engine, &font);
    b.set_x_size(c.x_size);
    b.set_max_chars(c.max_chars);
    b.init_banner(0);
    ASSERT_NE(b.get_text_pixbuf(), nullptr);
    EXPECT_EQ(b.get_text_width(), c.width) << c.x_size << " / " << c.max_chars;
    EXPECT_EQ(b.get_text_pixbuf()->width, c.width);
    EXPECT_EQ(b.get_text_pixbuf()->height, 26);
  }
}

// A second init_banner with another width makes the text image again, so
// that the scroll window cannot reach past it.
TEST_F(BannerTest, InitAgainFollowsANewWidth) {
  setup();
  banner.set_value(190);
  banner.set_x_size(800);
  banner.init_banner(0);
  EXPECT_EQ(banner.get_text_width(), 811);
  EXPECT_EQ(banner.get_text_pixbuf()->width, 811);
  EXPECT_EQ(banner.get_value(), 11);
  banner.set_text("KD19");
  banner.draw_banner(target.p);  // the window reaches column 810 of 811
}

TEST_F(BannerTest, ScrollStaysInsideTheText) {
  setup();  // text width 704, window 514: positions 0 ... 190
  banner.update_banner_position(1000);
  EXPECT_EQ(banner.get_value(), 0);
  banner.update_banner_position(-1000);
  EXPECT_EQ(banner.get_value(), 190);
  banner.update_right();
  EXPECT_EQ(banner.get_value(), 190);
  banner.update_left();
  EXPECT_EQ(banner.get_value(), 189);
  const struct { int in, stored; } cases[] = {{-5, 0}, {1000, 190}, {190, 190}, {17, 17}};
  for (const auto& c : cases) {
    banner.set_value(c.in);
    EXPECT_EQ(banner.get_value(), c.stored) << c.in;
  }
  banner.set_value(0);
  banner.update_left();
  EXPECT_EQ(banner.get_value(), 0);
}

// The text starts at x 8 on the baseline 13 (the font's tallest glyph), in
// the banner's colour, over opaque black.
TEST_F(BannerTest, TextPlacement) {
  setup();
  banner.enable_frame(false);
  banner.set_text("Quillmar KD19");
  TestImage expected{704, 26, {0, 0, 0, 255}};
  font.set_foreground_rgb(218, 120, 4);
  font.draw_string(expected.p, "Quillmar KD19", 8, 13, 64);
  EXPECT_EQ(text_bytes(), expected.bytes());
  // The "Q" reaches the left and top of its box: something in column 8 and
  // nothing left of it.
  bool lit_col8 = false, lit_left = false;
  for (int y = 0; y < 26; ++y) {
    const unsigned char* px = afx_pixbuf_pixel(banner.get_text_pixbuf(), 8, y);
    lit_col8 |= px[0] != 0;
    for (int x = 0; x < 8; ++x) lit_left |= afx_pixbuf_pixel(banner.get_text_pixbuf(), x, y)[0] != 0;
  }
  EXPECT_TRUE(lit_col8);
  EXPECT_FALSE(lit_left);
}

// The banner sets its own colour before drawing: another user of the shared
// font engine changing the colour in between does not leak into the banner.
TEST_F(BannerTest, TextUsesTheBannersOwnColour) {
  setup();
  banner.enable_frame(false);
  banner.set_text("Link");
  const auto amber = text_bytes();
  font.set_foreground_rgb(0, 255, 0);
  banner.set_text("Link");
  EXPECT_EQ(text_bytes(), amber);
}

// Bold: a copy in 40 % of the colour one pixel to the right, under the text.
TEST_F(BannerTest, BoldDrawsADarkerCopyOnePixelRight) {
  setup();
  banner.enable_frame(false);
  banner.set_bold(true);
  banner.set_text("Mode  Linked");
  TestImage expected{704, 26, {0, 0, 0, 255}};
  font.set_foreground_rgb(87, 48, 2);  // int(c / 2.5 + 0.5) of (218, 120, 4)
  font.draw_string(expected.p, "Mode  Linked", 9, 13, 64);
  font.set_foreground_rgb(218, 120, 4);
  font.draw_string(expected.p, "Mode  Linked", 8, 13, 64);
  EXPECT_EQ(text_bytes(), expected.bytes());
  banner.set_bold(false);
  banner.set_text("Mode  Linked");
  EXPECT_NE(text_bytes(), expected.bytes());
}

// The frame round the window in the frame colour (blended at 255 over black:
// 95 -> 94), corners in half of it (47 -> 46).
TEST_F(BannerTest, FrameColours) {
  setup();
  banner.set_text("");
  const afx_pixbuf* p = banner.get_text_pixbuf();
  auto red = [&](int x, int y) { return static_cast<int>(afx_pixbuf_pixel(const_cast<afx_pixbuf*>(p), x, y)[0]); };
  const struct {
    int x, y, value;
  } cases[] = {{0, 0, 46},  {513, 0, 46}, {0, 17, 46},   {513, 17, 46}, {1, 0, 94},  {512, 0, 94}, {0, 1, 94},
               {0, 16, 94}, {513, 9, 94}, {200, 17, 94}, {1, 1, 0},     {514, 0, 0}, {0, 18, 0},   {512, 16, 0}};
  for (const auto& c : cases) EXPECT_EQ(red(c.x, c.y), c.value) << c.x << "," << c.y;
  banner.set_frame_colour(200, 0, 0);
  banner.set_text("");
  EXPECT_EQ(red(1, 0), 199);
  EXPECT_EQ(red(0, 0), 99);
}

// 64 of the widest glyph (the at sign, advance 11) from x 8, plus three dots:
// the text runs past the 704-pixel image and is cut at its edge.
TEST_F(BannerTest, SixtyFourWideGlyphsAreClipped) {
  setup();
  banner.enable_frame(false);
  const std::string text(64, '@');
  banner.set_text(text.c_str());
  const afx_pixbuf* p = banner.get_text_pixbuf();
  ASSERT_EQ(p->width, 704);
  bool lit_right = false;
  for (int y = 0; y < 26; ++y)
    for (int x = 690; x < 704; ++x) lit_right |= afx_pixbuf_pixel(const_cast<afx_pixbuf*>(p), x, y)[0] != 0;
  EXPECT_TRUE(lit_right);
  banner.set_value(190);
  banner.draw_banner(target.p);  // scrolled to the end: the cut glyph shows at the right
  bool shown = false;
  for (int y = 1; y < 19; ++y)
    for (int x = 74 + 500; x < 74 + 514; ++x) shown |= target.at(x, y) != Rgba{0, 0, 0, 255};
  EXPECT_TRUE(shown);
}

// The window of the text image from column value, row frame top (0), at
// (x pos, y pos) of the target.
TEST_F(BannerTest, DrawShowsTheScrolledWindow) {
  setup();
  banner.set_text("Left-Lat Threshold  5.0");
  banner.draw_banner(target.p);
  TestImage scrolled{662, 364, {0, 0, 0, 255}};
  banner.set_value(5);
  banner.draw_banner(scrolled.p);
  for (int y = 1; y < 19; ++y)
    for (int x = 74; x < 74 + 509; ++x) ASSERT_EQ(scrolled.at(x, y), target.at(x + 5, y)) << x << "," << y;
  EXPECT_EQ(target.at(73, 5), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(target.at(74 + 514, 5), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(target.at(100, 19), (Rgba{0, 0, 0, 255}));
  banner.undraw_banner(target.p);
  EXPECT_EQ(target.at(74, 1), (Rgba{30, 40, 50, 255}));
  EXPECT_EQ(target.at(74 + 513, 18), (Rgba{30, 40, 50, 255}));
}

TEST_F(BannerTest, HitBoxAndQueue) {
  setup();
  banner.set_offset_y(2);
  const struct {
    int x, y;
    bool hit;
  } cases[] = {{74, 3, true}, {588, 21, true}, {73, 3, false}, {589, 3, false}, {74, 2, false}, {74, 22, false}};
  for (const auto& c : cases) EXPECT_EQ(banner.test_banner_clicked(c.x, c.y), c.hit) << c.x << "," << c.y;
  banner.queue_banner(0);
  ASSERT_EQ(engine.standin_queue_count, 1);
  const auto& q = engine.standin_queued[0];
  EXPECT_EQ((std::array<int, 5>{q.window, q.x, q.y, q.width, q.height}), (std::array<int, 5>{0, 74, 3, 514, 18}));
}

// A banner hanging over the target's edge draws only what is inside.
TEST_F(BannerTest, WindowAtTheTargetEdgeIsClipped) {
  setup();
  banner.set_x_pos(600);
  banner.set_y_pos(350);
  banner.set_text("Quillmar KD19  V2.3.4 - 64Bit");
  banner.draw_banner(target.p);
  banner.undraw_banner(target.p);
  EXPECT_EQ(target.at(599, 350), (Rgba{0, 0, 0, 255}));
}

TEST(BannerBeforeInit, TextWithoutImageDoesNothing) {
  AFX_engine engine;
  AFX_font_engine font(&engine);
  CBannerObject banner(&engine, &font);
  banner.set_text("x");
  TestImage target{10, 10, {0, 0, 0, 255}};
  banner.draw_banner(target.p);
  EXPECT_EQ(banner.get_text_pixbuf(), nullptr);
}

}  // namespace
