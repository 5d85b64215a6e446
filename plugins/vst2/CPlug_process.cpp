// The effect's run-time side: audio in blocks of at most 64 frames, the
// meters, the dispatcher's own opcodes and capability replies, the
// gain-reduction query, host bypass, sample rate, suspend and stop.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "CPlug.h"
#include "plug_editor.h"
#include "plug_variant.h"

namespace {

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

float clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }  // NaN -> 0

// A meter reading in dB as the fraction the host and the editors see.
float meter_fraction(float db) {
  const float m = db > -20.0f ? (db < 3.0f ? db : 3.0f) : -20.0f;  // NaN -> -20
  return (m + 20.0f) / 20.0f;
}

}  // namespace

void CPlug::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
  process(inputs, outputs, sampleFrames);
}

void CPlug::process(float** inputs, float** outputs, int sampleFrames) {
  // Nothing to process: the meters keep the last buffer's reading.
  if (sampleFrames <= 0) return;
  const float* inL = inputs[0];
  const float* inR = inputs[1];
  float* outL = outputs[0];
  float* outR = outputs[1];
  float mL = 0.0f, mR = 0.0f;
  int remaining = sampleFrames;
  while (remaining != 0) {
    const int n = remaining < 64 ? remaining : 64;
    // The core reads a frame's inputs before it writes its outputs, so the
    // host may hand the same buffers for both.
    dsp->qv_run_block(inL, inR, outL, outR, n, &mL, &mR);
    inL += n;
    inR += n;
    outL += n;
    outR += n;
    remaining -= n;
  }
  setParameter(11, meter_fraction(mL));
  setParameter(12, meter_fraction(mR));
  pending_events = nullptr;
}

void CPlug::setSampleRate(float rate) {
  // The core runs at the nearest rate it is built for (kd_usable_rate) and
  // warns when that is not the host's; the SDK keeps the core's rate. The
  // host's own rate goes to the core once per change (kd_rate_changed).
  if (kd_rate_changed(host_rate, rate)) {
    host_rate = rate;
    dsp->qv_srate(rate);
  }
  dsp->qv_init();
  AudioEffectX::setSampleRate(dsp->sample_rate);
}

void CPlug::reset_processing() {
  dsp->qv_reset_side_chains();
  const float meters = kd19_vst2_mac ? (param_value[9].load(kRelaxed) >= 0.5f ? 1.0f : 0.0f) : 1.0f;
  setParameter(11, meters);
  setParameter(12, meters);
}

void CPlug::suspend() {
  if constexpr (kd19_vst2_linux)
    AudioEffectX::suspend();
  else
    reset_processing();
}

VstInt32 CPlug::stopProcess() {
  if constexpr (kd19_vst2_linux) return AudioEffectX::stopProcess();
  if constexpr (kd19_vst2_mac) {
    reset_processing();
    return 1;
  }
  std::fputs("** INFO ** KD19: Audio processing stopped\n", stdout);
  std::fflush(stdout);
  reset_processing();
  return 0;
}

bool CPlug::setBypass(bool onOff) {
  control_update_host_eff_enable(onOff ? 0.0f : 1.0f);
  return true;
}

void CPlug::control_update_host_eff_enable(float v) {
  const float enable = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
  host_eff_enable.store(enable, kRelaxed);
  apply_comp_in();
  if (CPlugEditor* e = gui()) e->setHostEffEnable(enable);
}

void CPlug::get_gain_reduction_db(float* out) {
  float g;
  if (clamp01(param_value[9].load(kRelaxed)) * clamp01(host_eff_enable.load(kRelaxed)) > 0.5f) {
    g = ((clamp01(vu_meter_left.load(kRelaxed)) + clamp01(vu_meter_right.load(kRelaxed))) * 0.5f) * 20.0f - 20.0f;
  } else {
    // Out of the effect the last reading decays by a quarter per query.
    g = gain_reduction * 0.75f;
    if (std::fabs(g) < 0.001f) g = 0.0f;
  }
  gain_reduction = g;
  *out = g;
}

int CPlug::can_do(const char* text) const {
  if (std::strcmp(text, "bypass") == 0 || std::strcmp(text, "supportsGainReductionInfo") == 0) return 1;
  return 0;
}

VstIntPtr CPlug::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case effSetProgram:
      // Range-checked before narrowing, so a huge value cannot wrap into 0 ... 8.
      if (value >= 0 && value < program_count) setProgram(static_cast<VstInt32>(value));
      return 1;
    case effGetProgram:
      return cur_program.load();
    case effSetProgramName:
      setProgramName(static_cast<char*>(ptr));
      return 1;
    case effGetProgramName:
      if (ptr == nullptr) return 0;
      getProgramName(static_cast<char*>(ptr));
      return 1;
    case effSetSampleRate:
      setSampleRate(opt);
      return 0;
    case effEditGetRect:
      if (ptr == nullptr) return 0;
      if (editor != nullptr) {
        editor->getRect(static_cast<ERect**>(ptr));
      } else {
        no_editor_rect = ERect{0, 0, 364, 662};
        *static_cast<ERect**>(ptr) = &no_editor_rect;
      }
      return 1;
    case effEditOpen: {
      // Without an editor nothing opened; saying so keeps the host honest.
      if (editor == nullptr) return 0;
      const bool opened = editor->open(ptr);
      // The X11 panel knows whether it opened (no display, no such
      // parent window); the other builds' editors always answer false.
      if constexpr (kd19_vst2_linux) return opened ? 1 : 0;
      return 1;
    }
    case effEditClose:
      if (editor != nullptr) editor->close();
      return 1;
    case effClose:
      // The X11 panel holds the effect until its own thread has destroyed
      // it: closed here, while the host's hold still keeps the effect, the
      // panel is the last holder and the effect goes when the panel has.
      if constexpr (kd19_vst2_linux)
        if (editor != nullptr) editor->close();
      return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    case effEditIdle:
      return 0;
    case effProcessEvents:
      pending_events = ptr;
      return 1;
    case effCanBeAutomated:
      return canParameterBeAutomated(index) ? 1 : 0;
    case effGetProgramNameIndexed:
      return getProgramNameIndexed(static_cast<VstInt32>(value), index, static_cast<char*>(ptr)) ? 1 : 0;
    case effSetBypass:
      setBypass(value != 0);
      return 1;
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString:
      if (ptr == nullptr) return 0;
      if (opcode == effGetEffectName)
        getEffectName(static_cast<char*>(ptr));
      else if (opcode == effGetVendorString)
        getVendorString(static_cast<char*>(ptr));
      else
        getProductString(static_cast<char*>(ptr));
      return 1;
    case effGetVendorVersion:
      return getVendorVersion();
    case effVendorSpecific:
      if (value == gain_reduction_query && ptr != nullptr) get_gain_reduction_db(static_cast<float*>(ptr));
      return 0;
    case effCanDo:
      if (ptr == nullptr) return 0;
      if constexpr (kd19_vst2_mac) {
        if (std::strcmp(static_cast<const char*>(ptr), "hasCockosViewAsConfig") == 0) {
          std::fputs("** INFO ** KD19 Using Cocoa UI for 32Bit\n", stdout);
          std::fflush(stdout);
          return static_cast<VstIntPtr>(static_cast<std::uintptr_t>(0xbeef0000u));
        }
      }
      return can_do(static_cast<const char*>(ptr));
    case effGetVstVersion:
      return getVstVersion();
    case effStopProcess:
      return stopProcess();
    default:
      return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
  }
}
