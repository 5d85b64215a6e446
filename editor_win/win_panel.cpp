/*
 * Implements the Windows front panel. create_panel_objects makes the missing controls and images,
 * place_panel_controls lays them out at their start values, and draw_panel_composition paints them
 * all into one composition image. After that, single-control redraws repaint into the composition
 * and pass the changed panel rectangle to the editor's queue_panel_area. The banner text, its
 * revert timer and the program-name flag are shared by the status button, the parameter texts and
 * the reverts. A bitmask of open gestures lets end_gestures close with the host whatever is still
 * held when the window goes. A critical section guards the back buffer.
 */
#include "win_panel.h"

#include <cstdio>
#include <initializer_list>
#include <new>
#include <type_traits>

#include "AFX_font_engine.h"
#include "afx_module_win32.h"
#include "afx_win32.h"
#include "panel_controls.h"
#include "panel_layout.h"
#include "win_control_text.h"

namespace {

// Resource numbers of the images, in the order of kd19_win_panel::images.
enum ImageSlot {
  img_effect,
  img_rotary0,  // nine, in parameter order
  img_meter_l = img_rotary0 + 9,
  img_meter_r,
  img_panel,
  img_lamp,
  img_status,
  img_down,
  img_up,
  img_count
};
// Indexed by ImageSlot. Several slots name the same resource, and each slot loads it into its own
// pixbuf.
constexpr int image_resource[img_count] = {130, 129, 129, 134, 134, 135, 135, 133, 133,
                                           129, 131, 131, 128, 132, 144, 141, 142};

// Nulling the pointer after the delete lets destroy_panel_objects run again, as the destructor
// does, without deleting anything twice.
template <class T>
void delete_and_clear(T*& p) {
  delete p;
  p = nullptr;
}

}  // namespace

// The allocation uses nothrow. If it fails, the pointer stays null and lock and unlock do nothing.
kd19_win_panel::kd19_win_panel() {
  critical_section = reinterpret_cast<_RTL_CRITICAL_SECTION*>(new (std::nothrow) CRITICAL_SECTION);
  if (critical_section != nullptr) InitializeCriticalSection(critical_section);
}

// The back buffer is destroyed under the lock, so the critical section is deleted last.
kd19_win_panel::~kd19_win_panel() {
  destroy_panel_objects();
  destroy_back_buffer();
  if (critical_section != nullptr) {
    DeleteCriticalSection(critical_section);
    delete reinterpret_cast<CRITICAL_SECTION*>(critical_section);
  }
}

void kd19_win_panel::lock() {
  if (critical_section != nullptr) EnterCriticalSection(critical_section);
}

void kd19_win_panel::unlock() {
  if (critical_section != nullptr) LeaveCriticalSection(critical_section);
}

void kd19_win_panel::make_back_buffer(int width, int height, float d, int window) {
  AFX_engine* e = G_GUI_engine;
  if (back_buffer != nullptr) e->afx_pixmap_destroy(back_buffer);
  back_buffer = e->afx_pixmap_create_fixed(width, height, 112, 112, 112, static_cast<int>(20 * d), static_cast<int>(d),
                                           static_cast<int>(8 * d), static_cast<int>(d), window);
}

// Without an engine, nothing is destroyed but the pointer is still cleared.
void kd19_win_panel::destroy_back_buffer() {
  lock();
  if (back_buffer != nullptr && G_GUI_engine != nullptr) G_GUI_engine->afx_pixmap_destroy(back_buffer);
  back_buffer = nullptr;
  unlock();
}

// Only null pointers get new objects, so a call after a partial failure fills just the gaps. A
// failure is noted, but the remaining objects are still attempted, and -1 is returned if any
// failed.
int kd19_win_panel::create_panel_objects(int window) {
  static_assert(image_count == img_count);
  AFX_engine* e = G_GUI_engine;
  bool failed = false;
  auto make = [&failed](auto*& p, auto... args) {
    using T = std::remove_reference_t<decltype(*p)>;
    if (p == nullptr) p = new (std::nothrow) T(args...);
    if (p == nullptr) failed = true;
  };
  make(TheFrontPanel, e);
  make(TheBypassSwitch, e);
  for (auto*& r : rotary) make(r, e);
  for (auto*& m : meter) make(m, e);
  make(ThePowerLamp, e);
  make(TheStatusButton, e);
  make(TheProgramDownButton, e);
  make(TheProgramUpButton, e);
  make(TheTextBanner, e, G_FONT_engine);
  // Images that already exist are handed to the new window instead of being loaded again.
  for (int i = 0; i < img_count; ++i) {
    if (images[i] != nullptr)
      AFX_engine::afx_pixbuf_reparent(images[i], window);
    else
      images[i] = AFX_engine::afx_pixbuf_new_from_inline(image_resource[i], window);
    if (images[i] == nullptr) failed = true;
  }
  if (strip_background == nullptr && images[img_panel] != nullptr) {
    strip_background = make_strip_background(images[img_panel], window);
    if (strip_background == nullptr) failed = true;
  }
  return failed ? -1 : 0;
}

// The composition's top rows before anything is drawn on them: the empty
// strip, then the panel's first rows.
afx_pixbuf* kd19_win_panel::make_strip_background(afx_pixbuf* panel, int window) {
  // Worked example: with kd19_panel_offset_y = 20, the strip has 40 rows, and the panel's first 20
  // rows are copied into rows 20 to 39 below the empty top.
  const int rows = 2 * kd19_panel_offset_y;
  afx_pixbuf* strip = AFX_engine::afx_pixbuf_new_with_allocation(kd19_back_buffer_width, rows, window);
  if (strip != nullptr)
    G_GUI_engine->afx_pixbuf_copy(panel, strip, 0, 0, 0, kd19_panel_offset_y, kd19_back_buffer_width,
                                  rows - kd19_panel_offset_y);
  return strip;
}

// Host values are fractions from 0 to 1, scaled by 99 to the controls' range. values[9] drives
// both the effect switch and the lamp.
void kd19_win_panel::place_panel_controls(const float values[10], const float meters[2], int window) {
  afx_pixbuf* panel = images[img_panel];
  kd19_apply_front_panel_layout(*TheFrontPanel, panel);
  for (int i = 0; i < kd19_rotary_count; ++i) {
    kd19_apply_layout(*rotary[i], kd19_rotary_layouts[i], images[img_rotary0 + i], panel);
    rotary[i]->set_rotary_control_value(values[i] * 99.0f);
  }
  const float effect_value = values[9] * 99.0f;
  kd19_apply_layout(*TheBypassSwitch, *kd19_find_control_layout("TheBypassSwitch"), images[img_effect], panel);
  TheBypassSwitch->set_pushbutton_latching_value(effect_value);
  kd19_apply_layout(*ThePowerLamp, *kd19_find_control_layout("ThePowerLamp"), images[img_lamp], panel);
  ThePowerLamp->set_lamp_value(effect_value);
  kd19_apply_layout(*meter[0], *kd19_find_control_layout("TheVUMeterL"), images[img_meter_l], panel);
  kd19_apply_layout(*meter[1], *kd19_find_control_layout("TheVUMeterR"), images[img_meter_r], panel);
  for (int m = 0; m < 2; ++m) meter[m]->set_analogue_meter_value(meters[m]);
  // The program buttons sit where the JACK application has its preset buttons.
  kd19_apply_layout(*TheStatusButton, *kd19_find_control_layout("ThePresetButtonSTATUS"), images[img_status], panel);
  kd19_apply_layout(*TheProgramDownButton, *kd19_find_control_layout("ThePresetButtonSAVE"), images[img_down], panel);
  kd19_apply_layout(*TheProgramUpButton, *kd19_find_control_layout("ThePresetButtonLOAD"), images[img_up], panel);
  kd19_apply_banner_layout(*TheTextBanner, panel, window);
  // These three and the banner sit in the strip above the panel, the buttons
  // reaching a few rows into it: erasing them must give back what the
  // composition holds there, not the panel rows of the same coordinates, or
  // their edges look different after each redraw.
  for (CPushButtonLatchingObject* b : {TheStatusButton, TheProgramDownButton, TheProgramUpButton}) {
    b->set_pushbutton_latching_value(0.0f);
    b->set_front_panel_pixbuf(strip_background);
  }
  TheTextBanner->set_front_panel_pixbuf(strip_background);
}

void kd19_win_panel::draw_panel_composition(int window) {
  // The composition is allocated once, at the back-buffer size. The panel is drawn first so every
  // control lands on top of it.
  if (composition == nullptr)
    composition = AFX_engine::afx_pixbuf_new_with_allocation(kd19_back_buffer_width, kd19_back_buffer_height, window);
  if (composition == nullptr) return;
  TheFrontPanel->draw_front_panel(composition);
  TheBypassSwitch->draw_pushbutton_latching(composition);
  for (CRotaryControlObject* r : rotary) r->draw_rotary_control(composition);
  for (CAnalogueMeterObject* m : meter) m->draw_analogue_meter(composition);
  ThePowerLamp->draw_lamp(composition);
  TheStatusButton->draw_pushbutton_latching(composition);
  TheProgramDownButton->draw_pushbutton_latching(composition);
  TheProgramUpButton->draw_pushbutton_latching(composition);
  TheTextBanner->draw_banner(composition);
}

// The images are freed with afx_pixbuf_destroy, and the two allocated buffers with
// afx_pixbuf_destroy_with_allocation, matching how each was made.
void kd19_win_panel::destroy_panel_objects() {
  delete_and_clear(TheFrontPanel);
  delete_and_clear(TheBypassSwitch);
  for (auto*& r : rotary) delete_and_clear(r);
  for (auto*& m : meter) delete_and_clear(m);
  delete_and_clear(ThePowerLamp);
  delete_and_clear(TheStatusButton);
  delete_and_clear(TheProgramDownButton);
  delete_and_clear(TheProgramUpButton);
  delete_and_clear(TheTextBanner);
  for (afx_pixbuf*& p : images) {
    AFX_engine::afx_pixbuf_destroy(p);
    p = nullptr;
  }
  AFX_engine::afx_pixbuf_destroy_with_allocation(composition);
  composition = nullptr;
  AFX_engine::afx_pixbuf_destroy_with_allocation(strip_background);
  strip_background = nullptr;
}

// ---- Redraws ------------------------------------------------------------------------------

void kd19_win_panel::control_redraw_rotary(int parameter) {
  CRotaryControlObject* r = rotary[parameter];
  // The dirty flag is cleared even while the panel is hidden, so that redraw is dropped. When
  // redraw_rotary_control reports no change, nothing is queued.
  r->set_control_dirty(false);
  if (composition == nullptr || !panel_shown()) return;
  if (!r->redraw_rotary_control(composition)) return;
  int x, y, w, h;
  r->get_invalid_area(&x, &y, &w, &h);
  queue_panel_area(x, y, w, h);
}

// The meter's dirty flag stays set: a meter is visited on every redraw pass.
void kd19_win_panel::redraw_meter(int which) {
  CAnalogueMeterObject* m = meter[which];
  if (m == nullptr || composition == nullptr || !panel_shown()) return;
  if (!m->redraw_analogue_meter(composition)) return;
  int x, y, w, h;
  m->get_invalid_area(&x, &y, &w, &h);
  queue_panel_area(x, y, w, h);
}

void kd19_win_panel::redraw_button(CPushButtonLatchingObject* b) {
  b->set_control_dirty(false);
  if (composition == nullptr || !panel_shown()) return;
  // Unlike the rotary, the button's area is queued whatever the redraw does.
  b->redraw_pushbutton_latching(composition);
  int x, y, w, h;
  b->get_invalid_area(&x, &y, &w, &h);
  queue_panel_area(x, y, w, h);
}

void kd19_win_panel::control_redraw_bypass_switch() {
  TheBypassSwitch->set_control_dirty(false);
  if (composition == nullptr || !panel_shown()) return;
  TheBypassSwitch->redraw_pushbutton_latching(composition);
  // The lamp follows the switch's value, so both are redrawn and both areas are queued.
  ThePowerLamp->redraw_lamp(composition);
  int x, y, w, h;
  TheBypassSwitch->get_invalid_area(&x, &y, &w, &h);
  queue_panel_area(x, y, w, h);
  ThePowerLamp->get_invalid_area(&x, &y, &w, &h);
  queue_panel_area(x, y, w, h);
}

void kd19_win_panel::control_redraw_text_banner() {
  TheTextBanner->set_control_dirty(false);
  if (composition == nullptr || !panel_shown()) return;
  // The old text is undrawn to the background first, so shorter text leaves no trace of the longer
  // one.
  TheTextBanner->undraw_banner(composition);
  TheTextBanner->draw_banner(composition);
  int x, y, w, h;
  TheTextBanner->get_invalid_area(&x, &y, &w, &h);
  queue_panel_area(x, y, w, h);
}

// ---- Banner ------------------------------------------------------------------------------

void kd19_win_panel::show_banner(const char* text) {
  // Copying is skipped when the text already is parameter_text, because snprintf must not read
  // from its own destination. The %.64s format keeps at most 64 characters.
  if (text != parameter_text) std::snprintf(parameter_text, sizeof parameter_text, "%.64s", text);
  if (TheTextBanner != nullptr) {
    TheTextBanner->set_text(parameter_text);
    TheTextBanner->set_control_dirty(true);
  }
  // Showing a text restarts the revert countdown and marks that no program name is on the banner
  // any more.
  revert_timer = 500;
  program_name_flag = 0;
  signal_gui_update();
}

void kd19_win_panel::parameter_show(int parameter) {
  // Indexes outside 0 to 8, or a missing rotary, leave parameter_text as it was.
  if (parameter < 0 || parameter > 8 || rotary[parameter] == nullptr) return;
  kd19_win_control_text(parameter, rotary[parameter]->get_rotary_control_value(), true, parameter_text, 65);
}

void kd19_win_panel::revert_text_display1() {
  std::snprintf(parameter_text, sizeof parameter_text, "%s", version_text);
  TheTextBanner->set_text(parameter_text);
  control_redraw_text_banner();
  program_name_flag = 0;
}

// The second revert blanks the banner and also lets the status button spring back to 0.
void kd19_win_panel::revert_text_display2() {
  std::snprintf(parameter_text, sizeof parameter_text, "%s", blank_text);
  TheTextBanner->set_text(parameter_text);
  control_redraw_text_banner();
  program_name_flag = 0;
  TheStatusButton->set_pushbutton_latching_value(0.0f);
  TheStatusButton->set_control_dirty(true);
  signal_gui_update();
}

// Pressed: the version text; released: the blank banner, for 2.5 s.
void kd19_win_panel::control_update_status_button() {
  TheStatusButton->set_control_dirty(true);
  // The button counts as on when its raw value is above 49.5.
  const bool on = TheStatusButton->get_pushbutton_latching_value() / 99.0f > 0.5f;
  std::snprintf(parameter_text, sizeof parameter_text, "%s", on ? version_text : blank_text);
  TheTextBanner->set_text(parameter_text);
  TheTextBanner->set_control_dirty(true);
  signal_gui_update();
  program_name_flag = 0;
  revert_timer = 100;
}

void kd19_win_panel::end_gestures() {
  // Bits are scanned from 0 upward, and each set bit is cleared before the host call. The loop
  // stops once the mask is empty, so it never runs past the highest bit that was set.
  for (int i = 0; open_gestures != 0; ++i) {
    if ((open_gestures & (1u << i)) == 0) continue;
    gesture_ended(i);
    // The host may close the effect inside an end.
    if (!host_gone()) host_end_gesture(i);
  }
}

bool kd19_win_panel::slot_holds(int window, HWND__* hwnd) {
  // Null, missing-engine and negative-slot cases fail before the engine is asked. IsWindow rejects
  // a handle whose window is already destroyed.
  return hwnd != nullptr && G_GUI_engine != nullptr && window >= 0 && IsWindow(hwnd) &&
         G_GUI_engine->get_SYS_window_idx_for_afx_window(window) == hwnd;
}

void kd19_win_panel::press_panel_buttons(int x, int y) {
  // The status button toggles through its own latching update. The program buttons are forced to
  // 99 and set back to 0 by the release handler.
  if (TheStatusButton->test_pushbutton_latching_clicked(x, y)) {
    TheStatusButton->set_pushbutton_latching_has_focus(true);
    TheStatusButton->update_pushbutton_latching_value();
    control_update_status_button();
    control_redraw_status_button();
  }
  if (TheProgramDownButton->test_pushbutton_latching_clicked(x, y)) {
    TheProgramDownButton->set_pushbutton_latching_has_focus(true);
    TheProgramDownButton->set_pushbutton_latching_value(99.0f);
    control_update_left_button();
    control_redraw_left_button();
  }
  if (TheProgramUpButton->test_pushbutton_latching_clicked(x, y)) {
    TheProgramUpButton->set_pushbutton_latching_has_focus(true);
    TheProgramUpButton->set_pushbutton_latching_value(99.0f);
    control_update_right_button();
    control_redraw_right_button();
  }
}
