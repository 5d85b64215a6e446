// Anti-aliased masked lines: the float needle line (hand-worked golden and
// mask rules) and its integer twin.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "AFX_engine.h"
#include "image_fixture.h"

namespace {

constexpr Rgba kFace{200, 200, 200, 180};

// Every pixel equals the face except the listed ones (red channel; green and
// blue follow red for a grey needle; alpha never changes).
void expect_face_except(const TestImage& img, const std::map<std::pair<int, int>, int>& changed) {
  for (int y = 0; y < img.p->height; ++y)
    for (int x = 0; x < img.p->width; ++x) {
      const auto it = changed.find({x, y});
      const int v = it == changed.end() ? kFace[0] : it->second;
      ASSERT_EQ(img.at(x, y), (Rgba{v, v, v, kFace[3]})) << x << "," << y;
    }
}

// A vertical needle (a meter at mid-scale) from (10.5, 15.5) up to (10.5, 5.5),
// mask (0, 0, 20, 14), colour 20 on a uniform face of 200, alpha 255.
// Hand-worked: y-major, gradient 0, minor fraction 128, so the span weights
// are gamma[126] = 145 and gamma[127] = 145, halos 36. The first end point
// (row 6) blends 145 into columns 10 and 11; the second (row 16) has zero
// weight and lies outside the mask; span rows 7 ... 13 (row 14 is the mask's
// exclusive bottom).
TEST(Needle, VerticalNeedleGolden) {
  AFX_engine engine;
  TestImage img(20, 20, kFace);
  engine.draw_masked_thin_wu_line_to_pixbuf(img.p, 10.5f, 15.5f, 10.5f, 5.5f, 0.f, 0.f, 20.f, 14.f, 20, 20, 20, 255);
  std::map<std::pair<int, int>, int> want{{{10, 6}, 98}, {{11, 6}, 98}};
  for (int y = 7; y <= 13; ++y) {
    want[{9, y}] = 174;   // halo of the near column
    want[{10, y}] = 87;   // 145, then the far column's halo 36
    want[{11, y}] = 86;   // halo 36, then 145
    want[{12, y}] = 174;  // far column's halo
  }
  expect_face_except(img, want);
}

TEST(Needle, IdenticalEndPointsBlendOnePairAndNoSpan) {
  AFX_engine engine;
  TestImage img(20, 20, kFace);
  engine.draw_masked_thin_wu_line_to_pixbuf(img.p, 10.5f, 10.5f, 10.5f, 10.5f, 0.f, 0.f, 20.f, 20.f, 20, 20, 20, 255);
  expect_face_except(img, {{{10, 11}, 98}, {{11, 11}, 98}});
}

// The mask is exclusive on every side; the span test of an x-major line
// reaches one row further on its far side than a y-major one.
TEST(Needle, MaskEdges) {
  struct Case {
    const char* name;
    bool vertical;  // vertical needle at x = 10.5, else horizontal at y = 10.5
    float cx, cy, cw, ch;
    bool drawn;
  };
  const Case cases[] = {
      {"vertical, room on both sides", true, 8, 0, 4, 20, true},       // left 8 < 9, 11 < 12
      {"vertical, left edge on the halo", true, 9, 0, 11, 20, false},  // left 9 not < 9
      {"vertical, right edge one past", true, 0, 0, 11, 20, false},    // 11 not < 11
      {"horizontal, top edge on the halo", false, 0, 9, 20, 11, false},
      {"horizontal, bottom just past centre", false, 0, 8, 20, 3, true},  // 10 < 11
      {"horizontal, bottom on centre", false, 0, 8, 20, 2, false},
  };
  AFX_engine engine;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage img(20, 20, kFace);
    if (c.vertical)
      engine.draw_masked_thin_wu_line_to_pixbuf(img.p, 10.5f, 3.5f, 10.5f, 16.5f, c.cx, c.cy, c.cw, c.ch, 0, 0, 0, 255);
    else
      engine.draw_masked_thin_wu_line_to_pixbuf(img.p, 3.5f, 10.5f, 16.5f, 10.5f, c.cx, c.cy, c.cw, c.ch, 0, 0, 0, 255);
    // Compare only the middle of the line, away from its end points.
    const int m = 8;
    bool changed = false;
    for (int k = 9; k <= 12; ++k) changed |= c.vertical ? img.at(k, m) != kFace : img.at(m, k) != kFace;
    EXPECT_EQ(changed, c.drawn);
  }
}

TEST(Needle, IntegerTwinHorizontalWithHalo) {
  AFX_engine engine;
  TestImage img(12, 8, kFace);
  engine.draw_masked_thin_wu_line_to_pixbuf(img.p, 2, 4, 6, 4, 0, 0, 6, 8, 0, 0, 0, 255);
  // (2, 4) alone, then x = 3 ... 5 with halos above and below; x = 6 is on the
  // mask's right edge, so neither it nor the end point is drawn.
  std::map<std::pair<int, int>, int> want{{{2, 4}, 0}};
  for (int x = 3; x <= 5; ++x) {
    want[{x, 4}] = 0;    // 200 + floor(255 * -200 / 256)
    want[{x, 3}] = 150;  // 200 + floor(63 * -200 / 256)
    want[{x, 5}] = 150;
  }
  expect_face_except(img, want);
}

TEST(Needle, IntegerTwinSlopeSplitsFullWeight) {
  AFX_engine engine;
  TestImage img(12, 12, {0, 0, 0, 9});
  engine.draw_masked_thin_wu_line_to_pixbuf(img.p, 2, 2, 4, 8, 0, 0, 12, 12, 255, 255, 255, 255);
  // y-major, adj = 2/6: rows 3 ... 7 split 255 between two columns (plus
  // quarter halos), so every row's centre pair carries the full line weight.
  for (int y = 3; y <= 7; ++y) {
    int sum = 0;
    for (int x = 0; x < 12; ++x) sum += img.at(x, y)[0];
    EXPECT_GT(sum, 254) << y;
    EXPECT_EQ(img.at(0, y), (Rgba{0, 0, 0, 9}));
  }
  EXPECT_EQ(img.at(2, 2)[0], 254);
  EXPECT_EQ(img.at(4, 8)[0], 254);
}

}  // namespace
