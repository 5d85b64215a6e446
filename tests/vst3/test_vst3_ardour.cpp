// A real host: Ardour 7. Its VST3 scanner must report the bundle's name,
// vendor and 2 in / 2 out; a headless Lua session on the dummy backend
// records the backend's sine through the plug-in: heavy settings lower the
// level, the plug-in's "Bypass" and the host's bypass restore it, and the
// meter output parameters follow the gain reduction. A session with a preset
// chosen by name and edited controls keeps the edits when opened again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ardour_host.h"
#include "skip_report.h"

using namespace kd19_test;

TEST(Vst3Ardour, ScannerAndRecordedSession) {
  if (!ardour_available()) KD19_SKIP_UNLESS_CI("Ardour 7 or sox is not installed");
  ArdourSandbox box;
  const auto bundle = box.install(".vst3/KD19.vst3", KD19_VST3_BUNDLE);

  // 1. The scanner loads the bundle and describes it.
  const std::string scan = box.run("/usr/lib/ardour7/ardour-vst3-scanner -f -v " + quote(bundle.string()), 60);
  ASSERT_NE(scan.find("<VST3Info"), std::string::npos) << scan;
  EXPECT_EQ(xml_attribute(scan, "name"), "Quillmar KD19 VST3");
  EXPECT_EQ(xml_attribute(scan, "vendor"), "Quillmar DSP");
  EXPECT_EQ(xml_attribute(scan, "category"), "Fx|Dynamics");
  EXPECT_EQ(xml_attribute(scan, "n_inputs"), "2");
  EXPECT_EQ(xml_attribute(scan, "n_outputs"), "2");

  // 2. A session records through the plug-in. Parameter indices in Ardour:
  //    0 ... 8 the controls, 9 and 10 the meters, 11 "Bypass" (effect in).
  const RecordedSession s = record_through_plugin(box, {"Quillmar KD19 VST3", "VST3", 11, 9, 10});
  ASSERT_EQ(s.rms.size(), 4u) << s.log;
  ASSERT_EQ(s.meters.size(), 2u) << s.log;
  const auto raw = s.rms.at("raw");
  ASSERT_GT(raw.first, 0.3) << "the dummy sine reached the track";
  ASSERT_GT(raw.second, 0.3);
  EXPECT_LT(s.rms.at("heavy").first, 0.5 * raw.first) << "heavy settings lower the level";
  EXPECT_LT(s.rms.at("heavy").second, 0.5 * raw.second);
  for (const char* restored : {"effect_out", "host_bypass"}) {
    EXPECT_NEAR(s.rms.at(restored).first, raw.first, 0.02 * raw.first) << restored;
    EXPECT_NEAR(s.rms.at(restored).second, raw.second, 0.02 * raw.second) << restored;
  }
  // The meters (tags 9 and 10) sit near the -20 dB floor under heavy gain
  // reduction and near 0 dB without it.
  EXPECT_LT(s.meters.at("heavy").first, 0.3);
  EXPECT_LT(s.meters.at("heavy").second, 0.3);
  EXPECT_GT(s.meters.at("light").first, 0.7);
  EXPECT_GT(s.meters.at("light").second, 0.7);
}

namespace {

std::vector<unsigned char> base64_decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<unsigned char> out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    const size_t v = alphabet.find(c);
    if (v == std::string::npos) continue;  // line breaks, padding
    bits = (bits << 6) | static_cast<unsigned>(v);
    if ((count += 6) >= 8) {
      count -= 8;
      out.push_back(static_cast<unsigned char>(bits >> count));
    }
  }
  return out;
}

template <class T>
T read_le(const std::vector<unsigned char>& b, size_t at) {
  T v{};
  if (at + sizeof(T) <= b.size()) std::memcpy(&v, b.data() + at, sizeof(T));
  return v;
}

// The processor's own state in Ardour's session file: the plug-in's "chunk"
// is a VST3 preset stream (header "VST3", version, class id, then the offset
// of a chunk list) whose "Comp" chunk is the component state.
std::vector<float> component_state_in_session(const std::string& session) {
  const size_t start = session.find("<chunk>"), end = session.find("</chunk>");
  if (start == std::string::npos || end == std::string::npos) return {};
  const std::vector<unsigned char> b = base64_decode(session.substr(start + 7, end - start - 7));
  if (b.size() < 48 || std::memcmp(b.data(), "VST3", 4) != 0) return {};
  const size_t list = static_cast<size_t>(read_le<int64_t>(b, 40));
  if (list + 8 > b.size() || std::memcmp(b.data() + list, "List", 4) != 0) return {};
  const int32_t entries = read_le<int32_t>(b, list + 4);
  for (int32_t i = 0; i < entries; ++i) {
    const size_t e = list + 8 + static_cast<size_t>(i) * 20;
    if (e + 20 > b.size() || std::memcmp(b.data() + e, "Comp", 4) != 0) continue;
    const size_t offset = static_cast<size_t>(read_le<int64_t>(b, e + 4));
    const size_t size = static_cast<size_t>(read_le<int64_t>(b, e + 12));
    std::vector<float> state(size / 4);
    for (size_t k = 0; k < state.size(); ++k) state[k] = read_le<float>(b, offset + 4 * k);
    return state;
  }
  return {};
}

}  // namespace

// As a user would: a factory preset chosen by its name, three controls
// edited, the session saved, closed and opened again. The reopened plug-in
// holds the edits on Ardour's side and in the processor (whose own state
// Ardour saves once more after reopening); a fresh instance shows the real
// defaults.
TEST(Vst3Ardour, PresetByNameAndReopenedSession) {
  if (!ardour_available()) KD19_SKIP_UNLESS_CI("Ardour 7 or sox is not installed");
  ArdourSandbox box;
  const auto bundle = box.install(".vst3/KD19.vst3", KD19_VST3_BUNDLE);
  box.run("/usr/lib/ardour7/ardour-vst3-scanner -f " + quote(bundle.string()), 60);

  // Ardour's indices: 0 ... 8 the controls, 11 "Bypass", 12 the host bypass.
  const SessionRoundTrip s =
      session_round_trip(box, {"Quillmar KD19 VST3", "VST3", 11}, "Factory Preset 01", {{4, 0.9}, {6, 0.8}, {8, 1.0}});
  const float light[12] = {0.5f, 0.5f, 0.3f, 0.3f, 0.39f, 0.39f, 0.2f, 0.2f, 0.5f, 0, 0, 1.0f};
  float edited[12];
  std::memcpy(edited, light, sizeof(edited));
  edited[4] = 0.9f, edited[6] = 0.8f, edited[8] = 1.0f;
  for (const char* phase : {"fresh", "preset", "edited", "reopened"})
    ASSERT_EQ(s.values.count(phase), 1u) << phase << "\n" << s.log;
  EXPECT_NEAR(s.values.at("fresh").at(0), 64.0 / 99.0, 1e-6) << "meter selection Zero";
  EXPECT_NEAR(s.values.at("fresh").at(2), 0.3, 1e-6) << "-14 dB";
  EXPECT_NEAR(s.values.at("fresh").at(8), 64.0 / 99.0, 1e-6) << "Linked";
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 11}) {
    EXPECT_NEAR(s.values.at("preset").at(i), light[i], 1e-6) << "preset, parameter " << i;
    EXPECT_NEAR(s.values.at("edited").at(i), edited[i], 1e-6) << "edited, parameter " << i;
    EXPECT_NEAR(s.values.at("reopened").at(i), edited[i], 1e-6) << "reopened, parameter " << i;
  }
  const std::vector<float> state = component_state_in_session(s.reopened_session);
  ASSERT_EQ(state.size(), 13u) << "no component state in the reopened session";
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 11})
    EXPECT_EQ(state[static_cast<size_t>(i)], edited[i]) << "the reopened processor, parameter " << i;
}

// A factory program chosen while the transport rolls with every parameter
// in an automation mode, as a user does in Ardour. Write: every parameter
// takes the whole program, the lanes record it and a second pass plays it
// back, as KD19.so's do. Touch and Latch: each lane records the program's
// value inside its edit, and the program is applied whole or not at all;
// the lanes then go back to the old values as they do when Ardour itself
// touches and sets the same values, with nothing from the plug-in (why:
// test_vst2_ardour).
TEST(Vst3Ardour, ProgramChosenWhileAutomationIsWritten) {
  if (!ardour_available()) KD19_SKIP_UNLESS_CI("Ardour 7 or sox is not installed");
  ArdourSandbox box;
  const auto bundle = box.install(".vst3/KD19.vst3", KD19_VST3_BUNDLE);
  box.run("/usr/lib/ardour7/ardour-vst3-scanner -f " + quote(bundle.string()), 60);
  // Ardour's indices: 0 ... 8 the controls, 11 "Bypass" (switched out
  // before, so the program changes every control), 12 the host bypass.
  const std::map<int, double> heavy = {{0, 0.5},  {1, 0.5}, {2, 0.4}, {3, 0.4}, {4, 0.68},
                                       {5, 0.68}, {6, 0.2}, {7, 0.2}, {8, 0.5}, {11, 1.0}};
  for (const char* mode : {"Write", "Touch", "Latch"}) {
    std::string log;
    const AutomationPasses passes =
        program_automation(box, {"Quillmar KD19 VST3", "VST3", 11}, mode, "Factory Preset 02", &log);
    EXPECT_EQ(program_automation_faults(passes, mode, heavy, {12}), "") << mode << "\n" << log;
    if (std::string(mode) == "Write") continue;
    std::string own_log;
    const AutomationPasses own =
        host_touch_automation(box, {"Quillmar KD19 VST3", "VST3", 11}, mode, "Factory Preset 02", heavy, &own_log);
    EXPECT_EQ(lane_differences(passes, own, {0, 1, 2, 3, 4, 5, 6, 7, 8, 11}), "") << mode << "\n" << own_log;
  }
}
