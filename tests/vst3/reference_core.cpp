/*
 * Runs the bare CQvFx core the way the plug-in's processor feeds it, so tests can compare outputs
 * sample for sample: the constructor fixes the settings, process walks host buffers in blocks, and
 * sine makes the input signals.
 */
#include "reference_core.h"

#include <algorithm>
#include <cmath>

ReferenceCore::ReferenceCore(bool effect_in) {
  core.qv_srate(48000.0f);
  core.qv_init();
  core.qvs_input_attenL(6);
  core.qvs_input_attenR(6);
  core.qvs_ac_threshL(0.0f);
  core.qvs_ac_threshR(0.0f);
  core.qvs_timeconstL(1);
  core.qvs_timeconstR(1);
  core.qvs_meter_modeL(1);
  core.qvs_meter_modeR(1);
  core.qvs_mode(1);
  core.qvs_comp_in(effect_in);
  core.qv_init();
}

void ReferenceCore::process(const std::vector<float>& in_l, const std::vector<float>& in_r, std::vector<float>& out_l,
                            std::vector<float>& out_r, int host_buffer) {
  const int total = static_cast<int>(in_l.size());
  out_l.assign(in_l.size(), 0.0f);
  out_r.assign(in_r.size(), 0.0f);
  for (int start = 0; start < total; start += host_buffer) {
    const int buffer_end = std::min(total, start + host_buffer);
    // Blocks restart at each host buffer, so with host_buffer 1000 each buffer is fifteen blocks
    // of 64 and one of 40, each preceded by qv_recalc for its own length.
    for (int b = start; b < buffer_end; b += 64) {
      const int n = std::min(64, buffer_end - b);
      core.qv_recalc(n);
      for (int f = b; f < b + n; ++f) core.qv_prc(in_l[f], in_r[f], &out_l[f], &out_r[f], &meter_l, &meter_r);
    }
  }
}

std::vector<float> sine(int frames, float freq, float amplitude, float rate) {
  std::vector<float> s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    s[static_cast<size_t>(i)] = amplitude * std::sin(6.2831853f * freq * static_cast<float>(i) / rate);
  return s;
}
