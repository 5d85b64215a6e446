// The bare limiter core driven the way the VST3 processor drives it, for
// comparing the plug-in's output sample for sample.
#pragma once

#include <functional>
#include <vector>

#include "CQvFx.h"

struct ReferenceCore {
  explicit ReferenceCore(bool effect_in);
  // Splits each host buffer into blocks of at most 64 frames.
  void process(const std::vector<float>& in_l, const std::vector<float>& in_r, std::vector<float>& out_l,
               std::vector<float>& out_r, int host_buffer);
  CQvFx core;
  float meter_l = 0, meter_r = 0;
};

std::vector<float> sine(int frames, float freq, float amplitude, float rate = 48000.0f);
