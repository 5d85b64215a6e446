// Presenting the 702 x 364 panel window: the scaled copy of the whole back
// buffer into the window's display image and the put into the window, at
// magnifications 1, 1.5 and 2; one knob rectangle and one meter tick at 2.
// Runs against its own Xvfb (depth 24), so the put includes the transfer to
// the server and one round trip.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "AFX_engine.h"
#include "afx_catrom.h"
#include "afx_pixel_format.h"
#include "xvfb_server.h"

namespace {

constexpr int kW = 702, kH = 364;

struct World {
  XvfbServer server;
  AFX_engine* engine = nullptr;
  afx_pixbuf* panel = nullptr;
  bool ok = false;

  World() {
    if (!server.start(24, 1920, 1200)) return;
    server.export_display();
    engine = new AFX_engine;
    if (engine->open_display_connection() != 1) return;
    panel = afx_pixbuf_new_with_allocation(kW, kH, 0);
    unsigned seed = 1;
    for (int i = 0; i < kW * kH * 4; ++i) {
      seed = seed * 1664525u + 1013904223u;
      panel->data[i] = static_cast<unsigned char>(seed >> 24);
    }
    ok = true;
  }
  ~World() {
    delete engine;  // closes the display
    afx_pixbuf_destroy_with_allocation(panel);
  }
};

World& world() {
  static World w;
  return w;
}

struct Window {
  int index = -1;
  afx_pixmap* image = nullptr;
  int w = 0, h = 0;
  explicit Window(float scale) {
    World& wd = world();
    w = static_cast<int>(kW * scale + 0.5f);
    h = static_cast<int>(kH * scale + 0.5f);
    index = wd.engine->create_new_afx_window(0, 0, kW, kH, scale, nullptr);
    wd.engine->show_afx_window(index);
    image = wd.engine->afx_pixmap_create_fixed(w, h);
  }
  ~Window() {
    world().engine->afx_pixmap_destroy(image);
    world().engine->destroy_afx_window(index);
  }
  // What the expose callback does for one rectangle of window pixels.
  void present(int x, int y, int rw, int rh, float scale) {
    AFX_engine* e = world().engine;
    if (scale == 1.0f)
      e->afx_blit_pixbuf_fixed(image, world().panel, x, y, x, y, rw, rh);
    else
      e->afx_stretch_blit_pixbuf_CATROM2(world().panel, image, x, y, rw, rh, 0, 0, scale);
    e->afx_draw_afx_drawable(index, image, x, y, x, y, rw, rh);
  }
  void sync() {
    AFX_engine* e = world().engine;
    e->afx_lock_display();
    XSync(e->get_xdisplay(), False);
    e->afx_unlock_display();
  }
};

float scale_of(const benchmark::State& state) { return static_cast<float>(state.range(0)) / 100.0f; }

void BM_PresentFullWindow(benchmark::State& state) {
  if (!world().ok) return state.SkipWithError("Xvfb did not start");
  const float s = scale_of(state);
  Window win(s);
  for (auto _ : state) {
    win.present(0, 0, win.w, win.h, s);
    win.sync();
  }
  state.SetItemsProcessed(state.iterations() * win.w * win.h);
}
BENCHMARK(BM_PresentFullWindow)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scaled copy alone (no server traffic).
void BM_ScaledCopyFullWindow(benchmark::State& state) {
  if (!world().ok) return state.SkipWithError("Xvfb did not start");
  const float s = scale_of(state);
  Window win(s);
  for (auto _ : state)
    world().engine->afx_stretch_blit_pixbuf_CATROM2(world().panel, win.image, 0, 0, win.w, win.h, 0, 0, s);
  state.SetItemsProcessed(state.iterations() * win.w * win.h);
}
BENCHMARK(BM_ScaledCopyFullWindow)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond);

// The same copy evaluated per pixel and channel, as a yardstick.
void BM_ScaledCopyPerPixelArithmetic(benchmark::State& state) {
  if (!world().ok) return state.SkipWithError("Xvfb did not start");
  const float s = scale_of(state);
  Window win(s);
  AfxPixelPacker pk;
  afx_pixel_packer_init(&pk, win.image);
  const afx_pixbuf* p = world().panel;
  for (auto _ : state)
    afx_catrom_scaled_copy_reference(AfxSourceImage{p->data, p->width, p->height, p->rowstride}, win.image, pk, 0, 0,
                                     win.w, win.h, 0, 0, s);
}
BENCHMARK(BM_ScaledCopyPerPixelArithmetic)->Arg(200)->Unit(benchmark::kMillisecond);

// One knob (about 60 x 60 panel pixels) at magnification 2.
void BM_PresentKnobAt2x(benchmark::State& state) {
  if (!world().ok) return state.SkipWithError("Xvfb did not start");
  Window win(2.0f);
  for (auto _ : state) {
    win.present(2 * 120, 2 * 200, 120, 120, 2.0f);
    win.sync();
  }
}
BENCHMARK(BM_PresentKnobAt2x)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One meter tick at magnification 2: the banner strip and both meters.
void BM_PresentMeterTickAt2x(benchmark::State& state) {
  if (!world().ok) return state.SkipWithError("Xvfb did not start");
  Window win(2.0f);
  for (auto _ : state) {
    win.present(0, 0, 2 * kW, 2 * 18, 2.0f);
    win.present(2 * 150, 2 * 60, 2 * 170, 2 * 110, 2.0f);
    win.present(2 * 380, 2 * 60, 2 * 170, 2 * 110, 2.0f);
    win.sync();
  }
}
BENCHMARK(BM_PresentMeterTickAt2x)->Unit(benchmark::kMicrosecond)->UseRealTime();

// From a redraw request on another thread (a meter value from the audio
// side, a host call) to the window's expose callback on the running loop,
// with no timers to wake the loop otherwise.
std::atomic<int> g_exposed{0};
void count_expose(int, int, int, int, int, void*) { g_exposed.fetch_add(1); }

void BM_RedrawRequestFromAnotherThread(benchmark::State& state) {
  if (!world().ok) return state.SkipWithError("Xvfb did not start");
  AFX_engine* e = world().engine;
  Window win(1.0f);
  e->select_afx_input_events(win.index);
  e->register_expose_callback(win.index, count_expose);
  std::thread loop([e] { e->run_engine(); });
  for (auto _ : state) {
    const int before = g_exposed.load();
    e->afx_queue_afx_draw_area_fixed(win.index, 0, 0, 10, 10);
    while (g_exposed.load() == before) std::this_thread::yield();
  }
  e->stop_engine();
  loop.join();
}
BENCHMARK(BM_RedrawRequestFromAnotherThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

// From stop_engine on another thread to the idle loop's return.
void BM_StopIdleLoop(benchmark::State& state) {
  if (!world().ok) return state.SkipWithError("Xvfb did not start");
  AFX_engine* e = world().engine;
  for (auto _ : state) {
    state.PauseTiming();
    std::atomic<bool> running{false};
    std::thread loop([e, &running] {
      running = true;
      e->run_engine();
    });
    while (!running) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    state.ResumeTiming();
    e->stop_engine();
    loop.join();
  }
}
BENCHMARK(BM_StopIdleLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
