// The Audio Unit view's input and the controls it has of its own: every
// change goes to the unit under the unit's ids, POWER gates the banner and
// the lamp, and the grip in the bottom-right corner sizes the view.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "QuillmarKD19CocoaView.h"
#include "control_texts.h"

namespace {

// Points of the bottom-right corner that hold the resize grip.
constexpr int kGrip = 20;

bool on(float control_value) { return control_value / 99.0f > 0.5f; }

}  // namespace

@implementation QuillmarKD19CocoaView (Input)

// ---- The shared handlers report through these

- (void)report_value:(int)index:(float)value {
  [self setParameterAutomated:kd19_au_id_of_shared(index):value / 99.0f];
}

- (void)report_complete_edit:(int)index {
  const int param = kd19_au_id_of_shared(index);
  [self beginEdit:param];
  [self setParameterAutomated:param:[self rotary:index]->get_rotary_control_value() / 99.0f];
  [self endEdit:param];
  [self control_update:index];
  [self control_redraw:index];
  [self control_redraw_parameter_display];
}

// ---- Effect switch, POWER, lamp and banner

- (void)control_update_bypass {
  const bool in = on(TheBypassSwitch->get_pushbutton_latching_value());
  std::snprintf(_parameter_display, kd19_banner_text_size, "%s", in ? " Effect  In " : " Effect  Out");
  ThePowerLamp->set_lamp_value(in && on(ThePowerButton->get_pushbutton_latching_value()) ? 99.0f : 0.0f);
  TheBypassSwitch->set_control_dirty(true);
  [self signal_gui_update];
}

- (void)control_update_power {
  const bool power = on(ThePowerButton->get_pushbutton_latching_value());
  std::snprintf(_parameter_display, kd19_banner_text_size, "%s", power ? " Power  On " : " Power  Off ");
  ThePowerLamp->set_lamp_value(power && on(TheBypassSwitch->get_pushbutton_latching_value()) ? 99.0f : 0.0f);
  ThePowerButton->set_control_dirty(true);
  _editor_dirty = YES;
  [self signal_gui_update];
}

// A button and the lamp, both clean afterwards.
- (void)redraw_with_lamp:(CPushButtonLatchingObject*)button {
  if (IRTsurf == nullptr) return;
  [self redraw_button:button];
  ThePowerLamp->set_control_dirty(false);
  ThePowerLamp->redraw_lamp(IRTsurf);
  int x, y, w, h;
  ThePowerLamp->get_invalid_area(&x, &y, &w, &h);
  [self invalidate_panel_rect:x:y:w:h];
}

- (void)control_redraw_bypass {
  [self redraw_with_lamp:TheBypassSwitch];
}

- (void)control_redraw_power {
  [self redraw_with_lamp:ThePowerButton];
}

// With the power off the banner keeps what it shows.
- (void)control_redraw_parameter_display {
  if (ThePowerButton != nullptr && on(ThePowerButton->get_pushbutton_latching_value()))
    [self control_redraw_parameter_display_power];
}

- (void)control_redraw_parameter_display_power {
  if (TheTextBanner == nullptr) return;
  TheTextBanner->set_text(_parameter_display);
  TheTextBanner->set_control_dirty(true);
  _display_revert_timer = KD19_VIEW_REVERT_TICKS;
  [self signal_gui_update];
}

// ---- Mouse

- (BOOL)press:(CPushButtonLatchingObject*)button at:(int)px:(int)py {
  if (!button->test_pushbutton_latching_clicked(px, py)) return NO;
  button->set_pushbutton_latching_has_focus(true);
  button->update_pushbutton_latching_value();
  return YES;
}

- (void)mouseDown:(NSEvent*)event {
  const NSPoint v = [self view_point:event];
  int px, py;
  [self panel_point:event:&px:&py];
  TheGraphicsEngine->init_mouse(static_cast<float>(v.x), static_cast<float>(v.y));

  if ([self press:TheBypassSwitch at:px:py]) {
    [self beginEdit:kd19_au_bypass];
    [self setParameterAutomated:kd19_au_bypass:TheBypassSwitch->get_pushbutton_latching_value() / 99.0f];
    [self control_update_bypass];
    [self control_redraw_bypass];
    [self control_redraw_parameter_display];
    return;
  }
  if ([self press:ThePresetButtonSTATUS at:px:py]) {
    [self control_update_status];
    [self control_redraw_status];
    return;
  }
  if ([self press:ThePowerButton at:px:py]) {
    [self beginEdit:kd19_au_power];
    [self setParameterAutomated:kd19_au_power:ThePowerButton->get_pushbutton_latching_value() / 99.0f];
    [self control_update_power];
    [self control_redraw_power];
    [self control_redraw_parameter_display_power];  // shows "Power Off" too
    return;
  }
  if (TheTextBanner->test_banner_clicked(px, py)) {
    TheTextBanner->set_banner_has_focus(true);
    return;
  }
  if (static_cast<int>(v.x) > main_window_size_x - kGrip && static_cast<int>(v.y) > main_window_size_y - kGrip) {
    _editor_focus = YES;
    return;
  }
  for (int param = 0; param < kd19_au_rotary_count; ++param) {
    const int index = kd19_au_shared_index(param);
    CRotaryControlObject* c = [self rotary:index];
    if (!c->test_rotary_control_clicked(px, py)) continue;
    [self beginEdit:param];
    c->set_rotary_control_has_focus(true);
    c->reset_inertia();
    [self control_update:index];
    [self control_redraw_parameter_display];
  }
}

- (void)mouseDragged:(NSEvent*)event {
  [super mouseDragged:event];  // the knobs, reported through report_value::
  if (!_editor_focus) return;
  const float dx = static_cast<float>([event deltaX]), dy = static_cast<float>([event deltaY]);
  float m = std::sqrt(dx * dx + dy * dy);
  if (dy < 0.0f || dx < 0.0f) m = -m;  // any part left or up shrinks
  if (std::fabs(m) < 1.0f) return;
  fUISize = std::clamp(m * (1.25f / static_cast<float>(main_window_size_x)) + (fUISize + 1.0f) - 1.0f, 0.0f, 1.0f);
  [self setParameterAutomated:kd19_au_ui_size:fUISize];
  [self control_redraw_ui_size];
}

- (void)mouseUp:(NSEvent*)event {
  const bool double_click = [event clickCount] == 2;
  bool held = TheBypassSwitch->get_pushbutton_latching_focus() ||
              ThePresetButtonSTATUS->get_pushbutton_latching_focus() || ThePowerButton->get_pushbutton_latching_focus();
  for (int param = 0; param < kd19_au_rotary_count; ++param) {
    const int index = kd19_au_shared_index(param);
    CRotaryControlObject* c = [self rotary:index];
    if (!c->get_rotary_control_focus()) continue;
    held = true;
    if (!double_click) continue;
    c->set_rotary_control_value(kd19_au_double_click_value(param));
    [self report_complete_edit:index];
  }
  for (int param = 0; param < kd19_au_rotary_count; ++param)
    [self rotary:kd19_au_shared_index(param)]->set_rotary_control_has_focus(false);
  for (CPushButtonLatchingObject* b : {TheBypassSwitch, ThePowerButton, ThePresetButtonSTATUS})
    b->set_pushbutton_latching_has_focus(false);
  TheTextBanner->set_banner_has_focus(false);
  if (_editor_focus) {
    _editor_focus = NO;
    [self control_redraw_ui_size];
  }
  [self endEdit:kd19_au_bypass];
  [self endEdit:kd19_au_power];
  for (int param = 0; param < kd19_au_rotary_count; ++param) [self endEdit:param];
  // A double click off the controls returns the view to its smallest size.
  if (double_click && !held) {
    fUISize = 0.0f;
    [self setParameterAutomated:kd19_au_ui_size:0.0f];
    [self control_redraw_ui_size];
  }
}

@end
