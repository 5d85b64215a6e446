// The X11 panel of the Linux VST2 effect: the module's engine pair, the panel
// thread, and the panels that live on it. The rule the host's threads and
// the panel thread keep is stated in plug_x11_panel.h.
#include "plug_x11_panel.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "AFX_engine.h"
#include "AFX_font_engine.h"
#include "CEditorGUI.h"

class CX11Panel {
public:
  unsigned long parent = 0;
  float zoom = 1.0f;
  char title[256] = {};
  CX11PanelHost* host = nullptr;
  unsigned serial = 0;
  // Panel thread: the editor and the rotary controls the user holds (a
  // gesture is open at the host).
  CEditorGUI* editor = nullptr;
  bool held[9] = {};
  // Under the module lock: the panel thread has tried to open the window
  // (editor, width and height are set then).
  bool open_done = false;
  int width = 0, height = 0;
  // Set once by the close, on any thread.
  std::atomic<bool> closed{false};
};

namespace {

using Clock = std::chrono::steady_clock;

// How long a thread that opens or closes a panel waits at most for the panel
// thread. It only waits while that thread is not inside a host call, so in
// the normal run of things the window is there, or gone, when the call
// returns; the bound is for an X server that does not answer.
constexpr std::chrono::milliseconds kLoopWaitBound{2000};

// Everything the module shares between its panels. `lock` guards the rest
// and is held only for short steps: never while waiting for the panel thread
// (a condition variable wait lets go of it) nor while calling the host.
struct PanelModule {
  std::mutex lock;
  // Notified when a panel opened or went, the panel thread stopped, or it
  // entered a host call.
  std::condition_variable changed;
  AFX_engine* engine = nullptr;
  AFX_font_engine* font_engine = nullptr;
  float screen_scale = 0.0f;
  enum class Loop { idle, running, stopping } loop = Loop::idle;
  pthread_t loop_thread{};
  // Every panel from its opening until the panel thread destroyed it.
  std::vector<CX11Panel*> panels;
  unsigned next_serial = 1;
  // How deep the panel thread is inside host calls.
  int host_calls = 0;
};

// Made once, and destroyed with the library only when no panel thread can
// use it any more (ModuleEnd).
PanelModule& g_module = *new PanelModule;

bool on_panel_thread(const PanelModule& m) {
  return m.loop != PanelModule::Loop::idle && pthread_equal(pthread_self(), m.loop_thread);
}

// Waits (the module lock held in l) until done() holds, the panel thread
// is inside a host call, or the bound has passed; true when done() holds.
template <class Done>
bool wait_for_panel_thread(std::unique_lock<std::mutex>& l, Done done) {
  PanelModule& m = g_module;
  m.changed.wait_until(l, Clock::now() + kLoopWaitBound, [&] { return done() || m.host_calls > 0; });
  return done();
}

bool panel_listed(const PanelModule& m, unsigned serial) {
  return std::any_of(m.panels.begin(), m.panels.end(), [&](const CX11Panel* p) { return p->serial == serial; });
}

// A call that may reach the host, on the panel thread. Threads that open or
// close panels stop waiting for this thread while it is inside one.
template <class Call>
void enter_host(Call call) {
  PanelModule& m = g_module;
  {
    std::lock_guard<std::mutex> l(m.lock);
    ++m.host_calls;
  }
  m.changed.notify_all();
  call();
  std::lock_guard<std::mutex> l(m.lock);
  --m.host_calls;
}

template <class Call>
void call_host(const CX11Panel* panel, Call call) {
  if (kd19_x11_panel_reaches_host(panel)) enter_host(call);
}

// Keeps the module mapped while the panel thread runs: a thread-local object
// with a destructor counts as a use of its library, which the host's
// dlclose then leaves loaded until the thread has ended.
//
// What holds: no thread runs the module's code once the module is unmapped.
// - The panel thread takes the hold (its first use of t_module_hold hands
//   the destructor to the C library) before anything else, and has it until
//   its very last instruction: the thread is detached, never joined, and
//   after it said it stopped (Loop::idle) it still returns through our code.
// - So a dlclose while the thread lives unmaps nothing and runs no static
//   destructor. ModuleEnd runs at a dlclose only with no panel thread left;
//   with one, only at the process's exit, which unmaps nothing.
// - Every panel opened keeps the thread, and with it the module; the host
//   ends both by closing its panels or effects, even after its dlclose.
// Debug builds check that the panel thread runs the module's code under the
// hold (serve_panels).
struct ModuleHold {
  bool held = false;
  ~ModuleHold() { held = false; }
};
thread_local ModuleHold t_module_hold;

// ---- On the panel thread ----

void hand_values(CX11Panel* panel, CEditorGUI* editor) {
  float values[12];
  const unsigned changed = panel->host->panel_take_values(values);
  for (int i = 0; i < 12; ++i)
    if (changed & (1u << i)) editor->setParameter(i, values[i]);
}

CX11Panel* panel_of(CEditorGUI* editor) {
  auto* panel = static_cast<CX11Panel*>(g_module.engine->get_window_data_pointer(editor->get_window_index()));
  return panel != nullptr && !panel->closed.load(std::memory_order_acquire) ? panel : nullptr;
}

void editor_callback(void* user, int index, int, int, float* value) {
  CX11Panel* panel = static_cast<CX11Panel*>(user);
  call_host(panel, [&] { panel->host->panel_parameter(panel, index, *value); });
}

bool panel_timer(void* user) {
  CEditorGUI* editor = static_cast<CEditorGUI*>(user);
  if (CX11Panel* panel = panel_of(editor)) hand_values(panel, editor);
  return editor->gui_update_handler();
}

// Ends the gestures the user holds and every edit the host heard begin
// (host calls), also for a panel closed meanwhile, unless the host closed
// the effect.
void end_gestures(CX11Panel* panel) {
  for (bool& held : panel->held) held = false;
  if (panel->host->panel_editing() && !panel->host->host_gone()) enter_host([&] { panel->host->panel_end_edits(); });
}

template <class Handler>
void run_input(void* user, Handler handler) {
  CEditorGUI* editor = static_cast<CEditorGUI*>(user);
  if (CX11Panel* panel = panel_of(editor)) handler(editor, panel);
}

void panel_press(int x, int y, int button, int, void* user) {
  run_input(user, [=](CEditorGUI* editor, CX11Panel* panel) {
    editor->button_press_handler(x, y, button);
    if (button != 1) return;
    // A drag is one edit for the host, from the press to the release.
    for (int i = 0; i < 9 && kd19_x11_panel_reaches_host(panel); ++i)
      if (!panel->held[i] && editor->get_control_focus(i)) {
        panel->held[i] = true;
        call_host(panel, [&] { panel->host->panel_gesture(i, true); });
      }
  });
}

void panel_release(int x, int y, int button, int, void* user) {
  run_input(user, [=](CEditorGUI* editor, CX11Panel* panel) {
    editor->button_release_handler(x, y, button);
    end_gestures(panel);
  });
}

void panel_motion(int x, int y, int, void* user) {
  run_input(user, [=](CEditorGUI* editor, CX11Panel*) { editor->motion_notify_handler(x, y); });
}

void panel_double_click(int x, int y, int button, int, void* user) {
  run_input(user, [=](CEditorGUI* editor, CX11Panel*) { editor->double_click_handler(x, y, button); });
}

void open_window(CX11Panel* panel) {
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
  panel->editor = editor;
}

// Opens the window of a listed panel and says so to whoever waits.
void open_listed(CX11Panel* panel) {
  open_window(panel);
  PanelModule& m = g_module;
  {
    std::lock_guard<std::mutex> l(m.lock);
    if (panel->editor != nullptr) {
      panel->width = panel->editor->get_window_width();
      panel->height = panel->editor->get_window_height();
    }
    panel->open_done = true;
  }
  m.changed.notify_all();
}

// At the top of the loop, with no callback of the panel on the stack.
void destroy(CX11Panel* panel) {
  if (CEditorGUI* editor = panel->editor) {
    // The host may have destroyed its window, and ours with it, already;
    // the slot may since be another panel's.
    if (editor->is_open() && g_module.engine->get_window_data_pointer(editor->get_window_index()) != panel)
      editor->forget_window();
    editor->stop_editor();
    delete editor;
    panel->editor = nullptr;
    // A close from another thread leaves the gestures to end here; the
    // host hears of them while the effect still is its.
    end_gestures(panel);
  }
  CX11PanelHost* host = panel->host;
  PanelModule& m = g_module;
  {
    std::lock_guard<std::mutex> l(m.lock);
    m.panels.erase(std::find(m.panels.begin(), m.panels.end(), panel));
  }
  m.changed.notify_all();
  delete panel;
  host->let_go_of_host();  // may delete the effect and its editor
}

// The engine's global timer, every millisecond at the top of the loop:
// closed panels go (before any other opens, so that no window of theirs
// is mistaken for a new one's), new ones open, and without panels the
// thread stops.
bool serve_panels() {
  assert(t_module_hold.held && "the panel thread runs without its hold on the module");
  PanelModule& m = g_module;
  for (;;) {
    CX11Panel* next = nullptr;
    bool to_open = false;
    {
      std::lock_guard<std::mutex> l(m.lock);
      for (CX11Panel* p : m.panels)
        if (p->closed.load(std::memory_order_acquire)) {
          next = p;
          break;
        }
      if (next == nullptr)
        for (CX11Panel* p : m.panels)
          if (!p->open_done) {
            next = p;
            to_open = true;
            break;
          }
      if (next == nullptr) {
        if (m.panels.empty() && m.loop == PanelModule::Loop::running) {
          m.loop = PanelModule::Loop::stopping;
          m.engine->stop_engine();
        }
        return true;
      }
    }
    if (to_open)
      open_listed(next);
    else
      destroy(next);
  }
}

void* loop_main(void*) {
  t_module_hold.held = true;
  // The host's thread lists, debuggers and tests tell the panel's thread
  // by its name.
  pthread_setname_np(pthread_self(), kd19_x11_panel_thread_name);
  PanelModule& m = g_module;
  AFX_engine* e = m.engine;
  // The loop also ends when the engine asks itself to stop; only a stop
  // with no panel left ends the thread.
  for (;;) {
    e->run_engine();
    std::lock_guard<std::mutex> l(m.lock);
    if (m.loop == PanelModule::Loop::stopping) break;
  }
  e->close_display_connection();
  // Notified under the lock: once it is let go, the process's end may free
  // the module, which this thread then no longer touches.
  std::lock_guard<std::mutex> l(m.lock);
  m.loop = PanelModule::Loop::idle;
  m.changed.notify_all();
  return nullptr;
}

// ---- Any thread, the module lock held ----

bool ensure_engine(PanelModule& m) {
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
  m.engine->register_sched_event_callback(serve_panels);
  m.engine->set_sched_callback_interval(1);
  return true;
}

float screen_scale(PanelModule& m) {
  if (m.screen_scale == 0.0f) m.screen_scale = ensure_engine(m) ? m.engine->get_optimum_scale_factor() : 1.0f;
  return m.screen_scale;
}

bool start_loop(std::unique_lock<std::mutex>& l) {
  PanelModule& m = g_module;
  // A thread that is stopping only takes its windows down: it waits for
  // nobody.
  m.changed.wait_until(l, Clock::now() + kLoopWaitBound, [&m] { return m.loop != PanelModule::Loop::stopping; });
  if (m.loop == PanelModule::Loop::running) return true;
  if (m.loop == PanelModule::Loop::stopping || !m.engine->open_display_connection()) return false;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  const bool started = pthread_create(&m.loop_thread, &attr, loop_main, nullptr) == 0;
  pthread_attr_destroy(&attr);
  if (!started) {
    m.engine->close_display_connection();
    return false;
  }
  m.loop = PanelModule::Loop::running;
  return true;
}

// The library goes (dlclose with no panel thread, which holds it) or the
// process ends, perhaps with panels open. A panel thread that still runs
// then is asked to stop, as it is, and given a moment; the host's objects
// are left alone (the process is ending), and the engines are left to the
// thread if it does not stop in time.
struct ModuleEnd {
  ~ModuleEnd() {
    PanelModule& m = g_module;
    std::unique_lock<std::mutex> l(m.lock);
    if (m.loop == PanelModule::Loop::running && !on_panel_thread(m)) {
      m.loop = PanelModule::Loop::stopping;
      m.engine->stop_engine();
      m.changed.wait_until(l, Clock::now() + kLoopWaitBound, [&m] { return m.loop == PanelModule::Loop::idle; });
    }
    if (m.loop != PanelModule::Loop::idle) return;
    CEditorGUI::set_engines(nullptr, nullptr);
    delete m.font_engine;
    delete m.engine;
    l.unlock();
    delete &m;
  }
} g_module_end;

}  // namespace

bool kd19_x11_panel_reaches_host(const CX11Panel* panel) {
  return !panel->closed.load(std::memory_order_acquire) && !panel->host->host_gone();
}

CX11Panel* kd19_x11_panel_open(unsigned long parent, float zoom, const char* title, CX11PanelHost* host, int* width,
                               int* height) {
  if (parent == 0 || host == nullptr) return nullptr;
  CX11Panel* panel = new (std::nothrow) CX11Panel;
  if (panel == nullptr) return nullptr;
  panel->parent = parent;
  panel->zoom = zoom;
  panel->host = host;
  std::snprintf(panel->title, sizeof(panel->title), "%s", title != nullptr ? title : "");
  PanelModule& m = g_module;
  std::unique_lock<std::mutex> l(m.lock);
  if (!ensure_engine(m) || !start_loop(l)) {
    delete panel;
    return nullptr;
  }
  panel->serial = m.next_serial++;
  host->hold_host();
  m.panels.push_back(panel);
  bool opened;
  if (on_panel_thread(m)) {
    // From inside a host call of another panel's input: this thread opens
    // the window itself.
    l.unlock();
    open_listed(panel);
    l.lock();
    opened = true;
  } else {
    // The panel thread looks for new panels every millisecond.
    opened = wait_for_panel_thread(l, [panel] { return panel->open_done; });
  }
  if (!opened) {
    // The panel thread is inside a host call; the window comes when it is
    // back. The host asked for the size before it opened: that is the one.
    int w = 0, h = 0;
    kd19_x11_panel_size(zoom, screen_scale(m), &w, &h);
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return panel;
  }
  if (panel->editor == nullptr) {
    panel->closed.store(true, std::memory_order_release);  // the panel thread lets it go
    return nullptr;
  }
  if (width != nullptr) *width = panel->width;
  if (height != nullptr) *height = panel->height;
  return panel;
}

void kd19_x11_panel_close(CX11Panel* panel) {
  if (panel == nullptr) return;
  PanelModule& m = g_module;
  std::unique_lock<std::mutex> l(m.lock);
  if (on_panel_thread(m)) {
    // From inside a host call on the panel thread (this panel's input or
    // another's): the host hears the end of the gestures inside its close,
    // and the panel goes when the thread is back at the top of its loop.
    l.unlock();
    if (panel->open_done) end_gestures(panel);
    panel->closed.store(true, std::memory_order_release);
    return;
  }
  panel->closed.store(true, std::memory_order_release);
  const unsigned serial = panel->serial;
  wait_for_panel_thread(l, [&] { return !panel_listed(m, serial); });
}

float kd19_x11_panel_screen_scale() {
  PanelModule& m = g_module;
  std::lock_guard<std::mutex> l(m.lock);
  return screen_scale(m);
}

void kd19_x11_panel_size(float zoom, float scale, int* width, int* height) {
  const float z = zoom < 1.0f ? 1.0f : (zoom > 2.0f ? 2.0f : zoom);
  *width = static_cast<int>((z * 662.0f + 20.0f + 20.0f) * scale + 0.5f);
  *height = static_cast<int>(z * 364.0f * scale + 0.5f);
}

bool kd19_x11_panel_loop_running() {
  PanelModule& m = g_module;
  std::lock_guard<std::mutex> l(m.lock);
  return m.loop == PanelModule::Loop::running;
}
