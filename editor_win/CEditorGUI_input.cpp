// CEditorGUI (Windows): mouse input. Every edit reaches the host through the
// effect: begin edit, the automated value (which also sets the effect and
// the core at once), end edit.
#include <cmath>
#include <cstdio>

#include "CAnalogueMeterObject.h"
#include "CBannerObject.h"
#include "CEditorGUI.h"
#include "CLampObject.h"
#include "CPushButtonLatchingObject.h"
#include "CRotaryControlObject.h"
#include "afx_module_win32.h"

namespace {}  // namespace

// Maps a window point to panel pixels by removing the panel's offset in the window, dividing by
// the magnification and adding 0.5 before truncating, which rounds results of zero or more to the
// nearest pixel. For example, x = 150, offset_x = 50 and magnification 2 give 100 / 2 + 0.5 =
// 50.5, so 50.
void CEditorGUI::panel_point(int x, int y, int* px, int* py) const {
  *px = static_cast<int>((x - offset_x) / magnification + 0.5f);
  *py = static_cast<int>((y - offset_y) / magnification + 0.5f);
}

// A left press. Each rotary under the point begins its gesture and takes the focus, so
// motion_notify_handler turns it. The window grabs the mouse, so drags that leave the window still
// arrive. No value goes to the host here; only the press text is shown.
void CEditorGUI::press_at(int x, int y) {
  // A view sized by its host grabs the mouse for every press.
  if (host_sized) G_GUI_engine->afx_window_grab(window_index);
  int px, py;
  panel_point(x, y, &px, &py);
  for (int i = 0; i < 9; ++i) {
    CRotaryControlObject* r = rotary[i];
    if (!r->test_rotary_control_clicked(px, py)) continue;
    // Every call to the host is followed by host_closed_panel, because the host may close the
    // panel inside that call.
    begin_edit(i);
    if (host_closed_panel()) return;
    r->set_rotary_control_has_focus(true);
    G_GUI_engine->afx_window_grab(window_index);
    parameter_show(i);
    control_redraw_parameter_display();
  }
  if (TheBypassSwitch->test_pushbutton_latching_clicked(px, py)) {
    begin_edit(9);
    if (host_closed_panel()) return;
    TheBypassSwitch->set_pushbutton_latching_has_focus(true);
    TheBypassSwitch->update_pushbutton_latching_value();
    // Index 9 is the effect switch. The host gets the switch value divided by 99, a fraction from
    // 0 to 1, while the lamp takes the raw 0 to 99 value.
    const float v = TheBypassSwitch->get_pushbutton_latching_value() / 99.0f;
    ThePowerLamp->set_lamp_value(TheBypassSwitch->get_pushbutton_latching_value());
    host_perform_edit(9, v);
    if (host_closed_panel()) return;
    // v above 0.5 means a raw switch value above 49.5.
    std::snprintf(parameter_text, sizeof parameter_text, "%s", v > 0.5f ? " Effect  In " : " Effect  Out");
    control_redraw_parameter_display();
    control_redraw_bypass_switch();
  }
  press_panel_buttons(px, py);
  if (host_closed_panel()) return;
  // The resize grip: the window's last 20 pixels both ways, unscaled.
  if (!host_sized && x > window_width - 20 && y > window_height - 20) {
    // While resizing is set, motion_notify_handler turns drags into size steps until
    // button_release_handler clears it.
    resizing = 1;
    G_GUI_engine->afx_window_grab(window_index);
  }
  G_GUI_engine->init_mouse(x, y);
}

// Button 0 is handled as a press. Buttons 2 and 3 move a rotary one step, +1 or -1, as a whole
// gesture in one call: begin, edit, text, end. Any other button is ignored.
void CEditorGUI::button_press_handler(int x, int y, int button) {
  if (!open_flag || composition == nullptr) return;
  if (button == 0) {
    press_at(x, y);
    return;
  }
  if (button != 2 && button != 3) return;
  int px, py;
  panel_point(x, y, &px, &py);
  for (int i = 0; i < 9; ++i) {
    CRotaryControlObject* r = rotary[i];
    if (!r->test_rotary_control_clicked(px, py)) continue;
    begin_edit(i);
    if (host_closed_panel()) return;
    r->set_rotary_control_has_focus(true);
    r->step_control(button == 2 ? 1 : -1);
    host_perform_edit(i, r->get_rotary_control_value() / 99.0f);
    if (host_closed_panel()) return;
    // press = false selects the plain texts, and 65 is the buffer size given to the formatter.
    kd19_win_control_text(i, r->get_rotary_control_value(), false, parameter_text, 65);
    show_banner(parameter_text);
    control_redraw_rotary(i);
    end_edit(i);
    if (host_closed_panel()) return;
  }
}

// Every focused rotary takes the mouse delta and sends its value, divided by 99, to the host. The
// resize grip is handled afterwards.
void CEditorGUI::motion_notify_handler(int x, int y) {
  if (!open_flag || composition == nullptr) return;
  const int dx = G_GUI_engine->get_mouse_delta_x(x);
  const int dy = G_GUI_engine->get_mouse_delta_y(y);
  for (int i = 0; i < 9; ++i) {
    CRotaryControlObject* r = rotary[i];
    if (!r->get_rotary_control_focus()) continue;
    r->update_rotary_control_value(dx, dy);
    host_perform_edit(i, r->get_rotary_control_value() / 99.0f);
    if (host_closed_panel()) return;
    kd19_win_control_text(i, r->get_rotary_control_value(), false, parameter_text, 65);
    show_banner(parameter_text);
    control_redraw_rotary(i);
  }
  if (!resizing) return;
  // The step is the length of the delta, and moves under one pixel are dropped. Moving down or
  // left counts as negative, so up or right grows the size. Only every second counted move applies
  // the accumulated distance.
  float step = std::sqrt(static_cast<float>(dx * dx + dy * dy));
  if (step < 1.0f) return;
  if (dy > 0 || dx < 0) step = -step;
  resize_distance += step;
  if (++resize_steps % 2 != 0) return;
  const float u = ui_size.load();
  // Worked example: window_width 600, resize_distance 60 and u 0.5 give 660 / 600 × 1.5 − 1 =
  // 0.65. The result is clamped to the range 0 to 1 and sent as index 10.
  float next =
      (static_cast<float>(window_width) + resize_distance) / static_cast<float>(window_width) * (u + 1.0f) - 1.0f;
  next = next < 0.0f ? 0.0f : (next > 1.0f ? 1.0f : next);
  ui_size = next;
  host_perform_edit(10, next);
  if (host_closed_panel()) return;
  control_redraw_ui_size();
  if (host_closed_panel()) return;
  // The accumulator is reset only when the edit got through. An early return keeps the distance
  // for the next move.
  resize_distance = 0.0f;
  resize_steps = 0;
}

// A release clears every focus and any resize. The program buttons go back to 0, because a press
// set them to 99. Each of the ten indexes in release_order then goes to end_edit before the mouse
// is released. open_flag is not checked here.
void CEditorGUI::button_release_handler(int, int, int) {
  if (composition == nullptr) return;
  for (CRotaryControlObject* r : rotary) r->set_rotary_control_has_focus(false);
  TheBypassSwitch->set_pushbutton_latching_has_focus(false);
  TheStatusButton->set_pushbutton_latching_has_focus(false);
  TheTextBanner->set_banner_has_focus(false);
  if (resizing) {
    resizing = 0;
    control_redraw_ui_size();
    if (host_closed_panel()) return;
  }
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
  for (int i = 0; i < 10; ++i) {
    end_edit(release_order[i]);
    if (host_closed_panel()) return;
  }
  G_GUI_engine->afx_window_ungrab();
}

void CEditorGUI::double_click_handler(int x, int y, int) {
  if (!open_flag || composition == nullptr) return;
  int px, py;
  panel_point(x, y, &px, &py);
  // Double-click defaults: the switches to their middle position, the input
  // gains to -14 dB, thresholds and time constants to 0.
  static constexpr float defaults[9] = {64.0f, 64.0f, 29.7f, 29.7f, 0.0f, 0.0f, 0.0f, 0.0f, 64.0f};
  for (int i = 0; i < 9; ++i) {
    CRotaryControlObject* r = rotary[i];
    if (!r->test_rotary_control_clicked(px, py)) continue;
    r->set_rotary_control_value(defaults[i]);
    begin_edit(i);
    if (host_closed_panel()) return;
    host_perform_edit(i, defaults[i] / 99.0f);
    if (host_closed_panel()) return;
    end_edit(i);
    if (host_closed_panel()) return;
    kd19_win_control_text(i, r->get_rotary_control_value(), false, parameter_text, 65);
    control_redraw_parameter_display();
    control_redraw_rotary(i);
    return;
  }
  // A double click on any button, or any double click on a host-sized view, is handled as a single
  // press. A double click on bare panel resets the size fraction to 0.
  if (TheBypassSwitch->test_pushbutton_latching_clicked(px, py) ||
      TheProgramDownButton->test_pushbutton_latching_clicked(px, py) ||
      TheProgramUpButton->test_pushbutton_latching_clicked(px, py) ||
      TheStatusButton->test_pushbutton_latching_clicked(px, py) || host_sized) {
    press_at(x, y);
    return;
  }
  ui_size = 0.0f;
  host_perform_edit(10, 0.0f);
  if (host_closed_panel()) return;
  control_redraw_ui_size();
}
