/*
 * Turns the six factory rows into the fractions a program record holds, then names each record.
 * Switch positions become i/(n-1) and threshold settings become tenths. In every program both
 * meter selectors take the middle of three positions and the effect switch is on. Null records are
 * skipped.
 */
#include "KD19_FactoryPrograms.h"

#include <cstdio>

namespace {

// The fraction of switch position i of n, as the panel's switches have it.
float position_fraction(int n, int i) {
  // Position 1 of 3 gives 1/2 = 0.5; gain position 6 of 21 gives 6/20 = 0.3.
  return n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : static_cast<float>(n);
}

// A threshold knob setting 0 ... 10 as a fraction.
float knob_fraction(float setting) { return setting * 0.1f; }

struct FactoryProgram {
  const char* format;  // numbered with the program's index, "Manual" as is
  int gain_position;   // of 21
  float threshold_left, threshold_right;
  int time_const_position;  // of 6
  int mode_position;        // of 3
};

constexpr FactoryProgram factory[kd19_aax_program_count] = {
    {"Manual", 6, 0.0f, 0.0f, 0, 1},
    {"%02d Master Buss Light", 6, 3.9f, 3.9f, 1, 1},
    {"%02d Master Buss Heavy", 8, 6.8f, 6.8f, 1, 1},
    {"%02d Kick Fast", 12, 6.0f, 6.0f, 0, 1},
    {"%02d Vox Smooth", 8, 3.9f, 3.9f, 2, 1},
    {"%02d Vox Background", 6, 7.0f, 3.0f, 2, 2},
};

}  // namespace

void kd19_aax_fill_factory_programs(CPlugProgram* const programs[kd19_aax_program_count]) {
  for (int i = 0; i < kd19_aax_program_count; ++i) {
    CPlugProgram* p = programs[i];
    if (p == nullptr) continue;
    const FactoryProgram& f = factory[i];
    p->meter_sel_left = p->meter_sel_right = position_fraction(3, 1);
    p->input_gain_left = p->input_gain_right = position_fraction(21, f.gain_position);
    // A setting of 3.9 becomes 0.39, so the two sides may differ, as in the last program.
    p->threshold_left = knob_fraction(f.threshold_left);
    p->threshold_right = knob_fraction(f.threshold_right);
    p->time_const_left = p->time_const_right = position_fraction(6, f.time_const_position);
    p->mode = position_fraction(3, f.mode_position);
    p->bypass_switch = 1.0f;
    char name[64];
    // "Manual" is copied as is; the others take their index, so row 3 becomes "03 Kick Fast".
    if (i == 0)
      std::snprintf(name, sizeof name, "%s", f.format);
    else
      std::snprintf(name, sizeof name, f.format, i);
    p->set_program_name(name);
  }
}
