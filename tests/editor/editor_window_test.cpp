// The editor with its window on a private Xvfb and the engine's loop: what
// its 50 ms timer does while the window manager has minimised (unmapped) the
// window.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <functional>

#include "AFX_engine.h"
#include "AFX_font_engine.h"
#include "CEditorGUI.h"
#include "editor_fixture.h"
#include "xvfb_server.h"

namespace {

void no_host(void*, int, int, int, float*) {}

// The test's steps, each run from inside the engine's loop (as the editor's
// own timer is) once its wait holds; the loop ends after the last step or at
// the deadline.
struct Step {
  std::function<bool()> wait;
  std::function<void()> then;
};
std::vector<Step> g_steps;
size_t g_next = 0;
std::chrono::steady_clock::time_point g_deadline;
bool run_steps() {
  if (g_next < g_steps.size() && g_steps[g_next].wait()) g_steps[g_next++].then();
  if (g_next == g_steps.size() || std::chrono::steady_clock::now() > g_deadline) CEditorGUI::engine()->stop_engine();
  return true;
}

// Minimised, the panel shows nothing: the timer draws no control, however
// the meters move, and keeps what changed marked; shown again, it draws it.
TEST(EditorWindow, HiddenWindowIsNotDrawnUntilItIsShownAgain) {
  XvfbServer server;
  ASSERT_TRUE(server.start());
  server.export_display();
  TempHome home;
  AFX_engine engine;
  AFX_font_engine font(&engine);
  CEditorGUI::set_engines(&engine, &font);
  {
    CEditorGUI editor(5, no_host, nullptr, 1.0f, "hidden");
    editor.start_editor_main();
    ASSERT_TRUE(editor.is_open());
    const int window = editor.get_window_index();
    const Window xwindow = engine.get_SYS_window_idx_for_afx_window(window);
    Display* other = XOpenDisplay(server.display_name().c_str());
    ASSERT_NE(other, nullptr);
    int drawn_while_hidden = 0;
    bool drawn_when_shown = false;
    g_steps = {
        // The first rounds draw what the opening left; then the window goes.
        {[&] { return !editor.get_editor_dirty(); },
         [&] {
           XUnmapWindow(other, xwindow);
           XFlush(other);
         }},
        {[&] { return engine.afx_window_hidden(window); },
         [&] {
           for (float level : {1.0f, 0.2f, 0.9f}) {
             editor.setParameter(9, level);
             editor.setParameter(10, level);
             editor.gui_update_handler();
             drawn_while_hidden += !editor.get_editor_dirty();
           }
           XMapWindow(other, xwindow);
           XFlush(other);
         }},
        {[&] { return !engine.afx_window_hidden(window); },
         [&] {
           editor.gui_update_handler();
           drawn_when_shown = !editor.get_editor_dirty();
         }},
    };
    g_next = 0;
    g_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    engine.register_sched_event_callback(run_steps);
    engine.set_sched_callback_interval(5);
    engine.run_engine();
    ASSERT_EQ(g_next, g_steps.size()) << "step " << g_next << " never came";
    EXPECT_EQ(drawn_while_hidden, 0) << "the timer drew into a hidden window";
    EXPECT_FLOAT_EQ(editor.get_control_value(9), 0.9f * 65.0f + 1.0f);
    EXPECT_TRUE(drawn_when_shown) << "the meters were not drawn once shown";
    XCloseDisplay(other);
  }
  CEditorGUI::set_engines(nullptr, nullptr);
}

}  // namespace
