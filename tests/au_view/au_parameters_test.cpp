// The unit's values both ways, the meters, the size fraction and the view
// frame at each size.
#include <gtest/gtest.h>

#include "au_parameters.h"

// Parameter 4 gives 49.5 for both 1.0 and 1.9, so nearby unit values can map to the same control
// value.
TEST(AuParameters, UnitValuesToControls) {
  const struct {
    int id;
    float unit, control;
  } cases[] = {
      {0, 20.0f, 99.0f}, {1, 6.0f, 29.7f}, {2, 5.0f, 49.5f}, {3, 10.0f, 99.0f}, {4, 1.0f, 49.5f}, {5, 2.0f, 99.0f},
      {4, 1.9f, 49.5f},  {6, 5.0f, 99.0f}, {7, 1.0f, 19.8f}, {8, 2.0f, 99.0f},  {8, 0.0f, 0.0f},
  };
  // Reporting c.id shows which parameter failed, because some IDs appear more than once.
  for (const auto& c : cases) EXPECT_FLOAT_EQ(kd19_au_control_value(c.id, c.unit), c.control) << c.id;
}

TEST(AuParameters, ControlFractionsToUnitValues) {
  const struct {
    int id;
    float fraction, unit;
  } cases[] = {
      {2, 49.5f / 99.0f, 5.0f}, {0, 1.0f, 20.0f}, {6, 1.0f, 5.0f},  {8, 0.495f, 1.0f}, {4, 0.0f, 0.0f},
      {9, 1.0f, 0.0f},          {9, 0.0f, 1.0f},  {10, 1.0f, 1.0f}, {10, 0.5f, 0.0f},  {13, 0.25f, 1.25f},
  };
  for (const auto& c : cases) {
    float v = -1.0f;
    // An assertion is used because v is meaningless once the conversion refuses.
    ASSERT_TRUE(kd19_au_unit_value(c.id, c.fraction, &v)) << c.id;
    EXPECT_FLOAT_EQ(v, c.unit) << c.id;
  }
  float untouched = -1.0f;
  // IDs 11, 12, 14 and -1 have no unit value for a fraction.
  for (int id : {11, 12, 14, -1}) EXPECT_FALSE(kd19_au_unit_value(id, 0.5f, &untouched)) << id;
  // The value stays -1 after all four refusals, so a refusal never writes through the pointer.
  EXPECT_EQ(untouched, -1.0f);
}

TEST(AuParameters, MetersSizeAndFrame) {
  EXPECT_FLOAT_EQ(kd19_au_meter_value(-20.0f), 1.0f);
  EXPECT_FLOAT_EQ(kd19_au_meter_value(3.0f), 75.75f);
  EXPECT_FLOAT_EQ(kd19_au_size_fraction(2.5f), 1.0f);
  EXPECT_FLOAT_EQ(kd19_au_size_fraction(0.5f), 0.0f);
  EXPECT_FLOAT_EQ(kd19_au_size_fraction(1.25f), 0.25f);
  const struct {
    float s;
    int w, h;
  } frames[] = {{1.0f, 702, 364}, {1.5f, 1033, 546}, {0.5f, 702, 364}, {2.0f, 1364, 728}};
  for (const auto& f : frames) {
    const kd19_au_view_size size = kd19_au_view_frame(f.s);
    EXPECT_EQ(size.w, f.w) << f.s;
    EXPECT_EQ(size.h, f.h) << f.s;
    // The panel starts at 20 at every size, with magnifications below 1 passed as 1. The 0.5 frame
    // matches the 1.0 frame for the same reason.
    EXPECT_EQ(kd19_au_panel_x(size.w, f.s < 1.0f ? 1.0f : f.s), 20) << f.s;
  }
  EXPECT_FLOAT_EQ(kd19_au_double_click_value(8), 49.5f);
  EXPECT_FLOAT_EQ(kd19_au_double_click_value(1), 29.7f);
  // Parameter 3 has no double-click value and gives 0.
  EXPECT_FLOAT_EQ(kd19_au_double_click_value(3), 0.0f);
}
