// The needle meter: needle geometry, what a redraw repaints and reports, hit
// box and invalid area under magnification, and the needle against the
// scale printed on the real meter face.
#include <cmath>
#include <limits>

#include "controls_fixture.h"

namespace {

const kd19_control_layout& meter_layout() { return *kd19_find_control_layout("TheVUMeterL"); }

struct MeterTest : ::testing::Test {
  AFX_engine engine;
  TestImage face{158, 158, {200, 190, 170, 255}};
  TestImage panel{662, 346, {30, 30, 30, 255}};
  TestImage target{662, 364, {0, 0, 0, 255}};
  CAnalogueMeterObject meter{&engine};
  // Face origin in the target: (150 - 79, 18 + 100 - 79).
  static constexpr int ox = 71, oy = 39;
  MeterTest() { kd19_apply_layout(meter, meter_layout(), face.p, panel.p); }
};

// At 49.5 the swing is 0 and the needle stands straight up from the pivot
// (77, 109) of the face, drawn from x 148.5 in the target: it straddles
// columns 148 and 149 evenly with a quarter-weight halo on either side, the
// same on every row from just below its tip (row 77, 72 pixels up) down to
// row 132, where the bezel (15 rows above the pivot) hides it.
TEST_F(MeterTest, MidScaleNeedleIsVertical) {
  meter.set_analogue_meter_value(49.5f);
  meter.draw_analogue_meter(target.p);
  const Rgba paper = target.at(ox + 5, oy + 50);
  for (int y = oy; y < oy + 158; ++y)
    for (int x = ox; x < ox + 158; ++x)
      if (target.at(x, y) != paper) {
        EXPECT_TRUE(x >= 147 && x <= 150 && y >= 77 && y <= 132) << "needle pixel at " << x << "," << y;
      }
  const Rgba halo = target.at(147, 100), left = target.at(148, 100), right = target.at(149, 100);
  EXPECT_EQ(target.at(150, 100), halo);
  EXPECT_NEAR(left[0], right[0], 1);
  EXPECT_LT(left[0], paper[0] / 2);
  EXPECT_LT(halo[0], paper[0]);
  EXPECT_GT(halo[0], left[0]);
  for (int y = 78; y <= 132; ++y)
    for (int x = 147; x <= 150; ++x) EXPECT_EQ(target.at(x, y), target.at(x, 100)) << x << "," << y;
  EXPECT_NE(target.at(148, 77), paper);  // the tip
  EXPECT_EQ(target.at(148, 76), paper);
  EXPECT_EQ(target.at(148, 133), paper);
}

TEST_F(MeterTest, RedrawOnlyWhenTheNeedleEndMoves) {
  meter.set_analogue_meter_value(67.0f);
  meter.draw_analogue_meter(target.p);
  int x, y, w, h;
  meter.get_invalid_area(&x, &y, &w, &h);
  // The needle box: the face inset by the pads (8, 8, 4, 4), above the bezel.
  EXPECT_EQ((std::array<int, 4>{x, y, w, h}), (std::array<int, 4>{ox + 8, oy + 4, 158 - 16, 94}));
  EXPECT_FALSE(meter.redraw_analogue_meter(target.p));
  meter.set_analogue_meter_value(67.001f);  // the integer end point stays
  EXPECT_FALSE(meter.redraw_analogue_meter(target.p));
  meter.set_analogue_meter_value(20.0f);
  EXPECT_TRUE(meter.redraw_analogue_meter(target.p));
  EXPECT_FALSE(meter.redraw_analogue_meter(target.p));
  meter.get_invalid_area(&x, &y, &w, &h);
  EXPECT_EQ((std::array<int, 4>{x, y, w, h}), (std::array<int, 4>{ox + 8, oy + 4, 158 - 16, 94}));
}

// A redraw leaves no trace of the old needle: wherever the needle was
// before, the result is the same.
TEST_F(MeterTest, RedrawErasesTheOldNeedle) {
  meter.set_analogue_meter_value(10.0f);
  meter.draw_analogue_meter(target.p);
  meter.set_analogue_meter_value(55.0f);
  EXPECT_TRUE(meter.redraw_analogue_meter(target.p));

  TestImage other{662, 364, {0, 0, 0, 255}};
  CAnalogueMeterObject second(&engine);
  kd19_apply_layout(second, meter_layout(), face.p, panel.p);
  second.set_analogue_meter_value(90.0f);
  second.draw_analogue_meter(other.p);
  second.set_analogue_meter_value(55.0f);
  EXPECT_TRUE(second.redraw_analogue_meter(other.p));
  EXPECT_EQ(target.bytes(), other.bytes());
}

// Magnification 1.5, invalid box x0 10, x1 20, y0 30, y1 41 (a face at the
// target's corner with pads chosen to give that box): x 15, y 45, w 15, h 17.
TEST(MeterInvalidArea, ScaledByTheMagnification) {
  AFX_engine engine;
  TestImage face{10, 10, {200, 200, 200, 255}};
  TestImage target{64, 128, {0, 0, 0, 255}};
  CAnalogueMeterObject m(&engine);
  m.set_background_x_size(10);
  m.set_background_y_size(10);
  m.set_background_x_pos(5);
  m.set_background_y_pos(5);
  m.set_pad_left(10);
  m.set_pad_right(-10);
  m.set_pad_top(30);
  m.set_pad_bottom(-59);  // y1 = (pivot row 100 - bezel 0) + pad bottom
  m.set_background_pixbuf(face.p);
  m.draw_analogue_meter(target.p);
  m.set_magnification(1.5f);
  int x, y, w, h;
  m.get_invalid_area(&x, &y, &w, &h);
  EXPECT_EQ((std::array<int, 4>{x, y, w, h}), (std::array<int, 4>{15, 45, 15, 17}));
}

// The hit box centred on the face, 100 x 100, scaled by the magnification
// with the far edges rounded; both edges hit.
TEST_F(MeterTest, HitBoxScalesWithMagnification) {
  const struct {
    float m;
    int x, y;
    bool hit;
  } cases[] = {{1.0f, 100, 68, true},   {1.0f, 200, 168, true},  {1.0f, 99, 100, false}, {1.0f, 201, 100, false},
               {1.0f, 150, 67, false},  {1.0f, 150, 169, false}, {1.5f, 150, 102, true}, {1.5f, 300, 252, true},
               {1.5f, 149, 150, false}, {1.5f, 301, 150, false}, {1.5f, 200, 253, false}};
  for (const auto& c : cases) {
    meter.set_magnification(c.m);
    EXPECT_EQ(meter.test_meter_clicked(c.x, c.y), c.hit) << c.m << ": " << c.x << "," << c.y;
  }
}

TEST_F(MeterTest, UndrawCopiesThePanelUnderTheFace) {
  panel.set(71, 21, {1, 2, 3, 255});
  meter.set_analogue_meter_value(40.0f);
  meter.draw_analogue_meter(target.p);
  meter.undraw_analogue_meter(target.p);
  EXPECT_EQ(target.at(71, 39), (Rgba{1, 2, 3, 255}));
  EXPECT_EQ(target.at(71 + 157, 39 + 157), (Rgba{30, 30, 30, 255}));
  EXPECT_EQ(target.at(70, 39), (Rgba{0, 0, 0, 255}));
}

// A face that fills its target, with needles along every edge: horizontal
// ones on the bottom rows and vertical ones on the last column, where the
// needle's halo reaches two rows below and one column right of its mask. The
// target is a window into a larger image whose border must stay untouched
// (and, under AddressSanitizer, a tight target must not be overrun).
TEST(MeterEdges, NeedleStaysInsideAFaceThatFillsItsTarget) {
  AFX_engine engine;
  constexpr int kSize = 40, kBorder = 3;
  const Rgba sentinel{1, 2, 3, 4};
  TestImage face{kSize, kSize, {200, 190, 170, 255}};
  struct Pivot {
    int x, y, length;
  } pivots[] = {{20, kSize - 1, 30},        {20, kSize, 30}, {kSize - 1, 20, 30}, {kSize, 20, 30},
                {kSize - 1, kSize - 1, 60}, {0, kSize, 60},  {kSize, 0, 60}};
  for (const Pivot& pv : pivots) {
    for (float value = 0.0f; value <= 99.0f; value += 1.5f) {
      TestImage big{kSize + 2 * kBorder, kSize + 2 * kBorder, sentinel};
      afx_pixbuf window = *big.p;
      window.width = window.height = kSize;
      window.data = afx_pixbuf_pixel(big.p, kBorder, kBorder);
      window.owns_data = false;
      window.extra = nullptr;
      TestImage tight{kSize, kSize, {0, 0, 0, 255}};
      const auto draw = [&](afx_pixbuf* target) {
        CAnalogueMeterObject m(&engine);
        m.set_background_x_size(kSize);
        m.set_background_y_size(kSize);
        m.set_background_x_pos(kSize / 2);
        m.set_background_y_pos(kSize / 2);
        m.set_needle_cntr_x(pv.x);
        m.set_needle_cntr_y(pv.y);
        m.set_needle_length(pv.length);
        m.set_needle_min_deg(-180.0f);
        m.set_needle_max_deg(180.0f);
        m.set_background_pixbuf(face.p);
        m.set_analogue_meter_value(value);
        m.draw_analogue_meter(target);
        m.set_analogue_meter_value(99.0f - value);
        m.redraw_analogue_meter(target);
      };
      draw(&window);
      for (int y = 0; y < kSize + 2 * kBorder; ++y)
        for (int x = 0; x < kSize + 2 * kBorder; ++x) {
          const bool inside = x >= kBorder && x < kBorder + kSize && y >= kBorder && y < kBorder + kSize;
          if (!inside) {
            ASSERT_EQ(big.at(x, y), sentinel) << "pivot " << pv.x << "," << pv.y << " value " << value << ": pixel "
                                              << x - kBorder << "," << y - kBorder;
          }
        }
      draw(tight.p);
    }
  }
}

TEST_F(MeterTest, ValueIsClampedAndNaNIsZero) {
  const struct {
    float in, stored;
  } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0.0f}, {120.0f, 99.0f}, {-1.0f, 0.0f}, {67.0f, 67.0f}};
  for (const auto& c : cases) {
    meter.set_analogue_meter_value(c.in);
    EXPECT_EQ(meter.get_meter_value(), c.stored);
  }
}

// ---- The needle on the real meter face ------------------------------------

// The editors turn dB into a control value as (dB + 20) / 20 x 65 + 1; the
// face's marks were printed for that law. The needle's tip (72 pixels from
// the pivot) must end on the mark: ink for -20 and 0 dB, red for +3, and on
// bare paper between the marks (-15 dB).
TEST(MeterFace, NeedleEndsOnTheScaleMarks) {
  AFX_engine engine;
  EmbeddedImage face(kd19_img_meter_background, kd19_img_meter_background_len);
  ASSERT_NE(face.p, nullptr);
  TestImage panel{662, 346, {30, 30, 30, 255}};
  const struct {
    float db;
    const char* mark;
  } cases[] = {{-20.0f, "ink"}, {0.0f, "ink"}, {3.0f, "red"}, {-15.0f, "paper"}};
  for (const auto& c : cases) {
    TestImage bare{662, 364, {0, 0, 0, 255}};
    TestImage target{662, 364, {0, 0, 0, 255}};
    CAnalogueMeterObject meter(&engine);
    kd19_apply_layout(meter, meter_layout(), face.p, panel.p);
    meter.set_analogue_meter_value((c.db + 20.0f) / 20.0f * 65.0f + 1.0f);
    meter.draw_analogue_meter(target.p);
    // The same face with the needle out of the way (hidden below the bezel).
    meter.set_needle_length(0);
    meter.draw_analogue_meter(bare.p);

    // The tip: the needle pixel farthest from the pivot.
    const double px = 71 + 77.5, py = 39 + 109.5;
    double best = -1;
    int tx = 0, ty = 0;
    for (int y = 39; y < 39 + 158; ++y)
      for (int x = 71; x < 71 + 158; ++x) {
        if (target.at(x, y) == bare.at(x, y)) continue;
        const double d = std::hypot(x + 0.5 - px, y + 0.5 - py);
        if (d > best) best = d, tx = x, ty = y;
      }
    // Where the face's scale puts the mark (degrees clockwise from twelve).
    const double value = (c.db + 20.0) / 20.0 * 65.0 + 1.0;
    const double a = (-52.0 + 104.0 * value / 99.0) * 3.14159265358979 / 180.0;
    const double mx = px + 72 * std::sin(a), my = py - 72 * std::cos(a);
    EXPECT_NEAR(tx + 0.5, mx, 1.5) << c.db << " dB";
    EXPECT_NEAR(ty + 0.5, my, 1.5) << c.db << " dB";

    // What the face shows under the tip (the darkest or reddest of the
    // pixels around it).
    int min_lum = 255, max_red = -255;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const Rgba f = bare.at(tx + dx, ty + dy);
        min_lum = std::min(min_lum, (f[0] + f[1] + f[2]) / 3);
        max_red = std::max(max_red, f[0] - f[1]);
      }
    const std::string mark = c.mark;
    if (mark == "ink") {
      EXPECT_LT(min_lum, 110) << c.db << " dB";
    } else if (mark == "red") {
      EXPECT_GT(max_red, 80) << c.db << " dB";
    } else {
      EXPECT_GT(min_lum, 150) << c.db << " dB";
    }
  }
}

}  // namespace
