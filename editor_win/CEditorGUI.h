// CEditorGUI (Windows): the panel editor of the Windows plug-ins. A child
// window of the host's window, made by the module's engine (G_GUI_engine),
// shows the 662 x 364 composition image magnified into the window's DIB back
// buffer; a 50 ms window timer redraws changed controls and counts the banner
// down; mouse input becomes begin-edit / automated value / end-edit calls on
// the effect; the corner grip and double clicks change the editor's size.
//
// The VST3 plug view of the Windows build carries this same panel: it
// derives from it and overrides the host hooks (edits, programs, meters) and
// the opening geometry; `host_sized` switches the size behaviour a host that
// sizes the view itself needs (no corner grip, the view's size from onSize).
// The VST2 editor (plugins/vst2/plug_editor_win.cpp) joins it to the VST2
// effect: this class knows neither plug-in interface, so that each module
// holds only the one it serves.
//
// Threads: every window message, the timer and the paint run on the
// window's thread (the host's user-interface thread), each inside the holds
// of afx_holder; a close may come from any thread and only marks the panel
// there. The effect calls setParameter, setProgram and
// setHostEffEnable from any thread (the audio thread with automation): they
// only store values, dirty flags and the redraw request; the timer draws.
#pragma once

#include <atomic>

#include "AFX_engine.h"
#include "win_control_text.h"
#include "win_panel.h"

// The window's size and where the panel sits in it, for a screen scale d and
// a user-interface size u (0 ... 1).
struct kd19_win_editor_geometry {
  int width, height;    // window pixels
  float magnification;  // panel pixels to window pixels
  int offset_x, offset_y;
};
kd19_win_editor_geometry kd19_win_editor_size(float d, float u);

class CEditorGUI : public kd19_win_panel {
public:
  CEditorGUI();
  ~CEditorGUI() override;
  CEditorGUI(const CEditorGUI&) = delete;
  CEditorGUI& operator=(const CEditorGUI&) = delete;

  // ---- Host side: the window's size for a host that asks before opening
  // (at the screen's scale and the host's user-interface size), opening in
  // the host's window, closing.
  void get_rect(int* width, int* height);
  bool open(void* parent);
  void close();
  bool isOpen() { return panel_alive(); }

  // ---- Effect side (any thread); index is the VST2 effect's numbering:
  // 0 ... 8 controls, 9 effect, 10 UI size, 11 and 12 meters.
  void setParameter(int index, float value);
  void setProgram(int program);
  void setHostEffEnable(float value);
  void set_plugin_name(const char* title);

  // ---- Life cycle and drawing
  void start_editor(void* parent);
  void start_editor_main();
  void stop_editor() { close(); }
  int create_gui_objects();
  void init_editor();
  void draw_editor_window_contents();
  void cleanup_gui_objects();
  void NeedsRedrawInRect(int x, int y, int w, int h);
  void signal_gui_update() override { redraw_request.store(1, std::memory_order_release); }

  // ---- Window callbacks' handlers
  void expose_handler(int x, int y, int w, int h);
  bool gui_update_handler();
  void button_press_handler(int x, int y, int button);
  void button_release_handler(int x, int y, int button);
  void motion_notify_handler(int x, int y);
  void double_click_handler(int x, int y, int button);
  void window_destroy_handler() { open_flag = 0; }

  // ---- Control updates (values from the effect) and redraws
  void control_update(int parameter, float v);
  void control_update_vu_meter_left(float v) { update_meter(0, v); }
  void control_update_vu_meter_right(float v) { update_meter(1, v); }
  void control_update_ui_size(float v) { ui_size = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
  void control_redraw_ui_size();
  void resizeParentWindow(int dx, int dy);

  // ---- A host that sizes the view itself (host_sized): the window's size,
  // magnification and panel offset, and a resize of the open window.
  void set_view_geometry(int width, int height, float m, int ox);
  void resize_view(int width, int height, float m, int ox);

  // ---- Current program index (0 ... program_count - 1), without showing it
  int get_program_index() const { return current_program.load(); }
  void set_program_index(int n) { current_program.store(n); }

  // ---- Read back by tests
  int get_window_index() const { return window_index; }
  int get_window_width() const { return window_width; }
  int get_window_height() const { return window_height; }
  float get_magnification() const { return magnification; }
  int get_offset_x() const { return offset_x; }
  const char* get_parameter_text() const { return parameter_text; }
  float get_ui_size() const { return ui_size; }

  // ---- Engine callbacks (user data: the editor)
  static void static_expose_callback(int x, int y, int w, int h, int window, void* user);
  static void static_button_press_callback(int x, int y, int button, int window, void* user);
  static void static_button_release_callback(int x, int y, int button, int window, void* user);
  static void static_motion_notify_callback(int x, int y, int window, void* user);
  static void static_double_click_callback(int x, int y, int button, int window, void* user);
  static bool static_gui_update_callback(void* user);
  static void static_window_destroy_callback(int x, int y, int window, void* user);
  static void static_configure_callback(int, int, int, void*) {}
  static void static_reparent_callback(int, int, void*) {}
  static void static_client_message_callback(unsigned long, void*) {}
  static void static_create_callback(int, int, int, void*) {}

protected:
  // Where the panel's edits and program steps go, and what it asks the host
  // (index 9 is the effect switch); the new window size after a change of
  // the user-interface size.
  virtual void host_begin_edit(int index) = 0;
  virtual void host_perform_edit(int index, float value) = 0;
  virtual void host_end_edit(int index) = 0;
  void host_end_gesture(int index) override { host_end_edit(index); }
  virtual void host_set_program(int program) = 0;
  virtual void host_program_name(char* name64) = 0;
  virtual float host_ui_size() = 0;
  virtual void host_size_window(int, int) {}
  // Called on every timer tick before the redraw pass; meters a host does not
  // push are read here.
  virtual void poll_meters() {}
  // Window size, magnification and offsets for an opening.
  virtual void open_geometry();

  // Set by a subclass before the first opening.
  bool host_sized = false;
  int program_count = 9;
  const int* release_order;  // ten parameter indices: the edits a release ends

private:
  void apply_geometry(float u);
  void recreate_back_buffer();
  void resize_window_and_buffer();
  void update_meter(int which, float v);
  bool panel_shown() const override { return open_flag != 0; }
  void queue_panel_area(int x, int y, int w, int h) override;
  void step_program(int direction) override;
  void press_at(int x, int y);
  // The panel's own begin and end of an edit (marked for end_gestures).
  void begin_edit(int index) {
    gesture_begun(index);
    host_begin_edit(index);
  }
  void end_edit(int index) {
    gesture_ended(index);
    host_end_edit(index);
  }
  void panel_point(int x, int y, int* px, int* py) const;

  int window_index = -1;
  void* parent_window = nullptr;
  std::atomic<unsigned char> redraw_request{0};
  std::atomic<int> open_flag{0};  // cleared by a close from any thread
  HWND__* panel_hwnd = nullptr;   // the window of window_index while open
  // Open and its slot still holding its window (see slot_holds).
  bool panel_alive() const { return open_flag && slot_holds(window_index, panel_hwnd); }
  // Destroys the panel's window if it is still there and marks it closed.
  void close_panel();
  int window_width = 0, window_height = 0;
  int offset_x = 0, offset_y = 0;
  int resize_steps = 0;
  unsigned char resizing = 0;
  std::atomic<unsigned char> mono{0};
  std::atomic<unsigned char> mono_changed{0};
  std::atomic<int> current_program{0};
  // setProgram from the host's thread: the timer shows the program's name.
  std::atomic<unsigned char> program_changed{0};
  void show_program_name();

protected:
  float magnification = 1.0f;
  float ui_scale = 1.0f;

private:
  float resize_distance = 0.0f;
  float size_factor_x = 1.0f, size_factor_y = 1.0f;
  std::atomic<float> meter_value[2];
  std::atomic<float> control_value[10];
  std::atomic<float> ui_size{0.0f};

  char window_title[256] = {};
};
