// One random setter move on a core, shared by the comparison program and the
// kernel-against-plain test so that both automate the same set of controls
// with the same out-of-range arguments (negative steps, thresholds past 10,
// switch positions past the last) the setters must clamp.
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
