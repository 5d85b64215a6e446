// Threads meeting in the engine, run under ThreadSanitizer: the loop thread,
// threads that draw into their own pixbufs, copy them into shared display
// images and queue redraws, one thread creating and destroying windows, and a
// signal that stops the loop.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <signal.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "x11_fixture.h"

namespace {

using namespace std::chrono_literals;

// State shared by the loop thread's callbacks and the worker threads; the counters are atomic
// because the loop increments them and the main thread reads them.
struct Panel {
  AFX_engine* engine;
  int window = -1;
  afx_pixmap* image = nullptr;
  std::atomic<int> exposes{0};
  std::atomic<int> ticks{0};
};

// Runs on the loop thread, copying from the panel's image while workers blit into that same image,
// which is the meeting ThreadSanitizer watches.
void panel_expose(int x, int y, int w, int h, int window, void* user) {
  auto* p = static_cast<Panel*>(user);
  p->engine->afx_draw_afx_drawable(window, p->image, x, y, x, y, w, h);
  ++p->exposes;
}

bool panel_tick(void* user) {
  ++static_cast<Panel*>(user)->ticks;
  return true;
}

std::atomic<int> g_global_ticks{0};
bool global_tick() {
  ++g_global_ticks;
  return true;
}

AFX_engine* g_engine = nullptr;
// A signal handler gets only the signal number, so the engine is reached through a global.
void on_signal(int) { g_engine->stop_engine(); }

}  // namespace

TEST(X11Stress, LoopDrawersWindowChurnAndASignal) {
  ASSERT_TRUE(use_x11_server(24));
  AFX_engine engine;
  g_engine = &engine;
  ASSERT_EQ(engine.open_display_connection(), 1);
  const int W = 160, H = 90;
  // Panel holds atomics and cannot be copied, so each element is built in place from the engine
  // pointer alone.
  Panel panels[2] = {{&engine}, {&engine}};
  for (Panel& p : panels) {
    p.window = engine.create_new_afx_window(0, 0, W, H, 1.0f, &p);
    ASSERT_GE(p.window, 0);
    p.image = engine.afx_pixmap_create_fixed(W, H);
    engine.select_afx_input_events(p.window);
    engine.register_expose_callback(p.window, panel_expose);
    engine.register_gui_update_callback(p.window, panel_tick);
    engine.show_afx_window(p.window);
  }
  engine.set_gui_update_interval(5);
  engine.register_sched_event_callback(global_tick);
  engine.set_sched_callback_interval(3);

  struct sigaction sa, old;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  // The previous handler is kept and put back once all threads have joined.
  sigaction(SIGUSR1, &sa, &old);

  std::atomic<bool> run{true};
  std::thread loop([&] { engine.run_engine(); });
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      Panel& p = panels[t % 2];
      afx_pixbuf* pb = afx_pixbuf_new_with_allocation(W, H, p.window);
      for (int frame = 0; run; ++frame) {
        // Both coordinates are taken modulo size minus 20, so x stays in 0..139 and y in 0..69 and
        // the 20 x 20 block always fits inside 160 x 90.
        const int x = (frame * 7 + t * 20) % (W - 20), y = (frame * 3 + t * 10) % (H - 20);
        engine.afxline_block_fill_to_pixbuf(pb, x, y, 20, 20, frame & 255, t * 60, 100);
        engine.afx_blit_pixbuf_fixed(p.image, pb, x, y, x, y, 20, 20);
        if (frame % 4 == 0) engine.afx_stretch_blit_pixbuf_CATROM2(pb, p.image, x, y, 20, 20, 0, 0, 1.0f);
        engine.afx_queue_afx_draw_area_fixed(p.window, x, y, 20, 20);
        std::this_thread::sleep_for(200us);
      }
      afx_pixbuf_destroy_with_allocation(pb);
    });
  std::atomic<int> churned{0};
  // Churns one window at a time; creation can fail while no slot is free, and then it simply tries
  // again.
  workers.emplace_back([&] {
    Panel temp{&engine};
    temp.image = engine.afx_pixmap_create_fixed(40, 40);
    while (run) {
      int w = engine.create_new_afx_window(200, 0, 40, 40, 1.0f, &temp);
      if (w < 0) continue;
      engine.select_afx_input_events(w);
      engine.register_expose_callback(w, panel_expose);
      engine.register_gui_update_callback(w, panel_tick);
      engine.show_afx_window(w);
      engine.afx_queue_afx_draw_area_fixed(w, 0, 0, 40, 40);
      std::this_thread::sleep_for(1ms);
      engine.destroy_afx_window(w);
      ++churned;
    }
    engine.afx_pixmap_destroy(temp.image);
  });

  std::this_thread::sleep_for(1500ms);
  // Sent to the loop thread itself, so the handler and its stop_engine call run on that thread.
  pthread_kill(loop.native_handle(), SIGUSR1);
  loop.join();
  // Workers are stopped only after the loop has ended, so they keep drawing and churning while the
  // loop tears down.
  run = false;
  for (std::thread& t : workers) t.join();
  sigaction(SIGUSR1, &old, nullptr);

  EXPECT_GT(panels[0].exposes.load(), 0);
  EXPECT_GT(panels[1].ticks.load(), 0);
  EXPECT_GT(g_global_ticks.load(), 0);
  EXPECT_GT(churned.load(), 0);
  EXPECT_TRUE(engine.check_all_windows_closed()) << "the loop's tear-down destroys what is left";
  for (Panel& p : panels) engine.afx_pixmap_destroy(p.image);
}
