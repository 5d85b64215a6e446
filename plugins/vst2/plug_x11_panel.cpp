// The X11 panel of the Linux VST2 effect: the module's engine pair, the loop
// thread, and the panels that live on it.
#include "plug_x11_panel.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "AFX_engine.h"
#include "AFX_font_engine.h"
#include "CEditorGUI.h"

class CX11Panel {
public:
  unsigned long parent = 0;
  float zoom = 1.0f;
  char title[256] = {};
  CX11PanelHost* host = nullptr;
  CEditorGUI* editor = nullptr;
  int width = 0, height = 0;
  bool held[9] = {};  // rotary controls the user holds (a gesture is open)
  // Loop thread: input callbacks running, and whether the host closed the
  // panel inside one of them.
  int input_depth = 0;
  bool closed = false;
};

namespace {

// Everything the module shares between its panels. Opening and closing are
// serialised by `lock`; the loop thread runs one task at a time for them.
struct PanelModule {
  std::mutex lock;
  AFX_engine* engine = nullptr;
  AFX_font_engine* font_engine = nullptr;
  float screen_scale = 0.0f;
  int open_panels = 0;
  pthread_t loop{};
  bool loop_started = false;
  std::atomic<bool> loop_stopping{false};

  std::mutex task_lock;
  std::condition_variable task_done;
  void (*task)(CX11Panel*) = nullptr;
  CX11Panel* task_panel = nullptr;
  std::atomic<bool> task_posted{false};

  ~PanelModule();
};

PanelModule g_module;

// Global timer of the engine, on the loop thread: runs a posted task.
bool run_posted_task() {
  PanelModule& m = g_module;
  if (!m.task_posted.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> l(m.task_lock);
  if (m.task != nullptr) {
    m.task(m.task_panel);
    m.task = nullptr;
    m.task_panel = nullptr;
  }
  m.task_posted.store(false, std::memory_order_release);
  m.task_done.notify_all();
  return true;
}

// Caller holds the module lock and the loop runs.
void run_on_loop(void (*task)(CX11Panel*), CX11Panel* panel) {
  PanelModule& m = g_module;
  std::unique_lock<std::mutex> l(m.task_lock);
  m.task = task;
  m.task_panel = panel;
  m.task_posted.store(true, std::memory_order_release);
  m.task_done.wait(l, [&m] { return m.task == nullptr; });
}

void* loop_main(void*) {
  // The loop also ends when a window asks the engine to stop; only the
  // module ends the thread.
  while (!g_module.loop_stopping.load(std::memory_order_acquire)) g_module.engine->run_engine();
  return nullptr;
}

// Caller holds the module lock.
bool ensure_engine() {
  PanelModule& m = g_module;
  if (m.engine != nullptr) return true;
  // setlocale is process-wide and not thread-safe: switching it even for a
  // moment would let the host's other threads (session writers among them)
  // format numbers in another locale. The panel works in the host's.
  m.engine = new (std::nothrow) AFX_engine(false);
  if (m.engine == nullptr) return false;
  m.font_engine = new (std::nothrow) AFX_font_engine(m.engine);
  if (m.font_engine == nullptr) {
    delete m.engine;
    m.engine = nullptr;
    return false;
  }
  CEditorGUI::set_engines(m.engine, m.font_engine);
  m.engine->register_sched_event_callback(run_posted_task);
  m.engine->set_sched_callback_interval(1);
  return true;
}

void stop_loop();

// Caller holds the module lock.
bool start_loop() {
  PanelModule& m = g_module;
  // A loop that stopped itself (its last panel closed on it) is joined here.
  if (m.loop_started && m.loop_stopping.load(std::memory_order_acquire)) stop_loop();
  if (m.loop_started) return true;
  if (!m.engine->open_display_connection()) return false;
  m.loop_stopping.store(false, std::memory_order_release);
  if (pthread_create(&m.loop, nullptr, loop_main, nullptr) != 0) {
    m.engine->close_display_connection();
    return false;
  }
  m.loop_started = true;
  return true;
}

// Caller holds the module lock.
void stop_loop() {
  PanelModule& m = g_module;
  if (!m.loop_started) return;
  m.loop_stopping.store(true, std::memory_order_release);
  m.engine->stop_engine();
  pthread_join(m.loop, nullptr);
  m.loop_started = false;
  m.engine->close_display_connection();
}

PanelModule::~PanelModule() {
  // The library is going away, perhaps without the host having closed its
  // panels: no thread may run its code afterwards.
  std::lock_guard<std::mutex> l(lock);
  stop_loop();
  CEditorGUI::set_engines(nullptr, nullptr);
  delete font_engine;
  delete engine;
  font_engine = nullptr;
  engine = nullptr;
}

// ---- On the loop thread ----

CX11Panel* panel_of(CEditorGUI* editor) {
  return static_cast<CX11Panel*>(g_module.engine->get_window_data_pointer(editor->get_window_index()));
}

void hand_values(CX11Panel* panel, CEditorGUI* editor) {
  float values[12];
  const unsigned changed = panel->host->panel_take_values(values);
  for (int i = 0; i < 12; ++i)
    if (changed & (1u << i)) editor->setParameter(i, values[i]);
}

// The host closed the panel or the effect inside a call the input made:
// the input goes on, but reaches the host no more.
bool host_closed_panel(const CX11Panel* panel) { return panel->closed || panel->host->host_gone(); }

void editor_callback(void* user, int index, int, int, float* value) {
  CX11Panel* panel = static_cast<CX11Panel*>(user);
  if (!host_closed_panel(panel)) panel->host->panel_parameter(index, *value);
}

bool panel_timer(void* user) {
  CEditorGUI* editor = static_cast<CEditorGUI*>(user);
  if (CX11Panel* panel = panel_of(editor)) hand_values(panel, editor);
  return editor->gui_update_handler();
}

// Ends the gestures the user holds (host calls).
void end_gestures(CX11Panel* panel) {
  for (int i = 0; i < 9; ++i)
    if (panel->held[i]) {
      panel->held[i] = false;
      panel->host->panel_gesture(i, false);
    }
}

void drop_editor(CX11Panel* panel) {
  panel->editor->stop_editor();
  delete panel->editor;
  panel->editor = nullptr;
}

// A panel the host closed inside its input goes once that input has
// unwound. The last panel stops the loop, which cannot wait for its own
// thread: that ends by itself and is joined by the next start or the
// module's end.
void close_after_input(CX11Panel* panel) {
  PanelModule& m = g_module;
  std::lock_guard<std::mutex> l(m.lock);
  drop_editor(panel);
  delete panel;
  if (--m.open_panels == 0) {
    m.loop_stopping.store(true, std::memory_order_release);
    m.engine->stop_engine();
  }
}

// The input handlers call the host, which may close the panel, and close
// and delete the effect, inside such a call on this thread. The effect is
// held from the outermost input callback's start to its end and a close
// meanwhile only marks the panel, so that the handlers on the stack run to
// their end on live objects (calling the host no more); the panel goes and
// the effect is let go as the callback's last steps.
template <class Handler>
void run_input(void* user, Handler handler) {
  CEditorGUI* editor = static_cast<CEditorGUI*>(user);
  CX11Panel* panel = panel_of(editor);
  if (panel == nullptr || panel->closed) return;
  CX11PanelHost* host = panel->host;
  if (panel->input_depth++ == 0) host->hold_host();
  handler(editor, panel);
  if (panel->input_depth == 1) host->let_go_of_host();  // may close the panel
  if (--panel->input_depth == 0 && panel->closed) close_after_input(panel);
}

void panel_press(int x, int y, int button, int, void* user) {
  run_input(user, [=](CEditorGUI* editor, CX11Panel* panel) {
    editor->button_press_handler(x, y, button);
    if (button != 1) return;
    // A drag is one edit for the host, from the press to the release.
    for (int i = 0; i < 9 && !host_closed_panel(panel); ++i)
      if (!panel->held[i] && editor->get_control_focus(i)) {
        panel->held[i] = true;
        panel->host->panel_gesture(i, true);
      }
  });
}

void panel_release(int x, int y, int button, int, void* user) {
  run_input(user, [=](CEditorGUI* editor, CX11Panel* panel) {
    editor->button_release_handler(x, y, button);
    if (!host_closed_panel(panel)) end_gestures(panel);
  });
}

void panel_motion(int x, int y, int, void* user) {
  run_input(user, [=](CEditorGUI* editor, CX11Panel*) { editor->motion_notify_handler(x, y); });
}

void panel_double_click(int x, int y, int button, int, void* user) {
  run_input(user, [=](CEditorGUI* editor, CX11Panel*) { editor->double_click_handler(x, y, button); });
}

void open_task(CX11Panel* panel) {
  AFX_engine* e = g_module.engine;
  if (e->SYS_window_valid(panel->parent) != 0) return;
  CEditorGUI* editor = new (std::nothrow) CEditorGUI(1, editor_callback, panel, panel->zoom, panel->title);
  if (editor == nullptr) return;
  // The panel opens showing the effect's values.
  hand_values(panel, editor);
  e->set_afx_new_window_parent(panel->parent);
  editor->start_editor_main();
  e->set_afx_new_window_parent(0);
  if (!editor->is_open()) {
    delete editor;
    return;
  }
  const int w = editor->get_window_index();
  e->register_data_pointer(w, panel);
  e->register_gui_update_callback(w, panel_timer);
  e->register_button_press_callback(w, panel_press);
  e->register_button_release_callback(w, panel_release);
  e->register_motion_notify_callback(w, panel_motion);
  e->register_double_click_callback(w, panel_double_click);
  // The host, not a window manager, ends a window inside its own; the
  // editor's close handler would stop the loop of every panel.
  e->register_window_destroy_callback(w, nullptr);
  panel->width = editor->get_window_width();
  panel->height = editor->get_window_height();
  panel->editor = editor;
}

void close_task(CX11Panel* panel) {
  end_gestures(panel);
  drop_editor(panel);
}

}  // namespace

CX11Panel* kd19_x11_panel_open(unsigned long parent, float zoom, const char* title, CX11PanelHost* host, int* width,
                               int* height) {
  if (parent == 0 || host == nullptr) return nullptr;
  PanelModule& m = g_module;
  std::lock_guard<std::mutex> l(m.lock);
  if (!ensure_engine() || !start_loop()) return nullptr;
  CX11Panel* panel = new (std::nothrow) CX11Panel;
  if (panel != nullptr) {
    panel->parent = parent;
    panel->zoom = zoom;
    panel->host = host;
    std::snprintf(panel->title, sizeof(panel->title), "%s", title != nullptr ? title : "");
    run_on_loop(open_task, panel);
  }
  if (panel == nullptr || panel->editor == nullptr) {
    delete panel;
    if (m.open_panels == 0) stop_loop();
    return nullptr;
  }
  ++m.open_panels;
  if (width != nullptr) *width = panel->width;
  if (height != nullptr) *height = panel->height;
  return panel;
}

void kd19_x11_panel_close(CX11Panel* panel) {
  if (panel == nullptr) return;
  PanelModule& m = g_module;
  std::lock_guard<std::mutex> l(m.lock);
  if (m.loop_started && pthread_equal(pthread_self(), m.loop)) {
    // From inside a host call the panel's input made (see run_input).
    end_gestures(panel);
    panel->closed = true;
    return;
  }
  run_on_loop(close_task, panel);
  delete panel;
  if (--m.open_panels == 0) stop_loop();
}

float kd19_x11_panel_screen_scale() {
  PanelModule& m = g_module;
  std::lock_guard<std::mutex> l(m.lock);
  if (m.screen_scale == 0.0f) m.screen_scale = ensure_engine() ? m.engine->get_optimum_scale_factor() : 1.0f;
  return m.screen_scale;
}

void kd19_x11_panel_size(float zoom, float scale, int* width, int* height) {
  const float z = zoom < 1.0f ? 1.0f : (zoom > 2.0f ? 2.0f : zoom);
  *width = static_cast<int>((z * 662.0f + 20.0f + 20.0f) * scale + 0.5f);
  *height = static_cast<int>(z * 364.0f * scale + 0.5f);
}

bool kd19_x11_panel_loop_running() {
  PanelModule& m = g_module;
  std::lock_guard<std::mutex> l(m.lock);
  return m.loop_started && !m.loop_stopping.load(std::memory_order_acquire);
}
