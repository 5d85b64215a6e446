// A real host: Ardour 7. Its VST2 scanner must report KD19's name, vendor
// and 2 in / 2 out; a headless session records the dummy backend's sine
// through KD19.so: heavy settings lower the level, the effect switch and the
// host's bypass restore it. A session with a program chosen by name and
// edited controls keeps the edits when opened again.
#include <gtest/gtest.h>

#include <algorithm>

#include "ardour_host.h"
#include "skip_report.h"

using namespace kd19_test;

TEST(Vst2Ardour, ScannerAndRecordedSession) {
  if (!ardour_available()) KD19_SKIP_UNLESS_CI("Ardour 7 or sox is not installed");
  ArdourSandbox box;
  const auto module = box.install(".lxvst/KD19.so", KD19_VST2_MODULE);

  // 1. The scanner loads the module, describes it and leaves its cache in
  //    the sandbox, where the session finds it.
  const std::string scan = box.run("/usr/lib/ardour7/ardour-vst-scanner -f -v " + quote(module.string()), 60);
  ASSERT_NE(scan.find("<VST2Info"), std::string::npos) << scan;
  EXPECT_EQ(xml_attribute(scan, "name"), "KD19");
  EXPECT_EQ(xml_attribute(scan, "creator"), "QuillmarDSP");
  EXPECT_EQ(xml_attribute(scan, "n_inputs"), "2");
  EXPECT_EQ(xml_attribute(scan, "n_outputs"), "2");
  EXPECT_EQ(xml_attribute(scan, "id"), std::to_string(0x6b643165));  // kd1e
  EXPECT_EQ(xml_attribute(scan, "can_process_replace"), "1");
  EXPECT_EQ(xml_attribute(scan, "has_editor"), "1") << "the X11 panel";

  // 2. A session records through the plug-in (effect switch: parameter 9).
  const RecordedSession s =
      record_through_plugin(box, {"KD19", "LXVST", 9}, "LXVST_PATH=" + quote((box.home / ".lxvst").string()));
  ASSERT_EQ(s.rms.size(), 4u) << s.log;
  const auto raw = s.rms.at("raw");
  ASSERT_GT(raw.first, 0.3) << "the dummy sine reached the track";
  ASSERT_GT(raw.second, 0.3);
  EXPECT_LT(s.rms.at("heavy").first, 0.5 * raw.first) << "heavy settings lower the level";
  EXPECT_LT(s.rms.at("heavy").second, 0.5 * raw.second);
  for (const char* restored : {"effect_out", "host_bypass"}) {
    EXPECT_NEAR(s.rms.at(restored).first, raw.first, 0.02 * raw.first) << restored;
    EXPECT_NEAR(s.rms.at(restored).second, raw.second, 0.02 * raw.second) << restored;
  }
}

// As a user would: a program chosen by its name, three controls edited, the
// session saved, closed and opened again; the reopened effect holds the
// edits, and a fresh one shows the real defaults.
TEST(Vst2Ardour, PresetByNameAndReopenedSession) {
  if (!ardour_available()) KD19_SKIP_UNLESS_CI("Ardour 7 or sox is not installed");
  ArdourSandbox box;
  const auto module = box.install(".lxvst/KD19.so", KD19_VST2_MODULE);
  const std::string env = "LXVST_PATH=" + quote((box.home / ".lxvst").string());
  box.run("/usr/lib/ardour7/ardour-vst-scanner -f " + quote(module.string()), 60, env);

  // Ardour's indices are the effect's: 0 ... 8 the controls, 9 the effect.
  const SessionRoundTrip s =
      session_round_trip(box, {"KD19", "LXVST", 9}, "05 Master Buss Light", {{4, 0.9}, {6, 0.8}, {8, 1.0}}, env);
  const float light[10] = {0.5f, 0.5f, 0.3f, 0.3f, 0.39f, 0.39f, 0.2f, 0.2f, 0.5f, 1.0f};
  float edited[10];
  std::copy(light, light + 10, edited);
  edited[4] = 0.9f, edited[6] = 0.8f, edited[8] = 1.0f;
  for (const char* phase : {"fresh", "preset", "edited", "reopened"})
    ASSERT_EQ(s.values.count(phase), 1u) << phase << "\n" << s.log;
  EXPECT_NEAR(s.values.at("fresh").at(0), 64.0 / 99.0, 1e-6) << "meter selection Zero";
  EXPECT_NEAR(s.values.at("fresh").at(2), 0.3, 1e-6) << "-14 dB";
  for (int i = 0; i < 10; ++i) {
    EXPECT_NEAR(s.values.at("preset").at(i), light[i], 1e-6) << "preset, parameter " << i;
    EXPECT_NEAR(s.values.at("edited").at(i), edited[i], 1e-6) << "edited, parameter " << i;
    EXPECT_NEAR(s.values.at("reopened").at(i), edited[i], 1e-6) << "reopened, parameter " << i;
  }
}

// A program chosen while the transport rolls with every parameter in an
// automation mode: the same as for KD19.vst3. Write: every parameter takes
// the whole program, the lanes record it and a second pass plays it back.
// Touch and Latch: each lane records the program's value inside its edit,
// and the program is applied whole or not at all. That the lanes then go
// back to the old values (in Latch too) is Ardour's own doing: its own touch
// and set of the same values, with nothing from the plug-in, leaves the very
// same lanes. A written point gets a guard one tick later holding the lane's
// old value; what keeps a latched value written on is Ardour's automation
// watch, which only its GUI starts, so a session run by ardour7-lua has none.
TEST(Vst2Ardour, ProgramChosenWhileAutomationIsWritten) {
  if (!ardour_available()) KD19_SKIP_UNLESS_CI("Ardour 7 or sox is not installed");
  ArdourSandbox box;
  const auto module = box.install(".lxvst/KD19.so", KD19_VST2_MODULE);
  const std::string env = "LXVST_PATH=" + quote((box.home / ".lxvst").string());
  box.run("/usr/lib/ardour7/ardour-vst-scanner -f " + quote(module.string()), 60, env);
  // The effect's indices: 0 ... 8 the controls, 9 the effect (switched out
  // before, so the program changes every control), 10 the editor size.
  const std::map<int, double> heavy = {{0, 0.5},  {1, 0.5}, {2, 0.4}, {3, 0.4}, {4, 0.68},
                                       {5, 0.68}, {6, 0.2}, {7, 0.2}, {8, 0.5}, {9, 1.0}};
  for (const char* mode : {"Write", "Touch", "Latch"}) {
    std::string log;
    const AutomationPasses passes =
        program_automation(box, {"KD19", "LXVST", 9}, mode, "06 Master Buss Heavy", &log, env);
    EXPECT_EQ(program_automation_faults(passes, mode, heavy, {10}), "") << mode << "\n" << log;
    if (std::string(mode) == "Write") continue;
    std::string own_log;
    const AutomationPasses own =
        host_touch_automation(box, {"KD19", "LXVST", 9}, mode, "06 Master Buss Heavy", heavy, &own_log, env);
    EXPECT_EQ(lane_differences(passes, own, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), "") << mode << "\n" << own_log;
  }
}
