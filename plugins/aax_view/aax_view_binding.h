// The AAX view's parameter numbering and its host identifiers, and the
// helpers through which the view reports a change to the host's effect
// parameters (each does nothing without them).
#pragma once

#include <cstdint>

class AAX_IEffectParameters;

// Views indices 0 ... 9: MeterL, MeterR, GainL, GainR, ThreshL, ThreshR,
// TCLeft, TCRight, Mode, In. Null for any other index.
const char* kd19_aax_view_param_id(int index);

enum { KD19_AAX_VIEW_EFFECT_IN = 9, KD19_AAX_VIEW_METER_L = 10, KD19_AAX_VIEW_METER_R = 11 };

void kd19_aax_touch(AAX_IEffectParameters* p, int index);
void kd19_aax_set(AAX_IEffectParameters* p, int index, float fraction);
void kd19_aax_release(AAX_IEffectParameters* p, int index);
// Touch, new value, release: a change made in one go. The host may close the
// view inside each call, and the close clears the view's pointer: p is that
// pointer itself, read afresh before each call.
void kd19_aax_complete_edit(AAX_IEffectParameters* const& p, int index, float fraction);

// The AAX modifier bits of an event's modifier flags and type.
uint32_t kd19_aax_modifiers(unsigned long modifier_flags, int event_type);
