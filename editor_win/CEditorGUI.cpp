// CEditorGUI (Windows): life cycle, geometry, drawing, the timer and the
// values from the effect. Input is in CEditorGUI_input.cpp.
#include "CEditorGUI.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "AFX_font_engine.h"
#include "afx_module_win32.h"
#include "afx_win32.h"
#include "panel_layout.h"
#include "panel_controls.h"

namespace {

constexpr const char* vst2_version_text = "QuillmarDSP  :  KD19  Brackmoor 9 Limiter  V2.3.4 - 64Bit";
constexpr const char* vst2_blank_text = "                ";  // 16 blanks
// The order in which a release ends the edits of the ten parameters.
constexpr int vst2_release_order[10] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9};

// NaN fails both comparisons and is returned unchanged.
float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

// ---- Pure parts ------------------------------------------------------------------

kd19_win_editor_geometry kd19_win_editor_size(float d, float u) {
  // The raw sum `a` sets the magnification, while `s` clamps it to at least 1 to size the window.
  // Example: d = 1, u = 0 gives 702 x 364, magnification 1 and offset_x (702 - 662) >> 1 = 20.
  // With d = 1.5 and u = 1, a = 2 gives 2046 x 1092, magnification 3 and offset_x (2046 - 1986) >>
  // 1 = 30.
  const float a = 1.0f + u;
  const float s = a > 1.0f ? a : 1.0f;
  kd19_win_editor_geometry g;
  g.width = static_cast<int>((s * 662.0f + 20.0f + 20.0f) * d + 0.5f);
  g.height = static_cast<int>(s * 364.0f * d + 0.5f);
  g.magnification = d * a;
  // Centers the magnified panel horizontally inside the window's 20-pixel side margins.
  g.offset_x = (g.width - static_cast<int>(a * 662.0f * d + 0.5f)) >> 1;
  g.offset_y = 0;
  return g;
}

// ---- Construction ------------------------------------------------------------------

CEditorGUI::CEditorGUI() : release_order(vst2_release_order) {
  // The banner text starts as the version text and returns to it in `init_editor`.
  version_text = vst2_version_text;
  blank_text = vst2_blank_text;
  meter_value[0].store(67.0f);
  meter_value[1].store(67.0f);
  // The controls show these values times 99, so 64/99 becomes 64 and index 9 at 1.0 turns the
  // switch on at 99.
  const float start[10] = {64.0f / 99.0f, 64.0f / 99.0f, 0.3f, 0.3f, 0, 0, 0, 0, 64.0f / 99.0f, 1.0f};
  for (int i = 0; i < 10; ++i) control_value[i].store(start[i]);
  std::snprintf(window_title, sizeof window_title, "%s", "KD19 Brackmoor 9 limiter");
  std::snprintf(parameter_text, sizeof parameter_text, "%s", version_text);
}

CEditorGUI::~CEditorGUI() {
  // With no engine, no window or panel objects could have been made, so there is nothing to
  // release.
  if (G_GUI_engine != nullptr) {
    close_panel();
    cleanup_gui_objects();
  }
}

// ---- Host side ----------------------------------------------------------------------

void CEditorGUI::open_geometry() {
  // The host's size is clamped to 0 ... 1 before it decides the geometry.
  ui_size = clamp01(host_ui_size());
  apply_geometry(ui_size);
}

void CEditorGUI::get_rect(int* width, int* height) {
  // With no engine, the bare panel size is reported, without the margins or the screen scale.
  if (G_GUI_engine == nullptr) {
    *width = 662;
    *height = 364;
    return;
  }
  const kd19_win_editor_geometry g = kd19_win_editor_size(G_GUI_engine->get_optimum_scale_factor(), host_ui_size());
  *width = g.width;
  *height = g.height;
}

bool CEditorGUI::open(void* parent) {
  // A panel whose window the host destroyed under it opens anew.
  if (open_flag && !panel_alive()) close_panel();
  // An already open, living panel is left as it is.
  if (!open_flag) start_editor(parent);
  return false;
}

void CEditorGUI::close() { close_panel(); }

void CEditorGUI::close_panel() {
  note_closed();
  // Read before `open_flag` is cleared, because `panel_alive` depends on it; read afterwards, the
  // window would never be destroyed.
  const bool alive = panel_alive();
  open_flag = 0;
  panel_hwnd = nullptr;
  if (alive) G_GUI_engine->destroy_afx_window(window_index);
}

void CEditorGUI::start_editor(void* parent) {
  parent_window = parent;
  start_editor_main();
}

void CEditorGUI::apply_geometry(float u) {
  const kd19_win_editor_geometry g = kd19_win_editor_size(ui_scale, u);
  window_width = g.width;
  window_height = g.height;
  magnification = g.magnification;
  offset_x = g.offset_x;
  offset_y = g.offset_y;
  const float a = 1.0f + u;
  // Clamped like the window size, so a negative u never shrinks the controls' size factor below 1.
  size_factor_x = size_factor_y = a > 1.0f ? a : 1.0f;
}

void CEditorGUI::start_editor_main() {
  AFX_engine* e = G_GUI_engine;
  if (e == nullptr || !e->open_display_connection()) {
    open_flag = 0;
    return;
  }
  // The geometry depends on the screen scale, so the scale is read before the window is created.
  ui_scale = e->get_optimum_scale_factor();
  open_geometry();
  window_index =
      e->create_new_afx_window(0, 0, window_width, window_height, 1.0f, static_cast<HWND>(parent_window), this);
  if (window_index < 0) {
    open_flag = 0;
    return;
  }
  note_opened();
  e->set_afx_window_scale_factor(window_index, 1.0f);
  e->set_afx_window_size_policy(window_width, window_height, window_width, window_height, 0, 0, 0, 0, window_index);
  e->set_afx_window_class("tarnwave-ui", window_index);
  e->set_afx_window_icon(nullptr, window_index);
  e->set_afx_window_title(window_index, window_title);
  e->set_afx_window_type_wm_utility(window_index);
  e->select_afx_input_events(window_index);
  // The hidden window stays until its parent goes; nothing is drawn into it.
  if (create_gui_objects() < 0) return;
  // The holder is registered before `init_editor` and the first draw; `panel_alive` stays false
  // until `open_flag` is set below, so redraws queued meanwhile are dropped.
  e->register_holder(window_index, this);
  init_editor();
  draw_editor_window_contents();

  // At 50 ms a tick, `revert_timer` = 500 lasts 25 seconds.
  e->set_gui_update_interval(50);
  e->register_button_press_callback(window_index, static_button_press_callback);
  e->register_button_release_callback(window_index, static_button_release_callback);
  e->register_motion_notify_callback(window_index, static_motion_notify_callback);
  e->register_configure_callback(window_index, static_configure_callback);
  e->register_expose_callback(window_index, static_expose_callback);
  e->register_reparent_callback(window_index, static_reparent_callback);
  e->register_client_message_callback(window_index, static_client_message_callback);
  e->register_create_callback(window_index, static_create_callback);
  e->register_window_destroy_callback(window_index, static_window_destroy_callback);
  e->register_redraw_callback(window_index, nullptr);
  e->register_double_click_callback(window_index, static_double_click_callback);
  e->register_gui_update_callback(window_index, static_gui_update_callback);

  e->reparent_afx_window_to_SYS_window(window_index, static_cast<HWND>(parent_window), 0, 0);
  e->show_afx_window(window_index);
  // Recorded so that `panel_alive` can tell whether the slot still holds this window.
  panel_hwnd = e->get_SYS_window_idx_for_afx_window(window_index);
  // The panel counts as open only after its window is shown.
  open_flag = 1;
}

int CEditorGUI::create_gui_objects() { return create_panel_objects(window_index); }

void CEditorGUI::init_editor() {
  // A program the host selected while the panel was closed is not announced.
  program_changed.store(0);
  float values[10], meters[2];
  // Copies the atomics once so the controls are placed from one consistent set.
  for (int i = 0; i < 10; ++i) values[i] = control_value[i].load();
  for (int m = 0; m < 2; ++m) meters[m] = meter_value[m].load();
  place_panel_controls(values, meters, window_index);
  std::snprintf(parameter_text, sizeof parameter_text, "%s", version_text);
  TheTextBanner->set_text(parameter_text);
  revert_timer = 500;
}

// The window-sized back buffer with its dotted background (caller holds the
// critical section).
void CEditorGUI::recreate_back_buffer() { make_back_buffer(window_width, window_height, ui_scale, window_index); }

// An existing window and back buffer take the editor's current size.
// Only while the panel is open: the slot of a closed panel may hold another
// editor's window by now, and its back buffer is made again at the next
// opening anyway.
void CEditorGUI::resize_window_and_buffer() {
  if (!panel_alive()) return;
  // The paint also takes this lock, so it never uses a buffer that is being replaced.
  lock();
  if (back_buffer != nullptr) {
    G_GUI_engine->afx_window_resize(window_index, window_width, window_height);
    recreate_back_buffer();
  }
  unlock();
}

void CEditorGUI::draw_editor_window_contents() {
  lock();
  recreate_back_buffer();
  unlock();
  // Only the buffer swap is locked; the composition is drawn after the lock is released.
  draw_panel_composition(window_index);
}

void CEditorGUI::cleanup_gui_objects() {
  destroy_panel_objects();
  destroy_back_buffer();
}

void CEditorGUI::NeedsRedrawInRect(int x, int y, int w, int h) {
  // Requests for a closed panel, or one whose slot now holds another window, are dropped.
  if (panel_alive()) G_GUI_engine->afx_queue_afx_draw_area_fixed(window_index, x, y, w, h);
}

// ---- Paint and timer ---------------------------------------------------------------

void CEditorGUI::expose_handler(int x, int y, int w, int h) {
  AFX_engine* e = G_GUI_engine;
  if (e == nullptr || composition == nullptr) return;
  lock();
  if (back_buffer != nullptr) {
    // Any offset or magnification takes the resampling path, so with the default 20-pixel margin
    // the plain 1:1 blit is used only when a host removes the offset.
    if (host_sized || magnification > 1.0f || offset_x != 0 || offset_y != 0)
      e->afx_stretch_copy_pixmap_CATROM2(composition, back_buffer, x, y, w, h, offset_x, offset_y, magnification);
    else
      e->afx_blit_pixbuf_fixed(back_buffer, composition, x, y, x, y, w, h);
    if (mono.load())
      e->afx_draw_afx_drawable_mono(window_index, back_buffer, x, y, x, y, w, h, ui_scale);
    else
      e->afx_draw_afx_drawable(window_index, back_buffer, x, y, x, y, w, h);
  }
  unlock();
}

bool CEditorGUI::gui_update_handler() {
  if (revert_timer != 0) {
    // At 50 ms a tick, the first revert step runs on the 50th tick (about 2.5 s) and the second on
    // the 450th (about 22.5 s); the count then reaches 0 after 50 more ticks.
    const int before = revert_timer--;
    if (before == 451) revert_text_display1();
    if (revert_timer == 50) revert_text_display2();
  }
  poll_meters();
  // Exchanging reads and clears the flag in one step, so a flag set by another thread in between
  // is not lost.
  if (mono_changed.exchange(0))
    G_GUI_engine->afx_queue_afx_draw_area_scaled(window_index, 0, 0, window_width, window_height);
  if (program_changed.exchange(0)) show_program_name();
  if (redraw_request.exchange(0)) {
    // Values the effect stored since the last tick reach the controls here,
    // on the user-interface thread.
    for (int i = 0; i < 10; ++i) control_update(i, control_value[i].load());
    // Only the nine rotaries are checked here; index 9 went to the bypass switch through
    // `control_update` and is redrawn below.
    for (int i = 0; i < 9; ++i)
      if (rotary[i]->get_control_dirty()) control_redraw_rotary(i);
    for (int m = 0; m < 2; ++m) {
      // The meters are redrawn on every pass that has a redraw request, whether or not they
      // changed.
      meter[m]->set_analogue_meter_value(meter_value[m].load());
      redraw_meter(m);
    }
    if (TheBypassSwitch->get_control_dirty()) control_redraw_bypass_switch();
    if (TheStatusButton->get_control_dirty()) control_redraw_status_button();
    if (TheTextBanner->get_control_dirty()) control_redraw_text_banner();
  }
  return true;
}

// ---- Values from the effect ------------------------------------------------------------

void CEditorGUI::setParameter(int index, float v) {
  // Indices 0 ... 9 are only stored here; the timer applies them.
  if (index >= 0 && index <= 9) {
    control_value[index].store(v);
    signal_gui_update();
  } else if (index == 10) {
    // Only stores the size; the window changes in `control_redraw_ui_size`.
    control_update_ui_size(v);
  } else if (index == 11 || index == 12) {
    update_meter(index - 11, v);
  }
}

// Applies a stored value to its control (user-interface thread): control
// value v x 99 (the effect button and lamp 99 or 0), dirty when it changed.
void CEditorGUI::control_update(int parameter, float v) {
  // Every index from 9 up drives the bypass switch.
  if (parameter < 9) {
    CRotaryControlObject* r = rotary[parameter];
    if (r == nullptr) return;
    // Example: 0.3 becomes 29.7.
    const float value = v * 99.0f;
    if (r->get_rotary_control_value() != value) {
      r->set_rotary_control_value(value);
      r->set_control_dirty(true);
    }
    return;
  }
  if (TheBypassSwitch == nullptr) return;
  // The comparison is strict, so 0.5 switches it off.
  const float value = v > 0.5f ? 99.0f : 0.0f;
  if (TheBypassSwitch->get_pushbutton_latching_value() != value) {
    TheBypassSwitch->set_pushbutton_latching_value(value);
    ThePowerLamp->set_lamp_value(value);
    TheBypassSwitch->set_control_dirty(true);
  }
}

void CEditorGUI::update_meter(int which, float v) {
  // Maps 0 ... 1 to 1 ... 66; for example 0.5 becomes 33.5.
  const float value = v * 65.0f + 1.0f;
  if (meter_value[which].exchange(value) != value) signal_gui_update();
}

// Any thread: the banner shows the program's name from the next tick on,
// drawn on the user-interface thread (its text is rendered by the font
// engine the timer uses too).
void CEditorGUI::setProgram(int program) {
  current_program.store(program);
  program_changed.store(1);
  signal_gui_update();
}

void CEditorGUI::show_program_name() {
  if (TheTextBanner == nullptr) return;
  char name[64] = {};
  host_program_name(name);
  // Terminates whatever the host wrote, even if it filled all 64 bytes.
  name[63] = 0;
  std::snprintf(parameter_text, sizeof parameter_text, "%.63s", name);
  TheTextBanner->set_text(parameter_text);
  TheTextBanner->set_control_dirty(true);
  revert_timer = 500;
  program_name_flag = 1;
}

void CEditorGUI::setHostEffEnable(float v) {
  // The panel is drawn mono while the effect is disabled (0.5 or less).
  mono.store(v <= 0.5f ? 1 : 0);
  mono_changed.store(1);
  signal_gui_update();
}

void CEditorGUI::set_plugin_name(const char* title) {
  if (title != nullptr) std::snprintf(window_title, sizeof window_title, "%.255s", title);
}

// ---- Redraws -----------------------------------------------------------------------------

// Queues a panel rectangle as the window rectangle it shows in.
void CEditorGUI::queue_panel_area(int x, int y, int w, int h) {
  const float m = magnification;
  // Example: magnification 1.5 and offset_x 30 turn the panel rectangle (10, 20, 100, 50) into
  // (45, 30, 150, 75), each product rounded to the nearest pixel.
  NeedsRedrawInRect(static_cast<int>(x * m + 0.5f) + offset_x, static_cast<int>(y * m + 0.5f) + offset_y,
                    static_cast<int>(w * m + 0.5f), static_cast<int>(h * m + 0.5f));
}

// ---- Programs ----------------------------------------------------------------------------

void CEditorGUI::step_program(int direction) {
  (direction < 0 ? TheProgramDownButton : TheProgramUpButton)->set_control_dirty(true);
  // The first press only shows the current program's name; once it is shown, each later press
  // steps, with wrap-around.
  if (program_name_flag) {
    int n = current_program.load() + direction;
    // Example with program_count 9: 0 - 1 wraps to 8, and 8 + 1 wraps to 0.
    if (n < 0) n = program_count - 1;
    if (n >= program_count) n = 0;
    current_program.store(n);
    host_set_program(n);
    // If the host closed the panel while changing the program, the panel is no longer touched.
    if (host_closed_panel()) return;
  }
  char name[64] = {};
  host_program_name(name);
  std::snprintf(parameter_text, sizeof parameter_text, "%.63s", name);
  TheTextBanner->set_text(parameter_text);
  TheTextBanner->set_control_dirty(true);
  signal_gui_update();
  revert_timer = 500;
  program_name_flag = 1;
}

// ---- Size --------------------------------------------------------------------------------

void CEditorGUI::control_redraw_ui_size() {
  // The old size is kept so that the parent can grow by the difference. Example at d = 1: u from 0
  // to 1 takes 702 x 364 to 1364 x 728, so the parent grows by 662 x 364.
  const int old_w = window_width, old_h = window_height;
  apply_geometry(ui_size);
  AFX_engine* e = G_GUI_engine;
  if (e == nullptr) return;
  resize_window_and_buffer();
  resizeParentWindow(window_width - old_w, window_height - old_h);
  host_size_window(window_width, window_height);
  // The host may close the panel while resizing; the queued redraw then is skipped.
  if (host_closed_panel()) return;
  if (back_buffer != nullptr && open_flag)
    e->afx_queue_afx_draw_area_fixed(window_index, 0, 0, window_width, window_height);
}

void CEditorGUI::set_view_geometry(int width, int height, float m, int ox) {
  // Taken as the host gives them, with no screen-scale arithmetic; the vertical offset is always
  // 0.
  window_width = width;
  window_height = height;
  magnification = m;
  offset_x = ox;
  offset_y = 0;
}

// The host gave the view a new size: the window and its back buffer follow;
// the composition image is resampled at the new magnification on the next
// paint.
void CEditorGUI::resize_view(int width, int height, float m, int ox) {
  set_view_geometry(width, height, m, ox);
  AFX_engine* e = G_GUI_engine;
  if (e == nullptr) return;
  resize_window_and_buffer();
  if (open_flag) e->afx_queue_afx_draw_area_fixed(window_index, 0, 0, window_width, window_height);
}

void CEditorGUI::resizeParentWindow(int dx, int dy) {
  HWND parent = static_cast<HWND>(parent_window);
  if (parent == nullptr) return;
  RECT r;
  if (!GetWindowRect(parent, &r)) return;
  // The window keeps its position and only its outer size changes by the difference; a failed
  // rectangle query leaves it alone.
  SetWindowPos(parent, nullptr, 0, 0, r.right - r.left + dx, r.bottom - r.top + dy, SWP_NOMOVE);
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
  // Returns true whatever the handler returned.
  return true;
}

void CEditorGUI::static_window_destroy_callback(int, int, int, void* user) {
  // Goes straight to the editor instead of through `run_callback`, only to mark the panel closed.
  static_cast<CEditorGUI*>(user)->window_destroy_handler();
}
