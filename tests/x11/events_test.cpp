// Events through a real server: XTest input, a window manager's close
// message, resizes and external destruction, timers, redraw requests from
// other threads, the clipboard, and the error handler.
// gtest first: Xlib's None macro would break its headers.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "x11_fixture.h"

namespace {

using namespace std::chrono_literals;

class EventTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(use_x11_server(24)) << "Xvfb did not start";
    engine = std::make_unique<AFX_engine>();
    constructed = std::chrono::steady_clock::now();
    ASSERT_EQ(engine->open_display_connection(), 1);
    const std::string name = x11_server(24)->display_name();
    input = std::make_unique<XTestInput>(name);
    probe = std::make_unique<XProbe>(name);
    ASSERT_TRUE(input->ok());
    ASSERT_TRUE(probe->ok());
  }
  void TearDown() override {
    loop.reset();
    engine.reset();
  }

  int open_window(int x, int y, int w, int h, bool motion = false, Recorder* r = nullptr) {
    int win = engine->create_new_afx_window(x, y, w, h, 1.0f, r ? r : &rec);
    EXPECT_GE(win, 0);
    engine->select_afx_input_events(win, motion);
    record_all_callbacks(engine.get(), win);
    engine->show_afx_window(win);
    x11_sync(engine.get());
    return win;
  }
  void start_loop() { loop = std::make_unique<LoopThread>(engine.get()); }
  Window xid(int win) { return engine->get_SYS_window_idx_for_afx_window(win); }
  // Lets the double-click clock run out (the engine's construction counts as a press).
  static void settle() { std::this_thread::sleep_for(350ms); }

  Recorder rec;
  std::chrono::steady_clock::time_point constructed;
  std::unique_ptr<AFX_engine> engine;
  std::unique_ptr<XTestInput> input;
  std::unique_ptr<XProbe> probe;
  std::unique_ptr<LoopThread> loop;
};

}  // namespace

TEST_F(EventTest, ClickPressAndRelease) {
  int win = open_window(0, 0, 200, 100);
  start_loop();
  settle();
  input->move(50, 40);
  input->click(1);
  ASSERT_TRUE(wait_until([&] { return rec.count("release") == 1; }));
  auto press = rec.of("press");
  ASSERT_EQ(press.size(), 1u);
  EXPECT_EQ(press[0].a, 50);
  EXPECT_EQ(press[0].b, 40);
  EXPECT_EQ(press[0].c, 1);
  EXPECT_EQ(press[0].window, win);
  EXPECT_EQ(rec.count("double"), 0u);
}

// The engine's construction counts as a button-1 press. What the engine saw
// is bracketed by the events' own times: it read the clock after the click
// was sent and before the callback ran, and was made between two readings of
// the same clock. A press it surely saw within 0.3 s of construction is a
// double click, one it surely saw later a plain press; an attempt too close
// to the edge to say either, or a slow one, is made again with a new engine
// until one lands surely inside (each attempt's own verdict checked).
TEST_F(EventTest, PressSoonAfterConstructionIsADoubleClick) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + 120s;
  int attempts = 0;
  for (bool soon = false; !soon;) {
    ASSERT_LT(clock::now(), deadline) << "no press reached the engine within 0.3 s of its construction in " << attempts
                                      << " attempts";
    ++attempts;
    loop.reset();
    engine.reset();
    rec.clear();
    const clock::time_point before_construction = clock::now();
    engine = std::make_unique<AFX_engine>();
    const clock::time_point after_construction = clock::now();
    ASSERT_EQ(engine->open_display_connection(), 1);
    open_window(0, 0, 200, 100);
    start_loop();
    input->move(20, 20);
    const clock::time_point clicked = clock::now();
    input->click(1);
    ASSERT_TRUE(wait_until([&] { return rec.count("release") == 1; }, 30000));
    const std::vector<CallRecord> seen = rec.of(rec.count("double") == 1 ? "double" : "press");
    ASSERT_EQ(seen.size(), 1u);
    const auto at_most = seen[0].when - before_construction, at_least = clicked - after_construction;
    SCOPED_TRACE(testing::Message() << "attempt " << attempts << ": seen between "
                                    << std::chrono::duration<double>(at_least).count() << " and "
                                    << std::chrono::duration<double>(at_most).count() << " s after construction");
    soon = at_most < 290ms;
    if (soon) {
      EXPECT_EQ(rec.count("double"), 1u);
      EXPECT_EQ(rec.count("press"), 0u);
    } else if (at_least > 310ms) {
      EXPECT_EQ(rec.count("double"), 0u);
      EXPECT_EQ(rec.count("press"), 1u);
    }
  }
}

TEST_F(EventTest, DoubleClickRules) {
  struct Step {
    int button;
    int wait_ms;  // before this press
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expected;  // press / double, in order
  };
  const Case cases[] = {
      {"two quick presses", {{1, 0}, {1, 30}}, {"press", "double"}},
      {"three quick presses", {{1, 0}, {1, 30}, {1, 30}}, {"press", "double", "double"}},
      {"slow presses", {{1, 0}, {1, 700}}, {"press", "press"}},
      {"button 3 never doubles", {{3, 0}, {3, 30}}, {"press", "press"}},
      {"button 3 keeps the clock", {{1, 0}, {3, 30}, {1, 30}}, {"press", "press", "double"}},
  };
  open_window(0, 0, 200, 100);
  start_loop();
  input->move(30, 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settle();
    rec.clear();
    for (const Step& s : c.steps) {
      std::this_thread::sleep_for(std::chrono::milliseconds(s.wait_ms));
      input->click(s.button);
      const size_t n = &s - c.steps.data() + 1;
      ASSERT_TRUE(wait_until([&] { return rec.count("release") == n; }));
    }
    std::vector<std::string> got;
    for (const CallRecord& r : rec.calls())
      if (r.kind == "press" || r.kind == "double") got.push_back(r.kind);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(rec.count("release"), c.steps.size()) << "every release is delivered";
  }
}

TEST_F(EventTest, DoubleClickClockIsEngineWide) {
  Recorder second;
  open_window(0, 0, 100, 100);
  int b = open_window(200, 0, 100, 100, false, &second);
  start_loop();
  settle();
  input->move(50, 50);
  input->click(1);
  ASSERT_TRUE(wait_until([&] { return rec.count("release") == 1; }));
  input->move(250, 50);
  input->click(1);
  ASSERT_TRUE(wait_until([&] { return second.count("release") == 1; }));
  ASSERT_EQ(second.count("double"), 1u);
  EXPECT_EQ(second.of("double")[0].window, b);
  EXPECT_EQ(rec.count("press"), 1u);
}

TEST_F(EventTest, WheelAndDrag) {
  open_window(0, 0, 200, 100);
  start_loop();
  settle();
  input->move(10, 10);
  input->click(4);
  input->click(5);
  ASSERT_TRUE(wait_until([&] { return rec.count("release") == 2; }));
  auto press = rec.of("press");
  ASSERT_EQ(press.size(), 2u);
  EXPECT_EQ(press[0].c, 4);
  EXPECT_EQ(press[1].c, 5);
  // Without a button held, motion is not selected.
  input->move(20, 20);
  input->sync();
  ASSERT_TRUE(LoopBarrier(engine.get(), probe->display()).pass());
  EXPECT_EQ(rec.count("motion"), 0u);
  input->press(1);
  input->move(30, 25);
  input->move(40, 35);
  input->release(1);
  ASSERT_TRUE(wait_until([&] { return rec.count("release") == 3; }));
  auto motion = rec.of("motion");
  ASSERT_EQ(motion.size(), 2u);
  EXPECT_EQ(motion[1].a, 40);
  EXPECT_EQ(motion[1].b, 35);
}

TEST_F(EventTest, MotionSentByAnotherClientIsDelivered) {
  // Only the installer's build drops it.
  int win = open_window(0, 0, 100, 100, true);
  start_loop();
  XEvent ev;
  std::memset(&ev, 0, sizeof ev);
  ev.xmotion.type = MotionNotify;
  ev.xmotion.window = xid(win);
  ev.xmotion.x = 7;
  ev.xmotion.y = 8;
  XSendEvent(probe->display(), xid(win), False, PointerMotionMask, &ev);
  XSync(probe->display(), False);
  ASSERT_TRUE(wait_until([&] { return rec.count("motion") == 1; }));
  EXPECT_EQ(rec.of("motion")[0].a, 7);
}

TEST_F(EventTest, KeysDeliverTextThroughTheInputMethod) {
  open_window(0, 0, 200, 100);
  start_loop();
  input->move(10, 10);
  ASSERT_TRUE(input->key(XK_a));
  ASSERT_TRUE(wait_until([&] { return rec.count("keyup") == 1; }));
  ASSERT_TRUE(input->key(XK_a, true));  // Shift down, a, a up, Shift up
  ASSERT_TRUE(wait_until([&] { return rec.count("keyup") == 3; }));
  auto keys = rec.of("key");
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].text, "a");
  EXPECT_EQ(keys[0].keysym, static_cast<unsigned>(XK_a));
  EXPECT_EQ(keys[1].text, "") << "a modifier has a key symbol and no text";
  EXPECT_EQ(keys[1].keysym, static_cast<unsigned>(XK_Shift_L));
  EXPECT_FALSE(keys[1].null_text);
  EXPECT_EQ(keys[2].text, "A");
  EXPECT_NE(keys[2].a & ShiftMask, 0);
  for (const CallRecord& up : rec.of("keyup")) EXPECT_TRUE(up.null_text);
}

TEST_F(EventTest, DeadKeysComposeTheSameWhateverTheLocale) {
  // A dead key and the next key make one character in every locale: under
  // LANG=C the input method's own table knows Latin-1 results only.
  ASSERT_TRUE(map_keysyms_to_free_keys(probe->display(), {XK_dead_acute, XK_dead_caron}));
  const unsigned long keys[] = {XK_dead_acute, XK_e, XK_dead_caron, XK_s, XK_dead_acute, XK_z, XK_dead_caron, XK_c};
  const std::string typed = "\xC3\xA9\xC5\xA1\xC5\xBA\xC4\x8D";  // é š ź č
  const char* saved = std::getenv("LC_ALL");
  const std::string saved_lc_all = saved ? saved : "";
  for (const char* locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    loop.reset();
    engine.reset();
    rec.clear();
    setenv("LC_ALL", locale, 1);
    engine = std::make_unique<AFX_engine>();
    ASSERT_EQ(engine->open_display_connection(), 1);
    open_window(0, 0, 200, 100);
    start_loop();
    input->move(10, 10);
    for (unsigned long k : keys) ASSERT_TRUE(input->key(k));
    ASSERT_TRUE(wait_until([&] { return rec.count("keyup") == std::size(keys); }));
    ASSERT_TRUE(LoopBarrier(engine.get(), probe->display()).pass());
    std::string text;
    for (const CallRecord& k : rec.of("key")) text += k.text;
    EXPECT_EQ(text, typed);
  }
  if (saved)
    setenv("LC_ALL", saved_lc_all.c_str(), 1);
  else
    unsetenv("LC_ALL");
  setlocale(LC_ALL, "");
}

TEST_F(EventTest, ResizeAndMoveRedrawTheWholeWindow) {
  int win = open_window(0, 0, 200, 100);
  start_loop();
  LoopBarrier served(engine.get(), probe->display());
  ASSERT_TRUE(served.pass());  // the map's expose
  rec.clear();
  probe->resize_window(xid(win), 300, 150);
  ASSERT_TRUE(wait_until([&] { return rec.count("expose") >= 1; }));
  auto conf = rec.of("configure");
  ASSERT_GE(conf.size(), 1u);
  EXPECT_EQ(conf[0].a, 150);  // height first
  EXPECT_EQ(conf[0].b, 300);
  EXPECT_EQ(engine->afx_get_afx_window_width(win), 300);
  std::set<std::pair<int, int>> px;
  ASSERT_TRUE(served.pass());
  for (const CallRecord& e : rec.of("expose"))
    for (int y = e.b; y < e.b + e.d; ++y)
      for (int x = e.a; x < e.a + e.c; ++x) px.insert({x, y});
  EXPECT_EQ(px.size(), 300u * 150u);
  rec.clear();
  probe->move_window(xid(win), 10, 20);
  ASSERT_TRUE(wait_until([&] { return rec.count("expose") >= 1; }));
  ASSERT_TRUE(served.pass());
  conf = rec.of("configure");
  ASSERT_EQ(conf.size(), 1u);
  EXPECT_EQ(conf[0].b, 300);
}

TEST_F(EventTest, WindowManagerCloseCallsDestroyOnceAndFreesTheSlot) {
  int a = open_window(0, 0, 100, 100);
  Recorder other;
  int b = open_window(200, 0, 100, 100, false, &other);
  start_loop();
  probe->move_window(xid(a), 40, 30);
  Window x = xid(a);
  probe->send_wm_delete(x);
  ASSERT_TRUE(wait_until([&] { return rec.count("destroy") == 1; }));
  auto d = rec.of("destroy");
  EXPECT_EQ(d[0].a, 40);
  EXPECT_EQ(d[0].b, 30);
  EXPECT_EQ(d[0].window, a);
  ASSERT_TRUE(wait_until([&] { return engine->get_SYS_window_idx_for_afx_window(a) == 0; }));
  EXPECT_TRUE(wait_until([&] { return !probe->window_exists(x); }));
  // The loop goes on serving the other window.
  engine->afx_queue_afx_draw_area_fixed(b, 1, 2, 3, 4);
  ASSERT_TRUE(wait_until([&] { return other.count("expose") >= 1; }));
  probe->send_wm_delete(x);  // a second close of the window that has gone
  ASSERT_TRUE(LoopBarrier(engine.get(), probe->display()).pass());
  EXPECT_EQ(rec.count("destroy"), 1u);
  EXPECT_FALSE(engine->check_all_windows_closed());
}

TEST_F(EventTest, ExternalDestroyFreesTheSlotWithoutCallback) {
  int a = open_window(0, 0, 100, 100);
  start_loop();
  XDestroyWindow(probe->display(), xid(a));
  XSync(probe->display(), False);
  ASSERT_TRUE(wait_until([&] { return engine->check_all_windows_closed(); }));
  EXPECT_EQ(rec.count("destroy"), 0u);
  EXPECT_EQ(engine->get_SYS_window_idx_for_afx_window(a), 0u);
}

namespace {
std::atomic<int> g_sched_calls{0};
bool sched_tick() {
  ++g_sched_calls;
  return true;
}
}  // namespace

// "Not called again" is shown by the other timers, which go on ticking:
// each of their ticks is a round in which the stopped one was due too.
TEST_F(EventTest, TimersFireAfterTheirIntervalAndStopThemselves) {
  static std::atomic<int> window_calls{0}, witness_calls{0};
  window_calls = witness_calls = 0;
  g_sched_calls = 0;
  int win = open_window(0, 0, 50, 50);
  int witness = open_window(60, 0, 50, 50);
  engine->register_gui_update_callback(win, [](void*) { return ++window_calls < 3; });
  engine->set_gui_update_interval(20);
  engine->register_sched_event_callback(sched_tick);
  engine->set_sched_callback_interval(30);
  auto t0 = std::chrono::steady_clock::now();
  start_loop();
  ASSERT_TRUE(wait_until([&] { return window_calls == 3; }));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 60ms) << "three ticks of more than 20 ms";
  const int sched_at = g_sched_calls;
  ASSERT_TRUE(wait_until([&] { return g_sched_calls >= sched_at + 3; }, 20000));
  EXPECT_EQ(window_calls, 3) << "a timer that returned false is not called again";
  engine->register_gui_update_callback(witness, [](void*) { return ++witness_calls, true; });
  engine->set_sched_callback_interval(0);
  // A round under way may have read the old interval; the second tick after
  // this is in a round that read the new one.
  ASSERT_TRUE(wait_until([&] { return witness_calls >= 2; }, 20000));
  const int stopped = g_sched_calls;
  ASSERT_TRUE(wait_until([&] { return witness_calls >= 7; }, 20000));
  EXPECT_EQ(g_sched_calls.load(), stopped) << "interval 0 stops the timer";
  engine->set_sched_callback_interval(10);
  ASSERT_TRUE(wait_until([&] { return g_sched_calls > stopped; })) << "its callback stayed registered";
}

TEST_F(EventTest, WindowsDestroyedTogetherLeaveTheActiveList) {
  // A slot reused after destroy_all_windows must be served once per tick.
  static std::atomic<int> calls[2];
  calls[0] = calls[1] = 0;
  open_window(0, 0, 20, 20);
  engine->destroy_all_windows();
  int reused = open_window(0, 0, 20, 20);
  int fresh = open_window(30, 0, 20, 20);
  ASSERT_EQ(reused, 0);
  engine->register_gui_update_callback(reused, [](void*) { return ++calls[0], true; });
  engine->register_gui_update_callback(fresh, [](void*) { return ++calls[1], true; });
  engine->set_gui_update_interval(5);
  start_loop();
  ASSERT_TRUE(wait_until([&] { return calls[1] >= 10; }));
  loop.reset();
  EXPECT_LE(calls[0].load(), calls[1].load() + 1);
}

TEST_F(EventTest, RedrawRequestsFromAnotherThreadArriveOncePerDirtyRegion) {
  int win = open_window(0, 0, 200, 100);
  x11_sync(engine.get());
  // Queue before the loop runs so that all requests meet in one batch.
  std::thread other([&] {
    engine->afx_queue_afx_draw_area_fixed(win, 0, 0, 50, 50);
    engine->afx_queue_afx_draw_area_fixed(win, 0, 0, 50, 50);
    engine->afx_queue_afx_draw_area_fixed(win, 25, 25, 50, 50);
    engine->afx_queue_afx_draw_area_fixed(win, 150, 10, 10, 10);
  });
  other.join();
  x11_sync(engine.get());
  start_loop();
  ASSERT_TRUE(wait_until([&] { return rec.count("expose") >= 1; }));
  ASSERT_TRUE(LoopBarrier(engine.get(), probe->display()).pass());
  std::set<std::pair<int, int>> px;
  size_t area = 0;
  for (const CallRecord& e : rec.of("expose")) {
    area += static_cast<size_t>(e.c) * e.d;
    for (int y = e.b; y < e.b + e.d; ++y)
      for (int x = e.a; x < e.a + e.c; ++x) px.insert({x, y});
  }
  // The map's own Expose covers the whole window; either way no pixel twice per batch.
  EXPECT_TRUE(px.count({160 - 1, 19}));
  EXPECT_TRUE(px.count({74, 74}));
  EXPECT_EQ(area, px.size()) << "a pixel was redrawn twice";
}

// A redraw request from another thread goes to the server at once: its
// event comes back without anyone else flushing the connection (it waited
// in the output buffer for up to the loop's 50 ms cap).
TEST_F(EventTest, RedrawRequestFromAnotherThreadIsSentAtOnce) {
  const int win = open_window(0, 0, 60, 60);
  x11_sync(engine.get());
  Display* dpy = engine->get_xdisplay();
  engine->afx_lock_display();
  while (XPending(dpy) > 0) {
    XEvent e;
    XNextEvent(dpy, &e);
  }
  engine->afx_unlock_display();
  std::thread other([&] { engine->afx_queue_afx_draw_area_fixed(win, 0, 0, 10, 10); });
  other.join();
  // Reads what arrived, never flushing what is waiting to go out.
  EXPECT_TRUE(wait_until(
      [&] {
        engine->afx_lock_display();
        const int n = XEventsQueued(dpy, QueuedAfterReading);
        engine->afx_unlock_display();
        return n > 0;
      },
      10000))
      << "the request did not reach the server";
}

TEST_F(EventTest, RequestsForFreeSlotsAndDeadWindowsAreHarmless) {
  int win = open_window(0, 0, 50, 50);
  Window x = xid(win);
  start_loop();
  engine->destroy_afx_window(win);
  testing::internal::CaptureStdout();
  engine->afx_queue_afx_draw_area_fixed(win, 0, 0, 10, 10);  // free slot: nothing sent
  x11_sync(engine.get());
  std::string quiet = testing::internal::GetCapturedStdout();
  EXPECT_EQ(quiet, "");
  testing::internal::CaptureStdout();
  engine->afx_queue_draw_area_fixed(x, 0, 0, 10, 10);  // a dead X window: the server refuses
  x11_sync(engine.get());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("TRUX-UI Engine: XErrorHandler trapped non-fatal X11 problem :(\n"), std::string::npos);
  EXPECT_EQ(engine->SYS_window_valid(x), BadWindow);
  // Still alive and working.
  int again = open_window(0, 0, 20, 20);
  EXPECT_EQ(again, win) << "the lowest free slot is reused";
}

TEST_F(EventTest, CloseRacingWithRedrawRequestsStaysQuiet) {
  int win = open_window(0, 0, 80, 80);
  start_loop();
  std::atomic<bool> run{true};
  std::thread spam([&] {
    while (run) engine->afx_queue_afx_draw_area_fixed(win, 0, 0, 5, 5);
  });
  testing::internal::CaptureStdout();
  probe->send_wm_delete(xid(win));
  ASSERT_TRUE(wait_until([&] { return rec.count("destroy") == 1; }));
  // Requests keep coming for the closed window while the loop serves a few rounds.
  LoopBarrier served(engine.get(), probe->display());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(served.pass());
  run = false;
  spam.join();
  x11_sync(engine.get());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("XErrorHandler"), std::string::npos) << out;
}

namespace {
std::atomic<int> g_first_host_errors{0}, g_second_host_errors{0};
int first_host_handler(Display*, XErrorEvent*) {
  ++g_first_host_errors;
  return 0;
}
int second_host_handler(Display*, XErrorEvent*) {
  ++g_second_host_errors;
  return 0;
}
// An X error on the host's own connection: a request for a window that is gone.
void host_error(Display* host) {
  const Window gone = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(host, gone);
  XMapWindow(host, gone);
  XSync(host, False);
}
}  // namespace

// A host with its own connection and its own X error handlers, set before
// and while panels are open: an error on the host's connection reaches the
// handler the host has in force; an error on an engine's connection is the
// engine's (logged, and returned by the trapping operations) and never the
// host's; closing an engine leaves the host's handler of the moment alone.
TEST_F(EventTest, HostErrorHandlersStayTheHostsAroundAnOpenPanel) {
  const XErrorHandler outside = XSetErrorHandler(first_host_handler);
  g_first_host_errors = g_second_host_errors = 0;
  Display* host = XOpenDisplay(x11_server(24)->display_name().c_str());
  ASSERT_NE(host, nullptr);
  // One engine opened before the host set its handler (the fixture's), one after.
  AFX_engine late;
  ASSERT_EQ(late.open_display_connection(), 1);
  const int win = open_window(0, 0, 40, 40);
  start_loop();
  testing::internal::CaptureStdout();
  host_error(host);
  EXPECT_EQ(g_first_host_errors, 1) << "the host's error went elsewhere";
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("XErrorHandler"), std::string::npos) << out;

  // The engines' errors stay theirs: trapped where asked, logged otherwise.
  const Window dead = xid(win);
  engine->destroy_afx_window(win);
  EXPECT_EQ(engine->SYS_window_valid(dead), BadWindow);
  EXPECT_EQ(late.SYS_window_valid(dead), BadWindow);
  testing::internal::CaptureStdout();
  engine->afx_queue_draw_area_fixed(dead, 0, 0, 10, 10);
  x11_sync(engine.get());
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("TRUX-UI Engine: XErrorHandler trapped non-fatal X11 problem :(\n"), std::string::npos);
  EXPECT_EQ(g_first_host_errors, 1);

  // The host changes its handler while the panels are open; closing them
  // keeps it.
  XSetErrorHandler(second_host_handler);
  host_error(host);
  EXPECT_EQ(g_second_host_errors, 1);
  late.close_display_connection();
  loop.reset();
  engine->close_display_connection();
  host_error(host);
  EXPECT_EQ(g_second_host_errors, 2);
  EXPECT_EQ(XSetErrorHandler(outside), second_host_handler) << "an engine put back a handler of its own time";
  XCloseDisplay(host);
}

TEST_F(EventTest, SlotIndexedCallsCheckTheirRange) {
  for (int bad : {-1, 255, 1000, 7}) {
    engine->show_afx_window(bad);
    engine->register_expose_callback(bad, nullptr);
    engine->afx_queue_afx_draw_area_fixed(bad, 0, 0, 1, 1);
    engine->afx_queue_afx_draw_area_scaled(bad, 0, 0, 1, 1);
    engine->set_afx_window_scale_factor(bad, 2.0f);
    engine->afx_window_resize(bad, 10, 10);
    engine->afx_vertical_scroll(bad, 0, 0, 10, 10, 2);
    engine->afx_set_busy_cursor(bad, true);
    EXPECT_EQ(engine->destroy_afx_window(bad), 0);
    engine->free_afx_window(bad);
    engine->invalidate_afx_window(bad);
    EXPECT_EQ(engine->get_SYS_window_idx_for_afx_window(bad), 0u);
    EXPECT_EQ(engine->afx_get_afx_window_width(bad), 0);
    EXPECT_EQ(engine->get_window_data_pointer(bad), nullptr);
  }
  EXPECT_EQ(engine->get_AFX_window_idx_for_X_window(12345), -1);
  EXPECT_EQ(engine->create_new_afx_window(0, 0, 10, 10, 0.0f, nullptr), -1);
  EXPECT_EQ(engine->create_new_afx_window(0, 0, 10, 10, -1.0f, nullptr), -1);
  EXPECT_EQ(engine->create_new_afx_window(0, 0, 10, 10, std::numeric_limits<float>::quiet_NaN(), nullptr), -1);
  for (int i = 0; i < 255; ++i) ASSERT_EQ(engine->create_new_simple_afx_window(0, 0, 4, 4, 1.0f, nullptr), i);
  EXPECT_EQ(engine->create_new_simple_afx_window(0, 0, 4, 4, 1.0f, nullptr), -1);
  engine->destroy_all_windows();
  EXPECT_TRUE(engine->check_all_windows_closed());
  EXPECT_EQ(engine->create_new_simple_afx_window(0, 0, 4, 4, 1.0f, nullptr), 0);
}

namespace {
// The owner's answer to a conversion request: the text as a property of the
// given type, or (text null) a refusal.
void answer_selection_request(Display* pd, const XSelectionRequestEvent& req, Atom type, const std::string* text) {
  XEvent reply;
  std::memset(&reply, 0, sizeof reply);
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = req.requestor;
  reply.xselection.selection = req.selection;
  reply.xselection.target = req.target;
  reply.xselection.time = req.time;
  reply.xselection.property = text ? req.property : None;
  if (text)
    XChangeProperty(pd, req.requestor, req.property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text->data()), static_cast<int>(text->size()));
  XSendEvent(pd, req.requestor, False, NoEventMask, &reply);
  XSync(pd, False);
}
}  // namespace

TEST_F(EventTest, ClipboardTextArrivesAndThePropertyIsDeleted) {
  int win = open_window(0, 0, 50, 50);
  Display* pd = probe->display();
  Window owner = XCreateSimpleWindow(pd, DefaultRootWindow(pd), 0, 0, 1, 1, 0, 0, 0);
  Atom clipboard = XInternAtom(pd, "CLIPBOARD", False);
  XSetSelectionOwner(pd, clipboard, owner, CurrentTime);
  XSync(pd, False);
  start_loop();
  auto answer = [&](bool refuse) {
    XEvent ev;
    auto deadline = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (XPending(pd)) {
        XNextEvent(pd, &ev);
        if (ev.type == SelectionRequest) break;
      } else {
        std::this_thread::sleep_for(2ms);
      }
    }
    ASSERT_EQ(ev.type, SelectionRequest);
    const std::string text = "take 10";
    answer_selection_request(pd, ev.xselectionrequest, XA_STRING, refuse ? nullptr : &text);
  };
  engine->convert_AFX_clipboard_data(win);
  answer(false);
  ASSERT_TRUE(wait_until([&] { return rec.count("selection") == 1; }));
  EXPECT_EQ(rec.of("selection")[0].text, "take 10");
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(pd, xid(win), XA_PRIMARY, 0, 100, False, AnyPropertyType, &type, &format, &items, &after, &data);
  if (data) XFree(data);
  EXPECT_EQ(type, static_cast<Atom>(None)) << "the property is deleted after reading";
  engine->convert_AFX_clipboard_data(win);
  answer(true);
  ASSERT_TRUE(LoopBarrier(engine.get(), pd).pass());
  EXPECT_EQ(rec.count("selection"), 1u) << "a refused conversion delivers nothing";
  XDestroyWindow(pd, owner);
}

namespace {
// UTF-8 to Latin-1, as a clipboard owner converts its text for a STRING
// request; false when a character has no Latin-1 form (the owner refuses).
bool latin1_of(const std::string& utf8, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      out->push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
    } else {
      return false;
    }
  }
  return true;
}
}  // namespace

TEST_F(EventTest, PastedTextArrivesAsUtf8WhateverTheOwnerOffers) {
  // Entries keep UTF-8 (a password is checked as the UTF-8 bytes it was set
  // with): pasted text must arrive as UTF-8 like typed text, from an owner
  // that converts to the asked target (refusing STRING for characters outside
  // Latin-1) and from an old one that knows STRING only.
  struct Case {
    const char* text;  // the owner's text, UTF-8
    bool owner_knows_utf8;
  };
  const Case cases[] = {
      {"p\xC3\xA4sswort \xC2\xB5", true},
      {"\xC5\x82\xC3\xB3"
       "d\xC5\xBA \xD0\xBA\xD0\xBE\xD1\x82",
       true},
      {"p\xC3\xA4sswort \xC2\xB5", false},
      {"take 10", false},
  };
  int win = open_window(0, 0, 50, 50);
  Display* pd = probe->display();
  Window owner = XCreateSimpleWindow(pd, DefaultRootWindow(pd), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(pd, "CLIPBOARD", False);
  const Atom utf8_string = XInternAtom(pd, "UTF8_STRING", False);
  XSetSelectionOwner(pd, clipboard, owner, CurrentTime);
  XSync(pd, False);
  start_loop();
  std::size_t delivered = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto serve = [&] {
      while (XPending(pd)) {
        XEvent ev;
        XNextEvent(pd, &ev);
        if (ev.type != SelectionRequest) continue;
        const XSelectionRequestEvent& req = ev.xselectionrequest;
        const std::string utf8 = c.text;
        std::string latin1;
        if (req.target == utf8_string && c.owner_knows_utf8)
          answer_selection_request(pd, req, utf8_string, &utf8);
        else if (req.target == XA_STRING && latin1_of(utf8, &latin1))
          answer_selection_request(pd, req, XA_STRING, &latin1);
        else
          answer_selection_request(pd, req, None, nullptr);
      }
    };
    engine->convert_AFX_clipboard_data(win);
    EXPECT_TRUE(wait_until([&] {
      serve();
      return rec.count("selection") > delivered;
    }));
    if (rec.count("selection") <= delivered) continue;
    EXPECT_EQ(rec.of("selection")[delivered].text, c.text);
    delivered = rec.count("selection");
  }
  XDestroyWindow(pd, owner);
}

TEST_F(EventTest, ScrollRedrawsObscuredParts) {
  // Another client's window covers the top strip: what the scroll moves out
  // from under it comes back as GraphicsExpose and is redrawn.
  int win = open_window(0, 0, 200, 100);
  Display* pd = probe->display();
  XSetWindowAttributes attrs;
  attrs.override_redirect = True;
  Window cover = XCreateWindow(pd, DefaultRootWindow(pd), 0, 0, 200, 20, 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect, &attrs);
  XMapRaised(pd, cover);
  XSync(pd, False);
  start_loop();
  ASSERT_TRUE(wait_until([&] { return rec.count("expose") >= 1; }));
  LoopBarrier served(engine.get(), pd);
  ASSERT_TRUE(served.pass());  // every expose of the map and the cover
  rec.clear();
  engine->afx_vertical_scroll(win, 0, 0, 200, 100, 10);
  x11_sync(engine.get());
  ASSERT_TRUE(wait_until([&] { return rec.count("expose") >= 1; }));
  ASSERT_TRUE(served.pass());
  auto e = rec.of("expose");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].a, 0);
  EXPECT_EQ(e[0].b, 20);
  EXPECT_EQ(e[0].c, 200);
  EXPECT_EQ(e[0].d, 10);
  XDestroyWindow(pd, cover);
  XSync(pd, False);
}

namespace {
AFX_engine* g_signal_engine = nullptr;
void on_signal(int) { g_signal_engine->stop_engine(); }
}  // namespace

TEST_F(EventTest, StopFromASignalEndsTheLoopAndDestroysWindows) {
  int win = open_window(0, 0, 50, 50);
  Window x = xid(win);
  g_signal_engine = engine.get();
  struct sigaction sa, old;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigaction(SIGUSR1, &sa, &old);
  std::atomic<bool> returned{false};
  std::thread t([&] {
    engine->run_engine();
    returned = true;
  });
  ASSERT_TRUE(LoopBarrier(engine.get(), probe->display()).pass());  // the loop is serving
  pthread_kill(t.native_handle(), SIGUSR1);
  ASSERT_TRUE(wait_until([&] { return returned.load(); }));
  t.join();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_TRUE(engine->check_all_windows_closed());
  EXPECT_FALSE(probe->window_exists(x));
  EXPECT_EQ(rec.count("destroy"), 0u);
  // The loop can be entered again.
  open_window(0, 0, 20, 20);
  start_loop();
  ASSERT_TRUE(wait_until([&] { return rec.count("expose") >= 1; }));
}

TEST_F(EventTest, ScaleFromTheEnvironmentIsComputedOnce) {
  setenv("TRUX_UI_DPI", "144", 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(engine->get_optimum_scale_factor(), 1.5f);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "TRUX-UI: UI dpi 144\nTRUX-UI: UI scale 150.0 %\n");
  setenv("TRUX_UI_DPI", "300", 1);
  EXPECT_EQ(engine->get_optimum_scale_factor(), 1.5f);
  unsetenv("TRUX_UI_DPI");
  AFX_engine fresh;
  testing::internal::CaptureStdout();
  EXPECT_EQ(fresh.get_optimum_scale_factor(), 1.0f);  // a 96 dpi server
  testing::internal::GetCapturedStdout();
  int v = 0, h = 0;
  engine->get_dpi(&v, &h);
  EXPECT_NEAR(v, 96, 1);
  EXPECT_NEAR(h, 96, 1);
}

TEST_F(EventTest, WindowPropertiesReachTheServer) {
  int win = open_window(0, 0, 100, 50);
  engine->set_afx_window_title(win, "KD19");
  engine->set_afx_window_class("tarnwave-ui", win);
  engine->set_afx_window_on_top(win);
  engine->set_afx_window_size_policy(100, 50, 200, 100, 2, 1, 0, 0, win);
  afx_pixbuf* icon = afx_pixbuf_new_with_allocation(32, 32, win);
  engine->set_afx_window_icon(icon, win);
  afx_pixbuf_destroy_with_allocation(icon);
  x11_sync(engine.get());
  Display* pd = probe->display();
  XClassHint hint;
  ASSERT_TRUE(XGetClassHint(pd, xid(win), &hint));
  EXPECT_STREQ(hint.res_name, "tarnwave-ui");
  EXPECT_STREQ(hint.res_class, "tarnwave-ui");
  XFree(hint.res_name);
  XFree(hint.res_class);
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(pd, xid(win), &name));
  EXPECT_STREQ(name, "KD19");
  XFree(name);
  XWMHints* wm = XGetWMHints(pd, xid(win));
  ASSERT_NE(wm, nullptr);
  EXPECT_NE(wm->icon_pixmap, 0u);
  XFree(wm);
  XSizeHints size;
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(pd, xid(win), &size, &supplied));
  EXPECT_EQ(size.flags & (PMinSize | PMaxSize | PAspect | PPosition), PMinSize | PMaxSize | PAspect);
  EXPECT_EQ(size.min_aspect.x, 2);
  int x = 0, y = 0;
  EXPECT_TRUE(engine->find_initial_window_position(&x, &y, 100, 50, 1.0f));
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
}
