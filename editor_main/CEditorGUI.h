// CEditorGUI: the JACK application's front panel. One X11 window showing the
// 662 x 364 back buffer, scaled by zoom and screen scale; a 50 ms timer that
// counts the banner down and redraws dirty controls; mouse input turned into
// control changes and host-callback values; a small host dispatcher, five
// programs and the preset buttons with their file browsers.
//
// Threads: every handler runs on the thread that runs the engine loop.
// setParameter may be called from any thread: it only stores the value in a
// lock-free slot and raises flags; the main thread applies the slots to the
// program record and the controls before it reads either (timer, input,
// programs, presets), so nothing that draws is ever touched from elsewhere.
#pragma once

#include <pthread.h>

#include <atomic>

#include "AFX_engine.h"
#include "plug_program.h"

class AFX_font_engine;
class CRotaryControlObject;
class CPushButtonLatchingObject;
class CLampObject;
class CAnalogueMeterObject;
class CBannerObject;
class CFrontPanelObject;
class CLoadFileSelector;
class CSaveFileSelector;
class XML_preset_engine;

// (user data, parameter index, value size in bytes (4), always 0, value)
typedef void (*kd19_editor_host_callback)(void* user_data, int index, int size, int reserved, float* value);

struct ERect {
  short top, left, bottom, right;
};

class CEditorGUI {
public:
  // The engine pair the editor draws with; set once before the first editor
  // is made (the JACK application's start-up). Without an engine the editor
  // never opens a window.
  static void set_engines(AFX_engine* engine, AFX_font_engine* font_engine);
  static AFX_engine* engine();

  CEditorGUI(int program_count, kd19_editor_host_callback callback, void* user_data, float zoom, const char* title);
  ~CEditorGUI();
  CEditorGUI(const CEditorGUI&) = delete;
  CEditorGUI& operator=(const CEditorGUI&) = delete;

  // ---- Life cycle, drawing and timer
  void start_editor();
  void start_editor_main();
  void stop_editor();
  // The window is gone already (its parent, someone else's, was destroyed,
  // and its slot may now be another window's): the editor no longer touches
  // it, and goes without destroying anything there.
  void forget_window() {
    open = false;
    window_index = -1;
  }
  int create_gui_objects();
  void init_editor();
  void draw_editor_window_contents();
  void cleanup_gui_objects();
  void NeedsRedrawInRect(int x, int y, int w, int h);
  void signal_gui_update() { editor_dirty.store(true, std::memory_order_release); }

  void expose_handler(int x, int y, int w, int h, int window);
  void config_notify_handler(int height, int width);
  bool gui_update_handler();
  void window_close_handler();

  void control_redraw_meter_sel_left() { redraw_rotary(0); }
  void control_redraw_meter_sel_right() { redraw_rotary(1); }
  void control_redraw_in_gain_left() { redraw_rotary(2); }
  void control_redraw_in_gain_right() { redraw_rotary(3); }
  void control_redraw_threshold_left() { redraw_rotary(4); }
  void control_redraw_threshold_right() { redraw_rotary(5); }
  void control_redraw_time_const_left() { redraw_rotary(6); }
  void control_redraw_time_const_right() { redraw_rotary(7); }
  void control_redraw_mode() { redraw_rotary(8); }
  void control_redraw_vu_meter_left() { redraw_meter(0); }
  void control_redraw_vu_meter_right() { redraw_meter(1); }
  void control_redraw_bypass_switch();
  void control_redraw_status_button();
  void control_redraw_save_button();
  void control_redraw_load_button();
  void control_redraw_text_banner();
  void revert_text_display1();
  void revert_text_display2();

  // ---- Input and the parameter path
  void button_press_handler(int x, int y, int button);
  void button_release_handler(int x, int y, int button);
  void motion_notify_handler(int x, int y);
  void double_click_handler(int x, int y, int button);
  void send_parameter(int index, float fraction);
  void setParameter(int index, float value);

  void parameter_show_meter_sel_left() { parameter_show(0); }
  void parameter_show_meter_sel_right() { parameter_show(1); }
  void parameter_show_in_gain_left() { parameter_show(2); }
  void parameter_show_in_gain_right() { parameter_show(3); }
  void parameter_show_threshold_left() { parameter_show(4); }
  void parameter_show_threshold_right() { parameter_show(5); }
  void parameter_show_time_const_left() { parameter_show(6); }
  void parameter_show_time_const_right() { parameter_show(7); }
  void parameter_show_mode() { parameter_show(8); }
  void control_redraw_parameter_display();
  void control_update_bypass_switch();
  void control_update_status_button();

  // ---- Host dispatcher, programs and preset buttons
  long dispatcher(int opcode, int index, long value, void* ptr, float opt);
  void setProgram(int n);
  void setProgramName(const char* name);
  void getProgramName(char* out);
  bool getProgramNameIndexed(int index, char* out);
  void setBypass(bool bypassed) { setParameter(11, bypassed ? 0.0f : 1.0f); }
  // True when the file was written (or read and applied).
  bool save_preset_file(const char* path);
  bool load_preset_file(const char* path);
  void init_preset_engine();

  void control_update_load_button();
  void load_cancel_handler();
  void load_ok_handler(const char* path);
  void control_update_save_button();
  void save_cancel_handler();
  void save_ok_handler(const char* path);

  // ---- What tests and the host read back (applies pending host values first)
  bool is_open() const { return open; }
  int get_window_index() const { return window_index; }
  int get_window_width() const { return window_width; }
  int get_window_height() const { return window_height; }
  int get_draw_offset_x() const { return draw_offset_x; }
  int get_draw_offset_y() const { return draw_offset_y; }
  float get_draw_scale() const { return draw_scale; }
  float get_zoom() const { return zoom; }
  int get_banner_countdown() const { return banner_countdown; }
  const char* get_banner_text() const { return banner_text; }
  int get_current_program() const { return current_program; }
  const CPlugProgram& get_program(int n);
  // Control value 0 ... 99 of parameter 0 ... 11 (9, 10 the meters), status
  // button 12, save 13, load 14, lamp 15; -1 when the control does not exist.
  float get_control_value(int index);
  bool get_control_focus(int index);
  bool get_editor_dirty() const { return editor_dirty.load(std::memory_order_acquire); }
  afx_pixbuf* get_back_buffer() const { return back_buffer; }
  afx_pixmap* get_window_image() const { return window_image; }
  CLoadFileSelector* get_load_browser() const { return load_browser; }
  CSaveFileSelector* get_save_browser() const { return save_browser; }
  bool get_last_preset_failed() const { return preset_failed; }
  // Applies values that setParameter stored, to the record and the controls.
  void apply_host_values();

  // ---- Static window callbacks (user data: the editor)
  static void static_expose_callback(int x, int y, int w, int h, int window, void* user);
  static void static_configure_callback(int height, int width, int window, void* user);
  static void static_button_press_callback(int x, int y, int button, int window, void* user);
  static void static_button_release_callback(int x, int y, int button, int window, void* user);
  static void static_motion_notify_callback(int x, int y, int window, void* user);
  static void static_double_click_callback(int x, int y, int button, int window, void* user);
  static bool static_gui_update_callback(void* user);
  static void static_window_destroy_callback(int x, int y, int window, void* user);
  static void static_reparent_callback(int x, int y, void* user);
  static void static_client_message_callback(unsigned long data, void* user);
  static void static_create_callback(int height, int width, int window, void* user);
  static void static_load_ok_callback(char* path, void* user);
  static void static_load_cancel_callback(char* path, void* user);
  static void static_save_ok_callback(char* path, void* user);
  static void static_save_cancel_callback(char* path, void* user);

private:
  void redraw_rotary(int parameter);
  void redraw_meter(int which);
  void queue_control_area(int x, int y, int w, int h);
  void parameter_show(int parameter);
  void rotary_changed(int parameter);
  void set_banner_text(const char* text);
  void apply_host_value(int index, float value);
  void destroy_window_and_objects();
  void panel_point(int x, int y, int* px, int* py) const;
  void preset_result(bool failed, const char* ok_text, const char* failed_text);
  void host_printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  ERect rectangle{0, 0, 0, 0};
  int window_index = -1;
  std::atomic<bool> editor_dirty{false};
  bool open = false;
  int banner_countdown = 0;
  int window_width = 0, window_height = 0;
  int draw_offset_x = 0, draw_offset_y = 0;
  float draw_scale = 1.0f;
  float ui_scale = 1.0f;
  float zoom = 1.0f;
  int current_program = 0;
  int program_count = 0;
  afx_pixmap* window_image = nullptr;
  afx_pixbuf* back_buffer = nullptr;
  // The black strip above the panel, as the small buttons there erase to.
  afx_pixbuf* strip_background = nullptr;

  CFrontPanelObject* TheFrontPanel = nullptr;
  CPushButtonLatchingObject* TheBypassSwitch = nullptr;
  CRotaryControlObject* rotary[9] = {};
  CLampObject* ThePowerLamp = nullptr;
  CBannerObject* TheTextBanner = nullptr;
  CAnalogueMeterObject* meter[2] = {};
  CPushButtonLatchingObject* ThePresetButtonSTATUS = nullptr;
  CPushButtonLatchingObject* ThePresetButtonSAVE = nullptr;
  CPushButtonLatchingObject* ThePresetButtonLOAD = nullptr;
  afx_pixbuf* images[16] = {};  // by kd19_image

  CSaveFileSelector* save_browser = nullptr;
  CLoadFileSelector* load_browser = nullptr;
  XML_preset_engine* preset_engine = nullptr;
  bool preset_failed = false;
  CPlugProgram* programs = nullptr;

  // Values from setParameter waiting for the main thread, one slot per index.
  std::atomic<float> host_values[12];
  std::atomic<unsigned> host_values_pending{0};

  pthread_mutex_t parameter_mutex;
  pthread_mutex_t draw_mutex;
  kd19_editor_host_callback host_callback = nullptr;
  void* user_data = nullptr;
  char window_title[128] = {};
  char banner_text[128] = {};
};
