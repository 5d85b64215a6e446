#include "CPlugController.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host_entry.h"
#include "kd19_c_number.h"
#include "plug_params.h"
#include "state_stream.h"

using namespace vst3;
using namespace kd19vst3;

namespace {

struct ParameterRow {
  const char* title;
  ParamID tag;
  int32 steps;
  int32 flags;
};

// The defaults are the processor's fresh values (default_value), so hosts
// show what a new instance does and "reset to default" returns to it.
constexpr int32 kAutomate = ParameterInfo::kCanAutomate;
constexpr ParameterRow kParameters[] = {
    {"Meter Sel:L", kTagMeterSelL, 0, kAutomate},
    {"Meter Sel:R", kTagMeterSelR, 0, kAutomate},
    {"Inp Gain:L", kTagInGainL, 0, kAutomate},
    {"Inp Gain:R", kTagInGainR, 0, kAutomate},
    {"Threshold:L", kTagThreshL, 0, kAutomate},
    {"Threshold:R", kTagThreshR, 0, kAutomate},
    {"Time Const:L", kTagTimeConstL, 0, kAutomate},
    {"TimeConst:R", kTagTimeConstR, 0, kAutomate},
    {"Mode", kTagMode, 0, kAutomate},
    {"VUMeter:L", kTagMeterL, 0, ParameterInfo::kIsReadOnly},
    {"VUMeter:R", kTagMeterR, 0, ParameterInfo::kIsReadOnly},
    {"Bypass", kTagEffect, 0, kAutomate},
    // One step between neighbouring programs: hosts send program k as k / 5.
    {"Preset", kTagPreset, kFactoryProgramCount - 1, kAutomate | ParameterInfo::kIsProgramChange},
    {"Host Bypass", kTagHostBypass, 1, kAutomate | ParameterInfo::kIsBypass},
};

// A program stepped on the panel is reported as one edit per control, in
// this order.
constexpr ParamID kRecallEditOrder[] = {0, 1, 2, 3, 6, 7, 4, 5, kTagEffect, kTagMode};
// The views receive the recalled values in this order, then the name.
constexpr ParamID kRecallViewOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, kTagEffect, kTagMode};

// A program record's value for a parameter tag: tags 0 ... 8 in record
// order, the effect (tag 11) last.
float record_value(const CPlugProgram& program, ParamID tag) {
  return program.get_value(tag == kTagEffect ? CPlugProgram::value_count - 1 : static_cast<int>(tag));
}

constexpr const char* kMeterSelectTexts[3] = {"Bal", "Zero", "Bal"};
constexpr const char* kModeTexts[3] = {"Left / Right", "Linked", "Lat / Vert"};

// "%.1f" without the process locale's decimal separator.
void format_one_decimal(char* out, size_t size, float value, const char* suffix) {
  auto res = kd19_fixed_chars(out, out + size - 16, value, 1);
  char* end = res.ec == std::errc() ? res.ptr : out;
  std::snprintf(end, 16, "%s", suffix);
}

}  // namespace

// The host gets the controller behind its guard (host_entry.h).
FUnknown* CPlugController::createInstance(void*) {
  return static_cast<IEditController*>(new Guarded<CPlugController>());
}

CPlugController::CPlugController() { views.reserve(10); }

tresult PLUGIN_API CPlugController::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (query_as<IMidiMapping>(this, iid, obj) || query_as<IGainReductionInfo>(this, iid, obj) ||
      query_as<IUnitInfo>(this, iid, obj))
    return kResultOk;
  return EditControllerEx1::queryInterface(iid, obj);
}

// The processor announces its activation and deactivation: the controller
// tells from them whether the host is running the plug-in.
tresult CPlugController::receiveText(const char* text) {
  if (text == nullptr) return kResultOk;
  std::fprintf(stderr, "[KD19-VST3 Controller] received: %s\n", text);
  if (std::strcmp(text, "[KD19-VST3] setActive (true)") == 0) processor_active = true;
  if (std::strcmp(text, "[KD19-VST3] setActive (false)") == 0) processor_active = false;
  return kResultOk;
}

tresult PLUGIN_API CPlugController::initialize(FUnknown* context) {
  tresult result = EditControllerEx1::initialize(context);
  if (result != kResultOk) return result;
  addUnit(kRootUnitId, kNoParentUnitId, "Root", kTagPreset);
  for (const ParameterRow& p : kParameters) addParameter(p.title, p.tag, p.steps, default_value(p.tag), p.flags);
  programs.assign(kFactoryProgramCount, CPlugProgram());
  initFactoryPresets();
  editor_width_px = kMinEditorWidth;
  editor_height_px = kMinEditorHeight;
  last_gain_reduction = 0.0f;
  return kResultOk;
}

void CPlugController::initFactoryPresets() {
  for (size_t i = 0; i < programs.size() && i < kFactoryProgramCount; ++i) {
    const FactoryProgram& row = kFactoryPrograms[i];
    for (int k = 0; k < CPlugProgram::value_count; ++k) programs[i].set_value(k, row.values[k]);
    programs[i].set_program_name(row.name);
  }
}

tresult PLUGIN_API CPlugController::terminate() {
  {
    std::lock_guard<std::mutex> lock(views_lock);
    views.clear();
  }
  return EditControllerEx1::terminate();
}

namespace {
// Bit of a value in unread_values.
unsigned value_bit(ParamID tag) {
  if (tag < kRequiredStateFloats) return 1u << tag;
  return tag == kTagHostBypass ? 1u << kRequiredStateFloats : 0u;
}
}  // namespace

// The component state is read from where the host positioned the stream: a
// host may hand over a stream that holds more than this plug-in's state. A
// state the processor refuses is refused here too, so the halves agree. The
// meter readings saved in a state are history, not a reading: the meters
// keep what the processor last sent, and it sends both again after the
// load. Most hosts read the restored values themselves right after handing
// over a state; the values one leaves unread (JUCE's preset path) it is
// asked to read with its next call, once, and never from inside this one.
tresult PLUGIN_API CPlugController::setComponentState(IBStream* state) {
  if (state == nullptr) return kResultOk;
  ComponentState restored;
  if (!read_component_state(state, restored, *this)) return kResultFalse;
  unsigned changed = 0;
  auto restore = [&](ParamID tag, float v) {
    if (EditControllerEx1::getParamNormalized(tag) != v) changed |= value_bit(tag);
    EditControllerEx1::setParamNormalized(tag, v);
    forward_to_views(tag, v);
  };
  if (restored.has_host_bypass) restore(kTagHostBypass, restored.values[kRequiredStateFloats]);
  for (ParamID tag = 0; tag < kRequiredStateFloats; ++tag)
    if (tag != kTagMeterL && tag != kTagMeterR) restore(tag, restored.values[tag]);
  // A state straight after a program's edits, with no other call between,
  // is a host restoring a session: it re-selected the last program, then
  // hands over the state. The host took the program's values from its
  // edits; the values in which the state differs go to it the same way, so
  // that what it keeps is the state.
  if (program_just_reported) {
    program_just_reported = false;
    for (ParamID tag : kRecallEditOrder)
      if (changed & value_bit(tag)) report_edit(tag, restored.values[tag]);
    changed &= value_bit(kTagHostBypass);  // the others went to the host as edits
  }
  unread_values |= changed;
  return kResultOk;
}

ParamValue PLUGIN_API CPlugController::getParamNormalized(ParamID tag) {
  unread_values &= ~value_bit(tag);
  return EditControllerEx1::getParamNormalized(tag);
}

void CPlugController::ask_host_to_read_values() {
  if (unread_values == 0) return;
  unread_values = 0;
  if (IComponentHandler* handler = getComponentHandler()) handler->restartComponent(kParamValuesChanged);
}

// The controller keeps no state of its own.
tresult PLUGIN_API CPlugController::setState(IBStream*) { return kResultOk; }
tresult PLUGIN_API CPlugController::getState(IBStream*) { return kResultOk; }

tresult PLUGIN_API CPlugController::getParamStringByValue(ParamID id, ParamValue value, String128 string) {
  if (string == nullptr) return kInvalidArgument;
  const ParamValue valueNormalized = host_normalized(value);
  const float v = static_cast<float>(valueNormalized);
  char text[64];
  switch (id) {
    case kTagMeterSelL:
    case kTagMeterSelR:
      std::snprintf(text, sizeof(text), "%s", kMeterSelectTexts[switch_position(v, 3)]);
      break;
    case kTagInGainL:
    case kTagInGainR:
      std::snprintf(text, sizeof(text), "%d dB", switch_position(v, 21) - 20);
      break;
    case kTagThreshL:
    case kTagThreshR:
      format_one_decimal(text, sizeof(text), v * 10.0f, "");
      break;
    case kTagTimeConstL:
    case kTagTimeConstR:
      std::snprintf(text, sizeof(text), "%02d", switch_position(v, 6) + 1);
      break;
    case kTagMode:
      std::snprintf(text, sizeof(text), "%s", kModeTexts[switch_position(v, 3)]);
      break;
    case kTagMeterL:
    case kTagMeterR:
      format_one_decimal(text, sizeof(text), static_cast<float>(valueNormalized * 20.0 - 20.0), " dB");
      break;
    case kTagEffect:
      std::snprintf(text, sizeof(text), "%s", v > 0.5f ? "In " : "Out");
      break;
    case kTagHostBypass:
      std::snprintf(text, sizeof(text), "%s", v > 0.5f ? "On" : "Off");
      break;
    default:
      return EditControllerEx1::getParamStringByValue(id, valueNormalized, string);
  }
  str8_to_str16(string, text, 128);
  return kResultOk;
}

tresult PLUGIN_API CPlugController::getParamValueByString(ParamID, TChar*, ParamValue&) { return kResultFalse; }

tresult PLUGIN_API CPlugController::setParamNormalized(ParamID tag, ParamValue host_value) {
  const ParamValue value = host_normalized(host_value);
  if (tag == kTagEditorWidth) {
    editor_width_px = editor_dimension(value, kMinEditorWidth);
    return kResultOk;
  }
  if (tag == kTagEditorHeight) {
    editor_height_px = editor_dimension(value, kMinEditorHeight);
    return kResultOk;
  }
  // Not while the host sets a program: it may hold a lock there that its
  // reading takes too.
  if (tag != kTagPreset && !reporting_program) {
    program_just_reported = false;
    ask_host_to_read_values();
  }
  tresult result = EditControllerEx1::setParamNormalized(tag, value);
  // A host may answer the edits of a program with "Preset" again: that one
  // is already being reported.
  if (tag == kTagPreset && !reporting_program) show_program(program_index(value), processor_active);
  forward_to_views(tag, static_cast<float>(value));
  return result;
}

// A program chosen by the host or on the panel: the controller takes the
// program's values, shows them and reports each one to the host as an edit
// of its own (begin, perform, end), once, as a program change in a VST2
// host is reported. Hosts record the edits while automation is written and
// pass them to the processor, which has loaded the program from "Preset"
// as well when the host passed that. No edit of "Preset" itself goes out
// from here (the host chose it), and nothing asks the host to re-read its
// values: a host may hold a lock while it sets the program that such a
// request takes too. A host that answers an edit by setting the parameter
// again (as some do from their message loop) finds the value already there.
//
// A program the host sets while the processor is not active is a host
// restoring a session (it re-selects the last program, then restores the
// state): no edits then (report false), which the host would keep over the
// state it restores next; the host is asked to read the values, as after a
// state, if it does not.
void CPlugController::show_program(int index, bool report) {
  if (programs.empty()) return;
  reporting_program = true;
  const CPlugProgram& program = programs[static_cast<size_t>(index)];
  for (ParamID tag : kRecallEditOrder) {
    if (EditControllerEx1::getParamNormalized(tag) != record_value(program, tag)) unread_values |= value_bit(tag);
    EditControllerEx1::setParamNormalized(tag, record_value(program, tag));
  }
  for_each_view([&](CPlugEditorView* view) {
    for (ParamID tag : kRecallViewOrder) view->set_view_parameter(tag, record_value(program, tag));
    view->set_view_program_name(index, program.name);
  });
  if (report) {
    for (ParamID tag : kRecallEditOrder) {
      unread_values &= ~value_bit(tag);
      report_edit(tag, record_value(program, tag));
    }
  }
  program_just_reported = report;
  notifyProgramListChange(kTagPreset, index);
  reporting_program = false;
}

// A program stepped on the panel is the user's choice of "Preset": reported
// as an edit of that parameter (so hosts that pass only ordinary parameters
// to the processor still get every value through the program's edits), then
// shown and reported as for the host's choice. A second step arriving from
// inside a host's answer is dropped.
void CPlugController::select_program_from_panel(int index) {
  if (reporting_program || programs.empty()) return;
  const int i = std::clamp(index, 0, kFactoryProgramCount - 1);
  const ParamValue value = program_value(i);
  reporting_program = true;
  EditControllerEx1::setParamNormalized(kTagPreset, value);
  forward_to_views(kTagPreset, static_cast<float>(value));
  report_edit(kTagPreset, value);
  reporting_program = false;
  show_program(i, true);  // the user's choice, whether or not the host runs the plug-in
}

void CPlugController::report_edit(ParamID tag, ParamValue value) {
  beginEdit(tag);
  performEdit(tag, value);
  endEdit(tag);
}

void CPlugController::forward_to_views(ParamID tag, float value) {
  for_each_view([&](CPlugEditorView* view) { view->set_view_parameter(tag, value); });
}

// The views attached when the walk began, each under a reference of the
// walk's own (a view already on its way out is left alone); a view removed
// meanwhile still gets the values, which its closed panel ignores.
template <typename Call>
void CPlugController::for_each_view(Call call) {
  std::vector<CPlugEditorView*> held;
  {
    std::lock_guard<std::mutex> lock(views_lock);
    held.reserve(views.size());
    for (CPlugEditorView* v : views)
      if (v != nullptr && v->ref_add_if_alive()) held.push_back(v);
  }
  for (CPlugEditorView* v : held) call(v);
  for (CPlugEditorView* v : held) v->ref_release();
}

IPlugView* PLUGIN_API CPlugController::createView(FIDString name) {
  if (name == nullptr || std::strcmp(name, "editor") != 0) return nullptr;
  ViewRect rect = {0, 0, editor_width_px, editor_height_px};
  CPlugEditorView* view = create_platform_view(this, rect);
  return view != nullptr ? static_cast<IPlugView*>(view) : nullptr;
}

// A view enters the list once however often the host attaches it, and
// leaves it when removed or destroyed, so no call ever reaches a dead view.
void CPlugController::editorAttached(EditorView* view) {
  auto* v = dynamic_cast<CPlugEditorView*>(view);
  std::lock_guard<std::mutex> lock(views_lock);
  if (v != nullptr && std::find(views.begin(), views.end(), v) == views.end()) views.push_back(v);
}

void CPlugController::editorRemoved(EditorView* view) { forget_view(view); }
void CPlugController::editorDestroyed(EditorView* view) { forget_view(view); }

void CPlugController::forget_view(EditorView* view) {
  std::lock_guard<std::mutex> lock(views_lock);
  views.erase(std::remove_if(views.begin(), views.end(),
                             [view](CPlugEditorView* v) { return static_cast<EditorView*>(v) == view; }),
              views.end());
}

int32 PLUGIN_API CPlugController::getProgramListCount() { return 1; }

tresult PLUGIN_API CPlugController::getProgramListInfo(int32 listIndex, ProgramListInfo& info) {
  if (listIndex != 0) return kResultFalse;
  info.id = kTagPreset;
  str8_to_str16(info.name, "Factory Presets", 128);
  info.programCount = kFactoryProgramCount;
  return kResultTrue;
}

tresult PLUGIN_API CPlugController::getProgramName(ProgramListID listId, int32 programIndex, String128 name) {
  if (listId != static_cast<ProgramListID>(kTagPreset) || name == nullptr) return kResultFalse;
  char text[64];
  if (programIndex == 0)
    std::snprintf(text, sizeof(text), "Factory Defaults");
  else
    std::snprintf(text, sizeof(text), "Factory Preset %02d", static_cast<int>(programIndex));
  str8_to_str16(name, text, 128);
  return kResultTrue;
}

tresult PLUGIN_API CPlugController::getMidiControllerAssignment(int32 busIndex, int16, CtrlNumber midiControllerNumber,
                                                                ParamID& id) {
  if (busIndex == 0 && midiControllerNumber == 7) {
    id = kTagMeterSelL;
    return kResultTrue;
  }
  return kResultFalse;
}

// While the effect is in: the mean of the two meters in dB, -20 ... 0.
// While it is out the last answer decays by a quarter per query toward 0.
double PLUGIN_API CPlugController::getGainReductionValueInDb() {
  const float m = static_cast<float>(EditControllerEx1::getParamNormalized(kTagMeterL));
  const float n = static_cast<float>(EditControllerEx1::getParamNormalized(kTagMeterR));
  const float e = static_cast<float>(EditControllerEx1::getParamNormalized(kTagEffect));
  const float b = static_cast<float>(EditControllerEx1::getParamNormalized(kTagHostBypass));
  float g;
  if (effect_is_in(e, b)) {
    g = (clamp01(m) + clamp01(n)) * 0.5f * 20.0f - 20.0f;
  } else {
    g = last_gain_reduction * 0.75f;
    if (std::fabs(g) < 0.001f) g = 0.0f;
  }
  last_gain_reduction = g;
  return g;
}

void CPlugController::getFactoryPresetName(int index, char* buffer64) const {
  if (buffer64 == nullptr) return;
  if (programs.empty()) {
    buffer64[0] = 0;
    return;
  }
  const int i = std::clamp(index, 0, kFactoryProgramCount - 1);
  copy_str8(buffer64, programs[static_cast<size_t>(i)].name, 64);
}
