// The editor's handlers driven directly, without a window: host values,
// host-to-editor values, the banner countdown, programs, the dispatcher and
// the preset buttons' file handling.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "afx_filmstrip.h"
#include "control_texts.h"
#include "editor_fixture.h"
#include "normal_user.h"
#include "test_users.h"

namespace {

// Reads the whole file as bytes, so tests can compare it exactly before and after a save.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// send_parameter maps a 0..1 fraction into each parameter's host range and calls the host once.
// Index 2 at 0.3 gives 6, so its range is 0..20. Index 6 at 0 gives 1, so its range starts at 1.
// Index 11 is a switch: 0.6 sends 1 and 0.5 sends 0. Indices 9, 10, 12 and -1 send nothing.
TEST_F(HeadlessEditor, SendParameterScalesEachParameterIntoItsRange) {
  struct Case {
    int index;
    float fraction;
    bool sent;
    float value;
  };
  const Case cases[] = {
      {0, 0.5f, true, 1.0f},  {1, 1.0f, true, 2.0f},  {8, 0.25f, true, 0.5f}, {2, 0.3f, true, 6.0f},
      {3, 1.0f, true, 20.0f}, {4, 0.5f, true, 5.0f},  {5, 1.0f, true, 10.0f}, {6, 0.0f, true, 1.0f},
      {7, 1.0f, true, 6.0f},  {11, 0.6f, true, 1.0f}, {11, 0.5f, true, 0.0f}, {9, 1.0f, false, 0},
      {10, 1.0f, false, 0},   {12, 1.0f, false, 0},   {-1, 1.0f, false, 0},
  };
  for (const Case& c : cases) {
    host.calls.clear();
    editor->send_parameter(c.index, c.fraction);
    if (!c.sent) {
      EXPECT_TRUE(host.calls.empty()) << "parameter " << c.index;
      continue;
    }
    ASSERT_EQ(host.calls.size(), 1u) << "parameter " << c.index;
    EXPECT_EQ(host.calls[0].first, c.index);
    EXPECT_FLOAT_EQ(host.calls[0].second, c.value) << "parameter " << c.index;
  }
}

TEST_F(HeadlessEditor, SetParameterStoresValuesAndFlagsOnly) {
  tick(1);
  ASSERT_FALSE(editor->get_editor_dirty());
  // A host value above 1 is still taken: 1.15 for index 9 shows 75.75, and 0 shows 1.0.
  editor->setParameter(9, 1.15f);
  EXPECT_TRUE(editor->get_editor_dirty());
  EXPECT_FLOAT_EQ(editor->get_control_value(9), 75.75f);
  editor->setParameter(9, 0.0f);
  EXPECT_FLOAT_EQ(editor->get_control_value(9), 1.0f);
  editor->setParameter(10, 1.0f);
  EXPECT_FLOAT_EQ(editor->get_control_value(10), 66.0f);

  // The bypass control and its lamp (15) switch off below the threshold, while the program record
  // keeps the raw 0.4.
  editor->setParameter(11, 0.4f);
  EXPECT_FLOAT_EQ(editor->get_control_value(11), 0.0f);
  EXPECT_FLOAT_EQ(editor->get_control_value(15), 0.0f);
  EXPECT_FLOAT_EQ(editor->get_program(0).bypass_switch, 0.4f);
  editor->setParameter(11, 0.6f);
  EXPECT_FLOAT_EQ(editor->get_control_value(11), 99.0f);
  EXPECT_FLOAT_EQ(editor->get_control_value(15), 99.0f);

  editor->setParameter(4, 0.5f);
  // Knob controls work on a 0..99 scale: 0.5 × 99 = 49.5. The program stores the unscaled
  // fraction.
  EXPECT_FLOAT_EQ(editor->get_control_value(4), 49.5f);
  EXPECT_FLOAT_EQ(editor->get_program(0).threshold_left, 0.5f);
  // The meters never touch the program; unknown indices are ignored.
  const CPlugProgram before = editor->get_program(0);
  editor->setParameter(12, 1.0f);
  editor->setParameter(-3, 1.0f);
  editor->setParameter(10, 0.2f);
  // memcmp compares the raw bytes of the record, so any stray write into it shows.
  EXPECT_EQ(std::memcmp(&before, &editor->get_program(0), sizeof before), 0);
  EXPECT_TRUE(host.calls.empty()) << "host values never echo back to the host";
}

// One thread writes indices 9 and 10 a thousand and one times while the timer runs 200 times.
// After the join, one more tick must show the last pair: 9 at 1.0 shows 66, and 10 at 0.0 shows 1,
// as in the single-thread test. Afterwards the dirty flag must be clear.
TEST_F(HeadlessEditor, HostValuesFromAnotherThreadAreAllAppliedByTheTimer) {
  std::thread audio([this] {
    for (int i = 0; i <= 1000; ++i) {
      editor->setParameter(9, i / 1000.0f);
      editor->setParameter(10, 1.0f - i / 1000.0f);
    }
  });
  for (int i = 0; i < 200; ++i) editor->gui_update_handler();
  audio.join();
  tick(1);
  EXPECT_FLOAT_EQ(editor->get_control_value(9), 66.0f);
  EXPECT_FLOAT_EQ(editor->get_control_value(10), 1.0f);
  EXPECT_FALSE(editor->get_editor_dirty());
}

// Each tick lowers the countdown by one. A wheel step restarts it at 500 and shows the parameter.
// At 450 the caption returns, and at 50 the banner blanks. Sixty ticks after 50 the countdown
// stops at 0 rather than going below it.
TEST_F(HeadlessEditor, BannerCountdownShowsCaptionThenBlanks) {
  EXPECT_EQ(editor->get_banner_countdown(), 500);
  EXPECT_STREQ(editor->get_banner_text(), kd19_version_caption);
  const auto [x, y] = centre(500, 100);
  editor->button_press_handler(x, y, 4);  // a wheel step shows the parameter
  editor->button_release_handler(x, y, 4);
  EXPECT_EQ(editor->get_banner_countdown(), 500);
  EXPECT_STRNE(editor->get_banner_text(), kd19_version_caption);
  tick(49);
  EXPECT_STRNE(editor->get_banner_text(), kd19_version_caption);
  tick(1);  // 450
  EXPECT_EQ(editor->get_banner_countdown(), 450);
  EXPECT_STREQ(editor->get_banner_text(), kd19_version_caption);
  tick(399);
  EXPECT_STREQ(editor->get_banner_text(), kd19_version_caption);
  tick(1);  // 50
  EXPECT_STREQ(editor->get_banner_text(), kd19_blank_banner_text);
  tick(60);
  EXPECT_EQ(editor->get_banner_countdown(), 0);
}

// A program the host chooses arrives as host values, with the pointer moving
// over the panel: the caption stays, and only the countdown's end blanks it.
TEST_F(HeadlessEditor, HostProgramUnderThePointerLeavesTheCaption) {
  // After 60 ticks the countdown is 440, below 450, so the caption already shows.
  tick(60);  // the caption shows
  const float program[12] = {0.5f, 0.5f, 0.4f, 0.4f, 0.68f, 0.68f, 0.2f, 0.2f, 0.5f, 0.0f, 0.0f, 1.0f};
  const auto [x, y] = centre(331, 200);
  // Twenty rounds of host values (skipping 9 and 10), pointer motion and a tick bring the
  // countdown from 440 to 420. That shows that neither host values nor motion restart it.
  for (int step = 0; step < 20; ++step) {
    for (int i = 0; i < 12; ++i)
      if (i != 9 && i != 10) editor->setParameter(i, program[i]);
    editor->motion_notify_handler(x + step, y);
    tick(1);
    EXPECT_STREQ(editor->get_banner_text(), kd19_version_caption) << "step " << step;
  }
  EXPECT_FLOAT_EQ(editor->get_control_value(4), 0.68f * 99.0f);
  EXPECT_EQ(editor->get_banner_countdown(), 420);
  // 420 − 369 = 51 keeps the caption; the next tick reaches 50 and blanks.
  tick(369);
  EXPECT_STREQ(editor->get_banner_text(), kd19_version_caption);
  tick(1);  // 50
  EXPECT_STREQ(editor->get_banner_text(), kd19_blank_banner_text);
}

TEST_F(HeadlessEditor, StatusButtonShowsCaptionAndIsReleasedWithoutIt) {
  // The status button sits above the panel, so no 18-pixel panel offset is added.
  const auto [x, y] = centre(52, 9, 0);
  // After 200 ticks the countdown is 300 and the opening caption has gone.
  tick(200);  // the opening caption has gone
  editor->button_press_handler(x, y, 1);
  editor->button_release_handler(x, y, 1);
  EXPECT_FLOAT_EQ(editor->get_control_value(12), 99.0f);
  EXPECT_STREQ(editor->get_banner_text(), kd19_version_caption);
  // Pressing the status button restarts the countdown at only 100, so the lit button and caption
  // last 50 ticks: at 51 it is still lit, and at 50 both the banner and the button clear.
  EXPECT_EQ(editor->get_banner_countdown(), 100);
  tick(49);
  EXPECT_FLOAT_EQ(editor->get_control_value(12), 99.0f);
  tick(1);
  EXPECT_STREQ(editor->get_banner_text(), kd19_blank_banner_text);
  EXPECT_FLOAT_EQ(editor->get_control_value(12), 0.0f);
  // A double click is a press after a press: the button ends where it began.
  editor->button_press_handler(x, y, 1);
  editor->double_click_handler(x, y, 1);
  EXPECT_FLOAT_EQ(editor->get_control_value(12), 0.0f);
}

TEST_F(HeadlessEditor, WheelStepsOneFrameAndSendsTheScaledValue) {
  const auto [x, y] = centre(375, 100);
  // The gain knob starts at 29.7. One wheel-up step (button 4) moves it one filmstrip frame, to
  // frame 7 of 21.
  ASSERT_FLOAT_EQ(editor->get_control_value(2), 29.7f);
  editor->button_press_handler(x, y, 4);
  EXPECT_TRUE(editor->get_control_focus(2));
  editor->button_release_handler(x, y, 4);
  EXPECT_FALSE(editor->get_control_focus(2));
  const float up = afx_filmstrip_frame_value(7, 21);
  EXPECT_FLOAT_EQ(editor->get_control_value(2), up);
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].first, 2);
  // The host gets the value in its 0..20 range, while the program stores the 0..1 fraction.
  EXPECT_FLOAT_EQ(host.calls[0].second, 20.0f * up / 99.0f);
  EXPECT_STREQ(editor->get_banner_text(), "Left-Lat Input Gain  -13 dB");
  EXPECT_FLOAT_EQ(editor->get_program(0).input_gain_left, up / 99.0f);
  // Two wheel-down steps (button 5) from frame 7 land on frame 5.
  editor->button_press_handler(x, y, 5);
  editor->button_press_handler(x, y, 5);
  EXPECT_FLOAT_EQ(editor->get_control_value(2), afx_filmstrip_frame_value(5, 21));
  // Buttons 2 and 3 do nothing.
  host.calls.clear();
  editor->button_press_handler(x, y, 2);
  editor->button_press_handler(x, y, 3);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(HeadlessEditor, DoubleClickRestoresTheDefault) {
  const auto [x, y] = centre(500, 100);
  editor->setParameter(4, 0.8f);
  // A double click on the threshold knob sends its default straight away, exactly (4, 0).
  editor->double_click_handler(x, y, 1);
  EXPECT_FLOAT_EQ(editor->get_control_value(4), 0.0f);
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0], std::make_pair(4, 0.0f));
  EXPECT_STREQ(editor->get_banner_text(), "Left-Lat Threshold  0.0");
  host.calls.clear();
  const auto [mx, my] = centre(275, 254);
  editor->setParameter(1, 0.0f);
  editor->double_click_handler(mx, my, 1);
  // Control 1 defaults to 64 on the 0..99 scale, and the host gets 64/99 of its 0..2 range.
  EXPECT_FLOAT_EQ(editor->get_control_value(1), 64.0f);
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_FLOAT_EQ(host.calls[0].second, 2.0f * 64.0f / 99.0f);
}

TEST_F(HeadlessEditor, DragFollowsTheInertiaLawWhileFocused) {
  const auto [x, y] = centre(500, 100);
  editor->button_press_handler(x, y, 1);
  EXPECT_TRUE(editor->get_control_focus(4));
  EXPECT_STREQ(editor->get_banner_text(), "Left-Lat Threshold  0.0");
  // A press takes focus and shows the value, but sends nothing until the pointer moves.
  ASSERT_TRUE(host.calls.empty()) << "a press alone sends nothing";
  // Upward moves of 10 pixels: the knob eases into the movement (factor 0.25).
  float value = 0.0f, velocity = 0.0f;
  for (int step = 1; step <= 5; ++step) {
    editor->motion_notify_handler(x, y - 10 * step);
    // The model velocity moves a quarter of the way toward each 10-pixel step: 2.5, 4.375, 5.78
    // and so on. The value sums these, giving 2.5, 6.875, 12.66 and so on.
    velocity = (10.0f - velocity) * 0.25f + velocity;
    value += velocity;
    EXPECT_NEAR(editor->get_control_value(4), value, 1e-4) << "step " << step;
    ASSERT_EQ(host.calls.size(), static_cast<size_t>(step));
    // Each motion sends one host call, with the threshold scaled into its 0..10 range.
    EXPECT_NEAR(host.calls.back().second, 10.0f * value / 99.0f, 1e-4);
  }
  char text[64];
  // The banner shows the threshold in its 0..10 range with one decimal.
  std::snprintf(text, sizeof text, "Left-Lat Threshold  %.1f", value / 99.0f * 10.0f);
  EXPECT_STREQ(editor->get_banner_text(), text);
  editor->button_release_handler(x, y - 50, 1);
  EXPECT_FALSE(editor->get_control_focus(4));
  host.calls.clear();
  editor->motion_notify_handler(x, y - 100);
  EXPECT_TRUE(host.calls.empty()) << "without focus nothing follows the mouse";
}

TEST_F(HeadlessEditor, PressBetweenControlsChangesNothing) {
  const CPlugProgram before = editor->get_program(0);
  // (200, 355) lies over no control. The press still records the mouse position in the engine.
  editor->button_press_handler(200, 355, 1);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(std::memcmp(&before, &editor->get_program(0), sizeof before), 0);
  double mx = 0, my = 0;
  engine.get_last_mouse_pos(&mx, &my);
  EXPECT_EQ(mx, 200.0);
  EXPECT_EQ(my, 355.0);
}

TEST_F(HeadlessEditor, BypassClickTogglesEffectLampAndBanner) {
  const auto [x, y] = centre(44, 100);
  editor->button_press_handler(x, y, 1);
  // The click toggles bypass on the press. The release sends nothing more, so exactly one call
  // (11, 0) arrives.
  editor->button_release_handler(x, y, 1);
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0], std::make_pair(11, 0.0f));
  EXPECT_STREQ(editor->get_banner_text(), " Effect Out");
  EXPECT_FLOAT_EQ(editor->get_control_value(15), 0.0f);
  EXPECT_FLOAT_EQ(editor->get_program(0).bypass_switch, 0.0f);
  // The second toggle also happens on the press alone, sending (11, 1) and relighting lamp 15.
  editor->button_press_handler(x, y, 1);
  EXPECT_EQ(host.calls.back(), std::make_pair(11, 1.0f));
  EXPECT_STREQ(editor->get_banner_text(), " Effect In ");
  EXPECT_FLOAT_EQ(editor->get_control_value(15), 99.0f);
}

TEST_F(HeadlessEditor, SetProgramSendsTheRecordThenMovesTheControls) {
  editor->setParameter(4, 0.7f);  // edits program 0 only
  // Opcode 6 with value 1 selects program 1, and opcode 7 reports the current program number.
  editor->dispatcher(6, 0, 1, nullptr, 0.0f);
  EXPECT_EQ(editor->dispatcher(7, 0, 0, nullptr, 0.0f), 1);
  // Switching sends the whole record: indices 0 to 8 and then 11, skipping 9 and 10. Program 1
  // still has its defaults (threshold 0, gain 29.7), because the edit went only to program 0.
  ASSERT_EQ(host.calls.size(), 10u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(host.calls[i].first, i);
  EXPECT_EQ(host.calls[9].first, 11);
  EXPECT_FLOAT_EQ(host.calls[4].second, 0.0f);
  EXPECT_FLOAT_EQ(editor->get_control_value(4), 0.0f);
  EXPECT_FLOAT_EQ(editor->get_control_value(2), 29.7f);
  editor->dispatcher(6, 0, 0, nullptr, 0.0f);
  EXPECT_FLOAT_EQ(editor->get_control_value(4), 0.7f * 99.0f);
  // The last call is the bypass switch, sent as exactly 1.0.
  EXPECT_NEAR(host.calls.back().second, 1.0f, 0.0f);
  // Out-of-range program numbers are refused.
  host.calls.clear();
  // Values 5 and -1 are refused with 0 and leave program 0 current, so opcode 7 then returns 0.
  EXPECT_EQ(editor->dispatcher(6, 0, 5, nullptr, 0.0f), 0);
  EXPECT_EQ(editor->dispatcher(6, 0, -1, nullptr, 0.0f), 0);
  EXPECT_EQ(editor->dispatcher(7, 0, 0, nullptr, 0.0f), 0);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(HeadlessEditor, DispatcherStringsAndNames) {
  char text[64];
  struct {
    int opcode;
    const char* want;
  } strings[] = {{11, "Brakmoor Compressor"}, {12, "QuillmarDSP"}, {13, "KD19"}};
  for (auto& s : strings) {
    std::memset(text, 'x', sizeof text);
    // The string opcodes fill the caller's buffer and return 1; with a null buffer they return 0.
    EXPECT_EQ(editor->dispatcher(s.opcode, 0, 0, text, 0.0f), 1);
    EXPECT_STREQ(text, s.want);
    EXPECT_EQ(editor->dispatcher(s.opcode, 0, 0, nullptr, 0.0f), 0) << "null pointer refused";
  }
  // Opcode 10 reads the name of the program given in the index argument, so index 2 gives "Default
  // 3". Indices 5 and -1 are refused.
  EXPECT_EQ(editor->dispatcher(10, 2, 0, text, 0.0f), 1);
  EXPECT_STREQ(text, "Default 3");
  EXPECT_EQ(editor->dispatcher(10, 5, 0, text, 0.0f), 0);
  EXPECT_EQ(editor->dispatcher(10, -1, 0, text, 0.0f), 0);
  EXPECT_EQ(editor->dispatcher(9, 0, 0, text, 0.0f), 1);
  EXPECT_STREQ(text, "Default 1");
  // Opcode 8 renames the current program, keeping only its first 23 characters.
  editor->dispatcher(8, 0, 0, const_cast<char*>("A very long program name beyond 23"), 0.0f);
  editor->dispatcher(9, 0, 0, text, 0.0f);
  EXPECT_STREQ(text, "A very long program nam");
  // The rename to "Default" is expected to read back as "Default 1".
  editor->dispatcher(8, 0, 0, const_cast<char*>("Default"), 0.0f);
  editor->dispatcher(9, 0, 0, text, 0.0f);
  EXPECT_STREQ(text, "Default 1");
  EXPECT_EQ(editor->dispatcher(8, 0, 0, nullptr, 0.0f), 0);
  EXPECT_EQ(editor->dispatcher(99, 0, 0, text, 0.0f), 0);

  // The rectangle is the editor window's (panel, the strip above it and the
  // margins beside it: what a host must make room for), and is valid before
  // any window opens.
  ERect* rect = nullptr;
  // Opcode 2 writes a rectangle pointer through ptr and returns 0. Its size, 702 × 364, is the
  // minimum the resize test keeps.
  EXPECT_EQ(editor->dispatcher(2, 0, 0, &rect, 0.0f), 0);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->top, 0);
  EXPECT_EQ(rect->left, 0);
  EXPECT_EQ(rect->bottom, 364);
  EXPECT_EQ(rect->right, 702);

  // Opcode 14: value 0 takes the effect out.
  editor->dispatcher(14, 0, 0, nullptr, 0.0f);
  EXPECT_FLOAT_EQ(editor->get_control_value(11), 0.0f);
  editor->dispatcher(14, 0, 1, nullptr, 0.0f);
  EXPECT_FLOAT_EQ(editor->get_control_value(11), 99.0f);
}

TEST_F(HeadlessEditor, PresetSavedAndLoadedBack) {
  const std::string path = home.path("one.xml");
  editor->setParameter(8, 0.9f);
  editor->setParameter(4, 0.25f);
  // A save shows its banner for a full 500-tick countdown.
  editor->save_ok_handler(path.c_str());
  EXPECT_STREQ(editor->get_banner_text(), kd19_preset_saved_text);
  EXPECT_EQ(editor->get_banner_countdown(), 500);
  const std::string text = read_file(path);
  EXPECT_NE(text.find("KD19_compressor"), std::string::npos);
  EXPECT_NE(text.find("mode"), std::string::npos);

  editor->setParameter(8, 0.0f);
  editor->setParameter(4, 0.0f);
  host.calls.clear();
  editor->load_ok_handler(path.c_str());
  EXPECT_STREQ(editor->get_banner_text(), kd19_preset_loaded_text);
  EXPECT_NEAR(editor->get_control_value(8), 89.1f, 1e-4);
  EXPECT_FLOAT_EQ(editor->get_control_value(4), 0.25f * 99.0f);
  // Loading sends the whole record to the host. Index 8 at 0.9 shows 89.1 and is sent as 1.8,
  // twice the fraction, in its 0..2 range.
  ASSERT_EQ(host.calls.size(), 10u);
  EXPECT_NEAR(host.calls[8].second, 1.8f, 1e-5);
}

TEST_F(HeadlessEditor, BrowserOkWithoutPathCountsAsCancel) {
  // A path that names no file fails the load and says so on the banner.
  editor->load_ok_handler(home.path("missing.xml").c_str());
  EXPECT_STREQ(editor->get_banner_text(), kd19_preset_load_failed_text);
  tick(100);
  const std::string shown = editor->get_banner_text();
  // A null or empty path, or a null save path, changes neither the banner nor controls 13 and 14.
  editor->load_ok_handler(nullptr);
  editor->load_ok_handler("");
  editor->save_ok_handler(nullptr);
  EXPECT_EQ(shown, editor->get_banner_text());
  EXPECT_FLOAT_EQ(editor->get_control_value(13), 0.0f);
  EXPECT_FLOAT_EQ(editor->get_control_value(14), 0.0f);
}

TEST_F(HeadlessEditor, SaveRefusesToOverwriteAFileThatIsNotOurPreset) {
  const std::string path = home.path("letter.txt");
  {
    std::ofstream out(path);
    out << "Dear reader, this is not a preset.\n";
  }
  editor->save_ok_handler(path.c_str());
  EXPECT_STREQ(editor->get_banner_text(), kd19_preset_save_failed_text);
  // The file's bytes must be untouched, not merely kept in place.
  EXPECT_EQ(read_file(path), "Dear reader, this is not a preset.\n");
  // Our own preset may be overwritten.
  const std::string preset = home.path("mine.xml");
  // A file the editor wrote itself counts as its preset and may be overwritten.
  ASSERT_TRUE(editor->save_preset_file(preset.c_str()));
  editor->setParameter(5, 1.0f);
  editor->save_ok_handler(preset.c_str());
  EXPECT_STREQ(editor->get_banner_text(), kd19_preset_saved_text);
}

// A preset the user made read-only is theirs: saving over it, by its name or
// through a link, says the save failed and leaves the file as it was (a
// rename over it needs only the folder's permission, so the save itself must
// ask). Made writable again, it takes the save.
TEST_F(HeadlessEditor, SaveLeavesAPresetTheUserMadeReadOnlyAsItWas) {
  const std::string path = home.path("locked.xml");
  const std::string link = home.path("link.xml");
  ASSERT_TRUE(editor->save_preset_file(path.c_str()));
  // The link's target is relative, so it resolves inside the home folder.
  ASSERT_EQ(symlink("locked.xml", link.c_str()), 0);
  for (const std::string& mine : {home.dir, path, link}) ASSERT_TRUE(give_to_normal_user(mine));
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const std::string before = read_file(path);
  editor->setParameter(4, 0.75f);
  const auto save_as_user = [&](const std::string& target) {
    return as_normal_user([&] {
      editor->save_ok_handler(target.c_str());
      return std::string(editor->get_banner_text());
    });
  };
  for (const std::string& target : {path, link}) {
    // Both the name and the link must be refused, and lstat then shows the mode is still 0444.
    SCOPED_TRACE(target);
    EXPECT_EQ(save_as_user(target), kd19_preset_save_failed_text);
    EXPECT_EQ(read_file(path), before);
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
  }
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  // Once the file is writable again, saving through the link writes the target. The 0.75 threshold
  // appears with five decimals.
  EXPECT_EQ(save_as_user(link), kd19_preset_saved_text);
  EXPECT_NE(read_file(path).find("<value>0.75000</value>"), std::string::npos);
}

// Another user's link never leads a save: in folders shared with a user b
// (group-shared with the setgid bit, sticky, both, and b's own), b's link
// p.xml to a's preset in a's private folder, and b's link sub to that folder,
// leave the preset as it was when a saves p.xml or sub/mine.xml; a's own link
// is followed. And the file checked is the file written: while b keeps
// swapping q.xml (a preset a may write) with b's link to a's preset, a's
// saves of q.xml never reach it.
TEST_F(HeadlessEditor, SaveNeverFollowsAnotherUsersLinkNorWritesAFileItDidNotCheck) {
  // Creating users, a group and chown-ing files needs root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to create the test's users and group";
  TestUsers users;
  ASSERT_TRUE(users.make_group()) << "groupadd failed";
  ASSERT_TRUE(users.make_user("a", true) && users.make_user("b", true)) << "useradd failed";
  const std::string a = users.name("a"), b = users.name("b");
  const uid_t a_uid = getpwnam(a.c_str())->pw_uid, b_uid = getpwnam(b.c_str())->pw_uid;
  const gid_t team = getgrnam(users.group().c_str())->gr_gid;
  // Under /tmp, which both users can reach whatever the test's own folders are.
  char base_pattern[] = "/tmp/kd19-links-XXXXXX";
  ASSERT_NE(mkdtemp(base_pattern), nullptr);
  const std::string base = base_pattern;
  // The base folder is 0755 so both users can pass through it. priv is 0700 and owned by a, so
  // only a reaches mine.xml.
  ASSERT_EQ(chmod(base.c_str(), 0755), 0);
  const std::string priv = base + "/priv", mine = priv + "/mine.xml";
  ASSERT_EQ(mkdir(priv.c_str(), 0700), 0);
  ASSERT_TRUE(editor->save_preset_file(mine.c_str()));
  ASSERT_EQ(chown(priv.c_str(), a_uid, team), 0);
  ASSERT_EQ(chown(mine.c_str(), a_uid, team), 0);
  const std::string kept = read_file(mine);
  editor->setParameter(4, 0.75f);
  // The editor's save as a, as the file browser's OK hands it a path.
  const auto save_as_a = [&](const std::string& path, int times = 1) {
    return as_user(a, [&] {
      std::string banners;
      for (int i = 0; i < times; ++i) {
        editor->save_ok_handler(path.c_str());
        banners = editor->get_banner_text();
      }
      return banners;
    });
  };
  // lchown changes the owner of the link itself, not of its target.
  const auto lchown_to = [](const std::string& path, uid_t uid, gid_t gid) {
    return lchown(path.c_str(), uid, gid) == 0;
  };
  const struct {
    const char* what;
    mode_t mode;
    bool owned_by_b;
  } folders[] = {{"group-shared 2775", 02775, false},
                 {"sticky 1777", 01777, false},
                 {"sticky group-shared 3775", 03775, false},
                 {"b's own group-shared 2775", 02775, true}};
  for (const auto& f : folders) {
    SCOPED_TRACE(f.what);
    const std::string shared = base + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    // The shared folder belongs to root or to b, with group team, and then takes the case's mode.
    ASSERT_EQ(chown(shared.c_str(), f.owned_by_b ? b_uid : 0, team), 0);
    ASSERT_EQ(chmod(shared.c_str(), f.mode), 0);
    const std::string p = shared + "/p.xml", sub = shared + "/sub", own = shared + "/own.xml";
    ASSERT_EQ(symlink(mine.c_str(), p.c_str()), 0);
    ASSERT_EQ(symlink(priv.c_str(), sub.c_str()), 0);
    ASSERT_EQ(symlink(mine.c_str(), own.c_str()), 0);
    // p and sub belong to b, and own belongs to a. The test expects only a's own link to be
    // followed.
    ASSERT_TRUE(lchown_to(p, b_uid, team) && lchown_to(sub, b_uid, team) && lchown_to(own, a_uid, team));
    // Refusal is expected both through b's link to the file and through b's link to a's private
    // folder.
    for (const std::string& path : {p, sub + "/mine.xml"}) {
      SCOPED_TRACE(path);
      EXPECT_EQ(save_as_a(path), kd19_preset_save_failed_text);
      EXPECT_EQ(read_file(mine), kept) << "a's private preset was overwritten through b's link";
    }
    struct stat st {};
    EXPECT_TRUE(lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid == b_uid) << "b's link stays";
    EXPECT_EQ(save_as_a(own), kd19_preset_saved_text) << "a's own link is followed";
    EXPECT_NE(read_file(mine), kept);
    { std::ofstream(mine, std::ios::trunc) << kept; }

    // q.xml: a's preset where b may move a's files (no sticky bit), else b's
    // own, open to a; L: b's link to a's preset. b swaps the two names over
    // and over while a saves q.xml.
    const std::string q = shared + "/q.xml", l = shared + "/L";
    ASSERT_TRUE(editor->save_preset_file(q.c_str()));
    // In a sticky folder b cannot move a file a owns, so q belongs to b there and to a elsewhere.
    // Mode 0666 lets a write it either way.
    ASSERT_EQ(chown(q.c_str(), (f.mode & S_ISVTX) ? b_uid : a_uid, team), 0);
    ASSERT_EQ(chmod(q.c_str(), 0666), 0);
    ASSERT_EQ(symlink(mine.c_str(), l.c_str()), 0);
    ASSERT_TRUE(lchown_to(l, b_uid, team));
    // The child swaps the names q.xml and L atomically, in a loop, until it is killed.
    const pid_t swapper = start_as_user(b, [&] {
      for (;;) (void)renameat2(AT_FDCWD, q.c_str(), AT_FDCWD, l.c_str(), RENAME_EXCHANGE);
    });
    ASSERT_GT(swapper, 0);
    // Two hundred saves give many chances to land between the editor's check and its write.
    save_as_a(q, 200);
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    EXPECT_EQ(read_file(mine), kept) << "a's private preset was overwritten through a link swapped in after the check";
    // Nor did a save take the place of b's link, which it never checked.
    struct stat qs {
    }, ls{};
    ASSERT_EQ(lstat(q.c_str(), &qs), 0);
    ASSERT_EQ(lstat(l.c_str(), &ls), 0);
    // Exactly one of the two names must still be b's link: one name holding it, not both and not
    // neither.
    EXPECT_TRUE((S_ISLNK(qs.st_mode) && qs.st_uid == b_uid) != (S_ISLNK(ls.st_mode) && ls.st_uid == b_uid))
        << "b's link was replaced";
    // The shared folder is removed so that the next case's mkdir succeeds.
    ASSERT_EQ(std::system(("rm -rf '" + shared + "'").c_str()), 0);
  }
  ASSERT_EQ(std::system(("rm -rf '" + base + "'").c_str()), 0);
}

TEST_F(HeadlessEditor, RejectedPresetLeavesRecordControlsAndHostAlone) {
  const std::string path = home.path("bad.xml");
  {
    std::ofstream out(path);
    out << "<KD19_compressor><oops>";
  }
  editor->setParameter(6, 0.4f);
  const CPlugProgram before = editor->get_program(0);
  host.calls.clear();
  // Truncated XML is rejected before anything is applied: the record is byte-identical and the
  // host hears nothing.
  EXPECT_FALSE(editor->load_preset_file(path.c_str()));
  EXPECT_EQ(std::memcmp(&before, &editor->get_program(0), sizeof before), 0);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(HeadlessEditor, SettingsFolderIsMadeInHome) {
  struct stat st;
  // The fixture's editor constructor made the settings folder in the temporary HOME.
  ASSERT_EQ(stat(home.path(".QuillmarDSP").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // An empty HOME is no home: no settings folder at the root.
  const bool at_root_before = stat("/.QuillmarDSP", &st) == 0;
  setenv("HOME", "", 1);
  CEditorGUI other(5, HostRecord::callback, &host, 1.0f, "test");
  // The check is made only when no such folder existed at the root before, so a folder already
  // there cannot fail the test.
  if (!at_root_before) {
    EXPECT_NE(stat("/.QuillmarDSP", &st), 0);
  }
}

TEST_F(HeadlessEditor, ResizeKeepsTheMinimumAndCentresThePanel) {
  struct Case {
    int w, h;
    int want_w, want_h;
    float scale;
    int offset_x;
  } cases[] = {
      {500, 300, 702, 364, 1.0f, 20},
      {1404, 364, 1404, 364, 1.0f, 371},
      {1404, 728, 1404, 728, 2.0f, 40},
      {1000, 1000, 1000, 1000, 1000.0f / 702.0f, (1000 - static_cast<int>(662.0f * (1000.0f / 702.0f))) >> 1},
  };
  for (const Case& c : cases) {
    // config_notify_handler takes the height first. A window smaller than 702 × 364 is kept at
    // that size. The scale is the smaller of w/702 and h/364, and the 662-wide panel is centred:
    // 1404 × 364 gives scale 1 and offset (1404 − 662)/2 = 371.
    editor->config_notify_handler(c.h, c.w);
    EXPECT_EQ(editor->get_window_width(), c.want_w);
    EXPECT_EQ(editor->get_window_height(), c.want_h);
    EXPECT_FLOAT_EQ(editor->get_draw_scale(), c.scale) << c.w << "x" << c.h;
    EXPECT_EQ(editor->get_draw_offset_x(), c.offset_x) << c.w << "x" << c.h;
    EXPECT_EQ(editor->get_draw_offset_y(), 0);
  }
}

TEST(EditorZoom, ZoomIsClampedToOneToTwo) {
  TempHome home;
  struct {
    float in, out;
  } cases[] = {{0.5f, 1.0f}, {1.5f, 1.5f}, {3.0f, 2.0f}, {NAN, 1.0f}};
  for (auto& c : cases) {
    // Zooms outside 1..2 are clamped, and NaN falls back to 1. A null host callback is accepted
    // when only the zoom is read.
    CEditorGUI editor(5, nullptr, nullptr, c.in, "zoom");
    EXPECT_FLOAT_EQ(editor.get_zoom(), c.out);
  }
}

}  // namespace
