// The limiter's per-frame processing written the plain way: one channel at a
// time through kd_run_side_chain, every step in the order the model defines.
// Tests compare the vector kernel in CQvFx::qv_prc against it.
#pragma once

#include "CQvFx.h"

void oracle_prc(CQvFx& fx, float inL, float inR, float* outL, float* outR, float* meterL, float* meterR);
