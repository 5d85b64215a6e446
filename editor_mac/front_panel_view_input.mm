// The front-panel view's input: mouse and wheel, values pushed by the host,
// the reports through the host binding, and the control-update (value to
// banner text) and control-redraw (into IRTsurf, then invalidate) families.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "control_texts.h"
#include "front_panel_view.h"
#include "panel_layout.h"

namespace {

// Indices of the knobs and switches in the order the handlers try them.
const int kRotaryOrder[9] = {2, 3, 4, 5, 0, 1, 6, 7, 8};

// Ends of edits after every mouse-up, in this order.
const int kEndEditOrder[10] = {2, 3, 4, 5, 6, 7, 0, 1, 8, 11};

}  // namespace

@implementation KD19_VIEW_CLASS (Input)

// ---- Helpers

- (CRotaryControlObject*)rotary:(int)index {
  switch (index) {
    case 0:
      return TheMeterSelSwitchL;
    case 1:
      return TheMeterSelSwitchR;
    case 2:
      return TheInGainControlKnobL;
    case 3:
      return TheInGainControlKnobR;
    case 4:
      return TheThresholdControlKnobL;
    case 5:
      return TheThresholdControlKnobR;
    case 6:
      return TheTimeConstControlKnobL;
    case 7:
      return TheTimeConstControlKnobR;
    case 8:
      return TheModeSwitch;
    default:
      return nullptr;
  }
}

- (void)control_update:(int)index {
  switch (index) {
    case 0:
      [self control_update_meter_sel_left];
      break;
    case 1:
      [self control_update_meter_sel_right];
      break;
    case 2:
      [self control_update_in_gain_left];
      break;
    case 3:
      [self control_update_in_gain_right];
      break;
    case 4:
      [self control_update_threshold_left];
      break;
    case 5:
      [self control_update_threshold_right];
      break;
    case 6:
      [self control_update_time_const_left];
      break;
    case 7:
      [self control_update_time_const_right];
      break;
    case 8:
      [self control_update_mode];
      break;
    default:
      break;
  }
}

- (void)control_redraw:(int)index {
  switch (index) {
    case 0:
      [self control_redraw_meter_sel_left];
      break;
    case 1:
      [self control_redraw_meter_sel_right];
      break;
    case 2:
      [self control_redraw_in_gain_left];
      break;
    case 3:
      [self control_redraw_in_gain_right];
      break;
    case 4:
      [self control_redraw_threshold_left];
      break;
    case 5:
      [self control_redraw_threshold_right];
      break;
    case 6:
      [self control_redraw_time_const_left];
      break;
    case 7:
      [self control_redraw_time_const_right];
      break;
    case 8:
      [self control_redraw_mode];
      break;
    default:
      break;
  }
}

// The event's location in view points, truncated.
- (NSPoint)view_point:(NSEvent*)event {
  const NSPoint p = [self convertPoint:[event locationInWindow] fromView:nil];
  return NSMakePoint(static_cast<int>(p.x), static_cast<int>(p.y));
}

- (void)panel_point:(NSEvent*)event:(int*)px:(int*)py {
  const NSPoint v = [self view_point:event];
  const kd19_view_placement p{_magFactor, main_window_size_x, main_window_size_y, _x_pos, _y_pos};
  kd19_view_panel_point(static_cast<int>(v.x), static_cast<int>(v.y), p, px, py);
}

- (void)report_value:(int)index:(float)value {
  if (controller != nullptr) controller->setParameterAutomated(index, value / 99.0f);
}

// ---- From the host

- (void)setController:(FrontPanelHostBinding*)binding {
  controller = binding;
}

- (void)setParameter:(int)index:(float)fraction {
  if (index >= 0 && index <= 8) {
    CRotaryControlObject* c = [self rotary:index];
    if (c == nullptr || c->get_rotary_control_focus()) return;  // the user holds it
    c->set_rotary_control_value(fraction * 99.0f);
    c->set_control_dirty(true);
    [self signal_gui_update];
  } else if (index == 9 || index == 10) {
    CAnalogueMeterObject* m = index == 9 ? TheVUMeterL : TheVUMeterR;
    if (m == nullptr) return;
    m->set_analogue_meter_value(kd19_meter_control_value(fraction));
    m->set_control_dirty(true);
    [self signal_gui_update];
  } else if (index == 11) {
    if (TheBypassSwitch == nullptr || ThePowerLamp == nullptr) return;
    const float v = fraction > 0.5f ? 99.0f : 0.0f;
    TheBypassSwitch->set_pushbutton_latching_value(v);
    ThePowerLamp->set_lamp_value(v);
    TheBypassSwitch->set_control_dirty(true);
    [self signal_gui_update];
  } else if (index == 97) {
    _desaturate = fraction > 0.5f;
    [self setNeedsDisplay:YES];
  }
}

- (void)setProgramName:(int)index:(const char*)name {
  _curProgIdx = index;
  if (name == nullptr) return;
  std::snprintf(_parameter_display, 64, "Factory Preset %d - %s", index, name);
  [self control_redraw_parameter_display];
  if (TheTextBanner != nullptr) {
    TheTextBanner->set_text(_parameter_display);
    TheTextBanner->set_control_dirty(true);
    _display_revert_timer = KD19_VIEW_REVERT_TICKS;
    _preset_sel_awake = YES;
  }
}

// ---- Conversions

- (int)convert_fract_to_switch_value:(int)n:(float)fraction {
  return kd19_view_fract_to_switch_value(n, fraction);
}

- (float)convert_switch_position_to_fract:(int)n:(int)position {
  return kd19_view_switch_position_to_fract(n, position);
}

// ---- Control updates

- (void)update_text:(int)index {
  CRotaryControlObject* c = [self rotary:index];
  if (c == nullptr) return;
  kd19_parameter_banner_text(index, c->get_rotary_control_value(), _parameter_display, 65);
  c->set_control_dirty(true);
  [self signal_gui_update];
}

- (void)control_update_meter_sel_left {
  [self update_text:0];
}
- (void)control_update_meter_sel_right {
  [self update_text:1];
}
- (void)control_update_in_gain_left {
  [self update_text:2];
}
- (void)control_update_in_gain_right {
  [self update_text:3];
}
- (void)control_update_threshold_left {
  [self update_text:4];
}
- (void)control_update_threshold_right {
  [self update_text:5];
}
- (void)control_update_time_const_left {
  [self update_text:6];
}
- (void)control_update_time_const_right {
  [self update_text:7];
}
- (void)control_update_mode {
  [self update_text:8];
}

- (void)control_update_bypass {
  const float v = TheBypassSwitch->get_pushbutton_latching_value();
  kd19_parameter_banner_text(11, v, _parameter_display, 65);
  ThePowerLamp->set_lamp_value(v / 99.0f > 0.5f ? 99.0f : 0.0f);
  TheBypassSwitch->set_control_dirty(true);
  [self signal_gui_update];
}

- (void)control_update_status {
  if (ThePresetButtonSTATUS != nullptr) {
    ThePresetButtonSTATUS->set_control_dirty(true);
    const bool pressed = ThePresetButtonSTATUS->get_pushbutton_latching_value() / 99.0f > 0.5f;
    std::snprintf(_parameter_display, 65, "%s", pressed ? KD19_VIEW_VERSION_TEXT : "                                ");
    [self control_redraw_parameter_display_power];
    _display_revert_timer = KD19_VIEW_STATUS_TICKS;
  }
  [self signal_gui_update];
}

// Program buttons: the first press shows the current program's name, each
// further press while that name shows steps one program.
- (void)program_button:(CPushButtonLatchingObject*)button:(int)step {
  if (controller == nullptr || button == nullptr) return;
  button->set_control_dirty(true);
  if (_preset_sel_awake) {
    _curProgIdx = (_curProgIdx + step + 6) % 6;
    controller->selectProgram(_curProgIdx);
  } else {
    char name[64];
    controller->programName(_curProgIdx, name, sizeof name);
    [self setProgramName:_curProgIdx:name];
  }
  _preset_sel_awake = YES;
}

- (void)control_update_left_button {
  [self program_button:ThePresetButtonLEFT:-1];
}

- (void)control_update_right_button {
  [self program_button:ThePresetButtonRIGHT:1];
}

// ---- Control redraws

- (void)redraw_rotary:(int)index {
  CRotaryControlObject* c = [self rotary:index];
  if (IRTsurf == nullptr || c == nullptr) return;
  c->set_control_dirty(false);
  c->redraw_rotary_control(IRTsurf);
  int x, y, w, h;
  c->get_invalid_area(&x, &y, &w, &h);
  [self invalidate_panel_rect:x:y:w:h];
}

- (void)control_redraw_meter_sel_left {
  [self redraw_rotary:0];
}
- (void)control_redraw_meter_sel_right {
  [self redraw_rotary:1];
}
- (void)control_redraw_in_gain_left {
  [self redraw_rotary:2];
}
- (void)control_redraw_in_gain_right {
  [self redraw_rotary:3];
}
- (void)control_redraw_threshold_left {
  [self redraw_rotary:4];
}
- (void)control_redraw_threshold_right {
  [self redraw_rotary:5];
}
- (void)control_redraw_time_const_left {
  [self redraw_rotary:6];
}
- (void)control_redraw_time_const_right {
  [self redraw_rotary:7];
}
- (void)control_redraw_mode {
  [self redraw_rotary:8];
}

- (void)redraw_meter:(CAnalogueMeterObject*)m {
  if (IRTsurf == nullptr || m == nullptr) return;
  m->set_control_dirty(false);
  if (!m->redraw_analogue_meter(IRTsurf)) return;
  int x, y, w, h;
  m->get_invalid_area(&x, &y, &w, &h);
  [self invalidate_panel_rect:x:y:w:h];
}

- (void)control_redraw_vu_meter_left {
  [self redraw_meter:TheVUMeterL];
}
- (void)control_redraw_vu_meter_right {
  [self redraw_meter:TheVUMeterR];
}

- (void)redraw_button:(CPushButtonLatchingObject*)b {
  if (IRTsurf == nullptr || b == nullptr) return;
  b->set_control_dirty(false);
  b->redraw_pushbutton_latching(IRTsurf);
  int x, y, w, h;
  b->get_invalid_area(&x, &y, &w, &h);
  [self invalidate_panel_rect:x:y:w:h];
}

- (void)control_redraw_bypass {
  if (IRTsurf == nullptr) return;
  [self redraw_button:TheBypassSwitch];
  ThePowerLamp->redraw_lamp(IRTsurf);
  int x, y, w, h;
  ThePowerLamp->get_invalid_area(&x, &y, &w, &h);
  [self invalidate_panel_rect:x:y:w:h];
}

- (void)control_redraw_status {
  [self redraw_button:ThePresetButtonSTATUS];
}
- (void)control_redraw_left_button {
  [self redraw_button:ThePresetButtonLEFT];
}
- (void)control_redraw_right_button {
  [self redraw_button:ThePresetButtonRIGHT];
}

// ---- Mouse and wheel

// A change made in one go (double click, wheel step): a whole edit for the
// host, then the control's text, its pixels and the banner.
- (void)report_complete_edit:(int)index {
  // The host may close the view inside each call (the binding goes then).
  if (controller != nullptr) controller->beginEdit(index);
  if (controller != nullptr)
    controller->setParameterAutomated(index, [self rotary:index]->get_rotary_control_value() / 99.0f);
  if (controller != nullptr) controller->endEdit(index);
  [self control_update:index];
  [self control_redraw:index];
  [self control_redraw_parameter_display];
}

- (void)mouseDown:(NSEvent*)event {
  const NSPoint v = [self view_point:event];
  int px, py;
  [self panel_point:event:&px:&py];
  TheGraphicsEngine->init_mouse(static_cast<float>(v.x), static_cast<float>(v.y));

  if (TheBypassSwitch->test_pushbutton_latching_clicked(px, py)) {
    TheBypassSwitch->set_pushbutton_latching_has_focus(true);
    TheBypassSwitch->update_pushbutton_latching_value();
    if (controller != nullptr) controller->beginEdit(11);
    if (controller != nullptr)
      controller->setParameterAutomated(11, TheBypassSwitch->get_pushbutton_latching_value() / 99.0f);
    [self control_update_bypass];
    [self control_redraw_bypass];
    [self control_redraw_parameter_display];
    return;
  }
  if (ThePresetButtonSTATUS->test_pushbutton_latching_clicked(px, py)) {
    ThePresetButtonSTATUS->set_pushbutton_latching_has_focus(true);
    ThePresetButtonSTATUS->update_pushbutton_latching_value();
    [self control_update_status];
    [self control_redraw_status];
    return;
  }
  for (CPushButtonLatchingObject* button : {ThePresetButtonLEFT, ThePresetButtonRIGHT}) {
    if (!button->test_pushbutton_latching_clicked(px, py)) continue;
    button->set_pushbutton_latching_has_focus(true);
    button->set_pushbutton_latching_value(99.0f);  // pressed until mouse-up
    if (button == ThePresetButtonLEFT) {
      [self control_update_left_button];
      [self control_redraw_left_button];
    } else {
      [self control_update_right_button];
      [self control_redraw_right_button];
    }
    return;
  }
  if (TheTextBanner->test_banner_clicked(px, py)) {
    TheTextBanner->set_banner_has_focus(true);
    return;
  }
  for (int index : kRotaryOrder) {
    CRotaryControlObject* c = [self rotary:index];
    if (!c->test_rotary_control_clicked(px, py)) continue;
    if (controller != nullptr) controller->beginEdit(index);
    c->set_rotary_control_has_focus(true);
    c->reset_inertia();
    [self control_update:index];
    [self control_redraw_parameter_display];
  }
}

- (void)mouseDragged:(NSEvent*)event {
  const NSPoint v = [self view_point:event];
  TheGraphicsEngine->get_mouse_delta_x(static_cast<float>(v.x));
  float d = TheGraphicsEngine->get_mouse_delta_y(static_cast<float>(v.y));
  if (d == 0.0f) d = -static_cast<float>([event deltaY]);
  for (int index : kRotaryOrder) {
    CRotaryControlObject* c = [self rotary:index];
    if (!c->get_rotary_control_focus()) continue;
    c->update_rotary_control_value(d);
    [self report_value:index:c->get_rotary_control_value()];
    [self control_update:index];
    [self control_redraw_parameter_display];
  }
}

- (void)mouseUp:(NSEvent*)event {
  if ([event clickCount] == 2) {
    for (int index : kRotaryOrder) {
      CRotaryControlObject* c = [self rotary:index];
      if (!c->get_rotary_control_focus()) continue;
      c->set_rotary_control_value(kd19_rotary_default_value(index));
      [self report_complete_edit:index];
    }
  }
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
  for (int index : kEndEditOrder)
    if (controller != nullptr) controller->endEdit(index);
}

- (void)scrollWheel:(NSEvent*)event {
  float delta = static_cast<float>([event deltaY]);
  if (delta == 0.0f) return;
  // Natural scrolling reports the delta inverted; turn it back so that the
  // same movement turns a knob the same way either way.
  const SEL inverted = @selector(isDirectionInvertedFromDevice);
  if ([event respondsToSelector:inverted]) {
    using InvertedAnswer = BOOL (*)(id, SEL);
    const auto answer =
        reinterpret_cast<InvertedAnswer>(reinterpret_cast<void (*)()>([event methodForSelector:inverted]));
    if (answer(event, inverted)) delta = -delta;
  }
  const int step = delta > 0.0f ? 1 : -1;
  int px, py;
  [self panel_point:event:&px:&py];
  for (int index : kRotaryOrder) {
    CRotaryControlObject* c = [self rotary:index];
    if (!c->test_rotary_control_clicked(px, py)) continue;
    c->set_rotary_control_has_focus(true);
    c->step_control(step);
    [self report_complete_edit:index];
    c->set_rotary_control_has_focus(false);
  }
}

@end
