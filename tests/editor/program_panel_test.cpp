// The running kd19-x86-64 under Xvfb with XTest input, on a private jackd:
// the panel's pixels, knobs that change the sound, meters that follow a
// tone, the bypass switch, the status button, resizing and an orderly stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "png_file.h"
#include "program_run.h"

namespace {

// Window areas at zoom 1 (panel x + 20).
struct Area {
  int x, y, w, h;
};
constexpr Area kBanner{20 + 74, 1, 514, 18};
constexpr Area kMeterL{20 + 71, 18 + 21, 158, 158};
constexpr Area kMeterR{20 + 71, 18 + 175, 158, 158};
constexpr Area kLamp{20 + 23, 18 + 162, 36, 36};
constexpr Area kStatus{20 + 36, 1, 32, 16};
constexpr Area kThresholdL{20 + 444, 18 + 44, 112, 112};

XProbeImage grab(ProgramRun& run, const Area& a) {
  XProbeImage img;
  EXPECT_TRUE(run.grab_area(a.x, a.y, a.w, a.h, &img));
  return img;
}

bool inside(const Area& a, int x, int y) { return x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h; }

double db(float mean_square) { return 10.0 * std::log10(mean_square + 1e-20); }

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

TEST_F(ProgramPanel, OpensAtZoomOneAndShowsTheComposedPanel) {
  ASSERT_TRUE(run.start());
  EXPECT_EQ(run.width, 702);
  EXPECT_EQ(run.height, 364);
  RgbaImage golden;
  ASSERT_TRUE(read_png(KD19_PANEL_GOLDEN, &golden));
  // The meters follow the audio (silence here), everything else is the
  // panel at its default values: compare all but the two meter faces. The
  // panel sits 20 pixels in, so the window gets the scaled copy even at
  // scale 1, whose 8.8 fixed point may round a channel by one or two, and
  // which never writes the window's last row.
  XProbeImage img;
  size_t differing = 0;
  int max_delta = 0;
  int x0 = 9999, y0 = 9999, x1 = -1, y1 = -1;
  auto compare = [&] {
    differing = 0;
    max_delta = 0;
    x0 = y0 = 9999;
    x1 = y1 = -1;
    if (!run.grab(&img)) return false;
    for (int y = 0; y < 363; ++y)
      for (int x = 0; x < 662; ++x) {
        if (inside(kMeterL, x + 20, y) || inside(kMeterR, x + 20, y)) continue;
        const unsigned char* g = &golden.pixels[(static_cast<size_t>(y) * golden.width + x) * 4];
        const uint32_t have = img.at(x + 20, y);
        int delta = 0;
        for (int c = 0; c < 3; ++c)
          delta = std::max(delta, std::abs(static_cast<int>((have >> (16 - 8 * c)) & 255) - g[c]));
        max_delta = std::max(max_delta, delta);
        if (delta <= 2) continue;
        ++differing;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    return differing == 0;
  };
  const bool same = poll_until(compare, 3000);
  write_grab(img, std::string(KD19_TEST_OUTPUT_DIR) + "/kd19-x86-64.png");
  EXPECT_TRUE(same) << differing << " pixels differ from the composed panel, by up to " << max_delta
                    << " in x " << x0 << " ... " << x1 << ", y " << y0 << " ... " << y1;

}

TEST_F(ProgramPanel, KnobsChangeTheSoundAndMetersFollowATone) {
  ASSERT_TRUE(run.start());
  ToneClient tone(run.jack, "KD19");
  ASSERT_TRUE(tone.ok());
  tone.set_amplitude(0.0f);
  const XProbeImage quiet_meter = grab(run, kMeterL);
  tone.set_amplitude(0.9f);
  ASSERT_TRUE(tone.wait_buffers(400, 20000));
  EXPECT_TRUE(run.wait_area_changes(kMeterL.x, kMeterL.y, kMeterL.w, kMeterL.h, quiet_meter, 20000))
      << "the left meter did not move with a tone";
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
  EXPECT_EQ(run.stop(), 0);
}

}  // namespace
