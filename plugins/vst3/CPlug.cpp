#include "CPlug.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CQvFx.h"
#include "host_entry.h"

using namespace vst3;
using namespace kd19vst3;

namespace {
constexpr int kBlock = 64;        // the core runs blocks of at most this many frames
constexpr int kMaxChannels = 64;  // channels beyond this are left untouched

// A bus whose channel-pointer array is missing cannot be processed.
bool bus_usable(const AudioBusBuffers& bus) { return bus.numChannels <= 0 || bus.channelBuffers32 != nullptr; }

// Meter reading in dB to the value sent on tags 9 and 10: 0 ... 1.15.
float meter_to_normalized(float db) { return (std::clamp(db, -20.0f, 3.0f) + 20.0f) / 20.0f; }
}  // namespace

// The host gets the processor behind its guard (host_entry.h).
FUnknown* CPlug::createInstance(void*) { return static_cast<IAudioProcessor*>(new Guarded<CPlug>()); }

CPlug::CPlug() : core(new CQvFx()) {
  setControllerClass(kControllerCid);
  core->qv_srate(48000.0f);
  core->qv_init();
  core->qvs_input_attenL(6);
  core->qvs_input_attenR(6);
  core->qvs_ac_threshL(0.0f);
  core->qvs_ac_threshR(0.0f);
  core->qvs_timeconstL(1);
  core->qvs_timeconstR(1);
  core->qvs_meter_modeL(1);
  core->qvs_meter_modeR(1);
  core->qvs_mode(1);
  core->qvs_comp_in(KD19_VST3_EFFECT_IN_DEFAULT != 0);
  core->qv_init();
}

CPlug::~CPlug() { delete core; }

tresult CPlug::receiveText(const char* text) {
  std::fprintf(stderr, "[KD19-VST3] received: %s\n", text != nullptr ? text : "");
  return kResultOk;
}

tresult PLUGIN_API CPlug::initialize(FUnknown* context) {
  tresult result = AudioEffect::initialize(context);
  if (result != kResultOk) return result;
  addAudioInput("Stereo In", kArrStereo);
  addAudioOutput("Stereo Out", kArrStereo);
  addEventInput("Event In", 1);
  return kResultOk;
}

tresult PLUGIN_API CPlug::terminate() { return AudioEffect::terminate(); }

tresult PLUGIN_API CPlug::notify(IMessage* message) {
  if (message == nullptr) return kInvalidArgument;
  FIDString id = message->getMessageID();
  if (host_closed()) return kResultFalse;
  if (id != nullptr && std::strcmp(id, "BinaryMessage") == 0) {
    IAttributeList* attributes = message->getAttributes();
    const void* data = nullptr;
    uint32 size = 0;
    if (attributes != nullptr && !host_closed() && attributes->getBinary("MyData", data, size) == kResultOk)
      return kResultOk;
    if (host_closed()) return kResultFalse;
  }
  return AudioEffect::notify(message);
}

tresult PLUGIN_API CPlug::setActive(TBool state) {
  if (state) {
    meters_stale.store(true, std::memory_order_release);
    sendTextMessage("[KD19-VST3] setActive (true)");
  } else {
    sendTextMessage("[KD19-VST3] setActive (false)");
    core->qv_reset_side_chains();
  }
  return AudioEffect::setActive(state);
}

tresult PLUGIN_API CPlug::setupProcessing(ProcessSetup& setup) {
  process_mode = setup.processMode;
  // The host's rate as a float (the entry runs in the core's environment,
  // so a signalling NaN raises nothing on conversion).
  const float rate = static_cast<float>(setup.sampleRate);
  // Every change of the host's rate starts the core afresh at it (the core
  // runs at the nearest rate it is built for, kd_usable_rate, and warns
  // once per change when that is not the host's): a stream at a new rate
  // owes nothing to the last one, even where both clamp to the same rate.
  if (!host_sample_rate_set || kd_rate_changed(host_sample_rate, rate)) {
    core->qv_srate(rate);
    core_sample_rate = core->sample_rate;
    core->qv_init();
  }
  host_sample_rate = rate;
  host_sample_rate_set = true;
  return AudioEffect::setupProcessing(setup);
}

tresult PLUGIN_API CPlug::setProcessing(TBool state) {
  if (!state) core->qv_reset_side_chains();
  return AudioEffect::setProcessing(state);
}

namespace {
constexpr int kHostBypassSlot = kRequiredStateFloats;  // where the host bypass sits in the state
}  // namespace

void CPlug::apply_effect_in() { core->qvs_comp_in(effect_is_in(value(kTagEffect), value(kHostBypassSlot))); }

// The core setting of one tag from its stored value.
void CPlug::apply_to_core(ParamID tag) {
  switch (tag) {
    case kTagMeterSelL:
      core->qvs_meter_modeL(switch_position(value(tag), 3));
      break;
    case kTagMeterSelR:
      core->qvs_meter_modeR(switch_position(value(tag), 3));
      break;
    case kTagInGainL:
      core->qvs_input_attenL(switch_position(value(tag), 21));
      break;
    case kTagInGainR:
      core->qvs_input_attenR(switch_position(value(tag), 21));
      break;
    case kTagThreshL:
      core->qvs_ac_threshL(safe_normalized(value(tag)) * 10.0f);
      break;
    case kTagThreshR:
      core->qvs_ac_threshR(safe_normalized(value(tag)) * 10.0f);
      break;
    case kTagTimeConstL:
      core->qvs_timeconstL(switch_position(value(tag), 6) + 1);
      break;
    case kTagTimeConstR:
      core->qvs_timeconstR(switch_position(value(tag), 6) + 1);
      break;
    case kTagMode:
      core->qvs_mode(switch_position(value(tag), 3));
      break;
    case kTagEffect:
    case kTagHostBypass:
      apply_effect_in();
      break;
    default:
      break;
  }
}

void CPlug::apply_parameter(ParamID tag, float v) {
  if (tag <= kTagMode || tag == kTagEffect)
    values[tag].store(v, std::memory_order_relaxed);
  else if (tag == kTagHostBypass)
    values[kHostBypassSlot].store(v, std::memory_order_relaxed);
  else
    return;  // meters, the program (applied as a whole) and unknown tags do not touch the audio
  apply_to_core(tag);
}

void CPlug::apply_program(int index) {
  const FactoryProgram& program = kFactoryPrograms[index];
  for (int i = 0; i < 10; ++i) apply_parameter(kProgramTags[i], program.values[i]);
}

// Only the last point of each queue counts; it applies from the start of
// this buffer. A program change goes first, so that values the host sends
// in the same buffer (the controller's report of the program, or a session
// restoring its edits after it re-selected the program) win over the
// program's. The values in force are not echoed back: the controller
// reports a program to the host itself, once per value.
void CPlug::apply_changes(IParameterChanges* changes) {
  const int32 count = changes->getParameterCount();
  for (int pass = 0; pass < 2; ++pass) {
    for (int32 i = 0; i < count; ++i) {
      // The host may terminate us inside any of its calls: no more then.
      if (host_closed()) return;
      IParamValueQueue* queue = changes->getParameterData(i);
      if (queue == nullptr) continue;
      const ParamID tag = queue->getParameterId();
      if (host_closed()) return;
      if ((tag == kTagPreset) != (pass == 0)) continue;
      int32 offset = 0;
      ParamValue v = 0.0;
      const int32 points = queue->getPointCount();
      if (host_closed() || queue->getPoint(points - 1, offset, v) != kResultTrue || host_closed()) continue;
      if (tag == kTagPreset)
        apply_program(program_index(v));
      else
        apply_parameter(tag, static_cast<float>(v));
    }
  }
}

tresult PLUGIN_API CPlug::process(ProcessData& data) {
  if (state_pending.exchange(false, std::memory_order_acquire)) {
    for (ParamID tag = kTagMeterSelL; tag <= kTagMode; ++tag) apply_to_core(tag);
    apply_effect_in();
  }
  // The host's values (doubles, NaN among them) are converted and compared
  // in the core's environment (the entry's), whatever traps the host unmasks.
  if (data.inputParameterChanges != nullptr) apply_changes(data.inputParameterChanges);
  if (data.numInputs == 0 || data.numOutputs == 0) return kResultOk;
  // A call without samples or without buffers (hosts use it to flush
  // parameters) runs no frame: no audio and no meter values.
  if (data.numSamples <= 0 || data.inputs == nullptr || data.outputs == nullptr || !bus_usable(data.inputs[0]) ||
      !bus_usable(data.outputs[0]))
    return kResultOk;
  run_audio(data);
  if (data.outputParameterChanges != nullptr) {
    if (meters_stale.exchange(false, std::memory_order_acquire)) previous_meter_l = previous_meter_r = NAN;
    send_meters(data.outputParameterChanges);
  }
  previous_meter_l = value(kTagMeterL);
  previous_meter_r = value(kTagMeterR);
  return kResultOk;
}

void CPlug::run_audio(ProcessData& data) {
  AudioBusBuffers& in = data.inputs[0];
  AudioBusBuffers& out = data.outputs[0];
  const int in_channels = std::clamp(in.numChannels, 0, kMaxChannels);
  const int out_channels = std::clamp(out.numChannels, 0, kMaxChannels);
  float* in_ptr[kMaxChannels] = {};
  float* out_ptr[kMaxChannels] = {};
  for (int c = 0; c < in_channels; ++c) in_ptr[c] = in.channelBuffers32[c];
  for (int c = 0; c < out_channels; ++c) out_ptr[c] = out.channelBuffers32[c];

  // The first two channels go through the core (a missing input counts as
  // silence); further output channels carry their input, or silence.
  float in_block[2][kBlock];
  float out_block[2][kBlock];
  float db_l = 0.0f, db_r = 0.0f;
  for (int32 remaining = data.numSamples; remaining > 0;) {
    const int n = std::min(remaining, kBlock);
    for (int c = 0; c < 2; ++c) {
      if (c < in_channels && in_ptr[c] != nullptr)
        std::copy_n(in_ptr[c], n, in_block[c]);
      else
        std::fill_n(in_block[c], n, 0.0f);
    }
    for (int c = 2; c < out_channels; ++c) {
      if (out_ptr[c] == nullptr) continue;
      if (c < in_channels && in_ptr[c] != nullptr)
        std::copy_n(in_ptr[c], n, out_ptr[c]);
      else
        std::fill_n(out_ptr[c], n, 0.0f);
    }
    core->qv_run_block(in_block[0], in_block[1], out_block[0], out_block[1], n, &db_l, &db_r);
    for (int c = 0; c < std::min(out_channels, 2); ++c)
      if (out_ptr[c] != nullptr) std::copy_n(out_block[c], n, out_ptr[c]);
    for (int c = 0; c < in_channels; ++c)
      if (in_ptr[c] != nullptr) in_ptr[c] += n;
    for (int c = 0; c < out_channels; ++c)
      if (out_ptr[c] != nullptr) out_ptr[c] += n;
    remaining -= n;
  }
  out.silenceFlags = 0;
  values[kTagMeterL].store(meter_to_normalized(db_l), std::memory_order_relaxed);
  values[kTagMeterR].store(meter_to_normalized(db_r), std::memory_order_relaxed);
}

// Meters go out only when they changed since the previous call (a NaN
// previous reading, after a state load or activation, always differs).
void CPlug::send_meters(IParameterChanges* changes) {
  const struct {
    ParamID tag;
    float value, previous;
  } meters[2] = {{kTagMeterL, value(kTagMeterL), previous_meter_l}, {kTagMeterR, value(kTagMeterR), previous_meter_r}};
  for (const auto& m : meters) {
    if (host_closed()) return;
    if (m.value == m.previous) continue;
    int32 queue_index = 0;
    ParamID tag = m.tag;
    IParamValueQueue* queue = changes->addParameterData(tag, queue_index);
    if (queue == nullptr || host_closed()) continue;
    int32 point_index = 0;
    queue->addPoint(0, m.value, point_index);
  }
}

// Refused states (short, or holding values no processor writes) leave every
// setting as it was; the controller refuses the same streams.
tresult PLUGIN_API CPlug::setState(IBStream* state) {
  if (state == nullptr) return kInvalidArgument;
  ComponentState restored;
  if (!read_component_state(state, restored, *this)) return kResultFalse;
  for (int slot = 0; slot < kStateFloats; ++slot) {
    if (slot == kTagMeterL || slot == kTagMeterR || (slot == kHostBypassSlot && !restored.has_host_bypass))
      continue;  // meters are information only; a 12-float state keeps the host bypass
    values[slot].store(restored.values[slot], std::memory_order_relaxed);
  }
  state_pending.store(true, std::memory_order_release);
  meters_stale.store(true, std::memory_order_release);
  return kResultOk;
}

tresult PLUGIN_API CPlug::getState(IBStream* state) {
  if (state == nullptr) return kInvalidArgument;
  for (int slot = 0; slot < kStateFloats; ++slot)
    if (host_closed() || !write_state_float(state, value(slot))) return kResultFalse;
  return kResultOk;
}

tresult PLUGIN_API CPlug::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                             int32 numOuts) {
  if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr) return kResultFalse;
  const int in_count = std::popcount(inputs[0]);
  const int out_count = std::popcount(outputs[0]);
  Bus* current = getAudioInput(0);
  if (current == nullptr) return kResultFalse;
  if (in_count == 1 && out_count == 1) {
    if (current->arrangement == inputs[0]) return kResultOk;
    removeAudioBusses();
    addAudioInput("Mono In", inputs[0]);
    addAudioOutput("Mono Out", inputs[0]);
    return kResultOk;
  }
  if (in_count == 2 && out_count == 2) {
    removeAudioBusses();
    addAudioInput("Stereo In", inputs[0]);
    addAudioOutput("Stereo Out", outputs[0]);
    return kResultOk;
  }
  if (current->arrangement != kArrStereo) {
    removeAudioBusses();
    addAudioInput("Stereo In", kArrStereo);
    addAudioOutput("Stereo Out", kArrStereo);
  }
  return kResultFalse;
}
