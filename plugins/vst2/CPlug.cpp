// The effect's parameters, display texts, programs and vendor strings.
#include "CPlug.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kd19_c_number.h"
#include "plug_editor.h"
#include "plug_variant.h"

namespace {

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

const char* const kParameterNames[CPlug::host_parameter_count] = {
    "Meter Sel:L",  "Meter Sel:R",  "Inp Gain:L", "Inp Gain:R", "Threshold:L", "Threshold:R",
    "Time Const:L", "Time Const:R", "Mode",       "Effect",     "UI Size",
};

const char* const kMeterSelTexts[3] = {"Bal", "Zero", "Bal"};
const char* const kModeTexts[3] = {"Left / Right", "Linked", "Lat / Vert"};

// One factory program in parameter order 0 ... 9; a negative effect value
// stands for the build's effect default.
struct FactoryProgram {
  const char* format;
  float values[CPlugProgram::value_count];
};

constexpr float kZero = 64.0f / 99.0f;
constexpr float kDefaultEffect = -1.0f;

const FactoryProgram kFactory[CPlug::program_count] = {
    {"%02d User Preset %d", {kZero, kZero, 0.3f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, kZero, kDefaultEffect}},
    {"%02d User Preset %d", {kZero, kZero, 0.3f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, kZero, kDefaultEffect}},
    {"%02d User Preset %d", {kZero, kZero, 0.3f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, kZero, kDefaultEffect}},
    {"%02d User Preset %d", {kZero, kZero, 0.3f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, kZero, kDefaultEffect}},
    {"%02d Master Buss Light", {0.5f, 0.5f, 0.3f, 0.3f, 0.39f, 0.39f, 0.2f, 0.2f, 0.5f, 1.0f}},
    {"%02d Master Buss Heavy", {0.5f, 0.5f, 0.4f, 0.4f, 0.68f, 0.68f, 0.2f, 0.2f, 0.5f, 1.0f}},
    {"%02d Kick Fast", {0.5f, 0.5f, 0.6f, 0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.5f, 1.0f}},
    {"%02d Vox Smooth", {0.5f, 0.5f, 0.4f, 0.4f, 0.39f, 0.39f, 0.4f, 0.4f, 0.5f, 1.0f}},
    {"%02d Vox Background", {0.5f, 0.5f, 0.3f, 0.3f, 0.7f, 0.3f, 0.4f, 0.4f, 1.0f, 1.0f}},
};

// Text into a host's buffer, never more than `size` bytes with the
// terminator. The interface documents 8 bytes for parameter names and texts,
// but hosts have long given at least the 32 of the SDK's extended length
// (Ardour 64, JUCE-based hosts more), since plug-ins commonly write past 8;
// ours write at most 13 ("Time Const:L", "Left / Right"). Each text stays
// within the length hosts give for its kind.
void copy_text(char* out, const char* text, std::size_t size) {
  std::size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// printf's "%.<digits>f" without the locale's decimal comma, in at most
// size bytes with the terminator; a number that does not fit is left out.
void format_fixed(char* out, std::size_t size, const char* prefix, float v, int digits) {
  const std::size_t p = std::strlen(prefix);
  std::memcpy(out, prefix, p);
  auto [end, ec] = kd19_fixed_chars(out + p, out + size - 1, v, digits);
  *(ec == std::errc() ? end : out + p) = '\0';
}

}  // namespace

CPlug::CPlug(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffectX(audioMaster, numPrograms, numParams),
      no_editor_rect{},
      pending_events(nullptr),
      param_value{kZero, kZero, 0.3f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, kZero, kd19_vst2_effect_default},
      vu_meter_left(0.0f),
      vu_meter_right(0.0f),
      host_eff_enable(1.0f),
      ui_size(0.0f),
      gain_reduction(0.0f),
      host_rate(sampleRate),
      cur_program(0),
      dsp(nullptr),
      programs(nullptr),
      plugin_title{} {
  setUniqueID(kd19_fourcc('k', 'd', '1', 'e'));
  setNumInputs(2);
  setNumOutputs(2);
  programs = new ProgramRecord[program_count];
  initFactoryPresets();
  canProcessReplacing(true);
  dsp = new CQvFx;
  init_audio_engine(sampleRate);
  if constexpr (kd19_vst2_titles) format_title();
  // Last, so that an editor finds the values, the records and the core in
  // place; setEditor raises the record's editor flag only when one exists.
  setEditor(kd19_vst2_create_editor(this));
}

CPlug::~CPlug() {
  // The editor goes first: it may still read the effect while closing.
  delete editor;
  editor = nullptr;
  delete dsp;
  delete[] programs;
}

CPlugEditor* CPlug::gui() const { return static_cast<CPlugEditor*>(editor); }

void CPlug::init_audio_engine(float rate) {
  dsp->qv_srate(rate);
  dsp->qv_init();
  dsp->qvs_input_attenL(6);
  dsp->qvs_input_attenR(6);
  dsp->qvs_ac_threshL(0.0f);
  dsp->qvs_ac_threshR(0.0f);
  dsp->qvs_timeconstL(1);
  dsp->qvs_timeconstR(1);
  dsp->qvs_meter_modeL(1);
  dsp->qvs_meter_modeR(1);
  dsp->qvs_mode(1);
  dsp->qvs_comp_in(kd19_vst2_effect_default > 0.5f);
}

void CPlug::initFactoryPresets() {
  for (int n = 0; n < program_count; ++n) {
    const FactoryProgram& f = kFactory[n];
    for (int i = 0; i < CPlugProgram::value_count; ++i)
      programs[n].value[i].store(f.values[i] < 0.0f ? kd19_vst2_effect_default : f.values[i]);
    char name[64];
    std::snprintf(name, sizeof(name), f.format, n + 1, n + 1);
    copy_text(programs[n].name, name, sizeof(programs[n].name));
  }
}

CPlugProgram CPlug::get_program(int n) const {
  CPlugProgram p;
  for (int i = 0; i < CPlugProgram::value_count; ++i) p.set_value(i, programs[n].value[i].load());
  p.set_program_name(programs[n].name);
  return p;
}

int CPlug::convert_switch_value(int n, float v) {
  float p = static_cast<float>(n) * ((v * 99.0f) / 100.0f);
  if (kd_is_nan(p)) return 0;
  // Far outside any table either way; the core's setters clamp.
  if (p > 1.0e6f) return 1000000;
  if (p < -1.0e6f) return -1000000;
  return static_cast<int>(p);
}

// ---- parameters ----

void CPlug::setParameter(VstInt32 index, float value) {
  // A NaN would poison the record and every later text; it counts as 0,
  // and absurd magnitudes as 1e6 (kd_host_value).
  const float v = kd_host_value(value);
  switch (index) {
    case 0:
      control_update_meter_sel_left(v);
      break;
    case 1:
      control_update_meter_sel_right(v);
      break;
    case 2:
      control_update_in_gain_left(v);
      break;
    case 3:
      control_update_in_gain_right(v);
      break;
    case 4:
      control_update_threshold_left(v);
      break;
    case 5:
      control_update_threshold_right(v);
      break;
    case 6:
      control_update_time_const_left(v);
      break;
    case 7:
      control_update_time_const_right(v);
      break;
    case 8:
      control_update_mode(v);
      break;
    case 9:
      control_update_bypass_switch(v);
      break;
    case 10:
      control_update_ui_size(v);
      break;
    case 11:
      control_update_vu_meter_left(v);
      break;
    case 12:
      control_update_vu_meter_right(v);
      break;
    default:
      break;
  }
}

void CPlug::control_update_meter_sel_left(float v) { store_control(0, v); }
void CPlug::control_update_meter_sel_right(float v) { store_control(1, v); }
void CPlug::control_update_in_gain_left(float v) { store_control(2, v); }
void CPlug::control_update_in_gain_right(float v) { store_control(3, v); }
void CPlug::control_update_threshold_left(float v) { store_control(4, v); }
void CPlug::control_update_threshold_right(float v) { store_control(5, v); }
void CPlug::control_update_time_const_left(float v) { store_control(6, v); }
void CPlug::control_update_time_const_right(float v) { store_control(7, v); }
void CPlug::control_update_mode(float v) { store_control(8, v); }
void CPlug::control_update_bypass_switch(float v) { store_control(9, v); }

// The core's effect is in only while both the switch and the host allow it.
void CPlug::apply_comp_in() { dsp->qvs_comp_in(param_value[9].load(kRelaxed) * host_eff_enable.load(kRelaxed) > 0.5f); }

// Every change is also an edit of the current program. Automation arrives on
// the host's audio thread while the user-interface thread may switch
// programs: the program is read once, so the value lands in one record, the
// one current when the value arrived (before a switch: the old program; from
// the switch on: the new one). The settings then follow the current record.
void CPlug::store_control(int index, float v) {
  programs[cur_program.load()].value[index].store(v);
  settle_control(index);
}

// Applies value `index` of the current program to the core, param_value and
// the editor, and returns it. Both threads may apply at once, one of them a
// value that has just stopped being current (a switch or a newer automation
// value in between); so each checks after applying that what it applied is
// still the current program's value, and applies again when not. Whichever
// thread applies last has checked after its own apply, so the settings end
// equal to the current record. The fences order the record against the
// settings (a record is written before its value is applied, and read again
// only after the apply is visible).
#ifdef KD19_VST2_SETTLE_POINT
void (*kd19_vst2_settle_point)(int index) = nullptr;
#endif

float CPlug::settle_control(int index) {
  for (;;) {
    const int p = cur_program.load();
    const float v = programs[p].value[index].load();
#ifdef KD19_VST2_SETTLE_POINT
    if (kd19_vst2_settle_point != nullptr) kd19_vst2_settle_point(index);
#endif
    std::atomic_thread_fence(std::memory_order_seq_cst);
    apply_control(index, v);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const float now = programs[p].value[index].load();
    if (cur_program.load() == p && std::memcmp(&now, &v, sizeof v) == 0) return v;
  }
}

void CPlug::apply_control(int index, float v) {
  switch (index) {
    case 0:
      dsp->qvs_meter_modeL(convert_switch_value(3, v));
      break;
    case 1:
      dsp->qvs_meter_modeR(convert_switch_value(3, v));
      break;
    case 2:
      dsp->qvs_input_attenL(convert_switch_value(21, v));
      break;
    case 3:
      dsp->qvs_input_attenR(convert_switch_value(21, v));
      break;
    case 4:
      dsp->qvs_ac_threshL(10.0f * v);
      break;
    case 5:
      dsp->qvs_ac_threshR(10.0f * v);
      break;
    case 6:
      dsp->qvs_timeconstL(convert_switch_value(6, v) + 1);
      break;
    case 7:
      dsp->qvs_timeconstR(convert_switch_value(6, v) + 1);
      break;
    case 8:
      dsp->qvs_mode(convert_switch_value(3, v));
      break;
    default:
      break;
  }
  param_value[index].store(v, kRelaxed);
  if (index == 9) apply_comp_in();
  if (CPlugEditor* e = gui()) e->setParameter(index, v);
}

void CPlug::control_update_ui_size(float v) {
  ui_size.store(v, kRelaxed);
  if (CPlugEditor* e = gui()) e->setParameter(10, v);
}

// Meters are stored only: the editor's timer reads them, so the audio thread
// that writes them never calls into the editor.
void CPlug::control_update_vu_meter_left(float v) { vu_meter_left.store(v, kRelaxed); }
void CPlug::control_update_vu_meter_right(float v) { vu_meter_right.store(v, kRelaxed); }

float CPlug::get_vu_meter(int channel) const { return (channel == 0 ? vu_meter_left : vu_meter_right).load(kRelaxed); }

float CPlug::getParameter(VstInt32 index) {
  if (index >= 0 && index <= 9) return param_value[index].load(kRelaxed);
  return index == 10 ? ui_size.load(kRelaxed) : 0.0f;
}

bool CPlug::canParameterBeAutomated(VstInt32 index) {
  if constexpr (kd19_vst2_linux) return AudioEffectX::canParameterBeAutomated(index);
  return index != 11 && index != 12;
}

void CPlug::getParameterName(VstInt32 index, char* text) {
  if (text != nullptr && index >= 0 && index < host_parameter_count)
    copy_text(text, kParameterNames[index], kVstExtMaxParamStrLen);
}

void CPlug::getParameterDisplay(VstInt32 index, char* text) {
  if (text == nullptr || index < 0 || index >= host_parameter_count) return;
  const float v = getParameter(index);
  int position;
  switch (index) {
    case 0:
    case 1:
      position = convert_switch_value(3, v);
      if (position >= 0 && position < 3) copy_text(text, kMeterSelTexts[position], kVstExtMaxParamStrLen);
      break;
    case 2:
    case 3:
      position = convert_switch_value(21, v);
      if (position >= 0 && position < 21) std::snprintf(text, 16, "%d dB", position - 20);
      break;
    case 4:
    case 5:
      format_fixed(text, 16, "", 10.0f * v, 1);
      break;
    case 6:
    case 7:
      position = convert_switch_value(6, v);
      if (position >= 0 && position < 6) std::snprintf(text, 16, "%02d", position + 1);
      break;
    case 8:
      position = convert_switch_value(3, v);
      if (position >= 0 && position < 3) copy_text(text, kModeTexts[position], kVstExtMaxParamStrLen);
      break;
    case 9:
      copy_text(text, v > 0.5f ? "In " : "Out", kVstExtMaxParamStrLen);
      break;
    case 10:
      format_fixed(text, 16, "X ", (v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v) + 1.0f, 2);
      break;
    default:
      break;
  }
}

// ---- programs ----

void CPlug::setProgram(VstInt32 program) {
  if (program < 0 || program >= program_count) return;
  // From here automation lands in the new program. Its values are applied
  // from the record as it stands, not written back into it: a value the
  // audio thread automates meanwhile stays (a write-back would undo it).
  cur_program.store(program);
  // Each value as an edit of its own, as the panel reports a change: hosts
  // writing automation in a touch mode record only inside begin and end.
  for (int i = 0; i < CPlugProgram::value_count; ++i) {
    beginEdit(i);
    call_host(audioMasterAutomate, i, 0, nullptr, settle_control(i));
    endEdit(i);
  }
  if constexpr (kd19_vst2_titles) format_title();
  if (CPlugEditor* e = gui()) e->setProgram(program);
}

void CPlug::format_title() {
  std::snprintf(plugin_title, sizeof(plugin_title), "KD19: %s", programs[cur_program.load()].name);
  if (CPlugEditor* e = gui()) e->set_plugin_name(plugin_title);
}

void CPlug::setProgramName(char* name) {
  if (name == nullptr) return;
  copy_text(programs[cur_program.load()].name, name, sizeof(programs[0].name));
  if constexpr (kd19_vst2_titles) format_title();
}

void CPlug::getProgramName(char* name) {
  if (name != nullptr) copy_text(name, programs[cur_program.load()].name, kVstMaxProgNameLen);
}

bool CPlug::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
  if (text == nullptr || index < 0 || index >= program_count) return false;
  copy_text(text, programs[index].name, kVstMaxProgNameLen);
  return true;
}

// ---- vendor ----

bool CPlug::getEffectName(char* name) {
  copy_text(name, "KD19", kVstMaxEffectNameLen);
  return true;
}

bool CPlug::getProductString(char* text) {
  copy_text(text, "KD19 Brackmoor 9 limiter", kVstMaxProductStrLen);
  return true;
}

bool CPlug::getVendorString(char* text) {
  copy_text(text, "QuillmarDSP", kVstMaxVendorStrLen);
  return true;
}

VstInt32 CPlug::getVendorVersion() { return 2340; }
