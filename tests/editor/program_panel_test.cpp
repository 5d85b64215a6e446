// The running kd19-x86-64 under Xvfb with XTest input, on a private jackd:
// the panel's pixels, knobs that change the sound, meters that follow a
// tone, the bypass switch, the status button, resizing and an orderly stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "banner_render.h"
#include "control_texts.h"
#include "png_file.h"
#include "program_run.h"

namespace {

// Window areas at zoom 1 (panel x + 20).
constexpr Area kBanner{20 + 74, 1, 514, 18};
constexpr Area kMeterL{20 + 71, 18 + 21, 158, 158};
constexpr Area kMeterR{20 + 71, 18 + 175, 158, 158};
constexpr Area kLamp{20 + 23, 18 + 162, 36, 36};
// The key itself: its transparent border shows what it was erased with.
constexpr Area kStatusKey{20 + 38, 3, 28, 12};
constexpr Area kThresholdL{20 + 444, 18 + 44, 112, 112};

bool inside(const Area& a, int x, int y) { return x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h; }

// Writes a window grab as PNG (for the README's picture and for a person to
// look at when a test fails).
void write_grab(const XProbeImage& img, const std::string& path) {
  RgbaImage out{img.width, img.height, {}};
  out.pixels.reserve(static_cast<size_t>(img.width) * img.height * 4);
  for (uint32_t p : img.rgb) {
    out.pixels.push_back(static_cast<unsigned char>(p >> 16));
    out.pixels.push_back(static_cast<unsigned char>(p >> 8));
    out.pixels.push_back(static_cast<unsigned char>(p));
    out.pixels.push_back(255);
  }
  write_png(path, out);
}

class ProgramPanel : public ::testing::Test {
protected:
  ProgramRun run;
};

// Polls until the window shows the composed default panel with its left
// edge at window column left (the meters, which follow the audio, and the
// banner, which changes with time, left out). The panel is not at the
// window's edge, so the window gets the scaled copy even at scale 1, whose
// 8.8 fixed point may round a channel by one or two (a 16-bit display
// quantises more); the copy never writes the window's last row.
::testing::AssertionResult shows_default_panel(ProgramRun& run, int left, int tolerance, XProbeImage* img) {
  RgbaImage golden;
  if (!read_png(KD19_PANEL_GOLDEN, &golden)) return ::testing::AssertionFailure() << "no golden panel";
  size_t differing = 0;
  int max_delta = 0, x0 = 9999, y0 = 9999, x1 = -1, y1 = -1;
  const Area meter_l{left + 71, 39, 158, 158}, meter_r{left + 71, 193, 158, 158};
  auto compare = [&] {
    differing = 0;
    max_delta = 0;
    x0 = y0 = 9999;
    x1 = y1 = -1;
    run.refresh_geometry();
    if (!run.grab(img) || img->width < left + 662 || img->height < 364) return false;
    for (int y = 19; y < 363; ++y)
      for (int x = 0; x < 662; ++x) {
        if (inside(meter_l, x + left, y) || inside(meter_r, x + left, y)) continue;
        const unsigned char* g = &golden.pixels[(static_cast<size_t>(y) * golden.width + x) * 4];
        const uint32_t have = img->at(x + left, y);
        int delta = 0;
        for (int c = 0; c < 3; ++c)
          delta = std::max(delta, std::abs(static_cast<int>((have >> (16 - 8 * c)) & 255) - g[c]));
        max_delta = std::max(max_delta, delta);
        if (delta <= tolerance) continue;
        ++differing;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    return differing == 0;
  };
  if (poll_until(compare, 20000)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ from the composed panel, by up to " << max_delta
                                       << " in x " << x0 << " ... " << x1 << ", y " << y0 << " ... " << y1;
}

TEST_F(ProgramPanel, OpensAtZoomOneAndShowsTheComposedPanel) {
  ASSERT_TRUE(run.start());
  EXPECT_EQ(run.width, 702);
  EXPECT_EQ(run.height, 364);
  XProbeImage img;
  EXPECT_TRUE(shows_default_panel(run, 20, 2, &img));
  EXPECT_TRUE(banner_shows(run, kd19_version_caption));
  write_grab(img, std::string(KD19_TEST_OUTPUT_DIR) + "/kd19-x86-64.png");
  EXPECT_EQ(run.stop(), 0);
}

TEST_F(ProgramPanel, KnobsChangeTheSoundAndMetersFollowATone) {
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(banner_shows(run, kd19_version_caption));
  ToneClient tone(run.jack, "KD19");
  ASSERT_TRUE(tone.ok());
  tone.set_amplitude(0.9f);
  ASSERT_TRUE(tone.wait_buffers(400, 20000));
  const XProbeImage meter_before = grab(run, kMeterL);
  const double before_l = db(tone.level(0)), before_r = db(tone.level(1));
  // Six wheel steps up on the left input gain (less attenuation).
  const XProbeImage banner = grab(run, kBanner);
  for (int i = 0; i < 6; ++i) run.click(20 + 375, 118, 4);
  EXPECT_TRUE(run.wait_area_changes(kBanner.x, kBanner.y, kBanner.w, kBanner.h, banner, 20000));
  ASSERT_TRUE(tone.wait_buffers(600, 30000));
  const double after_l = db(tone.level(0)), after_r = db(tone.level(1));
  std::printf("left %.2f -> %.2f dB, right %.2f -> %.2f dB\n", before_l, after_l, before_r, after_r);
  EXPECT_GT(std::fabs(after_l - before_l), 0.5) << "the left input gain did not change the sound";
  EXPECT_LT(std::fabs(after_r - before_r), 0.2) << "the right channel moved with the left knob";
  // With the left threshold turned up the tone is limited: the left meter
  // shows the gain reduction.
  for (int i = 0; i < 30; ++i) run.click(20 + 500, 118, 4);
  EXPECT_TRUE(run.wait_area_changes(kMeterL.x, kMeterL.y, kMeterL.w, kMeterL.h, meter_before, 20000))
      << "the left meter did not move";
  EXPECT_EQ(run.stop(), 0);
}

// Polls for the text of a knob held at (x, y). The banner reverts to the
// caption 2.5 s after the last change, so a test starved that long on a
// loaded machine would find the caption instead; a sideways nudge of the held
// pointer turns the knob by nothing (only vertical motion turns it) and shows
// its value again, so a wrong value still fails.
::testing::AssertionResult held_knob_shows(ProgramRun& run, const std::string& text, int x, int y) {
  ::testing::AssertionResult seen = ::testing::AssertionFailure();
  for (int nudge = 0; nudge < 10; ++nudge) {
    seen = banner_shows(run, text, 2, 20, 2000);
    if (seen) return seen;
    run.move(nudge % 2 == 0 ? x + 1 : x, y);
  }
  return seen;
}

TEST_F(ProgramPanel, DragOnTheLeftThresholdFollowsTheInertiaLaw) {
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(banner_shows(run, kd19_version_caption));
  const XProbeImage knob = grab(run, kThresholdL);
  const int x = 20 + 500, y = 118;
  run.press(x, y);
  ASSERT_TRUE(held_knob_shows(run, "Left-Lat Threshold  0.0", x, y));
  float value = 0.0f, velocity = 0.0f;
  for (int step = 1; step <= 5; ++step) {
    run.move(x, y - 10 * step);
    velocity = (10.0f - velocity) * 0.25f + velocity;
    value += velocity;
    char text[64];
    std::snprintf(text, sizeof text, "Left-Lat Threshold  %.1f", value / 99.0f * 10.0f);
    EXPECT_TRUE(held_knob_shows(run, text, x, y - 10 * step)) << "step " << step;
  }
  run.release();
  EXPECT_TRUE(run.wait_area_changes(kThresholdL.x, kThresholdL.y, kThresholdL.w, kThresholdL.h, knob, 20000));
  // Without focus the knob no longer follows: its picture stays as the drag
  // left it (the banner is no witness here: it may have reverted meanwhile).
  XProbeImage dragged = grab(run, kThresholdL);
  run.move(x, y - 200);
  run.move(x, y - 250);
  EXPECT_FALSE(run.wait_area_changes(kThresholdL.x, kThresholdL.y, kThresholdL.w, kThresholdL.h, dragged, 1000))
      << "the knob followed the mouse after the release";
  EXPECT_EQ(run.stop(), 0);
}

TEST_F(ProgramPanel, WheelStepsAndDoubleClickRestoresTheDefault) {
  ASSERT_TRUE(run.start());
  const int x = 20 + 375, y = 118;
  run.click(x, y, 4);
  ASSERT_TRUE(banner_shows(run, "Left-Lat Input Gain  -13 dB"));
  run.click(x, y, 4);
  ASSERT_TRUE(banner_shows(run, "Left-Lat Input Gain  -12 dB"));
  // Two clicks within the double-click time; on a loaded machine they may
  // arrive too far apart, so try a few times.
  bool restored = false;
  for (int attempt = 0; attempt < 5 && !restored; ++attempt) {
    run.click(x, y);
    run.click(x, y);
    restored = banner_shows(run, "Left-Lat Input Gain  -14 dB", 2, 20, 3000);
  }
  EXPECT_TRUE(restored);
  EXPECT_EQ(run.stop(), 0);
}

TEST_F(ProgramPanel, BypassClickPutsTheEffectOutAndTheLampOff) {
  ASSERT_TRUE(run.start());
  ToneClient tone(run.jack, "KD19");
  ASSERT_TRUE(tone.ok());
  tone.set_amplitude(0.9f);
  ASSERT_TRUE(tone.wait_buffers(400, 20000));
  const double in_level = db(tone.level(0));
  ASSERT_TRUE(banner_shows(run, kd19_version_caption));
  const XProbeImage lamp = grab(run, kLamp);
  run.click(20 + 44, 118);
  EXPECT_TRUE(banner_shows(run, " Effect Out"));
  EXPECT_TRUE(run.wait_area_changes(kLamp.x, kLamp.y, kLamp.w, kLamp.h, lamp, 20000));
  // About two seconds after going out the core passes the tone untouched:
  // 0.9 peak is -3.9 dB mean square.
  ASSERT_TRUE(tone.wait_buffers(800, 30000));
  const double out_level = db(tone.level(0));
  EXPECT_NEAR(out_level, 10.0 * std::log10(0.9 * 0.9 / 2.0), 0.1) << "effect in: " << in_level << " dB";
  run.click(20 + 44, 118);
  EXPECT_TRUE(banner_shows(run, " Effect In "));
  EXPECT_EQ(run.stop(), 0);
}

TEST_F(ProgramPanel, StatusButtonShowsTheCaptionThenBlanksAndReleases) {
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(banner_shows(run, kd19_version_caption));
  const XProbeImage released = grab(run, kStatusKey);
  // Let the opening caption go first: wheel a knob, wait for its text.
  run.click(20 + 275, 118, 5);
  ASSERT_TRUE(banner_shows(run, "Left-Lat Metering  Bal"));
  run.click(20 + 52, 9);
  EXPECT_TRUE(banner_shows(run, kd19_version_caption));
  EXPECT_TRUE(run.wait_area_changes(kStatusKey.x, kStatusKey.y, kStatusKey.w, kStatusKey.h, released, 20000));
  const XProbeImage pressed = grab(run, kStatusKey);
  // About 2.5 s later: blanks, and the button is up again (its key drawn
  // again; the edges blend over what the strip was erased with).
  EXPECT_TRUE(banner_shows(run, kd19_blank_banner_text, 2, 20, 30000));
  EXPECT_TRUE(run.wait_area_changes(kStatusKey.x, kStatusKey.y, kStatusKey.w, kStatusKey.h, pressed, 20000));
  EXPECT_EQ(run.stop(), 0);
}

TEST_F(ProgramPanel, ResizedWindowCentresThePanel) {
  ASSERT_TRUE(run.start());
  // Wider only: the scale stays 1 and the panel moves to (1264 - 662) / 2.
  // (Within the 1280-pixel screen: a window reaching past it cannot be read back.)
  run.probe->resize_window(run.window, 1264, 364);
  ASSERT_TRUE(poll_until(
      [&] {
        run.refresh_geometry();
        return run.width == 1264;
      },
      20000));
  XProbeImage img;
  EXPECT_TRUE(shows_default_panel(run, 301, 2, &img));
  // Input lands at the panel's new place.
  run.click(301 + 375, 118, 4);
  EXPECT_TRUE(banner_shows(run, "Left-Lat Input Gain  -13 dB", 2, 301));
  EXPECT_EQ(run.stop(), 0);
}

TEST_F(ProgramPanel, DepthSixteenDrawsThePanelAndFollowsADrag) {
  ASSERT_TRUE(run.start(16));
  XProbeImage img;
  ASSERT_TRUE(shows_default_panel(run, 20, 10, &img));
  const XProbeImage knob = grab(run, kThresholdL);
  run.press(20 + 500, 118);
  for (int step = 1; step <= 5; ++step) run.move(20 + 500, 118 - 10 * step);
  run.release();
  EXPECT_TRUE(banner_shows(run, "Left-Lat Threshold  2.7", 10));
  EXPECT_TRUE(run.wait_area_changes(kThresholdL.x, kThresholdL.y, kThresholdL.w, kThresholdL.h, knob, 20000));
  EXPECT_EQ(run.stop(), 0);
}

}  // namespace
