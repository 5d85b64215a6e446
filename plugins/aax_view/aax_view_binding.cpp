/*
 * Maps the view's control indices 0 ... 9 to host parameter IDs and forwards touch, value and
 * release to the effect parameters. Each forward is skipped for a null pointer or an index outside
 * the table. It also turns AppKit modifier flags and event types into AAX modifier bits.
 */
#include "aax_view_binding.h"

#include "AAX_GUITypes.h"
#include "AAX_IEffectParameters.h"
#include "KD19_Defs.h"

namespace {

const AAX_CParamID kIds[10] = {MeterL, MeterR, GainL, GainR, ThreshL, ThreshR, TCLeft, TCRight, Mode, In};

// AppKit's modifier flags and event types, as the view reads them.
constexpr unsigned long kControlKey = 1ul << 18;
constexpr unsigned long kOptionKey = 1ul << 19;
constexpr unsigned long kCommandKey = 1ul << 20;
constexpr int kRightMouseDown = 3, kRightMouseUp = 4, kRightMouseDragged = 7;

}  // namespace

const char* kd19_aax_view_param_id(int index) { return index >= 0 && index < 10 ? kIds[index] : nullptr; }

void kd19_aax_touch(AAX_IEffectParameters* p, int index) {
  if (p != nullptr && kd19_aax_view_param_id(index) != nullptr) p->TouchParameter(kIds[index]);
}

void kd19_aax_set(AAX_IEffectParameters* p, int index, float fraction) {
  if (p != nullptr && kd19_aax_view_param_id(index) != nullptr)
    p->SetParameterNormalizedValue(kIds[index], static_cast<double>(fraction));
}

void kd19_aax_release(AAX_IEffectParameters* p, int index) {
  if (p != nullptr && kd19_aax_view_param_id(index) != nullptr) p->ReleaseParameter(kIds[index]);
}

// Taking the pointer by reference lets each step see a pointer cleared by a close in the previous
// step, so the later calls then do nothing.
void kd19_aax_complete_edit(AAX_IEffectParameters* const& p, int index, float fraction) {
  kd19_aax_touch(p, index);
  kd19_aax_set(p, index, fraction);
  kd19_aax_release(p, index);
}

uint32_t kd19_aax_modifiers(unsigned long flags, int type) {
  uint32_t bits = AAX_eModifiers_None;
  if (flags & kControlKey) bits |= AAX_eModifiers_Control;
  if (flags & kOptionKey) bits |= AAX_eModifiers_Option;
  if (flags & kCommandKey) bits |= AAX_eModifiers_Command;
  // Any right-button down, up or drag event adds the secondary-button bit.
  if (type == kRightMouseDown || type == kRightMouseUp || type == kRightMouseDragged)
    bits |= AAX_eModifiers_SecondaryButton;
  return bits;
}
