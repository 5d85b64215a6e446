// The user-interface scale: TRUX_UI_DPI values and screen geometry.
#include <gtest/gtest.h>

#include "afx_ui_scale.h"

// Parsing skips leading spaces, ignores trailing text and clamps to the int range; the scale is
// whole eighths of 96 dpi rounded down and held within 1.0..2.0: 144 / 12 = 12 eighths = 1.5, 191
// gives 15/8, and zero or negative gives 1.0.
TEST(UiScale, DpiVariableTable) {
  struct Case {
    const char* text;
    int dpi;
    float scale;
  };
  const Case cases[] = {
      {"", 0, 1.0f},
      {"abc", 0, 1.0f},
      {"0", 0, 1.0f},
      {"-144", -144, 1.0f},
      {"60", 60, 1.0f},
      {"96", 96, 1.0f},
      {"107", 107, 1.0f},
      {"108", 108, 1.125f},
      {"110", 110, 1.125f},
      {"144", 144, 1.5f},
      {" 144", 144, 1.5f},
      {"144abc", 144, 1.5f},
      {"191", 191, 1.875f},
      {"192", 192, 2.0f},
      {"300", 300, 2.0f},
      {"99999999999999999999", 2147483647, 2.0f},
      {"-99999999999999999999", -2147483647 - 1, 1.0f},
      {"2147483648", 2147483647, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(afx_parse_dpi(c.text), c.dpi);
    EXPECT_EQ(afx_scale_from_dpi(afx_parse_dpi(c.text)), c.scale);
  }
}

TEST(UiScale, ScreenGeometry) {
  // 1080 pixels over 296 mm is 1080 * 25.4 / 296 = 92.7, truncated to 92, under 108 and so scale
  // 1.0.
  EXPECT_EQ(afx_dpi_from_screen(1920, 1080, 527, 296), 92);
  EXPECT_EQ(afx_scale_from_dpi(92), 1.0f);
  // A screen without a physical size counts as 96 dpi.
  EXPECT_EQ(afx_dpi_from_screen(1920, 1080, 0, 0), 96);
  EXPECT_EQ(afx_axis_dpi(1080, 0), 96);
  EXPECT_EQ(afx_axis_dpi(1080, 296), 92);
  // 3840 x 2160 on the same panel: 185 dpi, 15/8.
  EXPECT_EQ(afx_scale_from_dpi(afx_dpi_from_screen(3840, 2160, 527, 296)), 1.875f);
}
