// CEditorGUI (Windows AAX): the editor object of QuillmarKD19 on Windows. It is
// the host's GUI object and carries the Windows front panel itself, in a child
// window of the HWND that the host's view container offers: 662 x 364 pixels
// at magnification 1, copied straight from the composition image.
//
// Host binding: values are read from the host's effect-parameters interface
// (at opening and on every ParameterUpdated), the meters are polled from the
// host's controller on the 50 ms timer, and the panel's edits go back as
// touch, set and release of the AAX parameters. The host sees every click on
// a parameter first (HandleParameterMouseDown) and may take it. The six
// factory programs live here and are applied parameter by parameter.
//
// Threads: the host calls every GUI operation on its user-interface thread,
// where the window's timer, paint and mouse callbacks run too. Each host call
// (KD19_HostEntry.h) and each window callback (afx_holder) holds the object
// with the same hold (KdHostObject): a host that takes the container away or
// deletes the object, from inside any of them or on another thread, only
// marks the panel there, and the object goes with the last hold.
#pragma once

#include <atomic>

#include "AAX_CEffectGUI.h"
#include "AFX_engine.h"
#include "KD19_FactoryPrograms.h"
#include "win_panel.h"

class CPlugProgram;

// The modifier bits handed to the host with a click, from the keyboard state
// at the press: left Shift 1, Alt 4, left Ctrl 8.
uint32_t kd19_aax_win_modifiers();

class CEditorGUI : public AAX_CEffectGUI, public kd19_win_panel {
public:
  CEditorGUI();
  ~CEditorGUI() override;
  CEditorGUI(const CEditorGUI&) = delete;
  CEditorGUI& operator=(const CEditorGUI&) = delete;

  // ---- Host side
  AAX_Result GetViewSize(AAX_Point* oViewSize) const override;
  AAX_Result ParameterUpdated(AAX_CParamID inParamID) override;

protected:
  void CreateViewContents() override {}
  void CreateViewContainer() override;
  void DeleteViewContainer() override;
  bool panel_shown() const override { return open_flag != 0; }
  // Panel and window pixels are the same at magnification 1 without offsets.
  void queue_panel_area(int x, int y, int w, int h) override { NeedsRedrawInRect(x, y, w, h); }
  void hold_host() override { KdHostObject::hold(); }
  void let_go_of_host() override { KdHostObject::let_go(); }
  bool host_gone() const override { return closed_by_host(); }
  // The host deleted the object: the panel closes; the object lives on,
  // closed to the host, until the last hold goes.
  void closing() noexcept override;

public:
  // ---- Life cycle and drawing
  void start_editor(void* parent);
  void start_editor_main();
  void stop_editor();
  bool panel_alive() const;
  void sync_ui_from_controller();
  int create_gui_objects();
  void init_editor();
  void draw_editor_window_contents();
  void cleanup_gui_objects();
  void NeedsRedrawInRect(int x, int y, int w, int h);
  void signal_gui_update() override { redraw_request = 1; }

  // ---- Window callbacks' handlers
  void expose_handler(int x, int y, int w, int h);
  bool gui_update_handler();
  void button_press_handler(int x, int y, int button);
  void button_release_handler(int x, int y, int button);
  void motion_notify_handler(int x, int y);
  void double_click_handler(int x, int y, int button);

  // ---- Banner, buttons and programs
  void apply_program();

  // ---- Engine callbacks (user data: the editor)
  static void static_expose_callback(int x, int y, int w, int h, int window, void* user);
  static void static_button_press_callback(int x, int y, int button, int window, void* user);
  static void static_button_release_callback(int x, int y, int button, int window, void* user);
  static void static_motion_notify_callback(int x, int y, int window, void* user);
  static void static_double_click_callback(int x, int y, int button, int window, void* user);
  static bool static_gui_update_callback(void* user);
  static void static_configure_callback(int, int, int, void*) {}
  static void static_reparent_callback(int, int, void*) {}

private:
  void poll_meters();
  void set_meter(int which, float tap);
  void step_program(int direction) override;
  void press_at(int x, int y);
  bool host_takes_click(AAX_CParamID id, uint32_t modifiers);
  // Touch and release of control `index` (kd19_aax_control_ids), marked
  // for end_gestures.
  void touch(int index);
  void set_value(AAX_CParamID id, double value);
  void release(int index);
  void host_end_gesture(int index) override;
  bool read_value(int parameter);

  int window_index = -1;
  void* parent_window = nullptr;
  unsigned char redraw_request = 0;
  std::atomic<int> open_flag{0};  // cleared by a close from any thread
  HWND__* panel_hwnd = nullptr;   // the window of window_index while open
  int current_program = 0;
  float meter_value[2] = {0.0f, 0.0f};
  // In the order of the AAX parameters MeterL ... Mode, In (fractions 0 ... 1).
  float control_value[10];

  CPlugProgram* programs[kd19_aax_program_count] = {};

  char window_title[256] = {};
};
