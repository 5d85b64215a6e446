// The program records while the host automates on its audio thread and
// switches programs on its user-interface thread: built with ThreadSanitizer,
// which fails the run on any unordered access. Then, with the other thread's
// call placed at an exact point (the editor is told of a change, or a thread
// has read a value and not yet applied it), where each value lands and what
// the core ends with.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "CPlug.h"
#include "plug_editor.h"

namespace {

// Stores what it is told, as the real editors do, and runs `hook` (set only
// while one thread drives the effect) when told of a parameter.
class HookEditor : public CPlugEditor {
public:
  explicit HookEditor(AudioEffect* effect) : CPlugEditor(effect) {}
  void setParameter(int index, float value) override {
    if (index >= 0 && index < 13) shown[index].store(value);
    if (hook) hook(index, value);
  }
  void setProgram(int program) override { shown_program.store(program); }
  void setHostEffEnable(float) override {}
  void set_plugin_name(const char*) override {}

  std::array<std::atomic<float>, 13> shown{};
  std::atomic<int> shown_program{-1};
  std::function<void(int, float)> hook;
};

VstIntPtr host_callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

struct Effect {
  CPlug plug{host_callback, CPlug::program_count, CPlug::host_parameter_count};
  HookEditor& editor() { return *static_cast<HookEditor*>(plug.getEditor()); }
};

// Runs f on a thread of its own and waits for it: the other thread's call at
// this exact point.
void on_other_thread(const std::function<void()>& f) { std::thread(f).join(); }

// The core's targets, which every parameter ends in.
struct CoreTargets {
  float gain_l, gain_r, thresh_l, thresh_r;
  int time_l, time_r, mode, meter_l, meter_r;
  bool comp_in;
  explicit CoreTargets(const CQvFx& c)
      : gain_l(c.input_atten_targetL.load()),
        gain_r(c.input_atten_targetR.load()),
        thresh_l(c.ac_thresh_targetL.load()),
        thresh_r(c.ac_thresh_targetR.load()),
        time_l(c.timeconst_targetL.load()),
        time_r(c.timeconst_targetR.load()),
        mode(c.mode_target.load()),
        meter_l(c.meter_mode_targetL.load()),
        meter_r(c.meter_mode_targetR.load()),
        comp_in(c.comp_in_target.load()) {}
  bool operator==(const CoreTargets&) const = default;
};

// Everything the effect shows for the current program equals its record.
void expect_settings_follow_current_record(Effect& fx) {
  const int current = fx.plug.get_cur_program();
  const CPlugProgram record = fx.plug.get_program(current);
  Effect reference;  // one thread: program `current` with the same values
  for (int i = 0; i < CPlugProgram::value_count; ++i) {
    EXPECT_EQ(fx.plug.getParameter(i), record.get_value(i)) << "parameter " << i;
    EXPECT_EQ(fx.editor().shown[i].load(), record.get_value(i)) << "parameter " << i;
    reference.plug.setParameter(i, record.get_value(i));
  }
  EXPECT_TRUE(CoreTargets(fx.plug.get_core()) == CoreTargets(reference.plug.get_core()));
}

void expect_same_values(const CPlugProgram& a, const CPlugProgram& b, int except) {
  for (int i = 0; i < CPlugProgram::value_count; ++i)
    if (i != except) {
      EXPECT_EQ(a.get_value(i), b.get_value(i)) << "value " << i;
    }
}

// Program 3 current, programs 3 and 5 as they were then, the automated value.
struct ThreeBeforeFive {
  Effect fx;
  CPlugProgram old_before, new_before;
  static constexpr float value = 0.8125f;
  bool fired = false;
  ThreeBeforeFive() {
    fx.plug.setProgram(3);
    old_before = fx.plug.get_program(3);
    new_before = fx.plug.get_program(5);
  }
};

// The host's user-interface thread switches programs; its audio thread
// automates every parameter after each block; the editor's own thread edits
// as the panel does (an automated edit of its own).
TEST(Vst2Programs, AutomationEditsAndProgramChangesOnThreeThreads) {
  Effect fx;
  std::atomic<bool> go{false};
  std::atomic<int> switches{0};
  constexpr int kSwitches = 3000;
  std::thread panel([&] {
    while (!go.load()) std::this_thread::yield();
    for (int n = 0; switches.load() < kSwitches; ++n) {
      fx.plug.setParameterAutomated(n % CPlugProgram::value_count, static_cast<float>(n % 37) / 36.0f);
    }
  });
  std::thread ui([&] {
    while (!go.load()) std::this_thread::yield();
    char name[kVstMaxProgNameLen];
    for (int n = 0; n < kSwitches; ++n) {
      fx.plug.dispatcher(effSetProgram, 0, n % CPlug::program_count, nullptr, 0.0f);
      fx.plug.dispatcher(effGetProgramName, 0, 0, name, 0.0f);
      if (fx.plug.dispatcher(effGetProgram, 0, 0, nullptr, 0.0f) < 0) ADD_FAILURE();
      switches.store(n + 1);
    }
  });
  // The audio thread: a block, then a new value of every automatable
  // parameter, until the other thread has made all its switches.
  std::array<float, 64> in{}, outL{}, outR{};
  float* ins[2] = {in.data(), in.data()};
  float* outs[2] = {outL.data(), outR.data()};
  go.store(true);
  for (int round = 0; switches.load() < kSwitches; ++round) {
    fx.plug.processReplacing(ins, outs, 64);
    for (int i = 0; i < CPlugProgram::value_count; ++i)
      fx.plug.setParameter(i, static_cast<float>((round * 7 + i * 3) % 101) / 100.0f);
  }
  ui.join();
  panel.join();
  expect_settings_follow_current_record(fx);
}

// Program 3 current; the user-interface thread switches to 5, and while the
// editor is told of parameter `during` the audio thread automates `automated`.
// The value arrived after the switch: it lands in program 5 and is what the
// effect ends with; program 3 keeps what it had.
TEST(Vst2Programs, AutomationDuringASwitchLandsInTheNewProgram) {
  struct Case {
    int during, automated;
  };
  for (const Case c : {Case{2, 2}, Case{2, 7}, Case{7, 2}, Case{0, 9}, Case{9, 4}}) {
    SCOPED_TRACE(testing::Message() << "told of " << c.during << ", automated " << c.automated);
    ThreeBeforeFive t;
    Effect& fx = t.fx;
    fx.editor().hook = [&](int index, float) {
      if (t.fired || index != c.during || fx.plug.get_cur_program() != 5) return;
      t.fired = true;
      on_other_thread([&] { fx.plug.setParameter(c.automated, t.value); });
    };
    fx.plug.setProgram(5);
    fx.editor().hook = nullptr;
    ASSERT_TRUE(t.fired);
    EXPECT_EQ(fx.plug.get_program(5).get_value(c.automated), t.value);
    expect_same_values(fx.plug.get_program(5), t.new_before, c.automated);
    expect_same_values(fx.plug.get_program(3), t.old_before, -1);
    expect_settings_follow_current_record(fx);
  }
}

// Program 3 current; the audio thread automates `automated`, and while the
// editor is told of that value the user-interface thread switches to 5. The
// value arrived before the switch: it lands in program 3, and the effect ends
// with program 5 as its record holds it.
TEST(Vst2Programs, ASwitchDuringAutomationLeavesTheValueInTheOldProgram) {
  for (const int automated : {0, 2, 4, 7, 8, 9}) {
    SCOPED_TRACE(testing::Message() << "automated " << automated);
    ThreeBeforeFive t;
    Effect& fx = t.fx;
    fx.editor().hook = [&](int index, float v) {
      if (t.fired || index != automated || v != t.value) return;
      t.fired = true;
      on_other_thread([&] { fx.plug.setProgram(5); });
    };
    fx.plug.setParameter(automated, t.value);
    fx.editor().hook = nullptr;
    ASSERT_TRUE(t.fired);
    EXPECT_EQ(fx.plug.get_cur_program(), 5);
    EXPECT_EQ(fx.plug.get_program(3).get_value(automated), t.value);
    expect_same_values(fx.plug.get_program(3), t.old_before, automated);
    expect_same_values(fx.plug.get_program(5), t.new_before, -1);
    expect_settings_follow_current_record(fx);
  }
}

// Between reading a value of the current program and applying it, the
// other thread's whole call: the order in which a thread applies a value
// that has just stopped being current. Program 3 current, `index` the value.
struct CrossedApply {
  ThreeBeforeFive t;
  static inline std::function<void(int)> at_settle_point;
  explicit CrossedApply(std::function<void(int)> hook) {
    at_settle_point = std::move(hook);
    kd19_vst2_settle_point = [](int index) { at_settle_point(index); };
  }
  ~CrossedApply() {
    kd19_vst2_settle_point = nullptr;
    at_settle_point = nullptr;
  }
};

// The user-interface thread switches to 5 and has read program 5's value;
// before it applies it, the audio thread automates that value in program 5.
// The automated value is what the record and the effect end with.
TEST(Vst2Programs, AutomationBetweenTheSwitchsReadAndApplyIsWhatTheEffectEndsWith) {
  for (const int index : {0, 2, 4, 7, 8, 9}) {
    SCOPED_TRACE(testing::Message() << "value " << index);
    ThreeBeforeFive* t = nullptr;
    CrossedApply crossed([&](int at) {
      if (t->fired || at != index || t->fx.plug.get_cur_program() != 5) return;
      t->fired = true;
      on_other_thread([&] { t->fx.plug.setParameter(index, t->value); });
    });
    t = &crossed.t;
    t->fx.plug.setProgram(5);
    ASSERT_TRUE(t->fired);
    EXPECT_EQ(t->fx.plug.get_program(5).get_value(index), t->value);
    expect_same_values(t->fx.plug.get_program(5), t->new_before, index);
    expect_same_values(t->fx.plug.get_program(3), t->old_before, -1);
    expect_settings_follow_current_record(t->fx);
  }
}

// The audio thread automates a value of program 3 and has read it; before it
// applies it, the user-interface thread switches to 5. The value stays in
// program 3, and the effect ends with program 5 as its record holds it.
TEST(Vst2Programs, ASwitchBetweenAutomationsReadAndApplyIsWhatTheEffectEndsWith) {
  for (const int index : {0, 2, 4, 7, 8, 9}) {
    SCOPED_TRACE(testing::Message() << "value " << index);
    ThreeBeforeFive* t = nullptr;
    CrossedApply crossed([&](int at) {
      if (t->fired || at != index || t->fx.plug.get_cur_program() != 3) return;
      t->fired = true;
      on_other_thread([&] { t->fx.plug.setProgram(5); });
    });
    t = &crossed.t;
    t->fx.plug.setParameter(index, t->value);
    ASSERT_TRUE(t->fired);
    EXPECT_EQ(t->fx.plug.get_cur_program(), 5);
    EXPECT_EQ(t->fx.plug.get_program(3).get_value(index), t->value);
    expect_same_values(t->fx.plug.get_program(3), t->old_before, index);
    expect_same_values(t->fx.plug.get_program(5), t->new_before, -1);
    expect_settings_follow_current_record(t->fx);
  }
}

}  // namespace

CPlugEditor* kd19_vst2_create_editor(CPlug* effect) { return new HookEditor(effect); }
