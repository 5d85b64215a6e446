// The installer's build of the engine: windows may ask for a white
// background, and motion events that another client sent are dropped.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <cstring>

#include "x11_fixture.h"

TEST(InstallerEngine, WhiteBackgroundAndClientSentMotion) {
  ASSERT_TRUE(use_x11_server(24));
  const std::string name = x11_server(24)->display_name();
  AFX_engine engine;
  ASSERT_EQ(engine.open_display_connection(), 1);
  Recorder rec;
  // The added true is the only difference from the next window; the grabs below expect this one to
  // read white (0xFFFFFF) at (5, 5) where the other reads 0.
  int white = engine.create_new_afx_window(0, 0, 40, 30, true, 1.0f, &rec);
  int black = engine.create_new_afx_window(100, 0, 40, 30, 1.0f, &rec);
  ASSERT_GE(white, 0);
  ASSERT_GE(black, 0);
  engine.select_afx_input_events(white, true);
  record_all_callbacks(&engine, white);
  engine.show_afx_window(white);
  engine.show_afx_window(black);
  x11_sync(&engine);
  XProbe probe(name);
  XProbeImage a, b;
  ASSERT_TRUE(probe.grab(engine.get_SYS_window_idx_for_afx_window(white), 0, 0, 40, 30, &a));
  ASSERT_TRUE(probe.grab(engine.get_SYS_window_idx_for_afx_window(black), 0, 0, 40, 30, &b));
  EXPECT_EQ(a.at(5, 5), 0xFFFFFFu);
  EXPECT_EQ(b.at(5, 5), 0u);

  LoopThread loop(&engine);
  // Made after both windows, so its hidden window takes a later slot than the two whose numbers
  // were just checked.
  LoopBarrier served(&engine, probe.display());
  XEvent ev;
  std::memset(&ev, 0, sizeof ev);
  ev.xmotion.type = MotionNotify;
  ev.xmotion.window = engine.get_SYS_window_idx_for_afx_window(white);
  ev.xmotion.x = 7;
  ev.xmotion.y = 8;
  // The server marks any event delivered through XSendEvent as sent by a client, and the check
  // below expects the engine to drop this motion because of that mark.
  XSendEvent(probe.display(), ev.xmotion.window, False, PointerMotionMask, &ev);
  XSync(probe.display(), False);
  ASSERT_TRUE(served.pass());
  EXPECT_EQ(rec.count("motion"), 0u) << "motion another client sent is dropped";
  XTestInput input(name);
  input.move(10, 12);
  // XTest motion is real input, so it must reach the motion callback; the white window sits at 0,
  // 0, so the pointer's x of 10 is also its x in the window.
  ASSERT_TRUE(wait_until([&] { return rec.count("motion") >= 1; }));
  EXPECT_EQ(rec.of("motion")[0].a, 10);
}
