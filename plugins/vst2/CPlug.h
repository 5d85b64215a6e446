// The VST2 effect: eleven host parameters (0 ... 8 the controls, 9 the effect
// switch, 10 the editor size) plus the two meters 11 and 12 inside the
// plug-in, nine program records that every edit writes into, the limiter core
// and, when the build has one, the editor.
#pragma once

#include <atomic>

#include "CQvFx.h"
#include "audioeffect.h"
#include "plug_program.h"

class CPlugEditor;

#ifdef KD19_VST2_SETTLE_POINT
// Only in the thread-order test's own build of the effect: called by a
// thread that has read value `index` of the current program and not yet
// applied it, so that the test can put another thread's whole call there.
extern void (*kd19_vst2_settle_point)(int index);
#endif

class CPlug : public AudioEffectX {
public:
  static constexpr int program_count = 9;
  static constexpr int host_parameter_count = 11;
  static constexpr VstInt32 gain_reduction_query = kd19_fourcc('G', 'R', 'd', 'B');

  CPlug(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
  ~CPlug() override;

  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
  void suspend() override;
  void setSampleRate(float rate) override;
  void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
  void setParameter(VstInt32 index, float value) override;
  float getParameter(VstInt32 index) override;
  void setProgram(VstInt32 program) override;
  void setProgramName(char* name) override;
  void getProgramName(char* name) override;
  void getParameterDisplay(VstInt32 index, char* text) override;
  void getParameterName(VstInt32 index, char* text) override;
  bool canParameterBeAutomated(VstInt32 index) override;
  bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
  bool setBypass(bool onOff) override;
  VstInt32 stopProcess() override;
  bool getEffectName(char* name) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  VstInt32 getVendorVersion() override;

  // Switch position 0 ... n - 1 of a fraction: int(n * ((v * 99) / 100)).
  // NaN counts as 0 and far-out values saturate before the conversion.
  static int convert_switch_value(int n, float v);

  // Last meter value of channel 0 or 1, (dB + 20) / 20: what an editor's
  // timer reads.
  float get_vu_meter(int channel) const;
  float get_host_eff_enable() const { return host_eff_enable.load(std::memory_order_relaxed); }
  float get_ui_size() const { return ui_size.load(std::memory_order_relaxed); }
  int get_cur_program() const { return cur_program.load(); }
  // Program n (0 ... 8) as it stands now.
  CPlugProgram get_program(int n) const;
  const char* get_plugin_title() const { return plugin_title; }
  const CQvFx& get_core() const { return *dsp; }

  void get_gain_reduction_db(float* out);

private:
  void init_audio_engine(float rate);
  void initFactoryPresets();
  void process(float** inputs, float** outputs, int sampleFrames);
  void reset_processing();
  void format_title();
  int can_do(const char* text) const;

  void control_update(int index, float v);
  void control_update_meter_sel_left(float v);
  void control_update_meter_sel_right(float v);
  void control_update_in_gain_left(float v);
  void control_update_in_gain_right(float v);
  void control_update_threshold_left(float v);
  void control_update_threshold_right(float v);
  void control_update_time_const_left(float v);
  void control_update_time_const_right(float v);
  void control_update_mode(float v);
  void control_update_bypass_switch(float v);
  void control_update_ui_size(float v);
  void control_update_vu_meter_left(float v);
  void control_update_vu_meter_right(float v);
  void control_update_host_eff_enable(float v);
  void apply_comp_in();
  void store_control(int index, float v);
  float settle_control(int index);
  void apply_control(int index, float v);

  CPlugEditor* gui() const;

  // One program. Automation writes its values on the host's audio thread
  // while the user-interface thread may switch programs, so they are atomic;
  // the name belongs to the user-interface thread.
  struct ProgramRecord {
    std::atomic<float> value[CPlugProgram::value_count];
    char name[kd19_program_name_size];
  };

  ERect no_editor_rect;
  void* pending_events;
  std::atomic<float> param_value[10];
  std::atomic<float> vu_meter_left, vu_meter_right;
  std::atomic<float> host_eff_enable;
  std::atomic<float> ui_size;
  float gain_reduction;
  float host_rate;  // the rate the host last set, as it gave it
  std::atomic<int> cur_program;
  CQvFx* dsp;
  ProgramRecord* programs;
  char plugin_title[256];
};
