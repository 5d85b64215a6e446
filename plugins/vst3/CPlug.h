// CPlug: the processing half of the VST3 plug-in. It owns one limiter core,
// turns the host's normalized parameter changes into core settings at the
// start of each processing call, runs the core in blocks of at most 64
// samples, sends the two meter readings back as output parameter changes and
// keeps the component state (13 little-endian floats).
#pragma once

#include <atomic>

#include "plug_ids.h"
#include "plug_params.h"
#include "state_stream.h"
#include "vst3_helpers.h"

class CQvFx;

class CPlug : public vst3::AudioEffect {
public:
  static constexpr vst3::Uid cid = kd19vst3::kProcessorCid;
  static vst3::FUnknown* createInstance(void* context);

  CPlug();
  ~CPlug() override;

  vst3::tresult receiveText(const char* text) override;
  vst3::tresult PLUGIN_API initialize(vst3::FUnknown* context) override;
  vst3::tresult PLUGIN_API terminate() override;
  vst3::tresult PLUGIN_API notify(vst3::IMessage* message) override;
  vst3::tresult PLUGIN_API setActive(vst3::TBool state) override;
  vst3::tresult PLUGIN_API setState(vst3::IBStream* state) override;
  vst3::tresult PLUGIN_API getState(vst3::IBStream* state) override;
  vst3::tresult PLUGIN_API setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                              vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) override;
  vst3::tresult PLUGIN_API setupProcessing(vst3::ProcessSetup& setup) override;
  vst3::tresult PLUGIN_API setProcessing(vst3::TBool state) override;
  vst3::tresult PLUGIN_API process(vst3::ProcessData& data) override;

private:
  void apply_parameter(vst3::ParamID tag, float v);
  void apply_program(int index);
  void apply_to_core(vst3::ParamID tag);
  void apply_effect_in();
  void apply_changes(vst3::IParameterChanges* changes);
  void run_audio(vst3::ProcessData& data);
  void send_meters(vst3::IParameterChanges* changes);
  float value(int slot) const { return values[slot].load(std::memory_order_relaxed); }

  CQvFx* core;
  vst3::int32 process_mode = 0;
  float host_sample_rate = 0.0f;
  bool host_sample_rate_set = false;
  float core_sample_rate = 48000.0f;
  // The normalized values in component-state order (tags 0 ... 11, then
  // the host bypass), exactly as the host delivered them. The audio thread
  // writes them from parameter changes; setState writes them on a host
  // thread and getState reads them there, so each is atomic. setState
  // leaves the core alone and raises state_pending: the next processing
  // call applies the restored values, so only the audio thread drives the
  // core.
  std::atomic<float> values[kd19vst3::kStateFloats] = {kd19vst3::kDefaultSwitch,
                                                       kd19vst3::kDefaultSwitch,
                                                       kd19vst3::kDefaultInputGain,
                                                       kd19vst3::kDefaultInputGain,
                                                       0.0f,
                                                       0.0f,
                                                       0.0f,
                                                       0.0f,
                                                       kd19vst3::kDefaultSwitch,
                                                       kd19vst3::kDefaultMeter,
                                                       kd19vst3::kDefaultMeter,
                                                       kd19vst3::kDefaultEffect,
                                                       0.0f};
  std::atomic<bool> state_pending{false};
  // Raised by a state load and by activation: the next processing call
  // sends both meters whatever they read before, so the host's copies (which
  // a state may have set to saved readings) follow the audio again.
  std::atomic<bool> meters_stale{true};
  float previous_meter_l = kd19vst3::kDefaultMeter;  // audio thread only
  float previous_meter_r = kd19vst3::kDefaultMeter;
};
