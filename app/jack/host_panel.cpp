#include "host_panel.h"

#include "host_stop.h"
#include "jack_host.h"
#include "state_file.h"

// The main thread's loop while there is no panel to run one.
static void host_run_without_panel() {
  while (!host_wait_for_stop(50)) {
    host_forward_meters(g_jack_host.meters, g_jack_host.editor);
    host_watch_server();
  }
}

#if KD19_JACK_EDITOR
#include <X11/Xlib.h>

#include "AFX_engine.h"
#include "AFX_font_engine.h"
#include "CEditorGUI.h"

namespace {

AFX_engine* g_engine = nullptr;
AFX_font_engine* g_font_engine = nullptr;
CEditorGUI* g_editor = nullptr;

// The host side talks to the editor through this narrow link.
class EditorLink final : public CHostEditorLink {
public:
  void setParameter(int index, float value) override {
    if (g_editor != nullptr) g_editor->setParameter(index, value);
  }
} g_editor_link;

class EditorState final : public CStateFileTarget {
public:
  bool save_preset_file(const char* path) override { return g_editor != nullptr && g_editor->save_preset_file(path); }
  bool load_preset_file(const char* path) override { return g_editor != nullptr && g_editor->load_preset_file(path); }
} g_editor_state;

// Main thread, inside the engine loop on the editor's own 50 ms beat (the two
// timers then fall due together, one wake-up for both, and the meters handed
// over are drawn in that same round): hands the newest meters to the editor,
// watches the server, and turns a stop request (signal, JACK, session) into
// the end of the loop; Ctrl-C, SIGTERM and SIGHUP are read here, from the signalfd.
bool panel_tick() {
  host_forward_meters(g_jack_host.meters, g_jack_host.editor);
  host_watch_server();
  if (host_stop_requested() && g_engine != nullptr) g_engine->stop_engine();
  return true;
}

// The program owns its process: a lost X server must not end it inside Xlib
// (whose default handler exits at once) but end the panel's loop (the
// engine's own handler for its connection does that), so that the state is
// saved and JACK is left in order as on every other way out.
int keep_running_without_display(Display*) { return 0; }

}  // namespace

void host_panel_start() {
  XSetIOErrorHandler(keep_running_without_display);
  g_engine = new AFX_engine();
  g_font_engine = new AFX_font_engine(g_engine);
  CEditorGUI::set_engines(g_engine, g_font_engine);
  g_editor = new CEditorGUI(5, host_parameter_callback, nullptr, g_jack_host.zoom, g_jack_host.window_title);
  g_jack_host.editor = &g_editor_link;
  g_editor->dispatcher(3, 0, 0, nullptr, 0.0f);
}

CStateFileTarget* host_panel_state_target() { return g_editor != nullptr ? &g_editor_state : nullptr; }

void host_panel_run() {
  if (g_editor == nullptr || !g_editor->is_open()) {
    host_run_without_panel();
    return;
  }
  g_engine->register_sched_event_callback(panel_tick);
  g_engine->set_sched_callback_interval(g_engine->get_gui_update_interval());
  g_engine->run_engine();
}

void host_panel_stop() {
  g_jack_host.editor = nullptr;
  delete g_editor;
  g_editor = nullptr;
  if (g_engine != nullptr) g_engine->close_display_connection();
  CEditorGUI::set_engines(nullptr, nullptr);
  delete g_font_engine;
  g_font_engine = nullptr;
  delete g_engine;
  g_engine = nullptr;
}

#else

void host_panel_start() {}
CStateFileTarget* host_panel_state_target() { return nullptr; }
void host_panel_run() { host_run_without_panel(); }
void host_panel_stop() {}

#endif
