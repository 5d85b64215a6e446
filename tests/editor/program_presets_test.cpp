// The preset buttons of the running kd19-x86-64 under Xvfb with XTest, on a
// private jackd: a preset saved through the save browser (file bytes,
// banner), a control changed, the preset loaded back through the load
// browser (banner, knob pixels, sound, and the state file written on exit).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "control_texts.h"
#include "layout_names.h"
#include "panel_layout.h"
#include "program_run.h"

namespace {

class ProgramPresets : public ::testing::Test {
protected:
  ProgramRun run;
};

// A preset file as the program writes it: the ten keys with these values.
std::string preset_text(const float (&values)[10]) {
  static const char* const keys[10] = {"meter_sel_left", "meter_sel_right", "input_gain_left", "input_gain_right",
                                       "threshold_left", "threshold_right", "time_const_left", "time_const_right",
                                       "mode",           "bypass_switch"};
  std::string text =
      "<!-- Plugin Preset File -->\n<preset>\n    <name>KD19_compressor</name>\n"
      "    <type>QuillmarDSP-JACK</type>\n    <plugin>KD19</plugin>\n";
  for (int i = 0; i < 10; ++i) {
    char value[32];
    std::snprintf(value, sizeof value, "%.5f", values[i]);
    text += std::string("    <parameter>\n        <name>") + keys[i] + "</name>\n        <value>" + value +
            "</value>\n    </parameter>\n";
  }
  return text + "</preset>\n";
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A small button of the strip above the panel, at its centre.
void click_strip_button(ProgramRun& run, const char* name) {
  const kd19_control_layout* l = kd19_find_control_layout(name);
  ASSERT_NE(l, nullptr) << name;
  run.click(run.px(l->pos_x), l->pos_y);
}

// One of the program's browser windows, found by its title; input goes to
// browser (layout) coordinates at magnification 1.
struct BrowserWindow {
  ProgramRun& run;
  int x = 0, y = 0;
  unsigned long window = 0;
  bool find(const char* title) {
    return poll_until([&] { return (window = run.find_window(title, &x, &y)) != 0; }, 20000);
  }
  bool gone(const char* title) {
    int ignore_x, ignore_y;
    return poll_until([&] { return run.find_window(title, &ignore_x, &ignore_y) == 0; }, 20000);
  }
  void move(int bx, int by) {
    run.input->move(x + bx, y + by);
    run.input->sync();
  }
  void click(int bx, int by) {
    move(bx, by);
    run.input->click(1);
    run.input->sync();
  }
  void type(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
      const unsigned long sym = *c == '.' ? XK_period : static_cast<unsigned long>(*c);
      EXPECT_TRUE(run.input->key(sym)) << *c;
    }
    run.input->sync();
  }
};

TEST_F(ProgramPresets, SavesAPresetThroughTheSaveBrowserAndLoadsItBack) {
  ASSERT_TRUE(run.start());
  ToneClient tone(run.jack, "KD19");
  ASSERT_TRUE(tone.ok());
  tone.set_amplitude(0.9f);
  const int gain_x = run.px(375), gain_y = 118;
  const Area gain_knob{gain_x - 48, gain_y - 48, 96, 96};
  // Two wheel steps up on the left input gain: -12 dB, the fraction 8 / 20.
  run.click(gain_x, gain_y, 4);
  run.click(gain_x, gain_y, 4);
  ASSERT_TRUE(banner_shows(run, "Left-Lat Input Gain  -12 dB"));
  ASSERT_TRUE(tone.wait_buffers(600, 30000));
  const double saved_level = db(tone.level(0));
  const XProbeImage saved_knob = grab(run, gain_knob);

  // Save: the entry starts with the working folder and "/", and has focus.
  click_strip_button(run, "ThePresetButtonSAVE");
  BrowserWindow save{run};
  ASSERT_TRUE(save.find("Select preset location")) << run.output();
  save.move(320, 56);
  save.type("mine.xml");
  EXPECT_TRUE(run.input->key(XK_Return));
  run.input->sync();
  ASSERT_TRUE(save.gone("Select preset location"));
  ASSERT_TRUE(banner_shows(run, kd19_preset_saved_text));
  const std::string path = run.work_dir + "/mine.xml";
  const float saved[10] = {64.0f / 99.0f, 64.0f / 99.0f, 0.4f, 0.3f, 0, 0, 0, 0, 64.0f / 99.0f, 1.0f};
  EXPECT_EQ(file_bytes(path), preset_text(saved));

  // Change the control: four steps more (-8 dB); the sound follows.
  for (int i = 0; i < 4; ++i) run.click(gain_x, gain_y, 4);
  ASSERT_TRUE(banner_shows(run, "Left-Lat Input Gain  -8 dB"));
  ASSERT_TRUE(tone.wait_buffers(600, 30000));
  const double changed_level = db(tone.level(0));
  EXPECT_GT(std::fabs(changed_level - saved_level), 0.5) << "the knob did not change the sound";

  // Load: the list holds ".", ".." and the preset (third row); pick it, OK.
  click_strip_button(run, "ThePresetButtonLOAD");
  BrowserWindow load{run};
  ASSERT_TRUE(load.find("Select preset to load")) << run.output();
  // Presses closer together than the double-click time would make a double
  // click (of the load button's press, or of the row's), which the list and
  // OK ignore.
  kd19test::sleep_ms(400);
  load.click(18 + 40, 82 + 2 * 16 + 8);
  kd19test::sleep_ms(400);
  load.click(16 + 32, 400 + 8);
  ASSERT_TRUE(load.gone("Select preset to load"));
  EXPECT_TRUE(banner_shows(run, kd19_preset_loaded_text));
  // The knob is drawn where it was saved and the core follows it again.
  EXPECT_TRUE(poll_until(
      [&] {
        XProbeImage now;
        return run.grab_area(gain_knob.x, gain_knob.y, gain_knob.w, gain_knob.h, &now) && now.rgb == saved_knob.rgb;
      },
      20000))
      << "the left input gain was not restored";
  ASSERT_TRUE(tone.wait_buffers(600, 30000));
  EXPECT_NEAR(db(tone.level(0)), saved_level, 0.2) << "changed: " << changed_level << " dB";
  EXPECT_EQ(run.stop(), 0);
  // The state file written on the way out holds the loaded record.
  EXPECT_EQ(file_bytes(run.home + "/.QuillmarDSP/state_kd19_KD19"), preset_text(saved));
}

// A file name typed into the save browser is UTF-8 whatever the program's
// locale: names typed on Polish, German, Russian and Greek layouts (their own
// key symbols, through XTest) under LANG=C and C.UTF-8 name the files saved
// in UTF-8. (Under C the input method gives Latin-1 for some of these keys
// and nothing for most.)
TEST(ProgramPresetNames, NamesTypedOnFourLayoutsAreUtf8InEveryLocale) {
  const std::vector<unsigned long> letters = layout_letters();
  for (const char* locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    ProgramRun run;
    run.extra_env = {std::string("LANG=") + locale, std::string("LC_ALL=") + locale};
    run.before_program = [&] { ASSERT_TRUE(map_keysyms_to_free_keys(run.input->display(), letters)); };
    ASSERT_TRUE(run.start());
    for (const LayoutName& l : layout_names()) {
      SCOPED_TRACE(l.what);
      // Apart from the last press: two closer together make a double click.
      kd19test::sleep_ms(400);
      click_strip_button(run, "ThePresetButtonSAVE");
      BrowserWindow save{run};
      ASSERT_TRUE(save.find("Select preset location")) << run.output();
      save.move(320, 56);
      for (unsigned long k : l.keysyms) EXPECT_TRUE(run.input->key(k)) << k;
      EXPECT_TRUE(run.input->key(XK_Return));
      run.input->sync();
      ASSERT_TRUE(save.gone("Select preset location"));
      const std::string path = run.work_dir + "/" + l.utf8;
      EXPECT_TRUE(poll_until([&] { return access(path.c_str(), F_OK) == 0; }, 20000)) << run.output();
    }
    std::vector<std::string> names, want;
    for (const LayoutName& l : layout_names()) want.push_back(l.utf8);
    for (const auto& entry : std::filesystem::directory_iterator(run.work_dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);
    EXPECT_EQ(run.stop(), 0);
  }
}

// The small buttons sit in the black strip above the panel: after a press
// and release each shows the strip as it was (their erase once copied panel
// rows there: a grey box and stray pixels). A browser window that another
// client destroys closes its browser: its button is released, and the other
// button opens its own browser again.
TEST_F(ProgramPresets, StripButtonsAfterUseAndAfterTheirBrowserWindowIsDestroyed) {
  ASSERT_TRUE(run.start());
  auto strip_area = [&](const char* name) {
    const kd19_control_layout* l = kd19_find_control_layout(name);
    return Area{run.px(l->pos_x - 20), 0, 40, 18};
  };
  auto shows = [&](const Area& a, const XProbeImage& want) {
    return poll_until(
        [&] {
          XProbeImage now;
          return run.grab_area(a.x, a.y, a.w, a.h, &now) && now.rgb == want.rgb;
        },
        20000);
  };
  const Area load_area = strip_area("ThePresetButtonLOAD"), save_area = strip_area("ThePresetButtonSAVE"),
             status_area = strip_area("ThePresetButtonSTATUS");
  // The strip as first drawn: shown once a change made after that drawing
  // shows (the panel takes its events and sends its drawing in order), a
  // wheel step of the left input gain whose text the banner shows, and the
  // step back.
  const int gain_x = run.px(375), gain_y = 118;
  run.click(gain_x, gain_y, 4);
  ASSERT_TRUE(banner_shows(run, "Left-Lat Input Gain  -13 dB"));
  run.click(gain_x, gain_y, 5);
  ASSERT_TRUE(banner_shows(run, "Left-Lat Input Gain  -14 dB"));
  const XProbeImage load_before = grab(run, load_area), save_before = grab(run, save_area),
                    status_before = grab(run, status_area);

  click_strip_button(run, "ThePresetButtonLOAD");
  BrowserWindow load{run};
  ASSERT_TRUE(load.find("Select preset to load")) << run.output();
  EXPECT_TRUE(run.wait_area_changes(load_area.x, load_area.y, load_area.w, load_area.h, load_before, 20000))
      << "the load button is not shown latched";
  XDestroyWindow(run.probe->display(), load.window);
  XSync(run.probe->display(), False);
  ASSERT_TRUE(load.gone("Select preset to load"));
  EXPECT_TRUE(shows(load_area, load_before)) << "the load button is not released as it was";

  kd19test::sleep_ms(400);  // no double click
  click_strip_button(run, "ThePresetButtonSAVE");
  BrowserWindow save{run};
  ASSERT_TRUE(save.find("Select preset location")) << "the save browser did not open; " << run.output();
  kd19test::sleep_ms(400);
  save.click(96 + 24, 400 + 8);  // CANCEL
  ASSERT_TRUE(save.gone("Select preset location"));
  EXPECT_TRUE(shows(save_area, save_before)) << "the save button is not released as it was";

  // The status button springs back by itself after its text.
  kd19test::sleep_ms(400);
  click_strip_button(run, "ThePresetButtonSTATUS");
  EXPECT_TRUE(run.wait_area_changes(status_area.x, status_area.y, status_area.w, status_area.h, status_before, 20000));
  EXPECT_TRUE(shows(status_area, status_before)) << "the status button is not released as it was";
  EXPECT_TRUE(shows(load_area, load_before));
  EXPECT_EQ(run.stop(), 0);
}

}  // namespace
