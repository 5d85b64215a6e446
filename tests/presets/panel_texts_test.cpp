// Banner texts, fixed texts, host values and the layout table of the front panel.
#include "control_texts.h"
#include "panel_layout.h"
#include "preset_test_util.h"
#include "skip_report.h"

#include <clocale>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// One expected banner line: a parameter index, a control value on the 0 to 99 scale the table
// uses, and the exact text, including its two-blank separator and any leading or trailing blank.
struct BannerCase {
  int parameter;
  float value;
  const char* text;
};

// Rows sit on both sides of each switch boundary k × 100 / n. For gain, 4.7 and 4.8 straddle
// 100/21 ≈ 4.76. 29.7 gives truncate(29.7 × 21 / 100) = 6, so -20 + 6 = -14 dB. 99 gives 20, which
// prints as "-0 dB". Threshold reads value / 99 × 10, so 49.5 shows 5.0.
const BannerCase banner_cases[] = {
    {0, 0.0f, "Left-Lat Metering  Bal"},
    {0, 33.0f, "Left-Lat Metering  Bal"},
    {0, 34.0f, "Left-Lat Metering  Zero"},
    {0, 64.0f, "Left-Lat Metering  Zero"},
    {0, 66.0f, "Left-Lat Metering  Zero"},
    {0, 67.0f, "Left-Lat Metering  Bal"},
    {0, 99.0f, "Left-Lat Metering  Bal"},
    {1, 0.0f, "Right-Vert Metering  Bal"},
    {1, 64.0f, "Right-Vert Metering  Zero"},
    {1, 99.0f, "Right-Vert Metering  Bal"},
    {2, 0.0f, "Left-Lat Input Gain  -20 dB"},
    {2, 4.7f, "Left-Lat Input Gain  -20 dB"},
    {2, 4.8f, "Left-Lat Input Gain  -19 dB"},
    {2, 29.7f, "Left-Lat Input Gain  -14 dB"},
    {2, 99.0f, "Left-Lat Input Gain  -0 dB"},
    {3, 0.0f, "Right-Vert Input Gain  -20 dB"},
    {3, 29.7f, "Right-Vert Input Gain  -14 dB"},
    {3, 99.0f, "Right-Vert Input Gain  -0 dB"},
    {4, 0.0f, "Left-Lat Threshold  0.0"},
    {4, 49.5f, "Left-Lat Threshold  5.0"},
    {4, 99.0f, "Left-Lat Threshold  10.0"},
    {5, 0.0f, "Right-Vert Threshold  0.0"},
    {5, 99.0f, "Right-Vert Threshold  10.0"},
    {6, 0.0f, "Left-Lat Time Const  1"},
    {6, 16.5f, "Left-Lat Time Const  1"},
    {6, 16.7f, "Left-Lat Time Const  2"},
    {6, 99.0f, "Left-Lat Time Const  6"},
    {7, 0.0f, "Right-Vert Time Const  1"},
    {7, 99.0f, "Right-Vert Time Const  6"},
    {8, 0.0f, "Mode  Left / Right"},
    {8, 64.0f, "Mode  Linked"},
    {8, 99.0f, "Mode  Lat / Vert"},
    {11, 0.0f, " Effect Out"},
    {11, 49.5f, " Effect Out"},
    {11, 50.0f, " Effect In "},
    {11, 99.0f, " Effect In "},
};

TEST(PanelTexts, BannerTextOfEveryParameterAtItsBoundaries) {
  for (const BannerCase& c : banner_cases) {
    char text[kd19_banner_text_size];
    // ASSERT stops at the first parameter the core refuses outright, so a bad index does not flood
    // the log with text mismatches.
    ASSERT_TRUE(kd19_parameter_banner_text(c.parameter, c.value, text, sizeof text));
    EXPECT_STREQ(text, c.text) << "parameter " << c.parameter << " value " << c.value;
  }
  // Starts as "x" so the final check proves the refused indices below empty the buffer rather than
  // leave it alone.
  char text[kd19_banner_text_size] = "x";
  // Indices 9 and 10 have no banner, while 11 does, so the refused set has a gap inside the valid
  // range.
  for (int parameter : {-1, 9, 10, 12}) EXPECT_FALSE(kd19_parameter_banner_text(parameter, 50.0f, text, sizeof text));
  EXPECT_STREQ(text, "");
}

TEST(PanelTexts, ThresholdKeepsTheDecimalPointUnderACommaLocale) {
  // The X11 engine runs under the user's locale.
  TempFolder folder;
  // If the comma locale cannot be entered, it is left again first so a partial switch does not
  // leak into later tests, then the test is skipped.
  if (!enter_comma_locale(folder.path())) {
    leave_comma_locale();
    KD19_SKIP_UNLESS_CI("cannot set up the de_DE.UTF-8 locale");
  }
  char text[kd19_banner_text_size];
  kd19_parameter_banner_text(4, 49.5f, text, sizeof text);
  // Restored straight after the one formatting call, so only that call runs under the comma
  // locale.
  leave_comma_locale();
  EXPECT_STREQ(text, "Left-Lat Threshold  5.0");
}

TEST(PanelTexts, FixedTextsByteForByte) {
  // The caption depends on the pointer width of the build.
  EXPECT_STREQ(kd19_version_caption,
               sizeof(void*) == 4 ? "Quillmar KD19  V2.3.4 - 32Bit" : "Quillmar KD19  V2.3.4 - 64Bit");
  EXPECT_EQ(std::string(kd19_blank_banner_text), std::string(45, ' '));
  EXPECT_STREQ(kd19_preset_saved_text, "Preset saved OK");
  EXPECT_STREQ(kd19_preset_save_failed_text, "** ERROR ** Preset Save Failed");
  EXPECT_STREQ(kd19_preset_loaded_text, "Preset loaded OK");
  EXPECT_STREQ(kd19_preset_load_failed_text, "** ERROR ** Preset Load Failed");
  // A status value of 99 shows the caption; 49.5 and 0 both show the 45-blank line.
  EXPECT_STREQ(kd19_status_banner_text(99.0f), kd19_version_caption);
  EXPECT_STREQ(kd19_status_banner_text(49.5f), kd19_blank_banner_text);
  EXPECT_STREQ(kd19_status_banner_text(0.0f), kd19_blank_banner_text);
}

// One mapping from a control fraction in 0..1 to the value the host sees, in that parameter's own
// range.
struct HostCase {
  int parameter;
  float fraction;
  float host;
};

// Gain maps 0..1 onto 0..20, so 0.3 gives 6. Time constant maps onto 1..6. The effect switch gives
// 0 at 0.5 and 1 from 0.51 up.
const HostCase host_cases[] = {
    {0, 0.0f, 0.0f},  {0, 1.0f, 2.0f},   {1, 0.5f, 1.0f},  {8, 0.9f, 1.8f},  {2, 0.0f, 0.0f}, {2, 0.3f, 6.0f},
    {3, 1.0f, 20.0f}, {4, 0.5f, 5.0f},   {5, 1.0f, 10.0f}, {6, 0.0f, 1.0f},  {6, 1.0f, 6.0f}, {7, 0.2f, 2.0f},
    {11, 0.5f, 0.0f}, {11, 0.51f, 1.0f}, {11, 1.0f, 1.0f}, {11, 0.0f, 0.0f},
};

TEST(PanelHostValues, EachParameterInItsOwnRange) {
  for (const HostCase& c : host_cases) {
    float host = -1.0f;
    ASSERT_TRUE(kd19_host_value(c.parameter, c.fraction, &host)) << c.parameter;
    EXPECT_FLOAT_EQ(host, c.host) << "parameter " << c.parameter << " fraction " << c.fraction;
  }
  // A refused index must leave the output variable as it was.
  float untouched = 42.0f;
  for (int parameter : {-1, 9, 10, 12}) EXPECT_FALSE(kd19_host_value(parameter, 0.5f, &untouched));
  EXPECT_EQ(untouched, 42.0f);
  EXPECT_FLOAT_EQ(kd19_meter_control_value(1.15f), 75.75f);
  EXPECT_FLOAT_EQ(kd19_meter_control_value(0.0f), 1.0f);
}

// The JACK host turns a switch's host value back into a position with
// truncation of (v - min) / (max - min) x 99 / 100 x n in single precision;
// the core must land on the position that the banner names.
int host_side_position(float host, float min, float max, int n) {
  // Example for parameter 2 with host 6.0, range 0..20 and n 21: 6 / 20 × 99 / 100 × 21 = 6.237,
  // truncated to position 6.
  return static_cast<int>((host - min) / (max - min) * 99.0f / 100.0f * static_cast<float>(n));
}

TEST(PanelHostValues, SwitchPositionsAgreeWithTheBanner) {
  struct Switch {
    int parameter, n;
    float min, max;
  };
  // Each entry is {parameter, n, min, max}: three-position selectors run 0..2, gains run 0..20
  // with 21 steps, and time constants run 1..6.
  const Switch switches[] = {{0, 3, 0, 2},   {1, 3, 0, 2}, {8, 3, 0, 2}, {2, 21, 0, 20},
                             {3, 21, 0, 20}, {6, 6, 1, 6}, {7, 6, 1, 6}};
  for (const Switch& s : switches) {
    // Every frame value (wheel steps, snapped switches) and both sides of
    // every position boundary.
    std::vector<float> values;
    // Frame values k / (n − 1) × 99; for n = 3 these are 0, 49.5 and 99.
    for (int k = 0; k < s.n; ++k) values.push_back(static_cast<float>(k) / static_cast<float>(s.n - 1) * 99.0f);
    for (int k = 1; k < s.n; ++k) {
      // Boundary k × 100 / n, probed 0.05 either side; for n = 3 and k = 1 the probes are about
      // 33.28 and 33.38.
      float edge = static_cast<float>(k) * 100.0f / static_cast<float>(s.n);
      values.push_back(edge - 0.05f);
      values.push_back(edge + 0.05f);
    }
    for (float v : values) {
      float host = 0.0f;
      // Divided by 99 to turn the control value into the fraction kd19_host_value takes.
      ASSERT_TRUE(kd19_host_value(s.parameter, v / 99.0f, &host));
      EXPECT_EQ(host_side_position(host, s.min, s.max, s.n), kd19_switch_position(v, s.n))
          << "parameter " << s.parameter << " control value " << v;
    }
  }
}

TEST(PanelLayout, RotaryTableInParameterOrderWithItsDefaults) {
  const float defaults[kd19_rotary_count] = {64, 64, 29.7f, 29.7f, 0, 0, 0, 0, 64};
  const int frames[kd19_rotary_count] = {3, 3, 21, 21, 39, 39, 6, 6, 3};
  // The table is indexed by parameter. Detents start at parameter 2, and inertia is off for
  // parameters 0, 1 and 6 to 8.
  for (int p = 0; p < kd19_rotary_count; ++p) {
    const kd19_control_layout& c = kd19_rotary_layouts[p];
    EXPECT_EQ(c.parameter, p);
    EXPECT_EQ(c.kind, kd19_control_class::rotary);
    EXPECT_FLOAT_EQ(kd19_rotary_default_value(p), defaults[p]);
    EXPECT_EQ(c.nframes, frames[p]);
    EXPECT_EQ(c.offset_y, 18);
    EXPECT_EQ(c.set_detent, p >= 2) << c.name;
    EXPECT_EQ(c.disable_inertia, p < 2 || p >= 6) << c.name;
    // Lookup by name must return the address of this very entry, not a copy.
    EXPECT_EQ(kd19_find_control_layout(c.name), &c);
  }
  EXPECT_EQ(kd19_find_control_layout("TheModeSwitch")->image, kd19_image::meter_sel_switch);
  EXPECT_EQ(kd19_find_control_layout("NoSuchControl"), nullptr);
}

TEST(PanelLayout, ControlsFitTheirImagesAndThePanel) {
  auto check = [](const kd19_control_layout& c) {
    const kd19_image_layout& img = kd19_image_info(c.image);
    SCOPED_TRACE(c.name);
    // Only framed controls are compared with their strip image: the height must be whole frames.
    if (c.nframes > 0) {
      EXPECT_EQ(c.nframes, img.nframes);
      EXPECT_EQ(img.height, img.nframes * img.frame_height);
      EXPECT_EQ(c.size_y, img.frame_height);
      // The three-position switches are one column wider than their image.
      EXPECT_LE(c.size_x - img.frame_width, 1);
    }
    EXPECT_LE(c.focus_x, c.size_x);
    EXPECT_LE(c.focus_y, c.size_y);
    // Controls with offset_y 0 are checked against the back buffer above the panel; the others are
    // checked against the panel itself.
    int area_w = c.offset_y == 0 ? kd19_back_buffer_width : kd19_panel_width;
    int area_h = c.offset_y == 0 ? kd19_panel_offset_y : kd19_panel_height;
    // Position is a centre: the left edge is the centre minus half the size minus the padding.
    int left = c.pos_x - c.size_x / 2 - c.pad_left;
    int top = c.pos_y - c.size_y / 2 - c.pad_top;
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(left + c.size_x, area_w);
    EXPECT_LE(top + c.size_y, area_h);
  };
  for (const kd19_control_layout& c : kd19_rotary_layouts) check(c);
  for (const kd19_control_layout& c : kd19_other_control_layouts) check(c);
  const kd19_banner_layout& b = kd19_banner_settings;
  EXPECT_LE(b.pos_x + b.size_x, kd19_back_buffer_width);
  // The banner buffer holds max_chars plus the terminator.
  EXPECT_EQ(b.max_chars + 1, static_cast<int>(kd19_banner_text_size));
  // The panel fills the back buffer from its offset down to the bottom.
  EXPECT_EQ(kd19_panel_offset_y + kd19_panel_height, kd19_back_buffer_height);
}

}  // namespace
