// CEditorGUI: life cycle, window geometry, the back buffer and its copy into
// the window, resizing, and the 50 ms timer with the banner countdown.
#include "CEditorGUI.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "AFX_font_engine.h"
#include "control_texts.h"
#include "editor_browsers.h"
#include "kd19_resources.h"
#include "panel_controls.h"
#include "panel_layout.h"
#include "xml_preset_engine.h"

namespace {

// These engines are shared by every editor in the process and set through set_engines. The
// constructor, start_editor_main and the destructor read them.
AFX_engine* g_engine = nullptr;
AFX_font_engine* g_font_engine = nullptr;

// Ties an image slot to its linked-in bytes. The length is read through the pointer when the image
// is decoded.
struct EmbeddedImage {
  kd19_image image;
  const unsigned char* data;
  const unsigned int* len;
};

// Only the images the panel shows are linked in.
const EmbeddedImage embedded_images[] = {
    {kd19_image::front_panel, kd19_img_front_panel, &kd19_img_front_panel_len},
    {kd19_image::bypass_switch, kd19_img_bypass_switch, &kd19_img_bypass_switch_len},
    {kd19_image::meter_sel_switch, kd19_img_meter_sel_switch, &kd19_img_meter_sel_switch_len},
    {kd19_image::in_gain_control, kd19_img_in_gain_control, &kd19_img_in_gain_control_len},
    {kd19_image::threshold_control, kd19_img_threshold_control, &kd19_img_threshold_control_len},
    {kd19_image::time_const_control, kd19_img_time_const_control, &kd19_img_time_const_control_len},
    {kd19_image::meter_background, kd19_img_meter_background, &kd19_img_meter_background_len},
    {kd19_image::power_lamp, kd19_img_power_lamp, &kd19_img_power_lamp_len},
    {kd19_image::preset_button_status, kd19_img_preset_button_status, &kd19_img_preset_button_status_len},
    {kd19_image::preset_button_save, kd19_img_preset_button_save, &kd19_img_preset_button_save_len},
    {kd19_image::preset_button_load, kd19_img_preset_button_load, &kd19_img_preset_button_load_len},
    {kd19_image::editor_icon, kd19_img_editor_icon, &kd19_img_editor_icon_len},
};

// Nulling the pointer lets teardown run twice without deleting anything again, for example
// destroy_window_and_objects followed later by the destructor.
template <class T>
void delete_and_clear(T*& p) {
  delete p;
  p = nullptr;
}

}  // namespace

AFX_engine* CEditorGUI::engine() { return g_engine; }

void CEditorGUI::set_engines(AFX_engine* engine, AFX_font_engine* font_engine) {
  g_engine = engine;
  g_font_engine = font_engine;
}

// A count of zero or less becomes 1. If the program array cannot be allocated, the count drops to
// 0 and init_editor skips the program values. A failed preset engine is left null here, and
// create_gui_objects tries again.
CEditorGUI::CEditorGUI(int count, kd19_editor_host_callback callback, void* data, float zoom_value, const char* title)
    : program_count(count > 0 ? count : 1), host_callback(callback), user_data(data) {
  pthread_mutex_init(&parameter_mutex, nullptr);
  pthread_mutex_init(&draw_mutex, nullptr);
  for (auto& v : host_values) v.store(0.0f, std::memory_order_relaxed);
  if (title != nullptr) std::snprintf(window_title, sizeof window_title, "%s", title);
  save_browser = kd19_new_save_browser(g_engine, g_font_engine);
  load_browser = kd19_new_load_browser(g_engine, g_font_engine);
  programs = new (std::nothrow) CPlugProgram[program_count];
  if (programs == nullptr) program_count = 0;
  // NaN reads as 1.0, like any value below the range.
  zoom = zoom_value >= 1.0f ? (zoom_value > 2.0f ? 2.0f : zoom_value) : 1.0f;
  preset_engine = new (std::nothrow) XML_preset_engine();
  init_preset_engine();
}

// An open editor loses its window before its objects. A closed one still frees its objects
// whenever the engine exists, because stop_editor and the window's close handler keep them.
// cleanup_gui_objects already deletes preset_engine, so the later delete sees null.
CEditorGUI::~CEditorGUI() {
  if (open) {
    open = false;
    g_engine->destroy_afx_window(window_index);
    window_index = -1;
    cleanup_gui_objects();
  } else if (g_engine != nullptr) {
    cleanup_gui_objects();
  }
  delete[] programs;
  kd19_delete_browsers(save_browser, load_browser);
  save_browser = nullptr;
  load_browser = nullptr;
  delete_and_clear(preset_engine);
  pthread_mutex_destroy(&parameter_mutex);
  pthread_mutex_destroy(&draw_mutex);
}

void CEditorGUI::host_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  // The flush sends each message out at once rather than leaving it buffered.
  std::fflush(stdout);
}

void CEditorGUI::start_editor() {
  start_editor_main();
  // Gives the window manager time to map the window before the host goes
  // on; without a window there is nothing to wait for.
  if (!open) return;
  struct timespec pause = {0, 250000000L};
  nanosleep(&pause, nullptr);
}

void CEditorGUI::start_editor_main() {
  // open becomes true only on the last line, so every early return leaves the editor closed.
  open = false;
  if (g_engine == nullptr) {
    host_printf("** ERROR ** KD19: GUI Engine is not running or was not started\n");
    return;
  }
  if (!g_engine->open_display_connection()) {
    host_printf("** ERROR ** KD19: Unable to connect to X server\n");
    return;
  }
  ui_scale = g_engine->get_optimum_scale_factor();
  const float s = ui_scale;
  const float z = zoom < 1.0f ? 1.0f : zoom;
  window_height = static_cast<int>(z * 364.0f * s + 0.5f);
  // Example: ui_scale 1 and zoom 1.5 give a height of 546 and a width of 993 + 40 = 1033.
  window_width = static_cast<int>((z * 662.0f + 20.0f + 20.0f) * s + 0.5f);
  // This uses zoom rather than z. The two agree, because the constructor already clamped zoom to
  // at least 1.
  draw_scale = s * zoom;
  draw_offset_y = 0;
  // Continuing the example: (1033 - 993) >> 1 = 20, which centres the panel between the margins.
  draw_offset_x = (window_width - static_cast<int>(z * 662.0f * s + 0.5f)) >> 1;

  // The sizes already include ui_scale, so the window is created, and then scaled, at 1.
  window_index = g_engine->create_new_afx_window(0, 0, window_width, window_height, 1.0f, this);
  if (window_index < 0) {
    window_index = -1;
    host_printf("** ERROR ** KD19: Could not create GUI window\n");
    return;
  }
  g_engine->set_afx_window_scale_factor(window_index, 1.0f);
  g_engine->set_afx_window_size_policy(window_width, window_height, 0, 0, 0, 0, 0, 0, window_index);
  g_engine->set_afx_window_class("tarnwave-ui", window_index);
  // This must run before the icon is set, because the icon comes from images, which
  // create_gui_objects fills.
  if (create_gui_objects() != 0) {
    host_printf("** ERROR ** KD19: Unable to allocate memory for GUI objects\n");
    // A half-built panel is of no use: take down what was made.
    destroy_window_and_objects();
    return;
  }
  g_engine->set_afx_window_icon(images[static_cast<int>(kd19_image::editor_icon)], window_index);
  g_engine->set_afx_window_title(window_index, window_title);
  g_engine->select_afx_input_events(window_index);

  // init_editor lays out the controls and loads their values, and only then does
  // draw_editor_window_contents paint them into back_buffer.
  init_editor();
  draw_editor_window_contents();
  if (window_image == nullptr) {
    host_printf("** ERROR ** KD19: Unable to allocate memory for GUI objects\n");
    destroy_window_and_objects();
    return;
  }

  // The handlers are registered only after the buffers exist. Each static callback casts its user
  // pointer back to this editor.
  g_engine->register_button_press_callback(window_index, static_button_press_callback);
  g_engine->register_button_release_callback(window_index, static_button_release_callback);
  g_engine->register_motion_notify_callback(window_index, static_motion_notify_callback);
  g_engine->register_configure_callback(window_index, static_configure_callback);
  g_engine->register_expose_callback(window_index, static_expose_callback);
  g_engine->register_reparent_callback(window_index, static_reparent_callback);
  g_engine->register_client_message_callback(window_index, static_client_message_callback);
  g_engine->register_create_callback(window_index, static_create_callback);
  g_engine->register_window_destroy_callback(window_index, static_window_destroy_callback);
  g_engine->register_redraw_callback(window_index, nullptr);
  g_engine->register_double_click_callback(window_index, static_double_click_callback);
  g_engine->register_gui_update_callback(window_index, static_gui_update_callback);
  // This interval sets the tick length, 50 ms, that banner_countdown counts in.
  g_engine->set_gui_update_interval(50);

  kd19_setup_browsers(save_browser, load_browser, this, s);

  g_engine->show_afx_window(window_index);
  // The rectangle the host may ask for describes the real window.
  rectangle = {0, 0, static_cast<short>(window_height), static_cast<short>(window_width)};
  open = true;
}

void CEditorGUI::destroy_window_and_objects() {
  if (window_index >= 0) g_engine->destroy_afx_window(window_index);
  window_index = -1;
  cleanup_gui_objects();
  open = false;
}

// Only the window and browsers go; the objects stay. A later start_editor_main reuses them,
// because create_gui_objects allocates only what is null and moves existing images to the new
// window.
void CEditorGUI::stop_editor() {
  if (!open) return;
  open = false;
  g_engine->destroy_afx_window(window_index);
  window_index = -1;
  kd19_close_browsers(save_browser, load_browser);
}

int CEditorGUI::create_gui_objects() {
  AFX_engine* e = g_engine;
  bool failed = false;
  // Allocates only members that are still null. A failure is recorded and the building goes on, so
  // the caller gets -1 and tears everything down at once.
  auto make = [&failed](auto*& p, auto... args) {
    using T = std::remove_reference_t<decltype(*p)>;
    if (p == nullptr) p = new (std::nothrow) T(args...);
    if (p == nullptr) failed = true;
  };
  make(TheFrontPanel, e);
  make(TheBypassSwitch, e);
  for (auto*& r : rotary) make(r, e);
  make(ThePowerLamp, e);
  make(TheTextBanner, e, g_font_engine);
  for (auto*& m : meter) make(m, e);
  make(ThePresetButtonSTATUS, e);
  make(ThePresetButtonSAVE, e);
  make(ThePresetButtonLOAD, e);
  for (const EmbeddedImage& img : embedded_images) {
    afx_pixbuf*& p = images[static_cast<int>(img.image)];
    // An image that survived stop_editor is moved to the new window instead of being decoded
    // again.
    if (p != nullptr)
      AFX_engine::afx_pixbuf_reparent(p, window_index);
    else
      p = AFX_engine::afx_pixbuf_new_from_inline(img.data, *img.len, window_index);
    if (p == nullptr) failed = true;
  }
  if (strip_background == nullptr) {
    strip_background =
        AFX_engine::afx_pixbuf_new_with_allocation(kd19_back_buffer_width, kd19_panel_offset_y, window_index);
    if (strip_background == nullptr) failed = true;
    // Sets the alpha byte of each 4-byte pixel in the strip, which is kd19_back_buffer_width by
    // kd19_panel_offset_y pixels.
    for (int i = 0; strip_background != nullptr && i < kd19_back_buffer_width * kd19_panel_offset_y; ++i)
      strip_background->data[4 * i + 3] = 255;  // opaque black
  }
  // cleanup_gui_objects deletes the preset engine, so a restart after destroy_window_and_objects
  // needs it again.
  if (preset_engine == nullptr) {
    preset_engine = new (std::nothrow) XML_preset_engine();
    if (preset_engine == nullptr)
      failed = true;
    else
      init_preset_engine();
  }
  return failed ? -1 : 0;
}

void CEditorGUI::init_editor() {
  afx_pixbuf* panel = images[static_cast<int>(kd19_image::front_panel)];
  auto image = [this](kd19_image i) { return images[static_cast<int>(i)]; };
  kd19_apply_front_panel_layout(*TheFrontPanel, panel);

  for (int i = 0; i < kd19_rotary_count; ++i) {
    const kd19_control_layout& l = kd19_rotary_layouts[i];
    kd19_apply_layout(*rotary[i], l, image(l.image), panel);
  }
  for (const kd19_control_layout& l : kd19_other_control_layouts) {
    // Layouts are matched by their name field. A name not tested here is skipped, and a name that
    // appears twice is applied twice.
    auto is = [&l](const char* name) { return std::strcmp(l.name, name) == 0; };
    if (is("TheBypassSwitch")) kd19_apply_layout(*TheBypassSwitch, l, image(l.image), panel);
    if (is("ThePowerLamp")) kd19_apply_layout(*ThePowerLamp, l, image(l.image), panel);
    if (is("TheVUMeterL")) kd19_apply_layout(*meter[0], l, image(l.image), panel);
    if (is("TheVUMeterR")) kd19_apply_layout(*meter[1], l, image(l.image), panel);
    if (is("ThePresetButtonSTATUS")) kd19_apply_layout(*ThePresetButtonSTATUS, l, image(l.image), panel);
    if (is("ThePresetButtonSAVE")) kd19_apply_layout(*ThePresetButtonSAVE, l, image(l.image), panel);
    if (is("ThePresetButtonLOAD")) kd19_apply_layout(*ThePresetButtonLOAD, l, image(l.image), panel);
  }
  // These three sit in the strip above the panel, not on it: erasing them
  // must give back the strip's black, not the panel rows at the same place.
  for (CPushButtonLatchingObject* b : {ThePresetButtonSTATUS, ThePresetButtonSAVE, ThePresetButtonLOAD})
    b->set_front_panel_pixbuf(strip_background);

  kd19_apply_banner_layout(*TheTextBanner, panel, window_index);
  set_banner_text(kd19_version_caption);
  TheTextBanner->set_text(banner_text);
  // 500 ticks of 50 ms each. At 450, after 2.5 s, revert_text_display1 sets the caption again; at
  // 50, after 22.5 s, revert_text_display2 blanks the banner.
  banner_countdown = 500;

  // The host values are applied first. When programs exist, the current program's values then
  // overwrite the rotaries and the effect.
  apply_host_values();
  if (programs == nullptr) return;
  const CPlugProgram& p = programs[current_program];
  // Program values are fractions from 0 to 1, and the controls take 0 to 99. Index 9 is the
  // effect, which drives both the bypass switch and the lamp.
  for (int i = 0; i < kd19_rotary_count; ++i) rotary[i]->set_rotary_control_value(p.get_value(i) * 99.0f);
  const float effect = p.get_value(9) * 99.0f;
  TheBypassSwitch->set_pushbutton_latching_value(effect);
  ThePowerLamp->set_lamp_value(effect);
}

// Each call re-creates window_image at the current window size. back_buffer keeps the panel's size
// and is made only once. The lock covers only the buffer swap; the painting runs unlocked.
void CEditorGUI::draw_editor_window_contents() {
  pthread_mutex_lock(&draw_mutex);
  const float s = ui_scale;
  if (window_image != nullptr) g_engine->afx_pixmap_destroy(window_image);
  window_image = g_engine->afx_pixmap_create_fixed(window_width, window_height, 112, 112, 112, static_cast<int>(20 * s),
                                                   static_cast<int>(s), static_cast<int>(8 * s), static_cast<int>(s));
  if (back_buffer == nullptr)
    back_buffer =
        AFX_engine::afx_pixbuf_new_with_allocation(kd19_back_buffer_width, kd19_back_buffer_height, window_index);
  pthread_mutex_unlock(&draw_mutex);
  // This also covers a failed create_gui_objects, where the front panel may be missing.
  if (back_buffer == nullptr || TheFrontPanel == nullptr) return;
  TheFrontPanel->draw_front_panel(back_buffer);
  TheBypassSwitch->draw_pushbutton_latching(back_buffer);
  for (CRotaryControlObject* r : rotary) r->draw_rotary_control(back_buffer);
  for (CAnalogueMeterObject* m : meter) m->draw_analogue_meter(back_buffer);
  ThePowerLamp->draw_lamp(back_buffer);
  ThePresetButtonSTATUS->draw_pushbutton_latching(back_buffer);
  ThePresetButtonLOAD->draw_pushbutton_latching(back_buffer);
  ThePresetButtonSAVE->draw_pushbutton_latching(back_buffer);
  TheTextBanner->draw_banner(back_buffer);
}

// parameter_mutex is held for the whole teardown, with draw_mutex inside it around the two
// buffers. expose_handler takes draw_mutex and checks both buffers, so it never reads a freed one.
void CEditorGUI::cleanup_gui_objects() {
  pthread_mutex_lock(&parameter_mutex);
  delete_and_clear(TheFrontPanel);
  delete_and_clear(TheBypassSwitch);
  for (auto*& r : rotary) delete_and_clear(r);
  delete_and_clear(ThePowerLamp);
  delete_and_clear(TheTextBanner);
  for (auto*& m : meter) delete_and_clear(m);
  delete_and_clear(ThePresetButtonSTATUS);
  delete_and_clear(ThePresetButtonSAVE);
  delete_and_clear(ThePresetButtonLOAD);
  for (afx_pixbuf*& p : images) {
    AFX_engine::afx_pixbuf_destroy(p);
    p = nullptr;
  }
  delete_and_clear(preset_engine);
  AFX_engine::afx_pixbuf_destroy_with_allocation(strip_background);
  strip_background = nullptr;
  pthread_mutex_lock(&draw_mutex);
  if (window_image != nullptr && g_engine != nullptr) g_engine->afx_pixmap_destroy(window_image);
  window_image = nullptr;
  AFX_engine::afx_pixbuf_destroy_with_allocation(back_buffer);
  back_buffer = nullptr;
  pthread_mutex_unlock(&draw_mutex);
  pthread_mutex_unlock(&parameter_mutex);
}

// Nothing is queued without an engine or a window. This is the case after stop_editor, which sets
// window_index to -1.
void CEditorGUI::NeedsRedrawInRect(int x, int y, int w, int h) {
  if (g_engine != nullptr && window_index >= 0) g_engine->afx_queue_afx_draw_area_fixed(window_index, x, y, w, h);
}

// Any scale above 1, or any offset, needs the resampling path. Only an unscaled panel at the
// origin is copied straight, with the same source and target coordinates.
void CEditorGUI::expose_handler(int x, int y, int w, int h, int) {
  pthread_mutex_lock(&draw_mutex);
  if (window_image != nullptr && back_buffer != nullptr) {
    if (draw_scale > 1.0f || draw_offset_x != 0 || draw_offset_y != 0)
      g_engine->afx_stretch_blit_pixbuf_CATROM2(back_buffer, window_image, x, y, w, h, draw_offset_x, draw_offset_y,
                                                draw_scale);
    else
      g_engine->afx_blit_pixbuf_fixed(window_image, back_buffer, x, y, x, y, w, h);
    g_engine->afx_draw_afx_drawable(window_index, window_image, x, y, x, y, w, h);
  }
  pthread_mutex_unlock(&draw_mutex);
}

// An exact match with the current size returns at once. Otherwise the size is raised to at least
// 702 x 364 scaled points, and draw_scale follows the tighter of the two ratios.
void CEditorGUI::config_notify_handler(int height, int width) {
  if (width == window_width && height == window_height) return;
  const float s = ui_scale;
  const int h2 = height > static_cast<int>(364 * s) ? height : static_cast<int>(364 * s);
  const int w2 = width > static_cast<int>(702 * s) ? width : static_cast<int>(702 * s);
  float e = static_cast<float>(h2) / (364.0f * s);
  float g = static_cast<float>(w2) / (702.0f * s);
  if (e < 1.0f) e = 1.0f;
  if (g < 1.0f) g = 1.0f;
  // Example: s 1 and a 1404 x 546 window give e 1.5 and g 2, so draw_scale is 1.5 and the offset
  // is (1404 - 993) >> 1 = 205.
  draw_scale = (e < g ? e : g) * s;
  draw_offset_y = 0;
  draw_offset_x = (w2 - static_cast<int>(662.0f * draw_scale)) >> 1;
  // The scale and offset are updated even when the clamped size matches the current one. Only a
  // real change of size re-creates window_image.
  if (w2 == window_width && h2 == window_height) return;
  window_width = w2;
  window_height = h2;
  if (g_engine == nullptr) return;
  pthread_mutex_lock(&draw_mutex);
  if (window_image != nullptr) g_engine->afx_pixmap_destroy(window_image);
  window_image = g_engine->afx_pixmap_create_fixed(window_width, window_height, 112, 112, 112, static_cast<int>(20 * s),
                                                   static_cast<int>(s), static_cast<int>(8 * s), static_cast<int>(s));
  pthread_mutex_unlock(&draw_mutex);
  rectangle = {0, 0, static_cast<short>(window_height), static_cast<short>(window_width)};
}

// Maps a control's rectangle in panel pixels to window pixels, with the same rounding that
// expose_handler's scaling uses.
void CEditorGUI::queue_control_area(int x, int y, int w, int h) {
  const int x2 = static_cast<int>(x * draw_scale + 0.5f) + draw_offset_x;
  const int y2 = static_cast<int>(y * draw_scale + 0.5f) + draw_offset_y;
  const int w2 = static_cast<int>(w * draw_scale + 0.5f);
  const int h2 = static_cast<int>(h * draw_scale + 0.5f);
  NeedsRedrawInRect(x2, y2, w2, h2);
}

void CEditorGUI::redraw_rotary(int parameter) {
  CRotaryControlObject* r = rotary[parameter];
  if (r == nullptr) return;
  // The flag is cleared before the checks, so a change that arrives while the editor is closed is
  // not drawn later. A reopened editor paints every control anyway.
  r->set_control_dirty(false);
  if (back_buffer == nullptr || !open) return;
  // The area is queued only when the control reports that it actually redrew.
  if (!r->redraw_rotary_control(back_buffer)) return;
  int x, y, w, h;
  r->get_invalid_area(&x, &y, &w, &h);
  queue_control_area(x, y, w, h);
}

void CEditorGUI::redraw_meter(int which) {
  CAnalogueMeterObject* m = meter[which];
  if (m == nullptr) return;
  m->set_control_dirty(false);
  if (back_buffer == nullptr || !open) return;
  if (!m->redraw_analogue_meter(back_buffer)) return;
  int x, y, w, h;
  m->get_invalid_area(&x, &y, &w, &h);
  queue_control_area(x, y, w, h);
}

namespace {

// Unlike the rotaries and meters, a redraw result is ignored here, so the control's area is always
// queued once the editor is open.
template <class C>
void redraw_button(CEditorGUI* editor, C* c, afx_pixbuf* back, bool open,
                   void (CEditorGUI::*queue)(int, int, int, int)) {
  if (c == nullptr) return;
  c->set_control_dirty(false);
  if (back == nullptr || !open) return;
  if constexpr (std::is_same_v<C, CLampObject>)
    c->redraw_lamp(back);
  else
    c->redraw_pushbutton_latching(back);
  int x, y, w, h;
  c->get_invalid_area(&x, &y, &w, &h);
  (editor->*queue)(x, y, w, h);
}

}  // namespace

// The switch and the lamp both show the effect value, so a change to either one redraws both.
void CEditorGUI::control_redraw_bypass_switch() {
  redraw_button(this, TheBypassSwitch, back_buffer, open, &CEditorGUI::queue_control_area);
  redraw_button(this, ThePowerLamp, back_buffer, open, &CEditorGUI::queue_control_area);
}

void CEditorGUI::control_redraw_status_button() {
  redraw_button(this, ThePresetButtonSTATUS, back_buffer, open, &CEditorGUI::queue_control_area);
}

void CEditorGUI::control_redraw_save_button() {
  redraw_button(this, ThePresetButtonSAVE, back_buffer, open, &CEditorGUI::queue_control_area);
}

void CEditorGUI::control_redraw_load_button() {
  redraw_button(this, ThePresetButtonLOAD, back_buffer, open, &CEditorGUI::queue_control_area);
}

void CEditorGUI::control_redraw_text_banner() {
  if (TheTextBanner == nullptr) return;
  TheTextBanner->set_control_dirty(false);
  if (back_buffer == nullptr || !open) return;
  // The old text is undrawn first, so a shorter new text leaves no leftover characters.
  TheTextBanner->undraw_banner(back_buffer);
  TheTextBanner->draw_banner(back_buffer);
  int x, y, w, h;
  TheTextBanner->get_invalid_area(&x, &y, &w, &h);
  queue_control_area(x, y, w, h);
}

// At most 63 characters of text are kept, whatever the buffer size.
void CEditorGUI::set_banner_text(const char* text) { std::snprintf(banner_text, sizeof banner_text, "%.63s", text); }

void CEditorGUI::revert_text_display1() {
  set_banner_text(kd19_version_caption);
  if (TheTextBanner != nullptr) TheTextBanner->set_text(banner_text);
  control_redraw_text_banner();
}

// Besides blanking the banner, this releases the STATUS button and raises the dirty flag, so the
// button is drawn on the next tick.
void CEditorGUI::revert_text_display2() {
  set_banner_text(kd19_blank_banner_text);
  if (TheTextBanner != nullptr) TheTextBanner->set_text(banner_text);
  control_redraw_text_banner();
  if (ThePresetButtonSTATUS != nullptr) {
    ThePresetButtonSTATUS->set_pushbutton_latching_value(0.0f);
    ThePresetButtonSTATUS->set_control_dirty(true);
  }
  signal_gui_update();
}

bool CEditorGUI::gui_update_handler() {
  kd19_check_browsers(save_browser, load_browser);
  // The countdown stops at zero. Setting it to a non-zero value again restarts the caption
  // sequence.
  if (banner_countdown != 0) {
    --banner_countdown;
    if (banner_countdown == 450) revert_text_display1();
    if (banner_countdown == 50) revert_text_display2();
  }
  apply_host_values();
  // A minimised window shows nothing: what changed meanwhile stays marked
  // and is drawn once it is back (its expose repaints the rest).
  if (g_engine != nullptr && g_engine->afx_window_hidden(window_index)) return true;
  // Cleared before the scan: a value that arrives during the scan raises it
  // again and is drawn on the next tick instead of being lost.
  if (!editor_dirty.exchange(false, std::memory_order_acq_rel)) return true;
  // The fixed counts cover 9 rotaries and 2 meters; a control that was never created is skipped.
  for (int i = 0; i < 9; ++i)
    if (rotary[i] != nullptr && rotary[i]->get_control_dirty()) redraw_rotary(i);
  for (int i = 0; i < 2; ++i)
    if (meter[i] != nullptr && meter[i]->get_control_dirty()) redraw_meter(i);
  if ((TheBypassSwitch != nullptr && TheBypassSwitch->get_control_dirty()) ||
      (ThePowerLamp != nullptr && ThePowerLamp->get_control_dirty()))
    control_redraw_bypass_switch();
  if (ThePresetButtonSTATUS != nullptr && ThePresetButtonSTATUS->get_control_dirty()) control_redraw_status_button();
  if (TheTextBanner != nullptr && TheTextBanner->get_control_dirty()) control_redraw_text_banner();
  return true;
}

// Closing the window stops the whole engine, not just this window. The objects stay in place until
// the destructor or a restart.
void CEditorGUI::window_close_handler() {
  open = false;
  kd19_close_browsers(save_browser, load_browser);
  if (g_engine != nullptr) g_engine->stop_engine();
}

// ---- Static window callbacks ----------------------------------------------

void CEditorGUI::static_expose_callback(int x, int y, int w, int h, int window, void* user) {
  static_cast<CEditorGUI*>(user)->expose_handler(x, y, w, h, window);
}
void CEditorGUI::static_configure_callback(int height, int width, int, void* user) {
  static_cast<CEditorGUI*>(user)->config_notify_handler(height, width);
}
void CEditorGUI::static_button_press_callback(int x, int y, int button, int, void* user) {
  static_cast<CEditorGUI*>(user)->button_press_handler(x, y, button);
}
void CEditorGUI::static_button_release_callback(int x, int y, int button, int, void* user) {
  static_cast<CEditorGUI*>(user)->button_release_handler(x, y, button);
}
void CEditorGUI::static_motion_notify_callback(int x, int y, int, void* user) {
  static_cast<CEditorGUI*>(user)->motion_notify_handler(x, y);
}
void CEditorGUI::static_double_click_callback(int x, int y, int button, int, void* user) {
  static_cast<CEditorGUI*>(user)->double_click_handler(x, y, button);
}
// The handler's result goes back to the engine, and gui_update_handler always returns true.
bool CEditorGUI::static_gui_update_callback(void* user) { return static_cast<CEditorGUI*>(user)->gui_update_handler(); }
void CEditorGUI::static_window_destroy_callback(int, int, int, void* user) {
  static_cast<CEditorGUI*>(user)->window_close_handler();
}
// These three handlers do nothing, and null user data is never touched.
void CEditorGUI::static_reparent_callback(int, int, void*) {}
void CEditorGUI::static_client_message_callback(unsigned long, void*) {}
void CEditorGUI::static_create_callback(int, int, int, void*) {}
