// CEditorGUI: mouse input, the banner texts that follow each change, the
// values handed to the host, and values arriving from the host.
#include <cstdio>

#include "CAnalogueMeterObject.h"
#include "CBannerObject.h"
#include "CEditorGUI.h"
#include "CLampObject.h"
#include "CPushButtonLatchingObject.h"
#include "CRotaryControlObject.h"
#include "control_texts.h"
#include "panel_layout.h"

// Maps a window point to panel pixels by taking away the draw offset, dividing by draw_scale and
// rounding: offset 20 and scale 2 turn x = 121 into 101 / 2 + 0.5 = 51.0, so 51; points in the
// margins land outside the panel.
void CEditorGUI::panel_point(int x, int y, int* px, int* py) const {
  *px = static_cast<int>((x - draw_offset_x) / draw_scale + 0.5f);
  *py = static_cast<int>((y - draw_offset_y) / draw_scale + 0.5f);
}

// Turns a 0 ... 1 fraction into the host's value for that index; nothing is sent without a
// callback or when kd19_host_value declines the index.
void CEditorGUI::send_parameter(int index, float fraction) {
  float value;
  if (host_callback == nullptr || !kd19_host_value(index, fraction, &value)) return;
  host_callback(user_data, index, 4, 0, &value);
}

// Stores the control's 0 ... 99 value as a fraction in the current program (49.5 becomes 0.5); the
// banner changes only when a text is produced for that parameter.
void CEditorGUI::parameter_show(int parameter) {
  CRotaryControlObject* r = rotary[parameter];
  if (r == nullptr) return;
  const float v = r->get_rotary_control_value();
  if (programs != nullptr) programs[current_program].set_value(parameter, v / 99.0f);
  char text[kd19_banner_text_size];
  if (kd19_parameter_banner_text(parameter, v, text, sizeof text)) set_banner_text(text);
}

void CEditorGUI::control_redraw_parameter_display() {
  if (TheTextBanner != nullptr) {
    TheTextBanner->set_text(banner_text);
    TheTextBanner->set_control_dirty(true);
  }
  // Restarts the banner countdown, which the timer runs down before the banner reverts.
  banner_countdown = 500;
  signal_gui_update();
}

void CEditorGUI::control_update_bypass_switch() {
  if (TheBypassSwitch == nullptr) return;
  // The switch holds 0 or 99, so f is 0 or 1; the bypass state lives in record slot 9, while the
  // host knows it as index 11.
  const float f = TheBypassSwitch->get_pushbutton_latching_value() / 99.0f;
  if (programs != nullptr) programs[current_program].set_value(9, f);
  set_banner_text(f > 0.5f ? " Effect In " : " Effect Out");
  if (ThePowerLamp != nullptr) ThePowerLamp->set_lamp_value(f > 0.5f ? 99.0f : 0.0f);
}

void CEditorGUI::control_update_status_button() {
  if (ThePresetButtonSTATUS == nullptr) return;
  ThePresetButtonSTATUS->set_control_dirty(true);
  set_banner_text(kd19_status_banner_text(ThePresetButtonSTATUS->get_pushbutton_latching_value()));
  control_redraw_parameter_display();
  // Set after control_redraw_parameter_display, which put 500, so the status text stays up for a
  // shorter time than parameter texts.
  banner_countdown = 100;
  signal_gui_update();
}

// After a rotary control changed under the mouse: host, record, banner, picture.
void CEditorGUI::rotary_changed(int parameter) {
  // The host hears the new value before the record, banner and picture follow.
  send_parameter(parameter, rotary[parameter]->get_rotary_control_value() / 99.0f);
  parameter_show(parameter);
  redraw_rotary(parameter);
  control_redraw_parameter_display();
}

void CEditorGUI::button_press_handler(int x, int y, int button) {
  // Pending host values go first, so the click works on the values the controls now show.
  apply_host_values();
  // X11 wheel buttons: 4 steps each rotary under the pointer up by 1, 5 down by 1.
  if (button == 4 || button == 5) {
    int px, py;
    panel_point(x, y, &px, &py);
    for (int i = 0; i < kd19_rotary_count; ++i) {
      CRotaryControlObject* r = rotary[i];
      if (r == nullptr || !r->test_rotary_control_clicked(px, py)) continue;
      r->set_rotary_control_has_focus(true);
      r->step_control(button == 4 ? 1 : -1);
      rotary_changed(i);
    }
    return;
  }
  // Only the left button acts on the rest of the panel.
  if (button != 1) return;
  int px, py;
  panel_point(x, y, &px, &py);
  // A left click only focuses a rotary and shows its value; the value changes in
  // motion_notify_handler while focus lasts.
  for (int i = 0; i < kd19_rotary_count; ++i) {
    CRotaryControlObject* r = rotary[i];
    if (r == nullptr || !r->test_rotary_control_clicked(px, py)) continue;
    r->set_rotary_control_has_focus(true);
    parameter_show(i);
    control_redraw_parameter_display();
  }
  if (TheBypassSwitch != nullptr && TheBypassSwitch->test_pushbutton_latching_clicked(px, py)) {
    TheBypassSwitch->set_pushbutton_latching_has_focus(true);
    // The switch toggles on press, and the new state goes to the host as index 11.
    TheBypassSwitch->update_pushbutton_latching_value();
    send_parameter(11, TheBypassSwitch->get_pushbutton_latching_value() / 99.0f);
    control_update_bypass_switch();
    control_redraw_bypass_switch();
    control_redraw_parameter_display();
  }
  if (ThePresetButtonSTATUS != nullptr && ThePresetButtonSTATUS->test_pushbutton_latching_clicked(px, py)) {
    ThePresetButtonSTATUS->set_pushbutton_latching_has_focus(true);
    ThePresetButtonSTATUS->update_pushbutton_latching_value();
    control_update_status_button();
    control_redraw_status_button();
  }
  if (ThePresetButtonLOAD != nullptr && ThePresetButtonLOAD->test_pushbutton_latching_clicked(px, py)) {
    ThePresetButtonLOAD->set_pushbutton_latching_has_focus(true);
    control_update_load_button();
  }
  if (ThePresetButtonSAVE != nullptr && ThePresetButtonSAVE->test_pushbutton_latching_clicked(px, py)) {
    ThePresetButtonSAVE->set_pushbutton_latching_has_focus(true);
    control_update_save_button();
  }
  // Records the press point, from which the engine measures the drag deltas read in
  // motion_notify_handler.
  if (engine() != nullptr) engine()->init_mouse(x, y);
}

void CEditorGUI::button_release_handler(int, int, int) {
  // Clears focus on the rotaries, the bypass switch and the status button, ending any drag.
  for (CRotaryControlObject* r : rotary)
    if (r != nullptr) r->set_rotary_control_has_focus(false);
  if (TheBypassSwitch != nullptr) TheBypassSwitch->set_pushbutton_latching_has_focus(false);
  if (ThePresetButtonSTATUS != nullptr) ThePresetButtonSTATUS->set_pushbutton_latching_has_focus(false);
}

void CEditorGUI::motion_notify_handler(int x, int y) {
  AFX_engine* e = engine();
  if (e == nullptr) return;
  apply_host_values();
  // Each focused rotary moves by the same deltas and is reported at once.
  const int dy = e->get_mouse_delta_y(y);
  const int dx = e->get_mouse_delta_x(x);
  for (int i = 0; i < kd19_rotary_count; ++i) {
    CRotaryControlObject* r = rotary[i];
    if (r == nullptr || !r->get_rotary_control_focus()) continue;
    r->update_rotary_control_value(dx, dy);
    rotary_changed(i);
  }
}

void CEditorGUI::double_click_handler(int x, int y, int button) {
  apply_host_values();
  int px, py;
  panel_point(x, y, &px, &py);
  for (int i = 0; i < kd19_rotary_count; ++i) {
    CRotaryControlObject* r = rotary[i];
    if (r == nullptr || !r->test_rotary_control_clicked(px, py)) continue;
    // A double click on a rotary resets it to its default and ends there; elsewhere it acts as
    // another press, so the bypass switch toggles again.
    r->set_rotary_control_value(kd19_rotary_default_value(i));
    rotary_changed(i);
    return;
  }
  button_press_handler(x, y, button);
}

void CEditorGUI::setParameter(int index, float value) {
  if (index < 0 || index > 11) return;
  // The value is stored before the bit is raised with release order, so the main thread's acquire
  // exchange sees it; several calls before the main thread runs leave only the last value for each
  // index.
  host_values[index].store(value, std::memory_order_relaxed);
  host_values_pending.fetch_or(1u << index, std::memory_order_release);
  signal_gui_update();
}

void CEditorGUI::apply_host_values() {
  // Takes and clears every pending bit at once; bits raised after this wait for the next call.
  const unsigned pending = host_values_pending.exchange(0, std::memory_order_acquire);
  if (pending == 0) return;
  pthread_mutex_lock(&parameter_mutex);
  for (int i = 0; i < 12; ++i)
    if (pending & (1u << i)) apply_host_value(i, host_values[i].load(std::memory_order_relaxed));
  pthread_mutex_unlock(&parameter_mutex);
  signal_gui_update();
}

void CEditorGUI::apply_host_value(int index, float v) {
  // Indexes 0 ... 8 are rotaries, stored as a fraction and shown as fraction times 99; 9 and 10
  // are meters, which the program record does not keep.
  if (index <= 8) {
    if (programs != nullptr) programs[current_program].set_value(index, v);
    if (rotary[index] != nullptr) {
      // A host value also moves a control the user is dragging.
      rotary[index]->set_rotary_control_value(v * 99.0f);
      rotary[index]->set_control_dirty(true);
    }
  } else if (index <= 10) {
    CAnalogueMeterObject* m = meter[index - 9];
    if (m != nullptr) {
      m->set_analogue_meter_value(kd19_meter_control_value(v));
      m->set_control_dirty(true);
    }
  } else {
    if (programs != nullptr) programs[current_program].set_value(9, v);
    // The bypass is shown as fully on or off, with 0.5 as the dividing line.
    const float shown = v > 0.5f ? 99.0f : 0.0f;
    if (TheBypassSwitch != nullptr) {
      TheBypassSwitch->set_pushbutton_latching_value(shown);
      TheBypassSwitch->set_control_dirty(true);
    }
    if (ThePowerLamp != nullptr) {
      ThePowerLamp->set_lamp_value(shown);
      ThePowerLamp->set_control_dirty(true);
    }
  }
}

float CEditorGUI::get_control_value(int index) {
  apply_host_values();
  if (index >= 0 && index <= 8) return rotary[index] ? rotary[index]->get_rotary_control_value() : -1.0f;
  if (index == 9 || index == 10) return meter[index - 9] ? meter[index - 9]->get_meter_value() : -1.0f;
  // Indexes 11 ... 14 pick the latching buttons, so index 13 reads the save button.
  CPushButtonLatchingObject* b = index == 11   ? TheBypassSwitch
                                 : index == 12 ? ThePresetButtonSTATUS
                                 : index == 13 ? ThePresetButtonSAVE
                                 : index == 14 ? ThePresetButtonLOAD
                                               : nullptr;
  if (b != nullptr) return b->get_pushbutton_latching_value();
  if (index == 15 && ThePowerLamp != nullptr) return ThePowerLamp->get_lamp_value();
  return -1.0f;
}

bool CEditorGUI::get_control_focus(int index) {
  // Focus is only tracked for the rotaries, the bypass switch and the status button; every other
  // index answers false.
  if (index >= 0 && index <= 8) return rotary[index] != nullptr && rotary[index]->get_rotary_control_focus();
  if (index == 11) return TheBypassSwitch != nullptr && TheBypassSwitch->get_pushbutton_latching_focus();
  if (index == 12) return ThePresetButtonSTATUS != nullptr && ThePresetButtonSTATUS->get_pushbutton_latching_focus();
  return false;
}

const CPlugProgram& CEditorGUI::get_program(int n) {
  apply_host_values();
  // n is not checked here: callers keep it within 0 ... program_count - 1, with the records made.
  return programs[n];
}
