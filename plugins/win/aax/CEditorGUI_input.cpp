// CEditorGUI (Windows AAX): mouse input. The host sees each click on a
// parameter's control first and may take it; what it leaves becomes touch,
// set and release of the AAX parameter.
#include <cstdio>

#include "AAX_IEffectParameters.h"
#include "AAX_IViewContainer.h"
#include "CEditorGUI.h"
#include "CLampObject.h"
#include "CPushButtonLatchingObject.h"
#include "CRotaryControlObject.h"
#include "KD19_Defs.h"
#include "afx_module_win32.h"
#include "afx_win32.h"
#include "win_control_text.h"

extern const AAX_CParamID kd19_aax_control_ids[10];

uint32_t kd19_aax_win_modifiers() {
  uint32_t modifiers = 0;
  if (GetKeyState(VK_LSHIFT) & 0x8000) modifiers |= AAX_eModifiers_Shift;
  if (GetKeyState(VK_MENU) & 0x8000) modifiers |= AAX_eModifiers_Option;
  if (GetKeyState(VK_LCONTROL) & 0x8000) modifiers |= AAX_eModifiers_Command;
  return modifiers;
}

// ---- The host's interfaces (each only when the host gave it) ----------------------------

bool CEditorGUI::host_takes_click(AAX_CParamID id, uint32_t modifiers) {
  AAX_IViewContainer* container = GetViewContainer();
  return container != nullptr && container->HandleParameterMouseDown(id, modifiers) == AAX_SUCCESS;
}

void CEditorGUI::touch(int index) {
  gesture_begun(index);
  if (AAX_IEffectParameters* params = GetEffectParameters()) params->TouchParameter(kd19_aax_control_ids[index]);
}

void CEditorGUI::set_value(AAX_CParamID id, double value) {
  if (AAX_IEffectParameters* params = GetEffectParameters()) params->SetParameterNormalizedValue(id, value);
}

void CEditorGUI::release(int index) {
  gesture_ended(index);
  host_end_gesture(index);
}

void CEditorGUI::host_end_gesture(int index) {
  if (AAX_IEffectParameters* params = GetEffectParameters()) params->ReleaseParameter(kd19_aax_control_ids[index]);
}

// ---- Mouse ----------------------------------------------------------------------------------

// Panel and window points are the same here (magnification 1, no offsets).
void CEditorGUI::press_at(int x, int y) {
  const uint32_t modifiers = kd19_aax_win_modifiers();
  for (int i = 0; i < 9; ++i) {
    CRotaryControlObject* r = rotary[i];
    if (!r->test_rotary_control_clicked(x, y)) continue;
    // The host may close the panel while it looks at the click: then no
    // touch is opened that nothing would release.
    const bool taken = host_takes_click(kd19_aax_control_ids[i], modifiers);
    if (host_closed_panel()) return;
    if (taken) continue;
    touch(i);
    if (host_closed_panel()) return;
    r->set_rotary_control_has_focus(true);
    G_GUI_engine->afx_window_grab(window_index);
    parameter_show(i);
    control_redraw_parameter_display();
  }
  if (TheBypassSwitch->test_pushbutton_latching_clicked(x, y) && !host_takes_click(In, modifiers) &&
      !host_closed_panel()) {
    // The effect switch is a whole gesture at the press.
    touch(9);
    if (host_closed_panel()) return;
    TheBypassSwitch->set_pushbutton_latching_has_focus(true);
    TheBypassSwitch->update_pushbutton_latching_value();
    const float v = TheBypassSwitch->get_pushbutton_latching_value() / 99.0f;
    control_value[9] = v;
    set_value(In, v);
    if (host_closed_panel()) return;
    release(9);
    if (host_closed_panel()) return;
    ThePowerLamp->set_lamp_value(v > 0.5f ? 99.0f : 0.0f);
    std::snprintf(parameter_text, sizeof parameter_text, "%s", v > 0.5f ? " Effect  In " : " Effect  Out");
    control_redraw_parameter_display();
    control_redraw_bypass_switch();
  }
  if (host_closed_panel()) return;
  press_panel_buttons(x, y);
  if (host_closed_panel()) return;
  G_GUI_engine->init_mouse(x, y);
}

void CEditorGUI::button_press_handler(int x, int y, int button) {
  if (!open_flag || composition == nullptr) return;
  if (button == 0) {
    press_at(x, y);
    return;
  }
  if (button != 2 && button != 3) return;
  // A wheel step is a whole gesture. The stepped knob keeps the focus until
  // the release that follows, so the host's echo of the value does not move
  // it yet; the host is offered the click but cannot stop the step.
  const uint32_t modifiers = kd19_aax_win_modifiers();
  for (int i = 0; i < 9; ++i) {
    CRotaryControlObject* r = rotary[i];
    if (!r->test_rotary_control_clicked(x, y)) continue;
    host_takes_click(kd19_aax_control_ids[i], modifiers);
    if (host_closed_panel()) return;
    touch(i);
    if (host_closed_panel()) return;
    r->set_rotary_control_has_focus(true);
    r->step_control(button == 2 ? 1 : -1);
    set_value(kd19_aax_control_ids[i], r->get_rotary_control_value() / 99.0f);
    if (host_closed_panel()) return;
    kd19_win_control_text(i, r->get_rotary_control_value(), false, parameter_text, 65);
    control_redraw_parameter_display();
    release(i);
    if (host_closed_panel()) return;
  }
}

// The touch was opened at the press: a drag only sends values.
void CEditorGUI::motion_notify_handler(int x, int y) {
  if (!open_flag || composition == nullptr) return;
  const int dx = G_GUI_engine->get_mouse_delta_x(x);
  const int dy = G_GUI_engine->get_mouse_delta_y(y);
  for (int i = 0; i < 9; ++i) {
    CRotaryControlObject* r = rotary[i];
    if (!r->get_rotary_control_focus()) continue;
    r->update_rotary_control_value(dx, dy);
    set_value(kd19_aax_control_ids[i], r->get_rotary_control_value() / 99.0f);
    if (host_closed_panel()) return;
    kd19_win_control_text(i, r->get_rotary_control_value(), false, parameter_text, 65);
    control_redraw_parameter_display();
    control_redraw_rotary(i);
  }
}

// Ends the gesture of every knob still held (the effect switch ended its own).
void CEditorGUI::button_release_handler(int, int, int) {
  if (composition == nullptr) return;
  for (int i = 0; i < 9; ++i) {
    if (!rotary[i]->get_rotary_control_focus()) continue;
    release(i);
    if (host_closed_panel()) return;
  }
  for (CRotaryControlObject* r : rotary) r->set_rotary_control_has_focus(false);
  TheBypassSwitch->set_pushbutton_latching_has_focus(false);
  TheStatusButton->set_pushbutton_latching_has_focus(false);
  if (TheProgramDownButton->get_pushbutton_latching_focus()) {
    TheProgramDownButton->set_pushbutton_latching_has_focus(false);
    TheProgramDownButton->set_pushbutton_latching_value(0.0f);
    control_redraw_left_button();
  }
  if (TheProgramUpButton->get_pushbutton_latching_focus()) {
    TheProgramUpButton->set_pushbutton_latching_has_focus(false);
    TheProgramUpButton->set_pushbutton_latching_value(0.0f);
    control_redraw_right_button();
  }
  G_GUI_engine->afx_window_ungrab();
}

void CEditorGUI::double_click_handler(int x, int y, int) {
  if (!open_flag || composition == nullptr) return;
  // Double-click defaults: the switches to their middle position, the input
  // gains to -14 dB, thresholds and time constants to 0.
  static constexpr float defaults[9] = {64.0f, 64.0f, 29.7f, 29.7f, 0.0f, 0.0f, 0.0f, 0.0f, 64.0f};
  for (int i = 0; i < 9; ++i) {
    CRotaryControlObject* r = rotary[i];
    if (!r->test_rotary_control_clicked(x, y)) continue;
    r->set_rotary_control_value(defaults[i]);
    touch(i);
    if (host_closed_panel()) return;
    set_value(kd19_aax_control_ids[i], defaults[i] / 99.0f);
    if (host_closed_panel()) return;
    release(i);
    if (host_closed_panel()) return;
    kd19_win_control_text(i, r->get_rotary_control_value(), false, parameter_text, 65);
    control_redraw_parameter_display();
    control_redraw_rotary(i);
    return;
  }
  press_at(x, y);
}
