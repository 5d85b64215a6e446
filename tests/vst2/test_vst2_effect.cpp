// The Linux build's effect through the binary interface: parameter names and
// texts, programs, vendor strings, the dispatcher's own opcodes, capability
// replies, the gain-reduction query, host bypass and hostile host input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>

#include "CPlug.h"
#include "plug_editor.h"
#include "vst2_test_host.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback);

namespace {

class Effect : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(host.load(VSTPluginMain)) << host.error();
    host.start();
    host.calls.clear();
  }
  Vst2TestHost host;
};

TEST(Vst2Entry, RecordAnnouncesTheEffect) {
  Vst2TestHost host;
  ASSERT_TRUE(host.load(VSTPluginMain));
  AEffect* e = host.effect();
  EXPECT_EQ(e->uniqueID, kd19_fourcc('k', 'd', '1', 'e'));
  EXPECT_EQ(e->numPrograms, 9);
  EXPECT_EQ(e->numParams, 11);
  EXPECT_EQ(e->numInputs, 2);
  EXPECT_EQ(e->numOutputs, 2);
  EXPECT_NE(e->flags & effFlagsCanReplacing, 0);
  EXPECT_EQ(e->flags & effFlagsCanDoubleReplacing, 0);
  EXPECT_EQ(e->flags & effFlagsProgramChunks, 0);
  // This build has no panel: no editor is announced and none opens.
  EXPECT_EQ(e->flags & effFlagsHasEditor, 0);
  EXPECT_EQ(host.dispatch(effEditOpen), 0);
  ASSERT_FALSE(host.calls.empty());
  EXPECT_EQ(host.calls.front().opcode, audioMasterVersion);
}

TEST(Vst2Entry, NoHostOrNoVersionAnswerMakesNoEffect) {
  EXPECT_EQ(VSTPluginMain(nullptr), nullptr);
  auto silent = [](AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) -> VstIntPtr { return 0; };
  EXPECT_EQ(VSTPluginMain(silent), nullptr);
}

TEST_F(Effect, NamesTextsAndDefaults) {
  const char* names[] = {"Meter Sel:L",  "Meter Sel:R",  "Inp Gain:L", "Inp Gain:R", "Threshold:L", "Threshold:R",
                         "Time Const:L", "Time Const:R", "Mode",       "Effect",     "UI Size"};
  const char* texts[] = {"Zero", "Zero", "-14 dB", "-14 dB", "0.0", "0.0", "01", "01", "Linked", "In ", "X 1.00"};
  const float values[] = {64 / 99.f, 64 / 99.f, 0.3f, 0.3f, 0, 0, 0, 0, 64 / 99.f, 1.0f, 0};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(host.param_name(i), names[i]) << i;
    EXPECT_EQ(host.param_display(i), texts[i]) << i;
    EXPECT_FLOAT_EQ(host.get(i), values[i]) << i;
    EXPECT_EQ(host.text(effGetParamLabel, i), "") << "no units";
  }
  // 11 and 12 are the meters, inside the plug-in only; past them nothing.
  for (int i : {11, 12, 13, -1}) {
    EXPECT_EQ(host.param_name(i), "#") << i;
    EXPECT_EQ(host.param_display(i), "#") << i;
    EXPECT_EQ(host.get(i), 0.0f) << i;
  }
}

TEST_F(Effect, DisplayTextsOfValues) {
  struct Case {
    int index;
    float v;
    const char* text;
  } cases[] = {
      {2, 0.3f, "-14 dB"},
      {2, 1.0f, "0 dB"},
      {2, 0.0f, "-20 dB"},
      {4, 0.39f, "3.9"},
      {6, 0.2f, "02"},
      {6, 1.0f, "06"},
      {8, 64 / 99.f, "Linked"},
      {8, 0.0f, "Left / Right"},
      {8, 1.0f, "Lat / Vert"},
      {0, 0.5f, "Zero"},
      {0, 1.0f, "Bal"},
      {0, 0.0f, "Bal"},
      {9, 0.5f, "Out"},
      {9, 0.51f, "In "},
      {10, 0.0f, "X 1.00"},
      {10, 1.5f, "X 2.00"},
      {10, -3.0f, "X 1.00"},
      {10, 0.25f, "X 1.25"},
      // A switch position past the table (above 1.0101) writes nothing.
      {0, 1.2f, "#"},
      {2, 1.2f, "#"},
      {6, 1.2f, "#"},
      {8, 1.2f, "#"},
      {8, -1.0f, "#"},
      {8, 1e30f, "#"},
      // NaN counts as 0.
      {8, std::numeric_limits<float>::quiet_NaN(), "Left / Right"},
  };
  for (const Case& c : cases) {
    host.set(c.index, c.v);
    EXPECT_EQ(host.param_display(c.index), c.text) << c.index << " at " << c.v;
  }
  host.set(4, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(host.get(4), 0.0f);
}

TEST_F(Effect, NineProgramsAndTheirNames) {
  const char* names[] = {"01 User Preset 1", "02 User Preset 2",     "03 User Preset 3",
                         "04 User Preset 4", "05 Master Buss Light", "06 Master Buss Heavy",
                         "07 Kick Fast",     "08 Vox Smooth",        "09 Vox Background"};
  for (int n = 0; n < 9; ++n) {
    EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, n, 0, nullptr), 0) << "null text";
    char buf[64] = "#";
    EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, n, 0, buf), 1);
    EXPECT_STREQ(buf, names[n]);
  }
  EXPECT_EQ(host.text(effGetProgramNameIndexed, 9), "#");
  EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, 9, 0, (void*)"x"), 0) << "out of range is no success";
  EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, -1, 0, (void*)"x"), 0);

  const float table[9][10] = {
      {64 / 99.f, 64 / 99.f, 0.3f, 0.3f, 0, 0, 0, 0, 64 / 99.f, 1},
      {64 / 99.f, 64 / 99.f, 0.3f, 0.3f, 0, 0, 0, 0, 64 / 99.f, 1},
      {64 / 99.f, 64 / 99.f, 0.3f, 0.3f, 0, 0, 0, 0, 64 / 99.f, 1},
      {64 / 99.f, 64 / 99.f, 0.3f, 0.3f, 0, 0, 0, 0, 64 / 99.f, 1},
      {0.5f, 0.5f, 0.3f, 0.3f, 0.39f, 0.39f, 0.2f, 0.2f, 0.5f, 1},
      {0.5f, 0.5f, 0.4f, 0.4f, 0.68f, 0.68f, 0.2f, 0.2f, 0.5f, 1},
      {0.5f, 0.5f, 0.6f, 0.6f, 0.6f, 0.6f, 0, 0, 0.5f, 1},
      {0.5f, 0.5f, 0.4f, 0.4f, 0.39f, 0.39f, 0.4f, 0.4f, 0.5f, 1},
      {0.5f, 0.5f, 0.3f, 0.3f, 0.7f, 0.3f, 0.4f, 0.4f, 1.0f, 1},
  };
  for (int n = 0; n < 9; ++n) {
    EXPECT_EQ(host.dispatch(effSetProgram, 0, n), 1);
    EXPECT_EQ(host.dispatch(effGetProgram), n);
    EXPECT_EQ(host.text(effGetProgramName), names[n]);
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(host.get(i), table[n][i]) << "program " << n << " value " << i;
  }
  EXPECT_EQ(host.param_display(4), "7.0");
  EXPECT_EQ(host.param_display(5), "3.0");
  EXPECT_EQ(host.param_display(8), "Lat / Vert");
}

TEST_F(Effect, SetProgramReportsTenValuesInOrderAndKeepsTheEditorSize) {
  host.set(10, 0.5f);
  host.calls.clear();
  host.dispatch(effSetProgram, 0, 8);
  const auto automation = host.calls_with(audioMasterAutomate);
  ASSERT_EQ(automation.size(), 10u);
  const float expected[10] = {0.5f, 0.5f, 0.3f, 0.3f, 0.7f, 0.3f, 0.4f, 0.4f, 1.0f, 1.0f};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(automation[i].index, i);
    EXPECT_FLOAT_EQ(automation[i].opt, expected[i]);
  }
  // Each value inside an edit of its own (hosts in a touch mode record
  // only there): begin, automate, end, parameter by parameter.
  std::vector<std::pair<VstInt32, VstInt32>> edits;
  for (const auto& c : host.calls)
    if (c.opcode == audioMasterBeginEdit || c.opcode == audioMasterAutomate || c.opcode == audioMasterEndEdit)
      edits.emplace_back(c.opcode, c.index);
  ASSERT_EQ(edits.size(), 30u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(edits[3 * i], std::make_pair(VstInt32{audioMasterBeginEdit}, VstInt32{i}));
    EXPECT_EQ(edits[3 * i + 1], std::make_pair(VstInt32{audioMasterAutomate}, VstInt32{i}));
    EXPECT_EQ(edits[3 * i + 2], std::make_pair(VstInt32{audioMasterEndEdit}, VstInt32{i}));
  }
  EXPECT_FLOAT_EQ(host.get(10), 0.5f);

  // Out-of-range numbers change nothing, including values that only wrap into range.
  host.calls.clear();
  for (VstIntPtr bad : {VstIntPtr(9), VstIntPtr(-1), (VstIntPtr(1) << 32) + 2}) host.dispatch(effSetProgram, 0, bad);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(host.dispatch(effGetProgram), 8);
}

TEST_F(Effect, EditsAreEditsOfTheCurrentProgram) {
  host.dispatch(effSetProgram, 0, 3);
  host.set(2, 0.6f);
  host.dispatch(effSetProgram, 0, 5);
  EXPECT_FLOAT_EQ(host.get(2), 0.4f);
  host.dispatch(effSetProgram, 0, 3);
  EXPECT_FLOAT_EQ(host.get(2), 0.6f);
}

TEST_F(Effect, ProgramNamesAreCutAndNullsRefused) {
  char longname[] = "A name that is far longer than twenty-three";
  EXPECT_EQ(host.dispatch(effSetProgramName, 0, 0, longname), 1);
  EXPECT_EQ(host.text(effGetProgramName), std::string(longname, 23));
  EXPECT_EQ(host.text(effGetProgramNameIndexed, 0), std::string(longname, 23));
  host.dispatch(effSetProgramName, 0, 0, nullptr);
  EXPECT_EQ(host.text(effGetProgramName), std::string(longname, 23));
  EXPECT_EQ(host.dispatch(effGetProgramName, 0, 0, nullptr), 0);
}

TEST_F(Effect, VendorAndDispatcherTable) {
  EXPECT_EQ(host.text(effGetEffectName), "KD19");
  EXPECT_EQ(host.text(effGetProductString), "KD19 Brackmoor 9 limiter");
  EXPECT_EQ(host.text(effGetVendorString), "QuillmarDSP");
  struct Case {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    VstIntPtr answer;
  } cases[] = {
      {effGetVendorVersion, 0, 0, 2340},
      {effGetVstVersion, 0, 0, 2400},
      {effEditIdle, 0, 0, 0},
      {effCanBeAutomated, 0, 0, 1},
      {effCanBeAutomated, 10, 0, 1},
      {effEditClose, 0, 0, 1},
      {effGetChunk, 0, 0, 0},
      {effGetTailSize, 0, 0, 0},
      {effProcessEvents, 0, 0, 1},
      {effSetBypass, 0, 0, 1},
      {effGetEffectName, 0, 0, 0},
      {effGetVendorString, 0, 0, 0},
      {effGetProductString, 0, 0, 0},
      {effCanDo, 0, 0, 0},
      {effVendorSpecific, 0, 0, 0},
      {effEditGetRect, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host.dispatch(c.opcode, c.index, c.value, nullptr), c.answer) << "opcode " << c.opcode;
  // The Linux build keeps the base class's stop (0, meters untouched).
  host.set(11, 0.25f);
  EXPECT_EQ(host.dispatch(effStopProcess), 0);
  EXPECT_EQ(host.dispatch(effMainsChanged, 0, 0), 0);
  float gr = 0;
  host.set(9, 1.0f);
  host.set(12, 0.25f);
  host.dispatch(effVendorSpecific, 0, kd19_fourcc('G', 'R', 'd', 'B'), &gr);
  EXPECT_FLOAT_EQ(gr, -15.0f) << "meters at 0.25 survive stop and mains off";
}

TEST_F(Effect, EditorRectangleWithoutAnEditor) { EXPECT_EQ(host.editor_rect(), (std::array<int, 4>{0, 0, 364, 662})); }

TEST_F(Effect, CapabilityTable) {
  struct Case {
    const char* what;
    VstIntPtr answer;
  } cases[] = {
      {"bypass", 1},
      {"supportsGainReductionInfo", 1},
      {"supportsViewResize", 0},
      {"supportsViewEmbedding", 0},
      {"supportsViewDpiScaling", 0},
      {"supportsSlaveEffects", 0},
      {"hasCockosViewAsConfig", 0},
      {"receiveVstEvents", 0},
      {"Bypass", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(host.can_do(c.what), c.answer) << c.what;
}

TEST_F(Effect, GainReductionQuerySequence) {
  host.set(9, 1.0f);
  host.set(11, 0.5f);
  host.set(12, 0.7f);
  EXPECT_FLOAT_EQ(host.gain_reduction(), -8.0f);
  host.set(12, 1.15f);
  EXPECT_FLOAT_EQ(host.gain_reduction(), -5.0f) << "1.15 counts as 1";
  host.set(12, 0.7f);
  EXPECT_FLOAT_EQ(host.gain_reduction(), -8.0f);

  host.dispatch(effSetBypass, 0, 1);
  float expected = -8.0f;
  int queries = 0;
  while (expected != 0.0f && queries < 100) {
    expected *= 0.75f;
    if (std::fabs(expected) < 0.001f) expected = 0.0f;
    EXPECT_FLOAT_EQ(host.gain_reduction(), expected) << "query " << queries;
    ++queries;
  }
  EXPECT_GT(queries, 3);
  EXPECT_LT(queries, 40);
  EXPECT_EQ(host.gain_reduction(), 0.0f);

  // Other vendor values answer 0 and write nothing.
  float untouched = 7.0f;
  EXPECT_EQ(host.dispatch(effVendorSpecific, 0, kd19_fourcc('G', 'R', 'd', 'b'), &untouched), 0);
  EXPECT_EQ(untouched, 7.0f);
}

TEST_F(Effect, EffectSwitchAndHostBypassAreIndependent) {
  host.dispatch(effSetBypass, 0, 1);
  host.set(9, 1.0f);
  EXPECT_FLOAT_EQ(host.get(9), 1.0f);
  EXPECT_EQ(host.param_display(9), "In ");
  host.set(11, 0.5f);
  host.set(12, 0.5f);
  EXPECT_EQ(host.gain_reduction(), 0.0f) << "the host's bypass keeps the effect out";
  host.dispatch(effSetBypass, 0, 0);
  EXPECT_FLOAT_EQ(host.gain_reduction(), -10.0f);
  host.set(9, 0.0f);
  EXPECT_FLOAT_EQ(host.gain_reduction(), -7.5f);
  // Bypass reports no automation: it is the host's own state.
  EXPECT_TRUE(host.calls_with(audioMasterAutomate).empty());
}

TEST_F(Effect, HostileSampleRatesAreAnswered) {
  for (float rate : {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    EXPECT_EQ(host.dispatch(effSetSampleRate, 0, 0, nullptr, rate), 0);
  std::vector<float> l(256, 0.5f), r(256, 0.5f);
  float* in[2] = {l.data(), r.data()};
  host.process(in, in, 256);
  for (float s : l) ASSERT_TRUE(std::isfinite(s));
}

// A host with floating-point traps unmasked hands over NaN (quiet and
// signalling), infinities and the float limit as every parameter's value and
// as its rate, then processes: nothing traps.
void hostile_values_to_the_effect() {
  Vst2TestHost host;
  if (!host.load(VSTPluginMain)) std::_Exit(2);
  host.start();
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::signaling_NaN(),
                          std::numeric_limits<float>::infinity(),  -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::max(),       -std::numeric_limits<float>::max()};
  std::vector<float> l(256, 0.5f), r(256, 0.5f);
  float* in[2] = {l.data(), r.data()};
  for (float v : values) {
    for (int index = 0; index < 13; ++index) {
      host.set(index, v);
      host.get(index);
      char text[256] = {};
      host.dispatch(effGetParamDisplay, index, 0, text);
    }
    host.dispatch(effSetSampleRate, 0, 0, nullptr, v);
    host.process(in, in, 256);
  }
  std::_Exit(0);
}

TEST(Vst2Effect, HostileValuesNeverTrap) {
  EXPECT_EXIT(hostile_values_to_the_effect(), ::testing::ExitedWithCode(0), "");
}

TEST(Vst2EditorIndex, X11NumberingMapsBothWays) {
  for (int i = 0; i <= 8; ++i) {
    EXPECT_EQ(kd19_vst2_index_from_editor(i), i);
    EXPECT_EQ(kd19_editor_index_from_vst2(i), i);
  }
  EXPECT_EQ(kd19_vst2_index_from_editor(9), 11);
  EXPECT_EQ(kd19_vst2_index_from_editor(10), 12);
  EXPECT_EQ(kd19_vst2_index_from_editor(11), 9);
  EXPECT_EQ(kd19_editor_index_from_vst2(9), 11);
  EXPECT_EQ(kd19_editor_index_from_vst2(11), 9);
  EXPECT_EQ(kd19_editor_index_from_vst2(12), 10);
  EXPECT_EQ(kd19_editor_index_from_vst2(10), -1);
  EXPECT_EQ(kd19_vst2_index_from_editor(12), -1);
  EXPECT_EQ(kd19_vst2_index_from_editor(-1), -1);
}

// The X11 editor hands its host each value in the parameter's own range; the
// effect takes fractions. The fraction must select the same switch position.
TEST(Vst2EditorIndex, EditorValuesBecomeTheEffectsFractions) {
  struct Case {
    int editor_index;
    float value;
    float fraction;
  };
  const Case cases[] = {
      {0, 2.0f * 64.0f / 99.0f, 64.0f / 99.0f},
      {1, 0.0f, 0.0f},
      {8, 2.0f, 1.0f},
      {2, 20.0f * 0.3f, 0.3f},
      {3, 20.0f, 1.0f},
      {4, 3.9f, 0.39f},
      {5, 10.0f, 1.0f},
      {6, 1.0f, 0.0f},
      {7, 5.0f * 0.4f + 1.0f, 0.4f},
      {11, 1.0f, 1.0f},
      {11, 0.0f, 0.0f},
      {9, 1.15f, 1.15f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(kd19_vst2_fraction_from_editor(c.editor_index, c.value), c.fraction, 1e-6f)
        << "editor index " << c.editor_index << ", value " << c.value;
  // Input gain 0.3 is position 6 (-14 dB) on both sides of the trip.
  EXPECT_EQ(CPlug::convert_switch_value(21, kd19_vst2_fraction_from_editor(2, 20.0f * 0.3f)), 6);
}

}  // namespace

// Every text the effect writes into a host's buffer stays within the length
// hosts give for its kind: parameter names, labels and texts within the
// SDK's extended 32 bytes (the longest are 13: "Time Const:L", "Left /
// Right"), program names within 24 (also after the host named a program
// with a longer text), the effect name within 32, vendor and product within
// 64. The buffer is filled with a marker first, so a write past the
// terminator shows too.
TEST_F(Effect, HostTextsStayWithinTheirBuffers) {
  auto written = [&](VstInt32 opcode, VstInt32 index, VstIntPtr value = 0) {
    char buf[256];
    std::memset(buf, 0x7F, sizeof(buf));
    host.dispatch(opcode, index, value, buf);
    size_t used = sizeof(buf);
    while (used > 0 && static_cast<unsigned char>(buf[used - 1]) == 0x7F) --used;
    return used;  // bytes touched, the terminator included
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  size_t longest = 0;
  for (int index = 0; index < CPlug::host_parameter_count; ++index) {
    for (float v : {0.0f, 0.01f, 0.3f, 0.5f, 0.76f, 0.99f, 1.0f, nan, -1e30f, 1e30f}) {
      host.set(index, v);
      for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
        const size_t n = written(opcode, index);
        EXPECT_LE(n, static_cast<size_t>(kVstExtMaxParamStrLen)) << opcode << " " << index << " " << v;
        longest = std::max(longest, n);
      }
    }
  }
  EXPECT_EQ(longest, 13u);
  char long_name[100];
  std::memset(long_name, 'n', sizeof(long_name) - 1);
  long_name[sizeof(long_name) - 1] = '\0';
  host.dispatch(effSetProgramName, 0, 0, long_name);
  EXPECT_LE(written(effGetProgramName, 0), static_cast<size_t>(kVstMaxProgNameLen));
  for (int program = 0; program < CPlug::program_count; ++program)
    EXPECT_LE(written(effGetProgramNameIndexed, program), static_cast<size_t>(kVstMaxProgNameLen)) << program;
  EXPECT_LE(written(effGetEffectName, 0), static_cast<size_t>(kVstMaxEffectNameLen));
  EXPECT_LE(written(effGetVendorString, 0), static_cast<size_t>(kVstMaxVendorStrLen));
  EXPECT_LE(written(effGetProductString, 0), static_cast<size_t>(kVstMaxProductStrLen));
}
