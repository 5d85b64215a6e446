// What the JACK application's main thread does for its panel, measured on the
// real CEditorGUI with its window open on a private Xvfb (depth 24, screen
// scale 1), at zoom 1 and 2:
// - a timer tick while both meters move: two setParameter calls (the audio
//   side), the 50 ms timer redrawing the needles into the back buffer and
//   queueing their rectangles, and the exposes the loop then serves;
// - one drag event on the left threshold knob: knob, banner, host callback,
//   redraw and the exposes it causes;
// - a full expose of the window (the scaled copy of the whole back buffer
//   and the put).
// Each served expose puts its pixels on the server and the iteration waits
// for the server, so the figures include the transfer and one round trip.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AFX_engine.h"
#include "AFX_font_engine.h"
#include "CEditorGUI.h"
#include "panel_layout.h"
#include "xvfb_server.h"

namespace {

void ignore_host(void*, int, int, int, float*) {}

struct World {
  XvfbServer server;
  std::unique_ptr<AFX_engine> engine;
  std::unique_ptr<AFX_font_engine> font;
  std::string home;
  bool ok = false;

  World() {
    char pattern[] = "/tmp/kd19-editor-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    home = pattern;
    setenv("HOME", home.c_str(), 1);  // the editor makes its settings folder there
    setenv("TRUX_UI_DPI", "96", 1);
    if (!server.start(24, 1920, 1200)) return;
    server.export_display();
    engine = std::make_unique<AFX_engine>();
    font = std::make_unique<AFX_font_engine>(engine.get());
    CEditorGUI::set_engines(engine.get(), font.get());
    ok = true;
  }
  ~World() {
    CEditorGUI::set_engines(nullptr, nullptr);
    const std::string cmd = "rm -rf '" + home + "'";
    if (!home.empty() && system(cmd.c_str()) != 0) return;
  }
};

World& world() {
  static World w;
  return w;
}

// One open editor per zoom, kept for the whole run.
CEditorGUI* editor_at(float zoom) {
  static std::map<float, std::unique_ptr<CEditorGUI>> editors;
  auto& e = editors[zoom];
  if (!e) {
    e = std::make_unique<CEditorGUI>(5, ignore_host, nullptr, zoom, "KD19 bench");
    e->start_editor_main();
  }
  return e->is_open() ? e.get() : nullptr;
}

// What the engine's loop does with the redraw requests: take the queued
// Expose events and hand each rectangle to the editor's expose handler; then
// wait until the server has drawn them.
void serve_exposes(CEditorGUI* editor) {
  AFX_engine* e = world().engine.get();
  std::vector<XExposeEvent> exposes;
  e->afx_lock_display();
  Display* dpy = e->get_xdisplay();
  XSync(dpy, False);
  while (XPending(dpy) > 0) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == Expose) exposes.push_back(ev.xexpose);
  }
  e->afx_unlock_display();
  for (const XExposeEvent& x : exposes) editor->expose_handler(x.x, x.y, x.width, x.height, editor->get_window_index());
  e->afx_lock_display();
  XSync(dpy, False);
  e->afx_unlock_display();
}

// The open editor at the zoom of the benchmark's argument; null (and the
// benchmark skipped) without one.
CEditorGUI* editor_for(benchmark::State& state) {
  if (!world().ok) {
    state.SkipWithError("Xvfb did not start");
    return nullptr;
  }
  CEditorGUI* editor = editor_at(static_cast<float>(state.range(0)));
  if (editor == nullptr) state.SkipWithError("the editor did not open");
  return editor;
}

// Tick i of a swinging needle pair: every tick both meters at a new place
// (what the audio thread hands over), then the 50 ms timer.
void meter_tick(CEditorGUI* editor, int i) {
  const float v = static_cast<float>(i % 23) / 20.0f;
  editor->setParameter(9, v);
  editor->setParameter(10, 1.15f - v);
  editor->gui_update_handler();
}

void BM_TimerTickBothMetersMoving(benchmark::State& state) {
  CEditorGUI* editor = editor_for(state);
  if (editor == nullptr) return;
  serve_exposes(editor);
  int i = 0;
  for (auto _ : state) {
    meter_tick(editor, i++);
    serve_exposes(editor);
  }
}
BENCHMARK(BM_TimerTickBothMetersMoving)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The timer alone (no expose served): the part that runs even when the
// window is covered.
void BM_TimerTickRedrawOnly(benchmark::State& state) {
  CEditorGUI* editor = editor_for(state);
  if (editor == nullptr) return;
  int i = 0;
  for (auto _ : state) {
    meter_tick(editor, i++);
    if (i % 64 == 0) {
      state.PauseTiming();
      serve_exposes(editor);
      state.ResumeTiming();
    }
  }
  serve_exposes(editor);
}
BENCHMARK(BM_TimerTickRedrawOnly)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_KnobDragEvent(benchmark::State& state) {
  CEditorGUI* editor = editor_for(state);
  if (editor == nullptr) return;
  const kd19_control_layout& knob = kd19_rotary_layouts[4];  // left threshold
  const float s = editor->get_draw_scale();
  const int x = static_cast<int>(knob.pos_x * s + 0.5f) + editor->get_draw_offset_x();
  const int y = static_cast<int>((knob.pos_y + kd19_panel_offset_y) * s + 0.5f) + editor->get_draw_offset_y();
  editor->button_press_handler(x, y, 1);
  serve_exposes(editor);
  int step = 0;
  for (auto _ : state) {
    // Up and down in turns of 20 events, so the knob keeps moving.
    const int dy = (step++ / 20) % 2 == 0 ? -3 : 3;
    editor->motion_notify_handler(x, y + dy * (step % 20));
    serve_exposes(editor);
  }
  editor->button_release_handler(x, y, 1);
  serve_exposes(editor);
}
BENCHMARK(BM_KnobDragEvent)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FullExpose(benchmark::State& state) {
  CEditorGUI* editor = editor_for(state);
  if (editor == nullptr) return;
  serve_exposes(editor);
  AFX_engine* e = world().engine.get();
  for (auto _ : state) {
    editor->expose_handler(0, 0, editor->get_window_width(), editor->get_window_height(), editor->get_window_index());
    e->afx_lock_display();
    XSync(e->get_xdisplay(), False);
    e->afx_unlock_display();
  }
  state.SetItemsProcessed(state.iterations() * editor->get_window_width() * editor->get_window_height());
}
BENCHMARK(BM_FullExpose)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
