// Setter moves shared by the comparison program and the kernel-against-plain
// test, so that both drive the same settings: the heavy-limiting set-up of
// each mode and time constant, and a random move with the same out-of-range
// arguments (negative steps, thresholds past 10, switch positions past the
// last) the setters must clamp.
#pragma once

#include "CQvFx.h"

// `what` picks the setter (0..10; anything else moves nothing), `a` is the
// integer argument before reduction, `x` the threshold argument.
inline void apply_automation_step(CQvFx& fx, int what, int a, float x) {
  switch (what) {
    case 0:
      fx.qvs_input_attenL(a);
      break;
    case 1:
      fx.qvs_input_attenR(a);
      break;
    case 2:
      fx.qvs_ac_threshL(x);
      break;
    case 3:
      fx.qvs_ac_threshR(x);
      break;
    case 4:
      fx.qvs_timeconstL(a % 8);
      break;
    case 5:
      fx.qvs_timeconstR(a % 8);
      break;
    case 6:
      fx.qvs_mode(a % 4);
      break;
    case 7:
      fx.qvs_meter_modeL(a % 4);
      break;
    case 8:
      fx.qvs_meter_modeR(a % 4);
      break;
    case 9:
      fx.qvs_comp_in(a % 5 != 0);
      break;
    case 10:
      fx.qv_reset_side_chains();
      break;
    default:
      break;
  }
}

// Heavy limiting in stereo mode `mode` with time constant `tc` (1..6) on the
// left and its mirror on the right, each side metering something different.
inline void apply_limiting_settings(CQvFx& fx, int mode, int tc) {
  fx.qvs_mode(mode);
  fx.qvs_timeconstL(tc);
  fx.qvs_timeconstR(7 - tc);
  fx.qvs_meter_modeL(tc % 3);
  fx.qvs_meter_modeR((tc + 1) % 3);
  fx.qvs_input_attenL(20);
  fx.qvs_input_attenR(14);
  fx.qvs_ac_threshL(10.0f);
  fx.qvs_ac_threshR(6.5f);
}
