// Host values on their way into the algorithm and the display texts.
#pragma once

#include <cmath>

#include "CQvFx.h"

// A NaN from the host counts as 0 and absurd magnitudes as 1e6
// (kd_host_value); any other value is used as it comes.
inline float kd19_host_value(float v) { return kd_host_value(v); }

// The switch position the algorithm uses for a normalised value; the texts
// go through the same conversion so they name the same position. The host's
// value is capped first, so a position stays far from the int's ends and the
// time constant's step up from 0 to 1 cannot overflow.
inline int kd19_switch_position(int n, float v) { return CQvFx::qv_convert_switch_value(n, kd19_host_value(v)); }
