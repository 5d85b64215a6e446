// The front-panel view's arithmetic: placement and magnification for view
// sizes, backing scales, the back buffer's arguments, view points to panel
// pixels and back, the rectangles being drawn, and the switch conversions.
#include <gtest/gtest.h>

#include <array>

#include "front_panel_geometry.h"

namespace {

// The expected values fit a magnification of min(w / 702, h / 364), kept at 1 for 600 x 300, and
// x_pos = (w - 662 x magnification) / 2: 1000 gives 169 and 600 gives -31.
TEST(ViewGeometry, PlacementForViewSizes) {
  const struct {
    double w, h;
    float mag;
    int x_pos;
  } cases[] = {{702, 364, 1.0f, 20},
               {1404, 728, 2.0f, 40},
               {1000, 364, 1.0f, 169},
               {600, 300, 1.0f, -31},
               {1404, 400, 400.0f / 364.0f, 338},
               {702.4, 364.6, static_cast<float>(702.4 / 702.0), 20}};
  for (const auto& c : cases) {
    const kd19_view_placement p = kd19_view_place(c.w, c.h);
    EXPECT_FLOAT_EQ(p.magnification, c.mag) << c.w << "x" << c.h;
    EXPECT_EQ(p.x_pos, c.x_pos) << c.w << "x" << c.h;
    EXPECT_EQ(p.y_pos, 0);
  }
  // Point sizes round to the nearest whole number: 702.4 gives 702 and 364.6 gives 365.
  const kd19_view_placement p = kd19_view_place(702.4, 364.6);
  EXPECT_EQ(p.size_x, 702);
  EXPECT_EQ(p.size_y, 365);
}

TEST(ViewGeometry, BackingScaleAndBackBuffer) {
  const struct {
    double reported;
    float used;
  } scales[] = {{2.0, 2.0f}, {1.5, 1.5f}, {1.0, 1.0f}, {3.0, 1.0f}, {0.5, 1.0f}};
  // Scales of 1, 1.5 and 2 are kept, while 3 and 0.5 both come back as 1.
  for (const auto& s : scales) EXPECT_FLOAT_EQ(kd19_view_backing_scale(s.reported), s.used) << s.reported;
  // At 1.5, grip 30 and period 12 are 20 and 8 scaled, while margin and dot both come out as 1.
  const kd19_view_buffer_args a = kd19_view_buffer(702, 364, 1.5f);
  EXPECT_EQ((std::array<int, 6>{a.w, a.h, a.grip, a.margin, a.period, a.dot}),
            (std::array<int, 6>{1053, 546, 30, 1, 12, 1}));
  const kd19_view_buffer_args b = kd19_view_buffer(1404, 728, 2.0f);
  EXPECT_EQ((std::array<int, 6>{b.w, b.h, b.grip, b.margin, b.period, b.dot}),
            (std::array<int, 6>{2808, 1456, 40, 2, 16, 2}));
}

TEST(ViewGeometry, PanelPointsAndInvalidRectangles) {
  const kd19_view_placement m2 = kd19_view_place(1404, 728);
  int px, py;
  // (790 - 40) / 2 = 375, and 237 / 2 = 118.5 comes out as 119.
  kd19_view_panel_point(790, 237, m2, &px, &py);
  EXPECT_EQ(px, 375);
  EXPECT_EQ(py, 119);
  const kd19_view_placement narrow = kd19_view_place(600, 300);
  kd19_view_panel_point(0, 5, narrow, &px, &py);
  EXPECT_EQ(px, 31);
  EXPECT_EQ(py, 5);
  // The left input-gain knob's rectangle (319, 62, 112, 112) at 2x, 40 points in.
  const kd19_view_rect r = kd19_view_invalid_rect(319, 62, 112, 112, m2);
  // 319 x 2 + 40 = 678, 62 x 2 = 124 and 112 x 2 = 224.
  EXPECT_EQ((std::array<int, 4>{r.x, r.y, r.w, r.h}), (std::array<int, 4>{678, 124, 224, 224}));
  const kd19_view_rect q = kd19_view_invalid_rect(1, 1, 3, 3, kd19_view_place(1404, 400));
  // With magnification 400 / 364 ≈ 1.099 and x_pos 338, 1.099 + 338 gives 339 and 3 x 1.099 =
  // 3.297 gives 3.
  EXPECT_EQ((std::array<int, 4>{q.x, q.y, q.w, q.h}), (std::array<int, 4>{339, 1, 3, 3}));
}

// A rectangle larger than the view is cut to it before scaling; the rest
// is scaled by the backing scale and rounded.
TEST(ViewGeometry, RectanglesBeingDrawnInDevicePixels) {
  const kd19_view_placement p = kd19_view_place(702, 364);
  // 800 x 400 is cut to 702 x 364 first, then doubled to 1404 x 728.
  const kd19_view_rect big = kd19_view_device_rect(0, 0, 800, 400, p, 2.0f);
  EXPECT_EQ((std::array<int, 4>{big.x, big.y, big.w, big.h}), (std::array<int, 4>{0, 0, 1404, 728}));
  const kd19_view_rect small = kd19_view_device_rect(10.3, 4.2, 20, 30, p, 1.5f);
  // 10.3 x 1.5 = 15.45 gives 15 and 4.2 x 1.5 = 6.3 gives 6.
  EXPECT_EQ((std::array<int, 4>{small.x, small.y, small.w, small.h}), (std::array<int, 4>{15, 6, 30, 45}));
}

TEST(ViewGeometry, SwitchConversions) {
  // The position follows (positions - 1) x fraction: 2 x 0.646 = 1.29 gives 1, and 20 x 0.3 gives
  // 6.
  EXPECT_EQ(kd19_view_fract_to_switch_value(3, 64.0f / 99.0f), 1);
  EXPECT_EQ(kd19_view_fract_to_switch_value(21, 29.7f / 99.0f), 6);
  EXPECT_EQ(kd19_view_fract_to_switch_value(6, 1.0f), 5);
  EXPECT_EQ(kd19_view_fract_to_switch_value(6, 0.0f), 0);
  EXPECT_FLOAT_EQ(kd19_view_switch_position_to_fract(3, 1), 0.5f);
  EXPECT_FLOAT_EQ(kd19_view_switch_position_to_fract(6, 5), 1.0f);
  // A switch of one position maps its only position to 1.
  EXPECT_FLOAT_EQ(kd19_view_switch_position_to_fract(1, 0), 1.0f);
}

}  // namespace
