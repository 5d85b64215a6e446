// CPlug: the processing half of the VST3 plug-in. It owns one limiter core,
// turns the host's normalized parameter changes into core settings at the
// start of each processing call, runs the core in blocks of at most 64
// samples, sends the two meter readings back as output parameter changes and
// keeps the component state (13 little-endian floats).
#pragma once

#include "plug_ids.h"
#include "vst3_helpers.h"

class CQvFx;

#ifndef KD19_VST3_EFFECT_IN_DEFAULT
#define KD19_VST3_EFFECT_IN_DEFAULT 1
#endif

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
    void apply_effect_in();
    void run_audio(vst3::ProcessData& data);
    void send_meters(vst3::IParameterChanges* changes);

    CQvFx* core;
    vst3::int32 process_mode = 0;
    float host_sample_rate = 0.0f;
    float core_sample_rate = 48000.0f;
    float meter_select_l = 64.0f / 99.0f;
    float meter_select_r = 64.0f / 99.0f;
    float input_gain_l = 0.3f;
    float input_gain_r = 0.3f;
    float threshold_l = 0.0f;
    float threshold_r = 0.0f;
    float time_constant_l = 0.0f;
    float time_constant_r = 0.0f;
    float mode = 64.0f / 99.0f;
    float effect = KD19_VST3_EFFECT_IN_DEFAULT ? 1.0f : 0.0f;
    float meter_l = KD19_VST3_EFFECT_IN_DEFAULT ? 1.0f : 0.0f;
    float meter_r = KD19_VST3_EFFECT_IN_DEFAULT ? 1.0f : 0.0f;
    float previous_meter_l = KD19_VST3_EFFECT_IN_DEFAULT ? 1.0f : 0.0f;
    float previous_meter_r = KD19_VST3_EFFECT_IN_DEFAULT ? 1.0f : 0.0f;
    float host_bypass = 0.0f;
};
