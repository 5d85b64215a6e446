// The AAX view's mouse and wheel: clicks on parameters are offered to the
// host's view container first, gestures go to the host's effect parameters
// as touch / value / release, and the program buttons, STATUS and the banner
// behave as in the shared view.
#import "QuillmarKD19_AAX_CocoaView.h"

#include <initializer_list>

#include "AAX_IViewContainer.h"
#include "aax_view_binding.h"
#include "aax_view_private.h"
#include "panel_layout.h"

namespace {

// Knobs and switches in the order the mouse handlers try them.
const int kRotaryOrder[9] = {2, 3, 0, 1, 4, 5, 6, 7, 8};

// Gestures still open at mouse-up are released in this order.
const int kReleaseOrder[9] = {2, 3, 4, 5, 6, 7, 0, 1, 8};

}  // namespace

@implementation QuillmarKD19_AAX_CocoaView (Input)

- (uint32_t)GetAAXModifiersFromNSEvent:(NSEvent*)event {
  if (event == nil) return 0;
  return kd19_aax_modifiers(static_cast<unsigned long>([event modifierFlags]), static_cast<int>([event type]));
}

// True when the host's container takes the click on the parameter itself.
- (BOOL)host_takes_click:(int)index:(uint32_t)modifiers {
  return mViewContainer != nullptr &&
         mViewContainer->HandleParameterMouseDown(kd19_aax_view_param_id(index), modifiers) == 0;
}

- (void)mouseDown:(NSEvent*)event {
  const uint32_t modifiers = [self GetAAXModifiersFromNSEvent:event];
  const NSPoint v = [self view_point:event];
  int px, py;
  [self panel_point:event:&px:&py];
  TheGraphicsEngine->init_mouse(static_cast<float>(v.x), static_cast<float>(v.y));

  if (TheBypassSwitch->test_pushbutton_latching_clicked(px, py)) {
    if ([self host_takes_click:KD19_AAX_VIEW_EFFECT_IN:modifiers]) return;
    TheBypassSwitch->set_pushbutton_latching_has_focus(true);
    TheBypassSwitch->update_pushbutton_latching_value();
    kd19_aax_complete_edit(mEffectParameters, KD19_AAX_VIEW_EFFECT_IN,
                           TheBypassSwitch->get_pushbutton_latching_value() / 99.0f);
    [self control_update_bypass];
    [self control_redraw_bypass];
    [self control_redraw_parameter_display];
    return;
  }
  // STATUS, the program buttons and the banner report nothing to the host:
  // the shared handler serves them.
  if (ThePresetButtonSTATUS->test_pushbutton_latching_clicked(px, py) ||
      ThePresetButtonLEFT->test_pushbutton_latching_clicked(px, py) ||
      ThePresetButtonRIGHT->test_pushbutton_latching_clicked(px, py) || TheTextBanner->test_banner_clicked(px, py)) {
    [super mouseDown:event];
    return;
  }
  for (int index : kRotaryOrder) {
    CRotaryControlObject* c = [self rotary:index];
    if (!c->test_rotary_control_clicked(px, py)) continue;
    // The host may close the view inside the offer: no touch then.
    if ([self host_takes_click:index:modifiers] || mEffectParameters == nullptr) continue;
    kd19_aax_touch(mEffectParameters, index);
    c->set_rotary_control_has_focus(true);
    c->reset_inertia();
    [self control_update:index];
    [self control_redraw_parameter_display];
  }
}

// Dragging and the wheel are the shared view's handlers; what differs is how
// they report to the host. A drag only sends new values: the gesture was
// opened at mouse-down and is closed at mouse-up.
- (void)report_value:(int)index:(float)value {
  kd19_aax_set(mEffectParameters, index, value / 99.0f);
}

// A wheel step is a whole gesture; the control itself is redrawn by the next tick.
- (void)report_complete_edit:(int)index {
  kd19_aax_complete_edit(mEffectParameters, index, [self rotary:index]->get_rotary_control_value() / 99.0f);
  [self control_update:index];
  [self control_redraw_parameter_display];
}

- (void)mouseUp:(NSEvent*)event {
  if ([event clickCount] == 2) {
    for (int index : kRotaryOrder) {
      CRotaryControlObject* c = [self rotary:index];
      if (!c->get_rotary_control_focus()) continue;
      c->set_rotary_control_value(kd19_rotary_default_value(index));
      kd19_aax_complete_edit(mEffectParameters, index, c->get_rotary_control_value() / 99.0f);
      [self control_update:index];
      [self control_redraw:index];
      [self control_redraw_parameter_display];
    }
  }
  for (int index : kReleaseOrder)
    if ([self rotary:index]->get_rotary_control_focus()) kd19_aax_release(mEffectParameters, index);
  for (int index : kRotaryOrder) [self rotary:index]->set_rotary_control_has_focus(false);
  TheBypassSwitch->set_pushbutton_latching_has_focus(false);
  ThePresetButtonSTATUS->set_pushbutton_latching_has_focus(false);
  TheTextBanner->set_banner_has_focus(false);
  for (CPushButtonLatchingObject* button : {ThePresetButtonLEFT, ThePresetButtonRIGHT}) {
    if (!button->get_pushbutton_latching_focus()) continue;
    button->set_pushbutton_latching_has_focus(false);
    button->set_pushbutton_latching_value(0.0f);
    [self redraw_button:button];
  }
}

@end
