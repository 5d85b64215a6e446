// CEditorGUI (Windows AAX): life cycle, drawing, the timer, values from the
// host and the factory programs. Input is in CEditorGUI_input.cpp.
#include "CEditorGUI.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "AAX_IController.h"
#include "AAX_IEffectParameters.h"
#include "AAX_IViewContainer.h"
#include "KD19_Defs.h"
#include "afx_module_win32.h"
#include "afx_win32.h"
#include "panel_controls.h"
#include "win_control_text.h"

namespace {

constexpr const char* aax_version_text = "QuillmarDSP  :  KD19  Brackmoor 9 Limiter  V2.3.4 - 32Bit";
constexpr const char* aax_blank_text = "                ";  // 16 blanks

// This build always shows the panel 1:1: its user-interface scale is 1.
constexpr float ui_scale = 1.0f;
constexpr int view_width = static_cast<int>(662 * ui_scale + 0.5f);
constexpr int view_height = static_cast<int>(364 * ui_scale + 0.5f);

template <class T>
void delete_and_clear(T*& p) {
  delete p;
  p = nullptr;
}

}  // namespace

// The host's identifiers of the ten controls, in the editor's order.
extern const AAX_CParamID kd19_aax_control_ids[10];
const AAX_CParamID kd19_aax_control_ids[10] = {MeterL,  MeterR, GainL,   GainR, ThreshL,
                                               ThreshR, TCLeft, TCRight, Mode,  In};

// ---- Construction ------------------------------------------------------------------

CEditorGUI::CEditorGUI() {
  version_text = aax_version_text;
  blank_text = aax_blank_text;
  // Until the host's values are read at opening: meter selection Zero, input
  // gain -14 dB, threshold 0, time constant 1, mode Linked, effect out.
  const float start[10] = {64.0f / 99.0f, 64.0f / 99.0f, 0.3f, 0.3f, 0, 0, 0, 0, 64.0f / 99.0f, 0.0f};
  for (int i = 0; i < 10; ++i) control_value[i] = start[i];
  for (CPlugProgram*& p : programs) p = new (std::nothrow) CPlugProgram;
  kd19_aax_fill_factory_programs(programs);
  std::snprintf(window_title, sizeof window_title, "%s", "KD19 Brackmoor 9 limiter");
  std::snprintf(parameter_text, sizeof parameter_text, "%s", version_text);
}

CEditorGUI::~CEditorGUI() {
  if (G_GUI_engine != nullptr) {
    if (open_flag) stop_editor();
    cleanup_gui_objects();
  }
  for (CPlugProgram*& p : programs) delete_and_clear(p);
}

void CEditorGUI::closing() noexcept {
  if (open_flag) stop_editor();
}

// ---- Host side ----------------------------------------------------------------------

AAX_Result CEditorGUI::GetViewSize(AAX_Point* size) const {
  if (size == nullptr) return AAX_ERROR_NULL_OBJECT;
  size->vert = static_cast<float>(view_height);
  size->horz = static_cast<float>(view_width);
  return AAX_SUCCESS;
}

void CEditorGUI::CreateViewContainer() {
  AAX_IViewContainer* container = GetViewContainer();
  // Only a Win32 window can hold this panel.
  if (container == nullptr || container->GetType() != AAX_eViewContainer_Type_HWND) return;
  // The host may take the container away, or close this object, inside
  // either question.
  if (GetViewContainer() != container || closed_by_host()) return;
  void* parent = container->GetPtr();
  if (GetViewContainer() != container || closed_by_host()) return;
  if (open_flag && !panel_alive()) open_flag = 0;
  if (!open_flag) start_editor(parent);
}

void CEditorGUI::DeleteViewContainer() {
  if (open_flag) stop_editor();
}

// Reads the host's value of control `parameter` into the stored values;
// false when there is no interface or the read failed.
bool CEditorGUI::read_value(int parameter) {
  AAX_IEffectParameters* params = GetEffectParameters();
  if (params == nullptr) return false;
  double v = 0.0;
  if (params->GetParameterNormalizedValue(kd19_aax_control_ids[parameter], &v) != AAX_SUCCESS) return false;
  control_value[parameter] = static_cast<float>(v);
  return true;
}

// A host change only moves the control (not while the user holds it) and
// asks for a redraw pass; the banner does not show host changes.
AAX_Result CEditorGUI::ParameterUpdated(AAX_CParamID id) {
  if (id == nullptr || GetEffectParameters() == nullptr) return AAX_ERROR_INVALID_PARAMETER_ID;
  AAX_Result result = AAX_ERROR_INVALID_PARAMETER_ID;
  for (int i = 0; i < 9; ++i) {
    if (std::strcmp(id, kd19_aax_control_ids[i]) != 0) continue;
    read_value(i);
    CRotaryControlObject* r = rotary[i];
    if (r != nullptr && !r->get_rotary_control_focus()) {
      r->set_rotary_control_value(control_value[i] * 99.0f);
      r->set_control_dirty(true);
      signal_gui_update();
    }
    result = AAX_SUCCESS;
  }
  if (std::strcmp(id, In) == 0) {
    read_value(9);
    if (TheBypassSwitch != nullptr) {
      TheBypassSwitch->set_pushbutton_latching_value(control_value[9] * 99.0f);
      TheBypassSwitch->set_control_dirty(true);
      ThePowerLamp->set_lamp_value(control_value[9] > 0.5f ? 99.0f : 0.0f);
    }
    signal_gui_update();
    result = AAX_SUCCESS;
  }
  return result;
}

// ---- Opening and closing ------------------------------------------------------------------

void CEditorGUI::start_editor(void* parent) {
  parent_window = parent;
  start_editor_main();
}

// The panel counts as open only while its slot still holds its window (the
// host may have destroyed it without taking the container away first).
bool CEditorGUI::panel_alive() const { return open_flag && slot_holds(window_index, panel_hwnd); }

void CEditorGUI::stop_editor() {
  note_closed();
  const bool alive = panel_alive();
  open_flag = 0;
  panel_hwnd = nullptr;
  if (alive) G_GUI_engine->destroy_afx_window(window_index);
}

void CEditorGUI::start_editor_main() {
  AFX_engine* e = G_GUI_engine;
  if (e == nullptr || !e->open_display_connection()) {
    open_flag = 0;
    return;
  }
  window_index = e->create_new_afx_window(0, 0, view_width, view_height, 1.0f, static_cast<HWND>(parent_window), this);
  if (window_index < 0) {
    open_flag = 0;
    return;
  }
  // Open from here on: a close that comes inside one of the host calls below
  // (the values read) closes this window, and the opening goes no further.
  note_opened();
  panel_hwnd = e->get_SYS_window_idx_for_afx_window(window_index);
  open_flag = 1;
  e->set_afx_window_scale_factor(window_index, 1.0f);
  e->set_afx_window_size_policy(view_width, view_height, view_width, view_height, 0, 0, 0, 0, window_index);
  e->set_afx_window_class("tarnwave-ui", window_index);
  e->set_afx_window_icon(nullptr, window_index);
  e->set_afx_window_title(window_index, window_title);
  e->set_afx_window_type_wm_utility(window_index);
  e->select_afx_input_events(window_index);
  // The hidden window stays until its parent goes; nothing is drawn into it.
  if (create_gui_objects() < 0) {
    open_flag = 0;
    return;
  }
  e->register_holder(window_index, this);
  sync_ui_from_controller();
  if (host_closed_panel()) return;
  init_editor();
  draw_editor_window_contents();

  e->set_gui_update_interval(50);
  e->register_button_press_callback(window_index, static_button_press_callback);
  e->register_button_release_callback(window_index, static_button_release_callback);
  e->register_motion_notify_callback(window_index, static_motion_notify_callback);
  e->register_configure_callback(window_index, static_configure_callback);
  e->register_expose_callback(window_index, static_expose_callback);
  e->register_reparent_callback(window_index, static_reparent_callback);
  e->register_double_click_callback(window_index, static_double_click_callback);
  e->register_gui_update_callback(window_index, static_gui_update_callback);

  e->reparent_afx_window_to_SYS_window(window_index, static_cast<HWND>(parent_window), 0, 0);
  e->show_afx_window(window_index);
}

// The host's current values: every control's parameter, then both meters.
// The host may close the panel, or delete this object, inside any read:
// then no further call goes to it.
void CEditorGUI::sync_ui_from_controller() {
  for (int i = 0; i < 10; ++i) {
    read_value(i);
    if (host_closed_panel()) return;
  }
  for (int m = 0; m < 2; ++m) {
    AAX_IController* controller = GetController();
    if (controller == nullptr) return;
    float v = 0.0f;
    if (controller->GetCurrentMeterValue(cKD19_MeterID[m], &v) != AAX_SUCCESS) v = 0.0f;
    if (host_closed_panel()) return;
    meter_value[m] = v * 65.0f + 1.0f;
  }
}

int CEditorGUI::create_gui_objects() { return create_panel_objects(window_index); }

void CEditorGUI::init_editor() {
  place_panel_controls(control_value, meter_value, window_index);
  std::snprintf(parameter_text, sizeof parameter_text, "%s", version_text);
  TheTextBanner->set_text(parameter_text);
  revert_timer = 500;
}

void CEditorGUI::draw_editor_window_contents() {
  lock();
  make_back_buffer(view_width, view_height, ui_scale, window_index);
  unlock();
  draw_panel_composition(window_index);
}

void CEditorGUI::cleanup_gui_objects() {
  destroy_panel_objects();
  destroy_back_buffer();
}

void CEditorGUI::NeedsRedrawInRect(int x, int y, int w, int h) {
  if (G_GUI_engine != nullptr && open_flag) G_GUI_engine->afx_queue_afx_draw_area_fixed(window_index, x, y, w, h);
}

// ---- Paint and timer ---------------------------------------------------------------

// The window shows the composition image 1:1: a plain copy, no resampling.
void CEditorGUI::expose_handler(int x, int y, int w, int h) {
  AFX_engine* e = G_GUI_engine;
  if (e == nullptr || composition == nullptr) return;
  lock();
  if (back_buffer != nullptr) {
    e->afx_blit_pixbuf_fixed(back_buffer, composition, x, y, x, y, w, h);
    e->afx_draw_afx_drawable(window_index, back_buffer, x, y, x, y, w, h);
  }
  unlock();
}

void CEditorGUI::set_meter(int which, float tap) {
  meter_value[which] = tap * 65.0f + 1.0f;
  if (meter[which] == nullptr) return;
  meter[which]->set_analogue_meter_value(meter_value[which]);
  meter[which]->set_control_dirty(true);
  signal_gui_update();
}

// The meters are not pushed by the host: each tick reads both taps (a failed
// read shows as the -20 dB rest position).
void CEditorGUI::poll_meters() {
  AAX_IController* controller = GetController();
  if (controller == nullptr) return;
  for (int m = 0; m < 2; ++m) {
    float v = 0.0f;
    if (controller->GetCurrentMeterValue(cKD19_MeterID[m], &v) != AAX_SUCCESS) v = 0.0f;
    // The host may close the panel, or delete this object, inside the read.
    if (host_closed_panel()) return;
    set_meter(m, v);
  }
}

bool CEditorGUI::gui_update_handler() {
  if (revert_timer != 0) {
    const int before = revert_timer--;
    if (before == 451) revert_text_display1();
    if (revert_timer == 50) revert_text_display2();
  }
  poll_meters();
  if (host_closed_panel() || !redraw_request) return true;
  redraw_request = 0;
  for (int i = 0; i < 9; ++i)
    if (rotary[i]->get_control_dirty()) control_redraw_rotary(i);
  for (int m = 0; m < 2; ++m)
    if (meter[m]->get_control_dirty()) redraw_meter(m);
  if (TheBypassSwitch->get_control_dirty()) control_redraw_bypass_switch();
  if (TheStatusButton->get_control_dirty()) control_redraw_status_button();
  if (TheTextBanner->get_control_dirty()) control_redraw_text_banner();
  return true;
}

// ---- Programs ----------------------------------------------------------------------------

// The first press after another text only shows the current program's name;
// a further press steps. Stepping never reaches program 0 ("Manual"), which
// is only the program a new editor starts with.
void CEditorGUI::step_program(int direction) {
  CPushButtonLatchingObject* button = direction < 0 ? TheProgramDownButton : TheProgramUpButton;
  if (button == nullptr) return;
  button->set_control_dirty(true);
  constexpr int last = kd19_aax_program_count - 1;
  if (program_name_flag) {
    if (direction < 0)
      current_program = current_program <= 1 ? last : current_program - 1;
    else
      current_program = current_program >= last ? 1 : current_program + 1;
    apply_program();
    if (host_closed_panel()) return;
  }
  const CPlugProgram* p = programs[current_program];
  std::snprintf(parameter_text, sizeof parameter_text, "%.63s", p != nullptr ? p->name : "");
  show_banner(parameter_text);
  program_name_flag = 1;
}

// Sends the current program to the host parameter by parameter (touch, set,
// release) and moves the controls to it.
void CEditorGUI::apply_program() {
  const CPlugProgram* p = programs[current_program];
  if (p == nullptr) return;
  static constexpr int order[10] = {0, 1, 2, 3, 6, 7, 4, 5, 8, 9};
  for (int i : order) {
    const float v = p->get_value(i);
    control_value[i] = v;
    touch(i);
    if (host_closed_panel()) return;
    set_value(kd19_aax_control_ids[i], v);
    if (host_closed_panel()) return;
    release(i);
    if (host_closed_panel()) return;
    if (i < 9) {
      if (rotary[i] == nullptr) continue;
      rotary[i]->set_rotary_control_value(v * 99.0f);
      rotary[i]->set_control_dirty(true);
    } else if (TheBypassSwitch != nullptr) {
      const float shown = v > 0.5f ? 99.0f : 0.0f;
      TheBypassSwitch->set_pushbutton_latching_value(shown);
      ThePowerLamp->set_lamp_value(shown);
      TheBypassSwitch->set_control_dirty(true);
    }
  }
  signal_gui_update();
}

// ---- Engine callbacks -------------------------------------------------------------------

void CEditorGUI::static_expose_callback(int x, int y, int w, int h, int, void* user) {
  run_callback<CEditorGUI>(user, [=](CEditorGUI* e) { e->expose_handler(x, y, w, h); });
}

void CEditorGUI::static_button_press_callback(int x, int y, int button, int, void* user) {
  run_callback<CEditorGUI>(user, [=](CEditorGUI* e) { e->button_press_handler(x, y, button); });
}

void CEditorGUI::static_button_release_callback(int x, int y, int button, int, void* user) {
  run_callback<CEditorGUI>(user, [=](CEditorGUI* e) { e->button_release_handler(x, y, button); });
}

void CEditorGUI::static_motion_notify_callback(int x, int y, int, void* user) {
  run_callback<CEditorGUI>(user, [=](CEditorGUI* e) { e->motion_notify_handler(x, y); });
}

void CEditorGUI::static_double_click_callback(int x, int y, int button, int, void* user) {
  run_callback<CEditorGUI>(user, [=](CEditorGUI* e) { e->double_click_handler(x, y, button); });
}

bool CEditorGUI::static_gui_update_callback(void* user) {
  run_callback<CEditorGUI>(user, [](CEditorGUI* e) { e->gui_update_handler(); });
  return true;
}
