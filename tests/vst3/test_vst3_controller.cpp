// The edit controller through the binary interface (IEditController,
// IUnitInfo, IMidiMapping, IGainReductionInfo, IPlugView) with recording
// plug views standing in for the platform panels.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CPlugController.h"
#include "plug_factory.h"
#include "vst3_test_host.h"

using namespace vst3host;

namespace {

class RecordingView : public CPlugEditorView {
public:
  RecordingView(CPlugController* c, std::vector<std::string>* sink) : CPlugEditorView(c, nullptr), log(sink) {}
  tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override {
    return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kInvalidArgument;
  }
  void set_view_parameter(ParamID tag, float value) override {
    log->push_back("param " + std::to_string(tag) + " " + std::to_string(value));
  }
  void set_view_program_name(int index, const char* name) override {
    log->push_back("program " + std::to_string(index) + " " + (name ? name : "(null)"));
  }
  std::vector<std::string>* log;
};

struct Rig {
  PluginInstance inst;
  IEditController* ec = nullptr;
  CPlugController* controller = nullptr;
  Rig() {
    IPluginFactory* f = kd19_get_plugin_factory();
    EXPECT_TRUE(inst.create(f));
    f->release();
    ec = inst.controller;
    controller = dynamic_cast<CPlugController*>(ec);
    EXPECT_TRUE(inst.setup(48000.0, 512));
    EXPECT_TRUE(inst.activate());  // a host running the plug-in
    inst.handler.log.clear();
    inst.handler.performed.clear();
  }
  std::string text(ParamID tag, double v) {
    String128 s = {};
    EXPECT_EQ(ec->getParamStringByValue(tag, v, s), kResultOk);
    return to_utf8(s);
  }
  template <class I>
  I* as() {
    I* p = nullptr;
    EXPECT_EQ(ec->queryInterface(I::iid, reinterpret_cast<void**>(&p)), kResultOk);
    return p;
  }
};

// A rig with one recording view attached; `reentrant` makes the host answer
// each edit by setting the parameter again, as JUCE does.
struct ViewRig : Rig {
  explicit ViewRig(bool reentrant) : view(new RecordingView(controller, &view_log)) {
    if (reentrant) inst.handler.answer_edits_with(ec);
    EXPECT_EQ(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultOk);
  }
  ~ViewRig() {
    view->removed();
    view->release();
  }
  std::vector<std::string> view_log;
  RecordingView* view;
};

std::vector<unsigned char> floats_to_bytes(const std::vector<float>& v) {
  std::vector<unsigned char> b(v.size() * 4);
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

}  // namespace

TEST(Vst3Controller, ParameterTable) {
  Rig rig;
  struct Row {
    ParamID tag;
    const char* title;
    int32 steps;
    double def;
    int32 flags;
  } rows[] = {
      // The defaults are a fresh processor's values: Zero, -14 dB, Linked,
      // effect in and meters at 1.0 in this build.
      {0, "Meter Sel:L", 0, 64.0f / 99.0f, 1},
      {1, "Meter Sel:R", 0, 64.0f / 99.0f, 1},
      {2, "Inp Gain:L", 0, 0.3f, 1},
      {3, "Inp Gain:R", 0, 0.3f, 1},
      {4, "Threshold:L", 0, 0.0, 1},
      {5, "Threshold:R", 0, 0.0, 1},
      {6, "Time Const:L", 0, 0.0, 1},
      {7, "TimeConst:R", 0, 0.0, 1},
      {8, "Mode", 0, 64.0f / 99.0f, 1},
      {9, "VUMeter:L", 0, 1.0, 2},
      {10, "VUMeter:R", 0, 1.0, 2},
      {11, "Bypass", 0, 1.0, 1},
      {12, "Preset", 5, 0.0, 1 | 1 << 15},
      {97, "Host Bypass", 1, 0.0, 1 | 1 << 16},
  };
  ASSERT_EQ(rig.ec->getParameterCount(), 14);
  for (int i = 0; i < 14; ++i) {
    ParameterInfo info{};
    ASSERT_EQ(rig.ec->getParameterInfo(i, info), kResultOk);
    EXPECT_EQ(info.id, rows[i].tag);
    EXPECT_EQ(to_utf8(info.title), rows[i].title);
    EXPECT_EQ(to_utf8(info.units), "");
    EXPECT_EQ(info.stepCount, rows[i].steps) << rows[i].title;
    EXPECT_EQ(info.defaultNormalizedValue, rows[i].def) << rows[i].title;
    EXPECT_EQ(info.flags, rows[i].flags) << rows[i].title;
    EXPECT_EQ(info.unitId, kRootUnitId);
    EXPECT_EQ(rig.ec->getParamNormalized(rows[i].tag), rows[i].def) << "a fresh controller holds its defaults";
  }
  // and so shows what a fresh processor does.
  EXPECT_EQ(rig.text(0, rig.ec->getParamNormalized(0)), "Zero");
  EXPECT_EQ(rig.text(2, rig.ec->getParamNormalized(2)), "-14 dB");
  EXPECT_EQ(rig.text(8, rig.ec->getParamNormalized(8)), "Linked");
  ParameterInfo info{};
  EXPECT_NE(rig.ec->getParameterInfo(14, info), kResultOk);

  IUnitInfo* units = rig.as<IUnitInfo>();
  ASSERT_NE(units, nullptr);
  ASSERT_EQ(units->getUnitCount(), 1);
  UnitInfo unit{};
  ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
  EXPECT_EQ(unit.id, 0);
  EXPECT_EQ(unit.parentUnitId, -1);
  EXPECT_EQ(to_utf8(unit.name), "Root");
  EXPECT_EQ(unit.programListId, 12);
  units->release();
}

TEST(Vst3Controller, DisplayTexts) {
  Rig rig;
  struct Case {
    ParamID tag;
    double value;
    const char* text;
  } cases[] = {
      {0, 64.0 / 99.0, "Zero"},
      {0, 0.3, "Bal"},
      {1, 0.76, "Bal"},
      {2, 0.3, "-14 dB"},
      {3, 1.0, "0 dB"},
      {2, 0.0, "-20 dB"},
      {4, 0.39, "3.9"},
      {5, 1.0, "10.0"},
      {6, 0.0, "01"},
      {7, 1.0, "06"},
      {8, 0.0, "Left / Right"},
      {8, 0.5, "Linked"},
      {8, 1.0, "Lat / Vert"},
      {9, 1.15, "3.0 dB"},
      {10, 0.0, "-20.0 dB"},
      {11, 1.0, "In "},
      {11, 0.5, "Out"},
      {97, 0.6, "On"},
      {97, 0.5, "Off"},
      {12, 0.5, "0.5000"},
      // NaN and out-of-range values give the end positions.
      {2, std::numeric_limits<double>::quiet_NaN(), "-20 dB"},
      {2, 1e300, "0 dB"},
      {6, -1e300, "01"},
  };
  for (const Case& k : cases) EXPECT_EQ(rig.text(k.tag, k.value), k.text) << k.tag << " " << k.value;
  ParamValue v = 0;
  String128 s = {};
  EXPECT_EQ(rig.ec->getParamValueByString(2, s, v), kResultFalse);
}

const float kKickFast[12] = {0.5f, 0.5f, 0.6f, 0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.5f, 0, 0, 1.0f};

// What a view receives for program 3: the ten values, then the name.
std::vector<std::string> kick_fast_view_log() {
  std::vector<std::string> expect;
  for (int tag : {0, 1, 2, 3, 4, 5, 6, 7, 11, 8})
    expect.push_back("param " + std::to_string(tag) + " " + std::to_string(kKickFast[tag]));
  expect.push_back("program 3 Kick Fast");
  return expect;
}

// The whole edits (begin, perform, end of one tag, none inside another) at
// the host's log from entry `*at` on, which is left after them; what is
// wrong goes to `faults`.
std::multiset<int> whole_edits(const std::vector<std::string>& log, size_t* at, std::string* faults) {
  std::multiset<int> tags;
  for (size_t& i = *at; i < log.size() && log[i].rfind("begin ", 0) == 0; i += 3) {
    const std::string tag = log[i].substr(6);
    if (i + 2 >= log.size() || log[i + 1] != "perform " + tag || log[i + 2] != "end " + tag)
      *faults += "the edit of " + tag + " at " + std::to_string(i) + " is not whole; ";
    tags.insert(std::stoi(tag));
  }
  return tags;
}

// What the host ends with after a program's report, from its log entry
// `first` and performed value `first_value` on: each of the ten values once,
// as a whole edit, at the controller's (the program's) value, then the
// program-list change naming the program, and nothing more. The order of
// the edits is the controller's own business. Empty when all holds.
std::string program_report_faults(const ComponentHandler& h, size_t first, size_t first_value, int program,
                                  IEditController* ec) {
  std::string faults;
  size_t at = first;
  if (whole_edits(h.log, &at, &faults) != std::multiset<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 11})
    faults += "not each of the ten values once; ";
  if (at + 1 != h.log.size() || h.log[at] != "programlist 12 " + std::to_string(program))
    faults += "no program-list change for " + std::to_string(program) + " at the end; ";
  if (h.performed.size() != first_value + 10) faults += "not ten values performed; ";
  for (size_t k = first_value; k < h.performed.size(); ++k)
    if (h.performed[k].second != ec->getParamNormalized(h.performed[k].first))
      faults += "tag " + std::to_string(h.performed[k].first) + " performed at another value; ";
  return faults;
}

// A program chosen by the host (k / 5 selects program k): the controller
// takes the values, shows them on every view and reports each value once to
// the host as an edit of its own, as a VST2 program change reaches a host,
// so that a host writing automation records the whole program. "Preset"
// itself is not reported back, and nothing asks the host to read its values
// again (a host may hold a lock while it sets the program that such a
// request takes too), neither then nor after a component state. A host that
// answers every edit by setting the parameter again (JUCE) finds the value
// in place: no recursion, no second report.
TEST(Vst3Controller, HostProgramChoice) {
  for (bool reentrant : {false, true}) {
    ViewRig rig(reentrant);
    std::vector<std::string>& view_log = rig.view_log;

    ASSERT_EQ(rig.ec->setParamNormalized(12, 0.6), kResultOk);
    EXPECT_EQ(program_report_faults(rig.inst.handler, 0, 0, 3, rig.ec), "") << reentrant;
    for (const auto& [tag, value] : rig.inst.handler.performed) EXPECT_EQ(value, kKickFast[tag]) << tag;
    EXPECT_EQ(rig.inst.handler.answers, 0) << "each value was in place before its edit";
    EXPECT_EQ(rig.inst.handler.deepest_reentry, 0);
    std::vector<std::string> expect_view = kick_fast_view_log();
    expect_view.push_back("param 12 " + std::to_string(0.6f));
    EXPECT_EQ(view_log, expect_view);
    for (int tag : {0, 1, 2, 3, 4, 5, 6, 7, 8, 11})
      EXPECT_EQ(rig.ec->getParamNormalized(static_cast<ParamID>(tag)), kKickFast[tag]) << tag;

    rig.inst.handler.log.clear();
    rig.ec->setParamNormalized(4, 0.6);  // the host passing a value on
    EXPECT_TRUE(rig.inst.handler.log.empty()) << "nothing more goes to the host";
  }

  Rig rig;
  struct Case {
    double value;
    int program;
  } cases[] = {{0.0, 0},  {0.2, 1},  {0.4, 2},
               {0.6, 3},  {0.8, 4},  {1.0, 5},
               {0.55, 3}, {0.49, 2}, {std::numeric_limits<double>::quiet_NaN(), 0},
               {7.0, 5},  {-3.0, 0}};
  for (const Case& k : cases) {
    rig.inst.handler.log.clear();
    const size_t values_before = rig.inst.handler.performed.size();
    rig.ec->setParamNormalized(12, k.value);
    EXPECT_EQ(program_report_faults(rig.inst.handler, 0, values_before, k.program, rig.ec), "") << k.value;
  }
  // A host restoring a session re-selects the last program and hands over
  // the state straight after: the values in which the state differs from
  // the program go to the host as edits as well, so that it keeps the
  // state's. A call between the two makes the state an ordinary one.
  for (bool call_between : {false, true}) {
    rig.ec->setParamNormalized(12, 0.2);
    if (call_between) rig.ec->setParamNormalized(9, 0.7);
    rig.inst.handler.log.clear();
    ASSERT_TRUE(rig.inst.sync_controller_from_component());  // a fresh processor's values
    std::string faults;
    size_t at = 0;
    const std::multiset<int> edited = whole_edits(rig.inst.handler.log, &at, &faults);
    EXPECT_EQ(faults, "");
    EXPECT_EQ(at, rig.inst.handler.log.size()) << "only edits";
    const std::multiset<int> differing = {0, 1, 4, 5, 6, 7, 8};  // the state's values unlike program 1's
    EXPECT_EQ(edited, call_between ? std::multiset<int>() : differing) << call_between;
    if (!call_between) {
      EXPECT_EQ(rig.ec->getParamNormalized(8), static_cast<double>(64.0f / 99.0f));
      double host_has = -1;
      for (const auto& [tag, value] : rig.inst.handler.performed)
        if (tag == 8) host_has = value;
      EXPECT_EQ(host_has, static_cast<double>(64.0f / 99.0f)) << "the last value the host has for it";
    }
  }
  // A program set while the processor is inactive is a host restoring a
  // session: shown, not reported; the host reads the values after the
  // state it restores next, or is asked to with its next call.
  for (bool state_follows : {true, false}) {
    rig.inst.deactivate();
    rig.inst.handler.log.clear();
    rig.ec->setParamNormalized(12, 0.2);
    EXPECT_EQ(rig.inst.handler.log, std::vector<std::string>{"programlist 12 1"});
    EXPECT_EQ(rig.ec->getParamNormalized(4), 0.39f);
    if (state_follows) {
      ASSERT_TRUE(rig.inst.sync_controller_from_component());
      for (ParamID tag : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 11u, 97u}) rig.ec->getParamNormalized(tag);
    }
    rig.ec->setParamNormalized(9, 0.7);
    EXPECT_EQ(rig.inst.handler.log.back(), state_follows ? "programlist 12 1" : "restart 4");
    ASSERT_TRUE(rig.inst.activate());
  }
  char name[64];
  rig.controller->getFactoryPresetName(9, name);
  EXPECT_STREQ(name, "Vox Background");
  rig.controller->getFactoryPresetName(-1, name);
  EXPECT_STREQ(name, "Factory Defaults");
}

// A program stepped on the panel is the user's choice: reported as an edit
// of "Preset", then shown and reported as for the host's choice. Hosts that
// answer an edit by setting the parameter again from inside it (as JUCE
// does) do not make it recurse, and a second panel step from inside the
// report is dropped.
TEST(Vst3Controller, PanelProgramStep) {
  for (bool reentrant : {false, true}) {
    ViewRig rig(reentrant);
    std::vector<std::string>& view_log = rig.view_log;
    rig.inst.handler.on_perform = [&](ParamID) { rig.controller->select_program_from_panel(1); };

    rig.controller->select_program_from_panel(3);
    const std::vector<std::string> preset_edit = {"begin 12", "perform 12", "end 12"};
    ASSERT_GE(rig.inst.handler.log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(rig.inst.handler.log.begin(), rig.inst.handler.log.begin() + 3), preset_edit);
    EXPECT_EQ(program_report_faults(rig.inst.handler, 3, 1, 3, rig.ec), "") << reentrant;
    EXPECT_EQ(rig.inst.handler.performed.front(), std::make_pair(ParamID{12}, 0.6));
    EXPECT_EQ(rig.inst.handler.answers, reentrant ? 1 : 0) << "the host answered the 'Preset' edit";
    EXPECT_EQ(rig.inst.handler.deepest_reentry, 0) << "no edit is reported from inside an edit";
    std::vector<std::string> expect_view = {"param 12 " + std::to_string(0.6f)};
    if (reentrant) expect_view.push_back(expect_view.front());  // the host's answer
    const std::vector<std::string> shown = kick_fast_view_log();
    expect_view.insert(expect_view.end(), shown.begin(), shown.end());
    EXPECT_EQ(view_log, expect_view) << reentrant;
    EXPECT_EQ(rig.ec->getParamNormalized(12), 0.6);
    for (int tag : {0, 1, 2, 3, 4, 5, 6, 7, 8, 11})
      EXPECT_EQ(rig.ec->getParamNormalized(static_cast<ParamID>(tag)), kKickFast[tag]) << tag;
    rig.inst.handler.on_perform = nullptr;
  }
  // The user's step is reported also while the host runs no processing.
  ViewRig rig(false);
  rig.inst.deactivate();
  rig.inst.handler.log.clear();
  rig.controller->select_program_from_panel(3);
  ASSERT_GE(rig.inst.handler.log.size(), 3u);
  EXPECT_EQ(rig.inst.handler.log[1], "perform 12");
  EXPECT_EQ(program_report_faults(rig.inst.handler, 3, 1, 3, rig.ec), "");
}

TEST(Vst3Controller, ProgramListAndNames) {
  Rig rig;
  IUnitInfo* units = rig.as<IUnitInfo>();
  ASSERT_EQ(units->getProgramListCount(), 1);
  ProgramListInfo list{};
  ASSERT_EQ(units->getProgramListInfo(0, list), kResultTrue);
  EXPECT_EQ(list.id, 12);
  EXPECT_EQ(list.programCount, 6);
  EXPECT_EQ(to_utf8(list.name), "Factory Presets");
  EXPECT_EQ(units->getProgramListInfo(1, list), kResultFalse);
  String128 name = {};
  ASSERT_EQ(units->getProgramName(12, 0, name), kResultTrue);
  EXPECT_EQ(to_utf8(name), "Factory Defaults");
  ASSERT_EQ(units->getProgramName(12, 7, name), kResultTrue);
  EXPECT_EQ(to_utf8(name), "Factory Preset 07");
  EXPECT_EQ(units->getProgramName(11, 1, name), kResultFalse);
  units->release();
}

// Tags 98 and 99 carry the editor size: stored (at least 702 x 364), never
// passed to the host or the views.
TEST(Vst3Controller, EditorSizeTags) {
  Rig rig;
  std::vector<std::string> view_log;
  auto* view = new RecordingView(rig.controller, &view_log);
  view->attached(nullptr, kPlatformTypeX11EmbedWindowID);
  struct Case {
    ParamID tag;
    double value;
    int width, height;
  } cases[] = {
      {98, 801.4, 801, 364},
      {99, 500.6, 801, 501},
      {98, 600.0, 702, 501},
      {99, 12.0, 702, 364},
      {98, std::numeric_limits<double>::quiet_NaN(), 702, 364},
      {98, 1e300, 1 << 20, 364},
      {98, 1404.0, 1404, 364},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(rig.ec->setParamNormalized(k.tag, k.value), kResultOk);
    EXPECT_EQ(rig.controller->editor_width(), k.width) << k.value;
    EXPECT_EQ(rig.controller->editor_height(), k.height) << k.value;
  }
  EXPECT_TRUE(rig.inst.handler.log.empty());
  EXPECT_TRUE(view_log.empty());
  // This build has no platform view.
  EXPECT_EQ(rig.ec->createView("editor"), nullptr);
  EXPECT_EQ(rig.ec->createView("other"), nullptr);
  EXPECT_EQ(rig.ec->createView(nullptr), nullptr);
  view->removed();
  view->release();
}

// A host with floating-point traps unmasked hands the controller NaN (quiet
// and signalling), infinities and absurd magnitudes as every tag's value,
// to set and to show: nothing traps.
void hostile_values_to_the_controller() {
  Rig rig;
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::signaling_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           1e300,
                           -1e300};
  for (double v : values) {
    for (ParamID tag = 0; tag <= 100; ++tag) {
      String128 s = {};
      rig.ec->getParamStringByValue(tag, v, s);
      rig.ec->setParamNormalized(tag, v);
    }
  }
  std::_Exit(0);
}

TEST(Vst3Controller, HostileValuesNeverTrap) {
  EXPECT_EXIT(hostile_values_to_the_controller(), ::testing::ExitedWithCode(0), "");
}

// A view attached twice is kept once; removed or destroyed views leave the
// list, so later changes never reach them.
TEST(Vst3Controller, ViewList) {
  Rig rig;
  std::vector<std::string> a_log, b_log;
  auto* a = new RecordingView(rig.controller, &a_log);
  auto* b = new RecordingView(rig.controller, &b_log);
  EXPECT_EQ(a->attached(nullptr, kPlatformTypeHWND), kResultFalse);
  EXPECT_EQ(rig.controller->attached_view_count(), 0u);
  a->attached(nullptr, kPlatformTypeX11EmbedWindowID);
  a->attached(nullptr, kPlatformTypeX11EmbedWindowID);
  b->attached(nullptr, kPlatformTypeX11EmbedWindowID);
  EXPECT_EQ(rig.controller->attached_view_count(), 2u);
  rig.ec->setParamNormalized(4, 0.25);
  EXPECT_EQ(a_log.size(), 1u) << "a twice-attached view gets each change once";
  EXPECT_EQ(b_log.size(), 1u);

  a->removed();
  EXPECT_EQ(rig.controller->attached_view_count(), 1u);
  b->release();  // destroyed while attached
  EXPECT_EQ(rig.controller->attached_view_count(), 0u);
  rig.ec->setParamNormalized(4, 0.5);  // reaches nobody (the sanitizer build checks b)
  EXPECT_EQ(a_log.size(), 1u);
  // Unknown tags fail but still reach the views.
  a->attached(nullptr, kPlatformTypeX11EmbedWindowID);
  EXPECT_EQ(rig.ec->setParamNormalized(50, 0.5), kResultFalse);
  EXPECT_EQ(a_log.back(), "param 50 " + std::to_string(0.5f));
  a->removed();
  a->release();
  // terminate empties the list.
  auto* c = new RecordingView(rig.controller, &a_log);
  c->attached(nullptr, kPlatformTypeX11EmbedWindowID);
  rig.ec->terminate();
  EXPECT_EQ(rig.controller->attached_view_count(), 0u);
  c->release();
}

// A host may remove and release a view on a worker while its UI thread is
// inside the controller's walk of the views (a value, a program, a state),
// and wait for that worker there. The walk keeps every view it began with
// alive until it is done and never holds the list while it calls a view.
// Rows: which view goes (the one being called, or the next one), through
// which walk.
namespace {
struct GoingView : RecordingView {
  GoingView(CPlugController* c, std::vector<std::string>* sink, bool* gone) : RecordingView(c, sink), gone_flag(gone) {}
  ~GoingView() override { *gone_flag = true; }
  void set_view_parameter(ParamID tag, float value) override {
    if (on_first_value) {
      auto once = std::move(on_first_value);
      on_first_value = nullptr;
      once();
    }
    // Still ours when the host's worker is done with it.
    EXPECT_FALSE(*gone_flag) << "a value reached a view the host had already deleted";
    if (!*gone_flag) RecordingView::set_view_parameter(tag, value);
  }
  std::function<void()> on_first_value;
  bool* gone_flag;
};
}  // namespace

TEST(Vst3Controller, ViewRemovedAndReleasedOnAWorkerDuringAWalk) {
  struct Walk {
    const char* name;
    std::function<void(Rig&)> run;
  };
  const Walk walks[] = {
      {"a value", [](Rig& r) { r.ec->setParamNormalized(4, 0.25); }},
      {"a program from the panel", [](Rig& r) { r.controller->select_program_from_panel(2); }},
  };
  for (const Walk& walk : walks) {
    for (int victim = 0; victim < 2; ++victim) {
      SCOPED_TRACE(std::string(walk.name) + (victim == 0 ? ", the view being called goes" : ", the next view goes"));
      Rig rig;
      std::vector<std::string> a_log, b_log;
      bool a_gone = false, b_gone = false;
      auto* a = new GoingView(rig.controller, &a_log, &a_gone);
      auto* b = new GoingView(rig.controller, &b_log, &b_gone);
      a->attached(nullptr, kPlatformTypeX11EmbedWindowID);
      b->attached(nullptr, kPlatformTypeX11EmbedWindowID);
      GoingView* going = victim == 0 ? a : b;
      // The UI thread, inside a view's first value, waits for the worker.
      a->on_first_value = [going] {
        std::thread worker([going] {
          going->removed();
          going->release();
        });
        worker.join();
      };
      walk.run(rig);
      EXPECT_TRUE(victim == 0 ? a_gone : b_gone) << "the view goes once the walk lets go of it";
      EXPECT_EQ(rig.controller->attached_view_count(), 1u);
      GoingView* stays = victim == 0 ? b : a;
      stays->removed();
      stays->release();
    }
  }
}

// The component state: 12 floats required, the 13th optional, read from
// the stream's current position; the values reach the views. The meter
// readings in it are history: the meters keep what the processor sent.
TEST(Vst3Controller, ComponentState) {
  const std::vector<float> saved = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.25f, 1.15f, 0.0f, 1.0f};
  struct Case {
    size_t bytes;
    tresult result;
    double host_bypass;
  } cases[] = {{52, kResultOk, 1.0}, {48, kResultOk, 0.0}, {51, kResultOk, 0.0}, {44, kResultFalse, 0.0}};
  for (const Case& k : cases) {
    Rig rig;
    double before = rig.ec->getParamNormalized(2);
    std::vector<unsigned char> bytes = {9, 9, 9, 9, 9, 9, 9, 9};  // a header that is not ours
    std::vector<unsigned char> state = floats_to_bytes(saved);
    state.resize(k.bytes);
    bytes.insert(bytes.end(), state.begin(), state.end());
    MemoryStream s(bytes);
    s.position = 8;
    EXPECT_EQ(rig.ec->setComponentState(&s), k.result) << k.bytes;
    EXPECT_EQ(rig.ec->getParamNormalized(97), k.host_bypass) << k.bytes;
    if (k.result != kResultOk) {
      EXPECT_EQ(rig.ec->getParamNormalized(2), before);
      continue;
    }
    for (int tag = 0; tag < 9; ++tag)
      EXPECT_EQ(rig.ec->getParamNormalized(static_cast<ParamID>(tag)), saved[static_cast<size_t>(tag)]) << tag;
    EXPECT_EQ(rig.ec->getParamNormalized(9), 1.0) << "a fresh processor's reading, not the saved one";
    EXPECT_EQ(rig.ec->getParamNormalized(10), 1.0);
    EXPECT_EQ(rig.ec->getParamNormalized(11), 0.0);
  }
  // A setting that is NaN or outside 0 ... 1 refuses the whole state, as
  // the processor does; a NaN meter reading is left out like any other.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Bad {
    int index;
    float value;
    tresult result;
  } bad[] = {{8, nan, kResultFalse},   {11, nan, kResultFalse},  {12, nan, kResultFalse},
             {3, 1.01f, kResultFalse}, {5, -0.5f, kResultFalse}, {9, nan, kResultOk}};
  for (const Bad& k : bad) {
    Rig rig;
    std::vector<float> v = saved;
    v[static_cast<size_t>(k.index)] = k.value;
    MemoryStream s(floats_to_bytes(v));
    EXPECT_EQ(rig.ec->setComponentState(&s), k.result) << k.index;
    const double mode = k.result == kResultOk ? 0.9f : 64.0f / 99.0f;
    EXPECT_EQ(rig.ec->getParamNormalized(8), mode) << k.index;
    if (k.result == kResultOk) {
      EXPECT_EQ(rig.ec->getParamNormalized(9), 1.0);
    }
  }
  Rig rig;
  EXPECT_EQ(rig.ec->setComponentState(nullptr), kResultOk);
  MemoryStream empty;
  EXPECT_EQ(rig.ec->setState(&empty), kResultOk);
  EXPECT_EQ(rig.ec->getState(&empty), kResultOk);
  EXPECT_TRUE(empty.data.empty()) << "the controller keeps no state of its own";
}

// Hosts read the values a component state restored (Ardour after loading
// a session, JUCE after setting its state); one that does not (JUCE's
// preset path) is asked to, once, with its next call that is no program
// change. A host that read them, or a state that changed nothing (the first
// sync of a fresh instance), is asked nothing.
TEST(Vst3Controller, RestoredValuesAreReadOnce) {
  const std::vector<float> saved = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.25f, 0.75f, 0.0f, 1.0f};
  for (bool host_reads : {true, false}) {
    Rig rig;
    MemoryStream s(floats_to_bytes(saved));
    ASSERT_EQ(rig.ec->setComponentState(&s), kResultOk);
    EXPECT_TRUE(rig.inst.handler.log.empty()) << "not from inside the state load";
    if (host_reads)
      for (int32 i = 0; i < rig.ec->getParameterCount(); ++i) {
        ParameterInfo info{};
        rig.ec->getParameterInfo(i, info);
        rig.ec->getParamNormalized(info.id);
      }
    rig.ec->setParamNormalized(12, 0.2);  // a program change asks nothing
    const size_t program_report = rig.inst.handler.log.size();
    rig.ec->setParamNormalized(9, 0.7);  // the processor's meter, passed on
    rig.ec->setParamNormalized(10, 0.7);
    std::vector<std::string> after(rig.inst.handler.log.begin() + static_cast<long>(program_report),
                                   rig.inst.handler.log.end());
    EXPECT_EQ(after, host_reads ? std::vector<std::string>{} : std::vector<std::string>{"restart 4"}) << host_reads;
  }
  Rig rig;
  ASSERT_TRUE(rig.inst.sync_controller_from_component());
  rig.ec->setParamNormalized(9, 0.7);
  EXPECT_TRUE(rig.inst.handler.log.empty());
}

TEST(Vst3Controller, GainReductionAndMidiMapping) {
  Rig rig;
  IGainReductionInfo* gr = rig.as<IGainReductionInfo>();
  ASSERT_NE(gr, nullptr);
  // Effect in (tag 11 = 1, host bypass 0): mean meter in dB.
  rig.ec->setParamNormalized(9, 0.5);
  rig.ec->setParamNormalized(10, 0.5);
  EXPECT_FLOAT_EQ(gr->getGainReductionValueInDb(), -10.0);
  // Effect out: decays by a quarter per query until below 0.001.
  rig.ec->setParamNormalized(97, 1.0);
  double expect = -10.0;
  for (int i = 0; i < 40; ++i) {
    expect = static_cast<float>(expect) * 0.75f;
    if (std::fabs(expect) < 0.001) expect = 0.0;
    EXPECT_FLOAT_EQ(gr->getGainReductionValueInDb(), expect) << i;
  }
  EXPECT_EQ(gr->getGainReductionValueInDb(), 0.0);
  gr->release();

  IMidiMapping* midi = rig.as<IMidiMapping>();
  ASSERT_NE(midi, nullptr);
  ParamID id = 99;
  EXPECT_EQ(midi->getMidiControllerAssignment(0, 5, 7, id), kResultTrue);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(midi->getMidiControllerAssignment(1, 0, 7, id), kResultFalse);
  EXPECT_EQ(midi->getMidiControllerAssignment(0, 0, 1, id), kResultFalse);
  midi->release();

  IEditController2* ec2 = rig.as<IEditController2>();
  ASSERT_NE(ec2, nullptr);
  ec2->release();
}
