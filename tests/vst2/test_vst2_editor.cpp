// KD19.so's editor under Xvfb, driven the way a Linux host drives it: the
// host makes a window on its own connection, asks for the editor's size,
// hands the window's id to effEditOpen and closes the editor again. The
// panel must appear inside that window, draw the panel the JACK program
// draws, report the user's edits as automation, follow the host's values,
// and leave no thread and no window behind after closing or unloading.
// GoogleTest before Xlib, whose macros (None, Bool, ...) it would trip on.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/stat.h>
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "layout_names.h"
#include "panel_layout.h"
#include "png_file.h"
#include "vst2_entry_table.h"
#include "vst2_test_host.h"
#include "xvfb_server.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr unsigned long kParentBackground = 0xff00ff;  // magenta: nothing of the panel
constexpr int kLeft = 20;                              // the panel's offset in its window at zoom 1

bool poll_until(const std::function<bool()>& done, int timeout_ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// The library's panel threads, told by the name they give themselves: the
// count of all threads would take in the host's own threads and those still
// on their way out after a join.
int panel_threads() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      char name[32] = {};
      if (FILE* f = std::fopen(("/proc/self/task/" + std::string(e->d_name) + "/comm").c_str(), "r")) {
        if (std::fgets(name, sizeof(name), f) != nullptr && std::strcmp(name, "kd19 panel\n") == 0) ++n;
        std::fclose(f);
      }
    }
    closedir(d);
  }
  return n;
}

struct Area {
  int x, y, w, h;
};
// Panel areas, in window pixels of the parent at zoom 1.
constexpr Area kMeterL{kLeft + 71, 18 + 21, 158, 158};
constexpr Area kMeterR{kLeft + 71, 18 + 175, 158, 158};
constexpr Area kThresholdL{kLeft + 444, 18 + 44, 112, 112};

bool inside(const Area& a, int x, int y) { return x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h; }

// Input that makes edits: a wheel turn on the left threshold knob, a drag of
// it from press to release, a click on the effect switch.
enum class Gesture { wheel, drag, effect_switch };
void make_gesture(XTestInput& input, Gesture gesture) {
  const int kx = kLeft + 500, ky = 18 + 100;  // the left threshold knob
  if (gesture == Gesture::effect_switch) {
    input.move(kLeft + 44, 18 + 100);
    input.click(1);
  } else if (gesture == Gesture::drag) {
    input.move(kx, ky);
    input.press(1);
    for (int dy = 4; dy <= 40; dy += 4) input.move(kx, ky - dy);
    input.release(1);
  } else {
    input.move(kx, ky);
    input.click(4);
  }
  input.sync();
}

class Vst2Editor : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(server.start());
    server.export_display();
    // The letters of other layouts on keys of their own, before any panel
    // connects (a client reads the mapping once).
    {
      XTestInput keys(server.display_name());
      ASSERT_TRUE(keys.ok() && map_keysyms_to_free_keys(keys.display(), layout_letters()));
    }
    // The panel's preset engine makes its folder under HOME.
    char dir[] = "/tmp/kd19-vst2-editor-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    home = dir;
    setenv("HOME", dir, 1);
    unsetenv("TRUX_UI_DPI");
  }
  static void TearDownTestSuite() {
    // A panel thread on its way out still talks to the server.
    EXPECT_TRUE(poll_until([] { return panel_threads() == 0; }));
    server.stop();
    std::system(("rm -rf '" + home + "'").c_str());
  }

  void SetUp() override {
    dpy = XOpenDisplay(server.display_name().c_str());
    ASSERT_NE(dpy, nullptr);
    parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 800, 400, 0, 0, kParentBackground);
    XMapWindow(dpy, parent);
    XSync(dpy, False);
    // The last test's panel thread ends by itself after its close returned.
    ASSERT_TRUE(poll_until([] { return panel_threads() == 0; })) << "a panel thread of an earlier test stays";
    ASSERT_TRUE(host.load_library(KD19_VST2_MODULE)) << host.error();
    host.start();
  }
  void TearDown() override {
    host.unload();
    if (dpy != nullptr) {
      XDestroyWindow(dpy, parent);
      XCloseDisplay(dpy);
    }
  }

  void* parent_ptr() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)); }

  std::vector<Window> children() {
    std::vector<unsigned long> out;
    query_window_children(dpy, parent, &out);
    return out;
  }

  bool grab(const Area& a, XProbeImage* img) {
    XProbe probe(server.display_name());
    return probe.ok() && probe.grab(parent, a.x, a.y, a.w, a.h, img);
  }

  // The composed default panel at the parent's column kLeft, meters left
  // out (they follow the audio) and the banner strip too (it follows time).
  ::testing::AssertionResult shows_default_panel() {
    RgbaImage golden;
    if (!read_png(KD19_PANEL_GOLDEN, &golden)) return ::testing::AssertionFailure() << "no golden panel";
    size_t differing = 0;
    int worst = 0;
    auto compare = [&] {
      XProbeImage img;
      differing = 0;
      worst = 0;
      if (!grab({0, 0, kLeft + 662, 364}, &img)) return false;
      for (int y = 19; y < 363; ++y)
        for (int x = 0; x < 662; ++x) {
          if (inside(kMeterL, x + kLeft, y) || inside(kMeterR, x + kLeft, y)) continue;
          const unsigned char* g = &golden.pixels[(static_cast<size_t>(y) * golden.width + x) * 4];
          const uint32_t have = img.at(x + kLeft, y);
          int delta = 0;
          for (int c = 0; c < 3; ++c)
            delta = std::max(delta, std::abs(static_cast<int>((have >> (16 - 8 * c)) & 255) - g[c]));
          worst = std::max(worst, delta);
          differing += delta > 2;
        }
      return differing == 0;
    };
    if (poll_until(compare, 15000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ from the panel, by up to " << worst;
  }

  // The open waits for the panel thread a while, not for ever (a loaded
  // machine may take longer): the window may come just after it returns,
  // as it may go just after a close returns.
  bool open_editor() {
    return host.dispatch(effEditOpen, 0, 0, parent_ptr()) == 1 && poll_until([&] { return !children().empty(); });
  }
  bool panel_gone() {
    return poll_until([&] { return children().empty(); });
  }
  // The panel thread ends by itself once its last panel has gone.
  bool thread_gone() {
    return poll_until([] { return panel_threads() == 0; });
  }

  static XvfbServer server;
  static std::string home;
  Display* dpy = nullptr;
  Window parent = 0;
  Vst2TestHost host;
};

XvfbServer Vst2Editor::server;
std::string Vst2Editor::home;

TEST_F(Vst2Editor, OpensInsideTheHostWindowAndDrawsThePanel) {
  EXPECT_NE(host.effect()->flags & effFlagsHasEditor, 0);
  // 702 x 364 at a screen scale of 1: the panel and 20 pixels each side.
  const std::array<int, 4> panel_rect{0, 0, 364, 702};
  EXPECT_EQ(host.editor_rect(), panel_rect);

  ASSERT_TRUE(open_editor());
  const std::vector<Window> kids = children();
  ASSERT_EQ(kids.size(), 1u) << "the panel is one window inside the host's";
  XWindowAttributes a;
  ASSERT_TRUE(query_window_attributes(dpy, kids[0], &a));
  EXPECT_EQ(a.width, 702);
  EXPECT_EQ(a.height, 364);
  EXPECT_EQ(a.map_state, IsViewable);
  EXPECT_EQ(panel_threads(), 1) << "one loop thread while the panel is open";
  EXPECT_TRUE(shows_default_panel());

  // Open, the rectangle is the window's.
  EXPECT_EQ(host.editor_rect(), panel_rect);

  // A value from the host moves its knob on the panel's next tick.
  XProbeImage before, after;
  ASSERT_TRUE(grab(kThresholdL, &before));
  host.set(4, 1.0f);
  EXPECT_TRUE(poll_until([&] { return grab(kThresholdL, &after) && after.rgb != before.rgb; }));

  // The meters follow what processReplacing measured.
  ASSERT_TRUE(grab(kMeterL, &before));
  std::vector<float> l(4800), r(4800);
  for (size_t i = 0; i < l.size(); ++i) l[i] = r[i] = 0.9f * std::sin(static_cast<float>(i) * 0.06f);
  float* io[2] = {l.data(), r.data()};
  host.process(io, io, static_cast<int>(l.size()));
  EXPECT_TRUE(poll_until([&] { return grab(kMeterL, &after) && after.rgb != before.rgb; }));

  EXPECT_EQ(host.dispatch(effEditClose), 1);
  EXPECT_TRUE(panel_gone());
  EXPECT_TRUE(thread_gone()) << "closing stops the loop thread";
}

TEST_F(Vst2Editor, EditsReachTheHostAsAutomation) {
  ASSERT_TRUE(open_editor());
  ASSERT_TRUE(shows_default_panel());
  XTestInput input(server.display_name());
  ASSERT_TRUE(input.ok());
  host.clear_calls();
  // The engine counts a press within 0.3 s of its making as a double click.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));

  // Drag the left threshold knob up: one edit from press to release.
  const int kx = kLeft + 500, ky = 18 + 100;
  input.move(kx, ky);
  input.press(1);
  for (int dy = 4; dy <= 60; dy += 4) input.move(kx, ky - dy);
  input.release(1);
  input.sync();
  ASSERT_TRUE(poll_until([&] { return !host.calls_with(audioMasterEndEdit).empty(); }));
  std::vector<HostCall> drag;
  for (const HostCall& c : host.snapshot())
    if (c.opcode == audioMasterBeginEdit || c.opcode == audioMasterAutomate || c.opcode == audioMasterEndEdit)
      drag.push_back(c);
  ASSERT_GE(drag.size(), 3u);
  EXPECT_EQ(drag.front().opcode, audioMasterBeginEdit);
  EXPECT_EQ(drag.back().opcode, audioMasterEndEdit);
  for (const HostCall& c : drag) EXPECT_EQ(c.index, 4) << "only the left threshold moved";
  for (size_t i = 1; i + 1 < drag.size(); ++i) EXPECT_EQ(drag[i].opcode, audioMasterAutomate);
  EXPECT_GT(host.get(4), 0.05f) << "the effect took the new value";
  EXPECT_FLOAT_EQ(drag[drag.size() - 2].opt, host.get(4));

  // A click on the effect switch, well apart from the last press so it is
  // no double click: begin, the effect out, end.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  host.clear_calls();
  input.move(kLeft + 44, 18 + 100);
  input.click(1);
  input.sync();
  ASSERT_TRUE(poll_until([&] { return !host.calls_with(audioMasterEndEdit).empty(); }));
  const std::vector<HostCall> automate = host.calls_with(audioMasterAutomate);
  ASSERT_EQ(automate.size(), 1u);
  EXPECT_EQ(automate[0].index, 9);
  EXPECT_EQ(automate[0].opt, 0.0f);
  EXPECT_EQ(host.get(9), 0.0f);
  EXPECT_EQ(host.param_display(9), "Out");
  EXPECT_EQ(host.dispatch(effEditClose), 1);
}

TEST_F(Vst2Editor, ClosesAndReopensTenTimes) {
  for (int round = 0; round < 10; ++round) {
    ASSERT_TRUE(open_editor()) << "round " << round;
    ASSERT_EQ(children().size(), 1u) << "round " << round;
    XProbeImage img;
    // The panel's own grey around the panel image: something was drawn.
    EXPECT_TRUE(poll_until([&] {
      return grab({kLeft + 331, 182, 1, 1}, &img) && img.rgb[0] != kParentBackground && img.rgb[0] != 0;
    })) << "round "
        << round;
    EXPECT_EQ(host.dispatch(effEditClose), 1);
    EXPECT_TRUE(panel_gone()) << "round " << round;
    EXPECT_TRUE(thread_gone()) << "round " << round;
  }
  // A second close, and a close without an open, change nothing.
  EXPECT_EQ(host.dispatch(effEditClose), 1);
}

// The panel's save browser takes a typed file name as UTF-8 whatever the
// host's locale: the four layouts' names under C and C.UTF-8 name the
// presets saved in UTF-8. (Under C the input method gives Latin-1 for some
// of these keys and nothing for most.)
TEST_F(Vst2Editor, FileNamesTypedOnFourLayoutsAreUtf8InEveryLocale) {
  const kd19_control_layout* button = kd19_find_control_layout("ThePresetButtonSAVE");
  ASSERT_NE(button, nullptr);
  XTestInput input(server.display_name());
  ASSERT_TRUE(input.ok());
  // The browser starts in, and saves into, the process's working folder.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  const std::string saved_locale = setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    const std::string folder = home + "/names-" + locale;
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    // The host's locale, as the module finds it when it is loaded.
    ASSERT_NE(setlocale(LC_ALL, locale), nullptr);
    host.unload();
    ASSERT_TRUE(host.load_library(KD19_VST2_MODULE)) << host.error();
    host.start();
    ASSERT_TRUE(open_editor());
    for (const LayoutName& name : layout_names()) {
      SCOPED_TRACE(name.what);
      // Apart from the last press: two closer together make a double click.
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      input.move(kLeft + button->pos_x, button->pos_y);
      input.click(1);
      input.sync();
      Window browser = 0;
      ASSERT_TRUE(poll_until([&] { return (browser = find_top_window(dpy, "Select preset location")) != 0; }));
      int bx = 0, by = 0;
      ASSERT_TRUE(query_window_to_root(dpy, browser, 320, 56, &bx, &by));
      input.move(bx, by);
      for (unsigned long k : name.keysyms) EXPECT_TRUE(input.key(k)) << k;
      EXPECT_TRUE(input.key(XK_Return));
      input.sync();
      const std::string path = folder + "/" + name.utf8;
      EXPECT_TRUE(poll_until([&] { return access(path.c_str(), F_OK) == 0; }, 20000));
    }
    std::vector<std::string> found, want;
    for (const LayoutName& name : layout_names()) want.push_back(name.utf8);
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') found.push_back(e->d_name);
      closedir(d);
    }
    std::sort(found.begin(), found.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(found, want);
    EXPECT_EQ(host.dispatch(effEditClose), 1);
    EXPECT_TRUE(panel_gone());
    EXPECT_TRUE(thread_gone());
  }
  setlocale(LC_ALL, saved_locale.c_str());
  ASSERT_EQ(chdir(here), 0);
}

TEST_F(Vst2Editor, RefusesAParentThatIsNoWindow) {
  EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, nullptr), 0);
  EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x7ffffe))), 0);
  EXPECT_TRUE(thread_gone());
  // And still opens in a real one afterwards.
  EXPECT_TRUE(open_editor());
  EXPECT_EQ(children().size(), 1u);
  host.dispatch(effEditClose);
}

TEST_F(Vst2Editor, TheUserInterfaceSizeSetsThePanelsMagnification) {
  host.set(10, 1.0f);  // "X 2.00"
  EXPECT_EQ(host.editor_rect(), (std::array<int, 4>{0, 0, 728, 1364}));
  ASSERT_TRUE(open_editor());
  const std::vector<Window> kids = children();
  ASSERT_EQ(kids.size(), 1u);
  XWindowAttributes a;
  ASSERT_TRUE(query_window_attributes(dpy, kids[0], &a));
  EXPECT_EQ(a.width, 1364);
  EXPECT_EQ(a.height, 728);
  host.dispatch(effEditClose);
}

// The environment asks for a comma-decimal locale (generated for the test)
// while the host runs in its own. setlocale is process-wide: while the
// panel's engine is made, while it opens and while it runs, another of the
// host's threads must see the host's locale and format numbers with its
// decimal point. Each round loads the library afresh, so each makes its
// engine anew.
TEST_F(Vst2Editor, LeavesTheHostsLocaleAlone) {
  const std::string locales = home + "/locales";
  ASSERT_EQ(std::system(("mkdir -p '" + locales + "' && localedef -i de_DE -f UTF-8 '" + locales +
                         "/de_DE.UTF-8' >/dev/null 2>&1")
                            .c_str()),
            0)
      << "localedef could not make de_DE.UTF-8";
  ASSERT_EQ(access((locales + "/de_DE.UTF-8/LC_NUMERIC").c_str(), R_OK), 0) << "the comma locale is not there";
  setenv("LOCPATH", locales.c_str(), 1);
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  const char* before = setlocale(LC_ALL, nullptr);
  const std::string host_locale = before != nullptr ? before : "";

  std::atomic<bool> stop{false};
  std::atomic<int> foreign{0}, reads{0};
  std::string seen;
  std::thread reader([&] {
    while (!stop.load()) {
      const char* n = setlocale(LC_NUMERIC, nullptr);
      char number[16];
      std::snprintf(number, sizeof number, "%.1f", 0.5);
      if (n == nullptr || std::strcmp(n, "C") != 0 || std::strcmp(number, "0.5") != 0) {
        if (foreign++ == 0) seen = std::string(n != nullptr ? n : "(null)") + " " + number;
      }
      ++reads;
    }
  });
  for (int round = 0; round < 3; ++round) {
    if (round > 0) {
      ASSERT_TRUE(host.load_library(KD19_VST2_MODULE)) << host.error();
      host.start();
    }
    EXPECT_TRUE(open_editor()) << "round " << round;
    EXPECT_TRUE(shows_default_panel()) << "round " << round;
    host.set(4, 0.5f);  // the panel draws a value from the host
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    host.dispatch(effEditClose);
    host.unload();
  }
  stop = true;
  reader.join();
  unsetenv("LC_ALL");
  unsetenv("LOCPATH");
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(foreign.load(), 0) << "another thread saw the locale change: " << seen;
  const char* after = setlocale(LC_ALL, nullptr);
  EXPECT_EQ(after != nullptr ? after : "", host_locale);
}

namespace {

std::atomic<int> g_first_handler_errors{0}, g_second_handler_errors{0};
int first_host_handler(Display*, XErrorEvent*) {
  ++g_first_handler_errors;
  return 0;
}
int second_host_handler(Display*, XErrorEvent*) {
  ++g_second_handler_errors;
  return 0;
}
// An X error on the host's connection: a request for a window that is gone.
void host_error(Display* dpy) {
  const Window gone = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(dpy, gone);
  XMapWindow(dpy, gone);
  XSync(dpy, False);
}

}  // namespace

// A host sets its own X error handler before it opens the panel and another
// while the panel is open: each X error on the host's own connection reaches
// the handler the host has in force, and neither closing the panel nor
// unloading the plug-in puts back a handler of an earlier time.
TEST_F(Vst2Editor, TheHostsErrorHandlerGetsTheHostsErrorsWhileThePanelIsOpen) {
  g_first_handler_errors = g_second_handler_errors = 0;
  const XErrorHandler outside = XSetErrorHandler(first_host_handler);
  ASSERT_TRUE(open_editor());
  host_error(dpy);
  EXPECT_EQ(g_first_handler_errors, 1);
  XSetErrorHandler(second_host_handler);
  host_error(dpy);
  EXPECT_EQ(g_second_handler_errors, 1);
  EXPECT_EQ(host.dispatch(effEditClose), 1);
  host_error(dpy);
  EXPECT_EQ(g_second_handler_errors, 2);
  host.unload();
  host_error(dpy);
  EXPECT_EQ(g_second_handler_errors, 3);
  EXPECT_EQ(g_first_handler_errors, 1);
  EXPECT_EQ(XSetErrorHandler(outside), second_host_handler) << "a handler of an earlier time was put back";
}

TEST_F(Vst2Editor, ClosingTheEffectWithThePanelOpenStopsTheLoop) {
  ASSERT_TRUE(open_editor());
  host.unload();  // effClose without effEditClose, then dlclose
  EXPECT_TRUE(panel_gone());
  EXPECT_TRUE(thread_gone());
}

// A host that only unloads the library: the effect is never closed, and its
// panel stays open. The panel thread runs on, so the host's dlclose must
// leave the library mapped, not unmap the code that thread runs (nor stop
// it on the way out: the thread is detached, and would still be returning
// through the library's code as the library went). Closing the effect ends
// the thread, which then lets go of the library: the host's next dlclose
// unmaps it.
TEST_F(Vst2Editor, UnloadingWithThePanelOpenLeavesNoThreadInUnmappedCode) {
  ASSERT_TRUE(open_editor());
  ASSERT_TRUE(shows_default_panel());
  AEffect* abandoned = host.effect();
#if defined(__SANITIZE_ADDRESS__)
  __lsan_ignore_object(abandoned->object);  // the host's leak, not the library's
#endif
  host.forget_effect();
  host.unload();
  void* still = dlopen(KD19_VST2_MODULE, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(still, nullptr) << "the host's dlclose unmapped the library while its panel was open";
  EXPECT_EQ(panel_threads(), 1) << "the panel thread stopped when the library was unloaded";
  abandoned->dispatcher(abandoned, effEditClose, 0, 0, nullptr, 0.0f);
  abandoned->dispatcher(abandoned, effClose, 0, 0, nullptr, 0.0f);
  EXPECT_TRUE(thread_gone());
  dlclose(still);
  if (void* kept = dlopen(KD19_VST2_MODULE, RTLD_NOW | RTLD_NOLOAD)) {
    ADD_FAILURE() << "the library stays loaded after its panel thread ended";
    dlclose(kept);
  }
}

// A host that, from inside a begin, automate or end edit the panel's input
// makes, closes the editor and maybe closes (deletes) the effect too, on the
// panel's thread where that call came from. Every call the input makes, for
// a wheel turn and a click on the effect switch (each an edit of its own) and
// a drag (an edit from press to release):
// the close returns, the panel's code runs on no freed memory (the sanitizer
// build), nothing reaches the host once it closed, the panel and its thread
// go, and an effect that lives on opens its panel again.
TEST_F(Vst2Editor, TheHostClosesThePanelFromInsideAnEditItsInputMade) {
  enum Input { kWheel, kDrag, kSwitch };
  struct Row {
    Input input;
    VstInt32 opcode;
    bool close_effect;
  };
  std::vector<Row> rows;
  for (Input in : {kWheel, kDrag, kSwitch})
    for (VstInt32 opcode : {audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit})
      for (bool close_effect : {false, true}) rows.push_back({in, opcode, close_effect});

  XTestInput input(server.display_name());
  ASSERT_TRUE(input.ok());
  for (const Row& row : rows) {
    const char* inputs[] = {"wheel", "drag", "switch"};
    const std::string name = std::string(inputs[row.input]) + ", opcode " + std::to_string(row.opcode) +
                             (row.close_effect ? ", effect closed too" : "");
    if (host.effect() == nullptr) {
      ASSERT_TRUE(host.load_library(KD19_VST2_MODULE)) << host.error();
      host.start();
    }
    ASSERT_TRUE(open_editor()) << name;
    XProbeImage img;
    ASSERT_TRUE(poll_until([&] {
      return grab({kLeft + 331, 182, 1, 1}, &img) && img.rgb[0] != kParentBackground && img.rgb[0] != 0;
    })) << name;
    // The engine counts a press within 0.3 s of the last as a double click.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));

    AEffect* effect = host.effect();
    std::atomic<bool> closed{false};
    std::atomic<size_t> calls_at_close{0};
    host.on_call = [&](const HostCall& c) {
      if (c.opcode != row.opcode || closed.exchange(true)) return;
      effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
      if (row.close_effect) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
      calls_at_close = host.snapshot().size();
    };
    make_gesture(input, row.input == kSwitch ? Gesture::effect_switch
                        : row.input == kDrag ? Gesture::drag
                                             : Gesture::wheel);
    ASSERT_TRUE(poll_until([&] { return closed.load(); })) << name << ": the host call never came";
    if (!poll_until([&] { return calls_at_close.load() != 0; })) {
      // The panel's thread hangs in the close, the module's lock with it:
      // the rest of the program would hang on that lock too.
      ADD_FAILURE() << name << ": the close made inside the host call never returned";
      std::fflush(nullptr);
      std::_Exit(1);
    }
    EXPECT_TRUE(panel_gone()) << name;
    EXPECT_TRUE(thread_gone()) << name << ": the loop thread stays";
    const std::vector<HostCall> calls = host.snapshot();
    for (size_t i = calls_at_close; i < calls.size(); ++i)
      ADD_FAILURE() << name << ": host call " << calls[i].opcode << " after the close";
    if (row.close_effect) {
      host.forget_effect();
      host.on_call = nullptr;
      host.unload();
      continue;
    }
    host.on_call = nullptr;
    host.clear_calls();
    EXPECT_TRUE(open_editor()) << name << ": the effect's panel opens again";
    EXPECT_EQ(children().size(), 1u) << name;
    EXPECT_EQ(host.dispatch(effEditClose), 1);
    EXPECT_TRUE(thread_gone()) << name;
  }
}

namespace {

// The host's user-interface thread: runs the jobs handed to it, in order.
class HostGuiThread {
public:
  HostGuiThread() : thread_([this] { run(); }) {}
  ~HostGuiThread() {
    post(nullptr);
    thread_.join();
  }
  void post(std::function<void()> job) {
    std::lock_guard<std::mutex> l(lock_);
    jobs_.push_back(std::move(job));
    ready_.notify_one();
  }

private:
  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> l(lock_);
        ready_.wait(l, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.erase(jobs_.begin());
      }
      if (!job) return;
      job();
    }
  }
  std::mutex lock_;
  std::condition_variable ready_;
  std::vector<std::function<void()>> jobs_;
  std::thread thread_;
};

}  // namespace

// Hosts hand work between their threads: inside a begin, automate or end
// edit that the panel's input makes (a wheel turn, or a drag from press to
// release), the host hands a close to its user-interface thread or to a
// worker, and then returns at once, waits for it with a bound, or waits
// without one; the close closes the editor, or the editor and the effect,
// or also unloads the library (its last user).
// Or the host asks a second instance for its editor's rectangle on the
// panel's thread while its other thread closes a third instance's editor.
// In every case every thread comes back (a hang fails the case within
// seconds and ends the program, which could not go on), nothing but the end
// of a begun gesture reaches the host once a waited-for close returned, the
// begun gestures end while the effect lives, the panel and its thread go,
// and an effect that lives on opens its panel again.
TEST_F(Vst2Editor, CloseOnAnotherThreadInsideAnEditNeverHangs) {
  enum Behaviour { kReturns, kWaitsBounded, kWaitsUnbounded, kAsksAnotherInstance };
  enum Site { kWheel, kDrag };
  enum Close { kEditor, kEffect, kLibrary };
  struct Row {
    Behaviour behaviour;
    Close close;
    Site site;
    VstInt32 opcode;
    bool worker;
  };
  std::vector<Row> rows;
  for (Behaviour b : {kReturns, kWaitsBounded, kWaitsUnbounded, kAsksAnotherInstance})
    for (Close close : {kEditor, kEffect, kLibrary}) {
      if (b == kAsksAnotherInstance && close != kEditor) continue;
      for (Site site : {kWheel, kDrag})
        for (VstInt32 opcode : {audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit})
          for (bool worker : {false, true}) rows.push_back({b, close, site, opcode, worker});
    }

  // Instances 2 (editor closed: its rectangle is asked) and 3 (editor open
  // in a window of its own: closed by the other thread), loaded for the
  // last rows only: before them the library has one user.
  Vst2TestHost second, third;
  const Window third_parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 420, 800, 400, 0, 0, 0);
  XMapWindow(dpy, third_parent);
  XSync(dpy, False);

  HostGuiThread gui;
  XTestInput input(server.display_name());
  ASSERT_TRUE(input.ok());
  for (const Row& row : rows) {
    const char* behaviours[] = {"returns", "waits with a bound", "waits without a bound", "asks another instance"};
    const char* closes[] = {"", ", effect closed", ", library unloaded"};
    const std::string name = std::string(behaviours[row.behaviour]) + closes[row.close] +
                             (row.site == kWheel ? ", wheel" : ", drag") + ", opcode " + std::to_string(row.opcode) +
                             (row.worker ? ", worker closes" : ", UI thread closes");
    if (host.effect() == nullptr) {
      ASSERT_TRUE(host.load_library(KD19_VST2_MODULE)) << host.error();
      host.start();
    }
    if (row.behaviour == kAsksAnotherInstance && second.effect() == nullptr) {
      ASSERT_TRUE(second.load_library(KD19_VST2_MODULE)) << second.error();
      ASSERT_TRUE(third.load_library(KD19_VST2_MODULE)) << third.error();
      second.start();
      third.start();
    }
    if (row.behaviour == kAsksAnotherInstance) {
      ASSERT_EQ(third.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(third_parent))),
                1)
          << name;
    }
    ASSERT_TRUE(open_editor()) << name;
    XProbeImage img;
    ASSERT_TRUE(poll_until([&] {
      return grab({kLeft + 331, 182, 1, 1}, &img) && img.rgb[0] != kParentBackground && img.rgb[0] != 0;
    })) << name;
    // The engine counts a press within 0.3 s of the last as a double click.
    if (row.site == kDrag) std::this_thread::sleep_for(std::chrono::milliseconds(400));

    AEffect* effect = host.effect();
    AEffect* third_effect = third.effect();
    std::atomic<bool> seen{false}, closed{false}, answered{false};
    std::atomic<size_t> calls_at_close{0};
    auto close_job = [&] {
      if (row.behaviour == kAsksAnotherInstance) {
        third_effect->dispatcher(third_effect, effEditClose, 0, 0, nullptr, 0.0f);
      } else {
        effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
        if (row.close == kEffect) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        if (row.close == kLibrary) host.unload();
      }
      calls_at_close = host.snapshot().size();
      closed = true;
    };
    host.on_call = [&](const HostCall& c) {
      if (c.opcode != row.opcode || seen.exchange(true)) return;
      if (row.worker)
        std::thread(close_job).detach();
      else
        gui.post(close_job);
      if (row.behaviour == kAsksAnotherInstance) second.editor_rect();
      const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      if (row.behaviour != kReturns)
        while (!closed.load() && (row.behaviour != kWaitsBounded || std::chrono::steady_clock::now() < bound))
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      answered = true;
    };
    make_gesture(input, row.site == kDrag ? Gesture::drag : Gesture::wheel);
    ASSERT_TRUE(poll_until([&] { return seen.load(); })) << name << ": the host call never came";
    if (!poll_until([&] { return closed.load() && answered.load(); })) {
      // Threads that wait for each other for ever cannot be unwound.
      ADD_FAILURE() << name << ": " << (closed ? "" : "the close never returned; ")
                    << (answered ? "" : "the host call never returned");
      std::fflush(nullptr);
      std::_Exit(1);
    }
    const bool closed_here = row.behaviour != kAsksAnotherInstance;
    if (closed_here) {
      EXPECT_TRUE(panel_gone()) << name;
    }
    const std::vector<HostCall> calls = host.snapshot();
    if (row.behaviour == kWaitsBounded || row.behaviour == kWaitsUnbounded)
      for (size_t i = calls_at_close; i < calls.size(); ++i)
        if (calls[i].opcode != audioMasterEndEdit)
          ADD_FAILURE() << name << ": host call " << calls[i].opcode << " after the close";
    host.on_call = nullptr;
    if (row.close != kEditor) {
      EXPECT_TRUE(thread_gone()) << name << ": the panel thread stays";
      host.forget_effect();
      host.unload();
      host.clear_calls();
      continue;
    }
    if (!closed_here) host.dispatch(effEditClose);
    EXPECT_TRUE(thread_gone()) << name << ": the panel thread stays";
    int open_edits = 0;
    for (const HostCall& c : host.snapshot()) {
      if (c.opcode == audioMasterBeginEdit) ++open_edits;
      if (c.opcode == audioMasterEndEdit) --open_edits;
    }
    EXPECT_EQ(open_edits, 0) << name << ": edits begun and never ended";
    host.clear_calls();
    EXPECT_TRUE(open_editor()) << name << ": the effect's panel opens again";
    EXPECT_EQ(children().size(), 1u) << name;
    EXPECT_EQ(host.dispatch(effEditClose), 1);
  }
  EXPECT_TRUE(thread_gone());
  second.unload();
  third.unload();
  XDestroyWindow(dpy, third_parent);
}

// Every call a host can make into the effect (the record's list of entries,
// the dispatcher once per opcode), with the panel open: inside the first
// callback that call makes to the host, the host closes the editor, or the
// editor and the effect (effEditClose, effClose), on the calling thread or
// on another thread while the callback waits for it. The call returns, no
// code runs on freed memory (the sanitizer build), nothing reaches the host
// once the effect is closed, and the panel and its thread go. A call that
// makes no callback is tried once, with the host doing nothing; the calls
// that do make one (a program change reports its ten values as edits) are
// listed, so the table cannot go empty unseen.
TEST_F(Vst2Editor, EveryEntryHoldsTheEffectWhileTheHostClosesInsideItsCallback) {
  enum Action { kNothing, kCloseEditor, kCloseEffect };
  const char* actions[] = {"nothing", "closes the editor", "closes the editor and the effect"};
  const std::vector<Vst2EntryCall> calls = vst2_entry_calls();
  std::vector<std::string> calling;
  Vst2EntryArgs args;
  args.parent = parent_ptr();
  int rows = 0;
  for (const Vst2EntryCall& call : calls) {
    for (Action action : {kNothing, kCloseEditor, kCloseEffect})
      for (bool other_thread : {false, true}) {
        if (action == kNothing && other_thread) continue;
        if (action != kNothing && (calling.empty() || calling.back() != call.name)) continue;
        const std::string name = call.name + ", the host " + actions[action] +
                                 (action == kNothing ? ""
                                  : other_thread     ? " on another thread"
                                                     : " on its thread");
        ++rows;
        if (host.effect() == nullptr) {
          ASSERT_TRUE(host.load_library(KD19_VST2_MODULE)) << host.error();
          host.start();
        }
        if (call.opcode == effEditOpen) {
          host.dispatch(effEditClose);
          ASSERT_TRUE(panel_gone()) << name;
        } else if (children().empty()) {
          ASSERT_TRUE(open_editor()) << name;
        }
        AEffect* effect = host.effect();
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<bool> seen{false}, closed{false};
        std::atomic<size_t> calls_at_close{0};
        auto close = [&] {
          effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
          if (action == kCloseEffect) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
          calls_at_close = host.snapshot().size();
          closed = true;
        };
        host.clear_calls();
        host.on_call = [&](const HostCall&) {
          if (std::this_thread::get_id() != caller || seen.exchange(true) || action == kNothing) return;
          if (!other_thread) {
            close();
            return;
          }
          std::thread(close).detach();
          if (!poll_until([&] { return closed.load(); })) {
            ADD_FAILURE() << name << ": the close on the other thread never returned";
            std::fflush(nullptr);
            std::_Exit(1);
          }
        };
        std::string told;
        call.call(effect, args, told);
        host.on_call = nullptr;
        if (action == kNothing) {
          if (seen) calling.push_back(call.name);
          continue;
        }
        EXPECT_TRUE(closed) << name;
        EXPECT_TRUE(panel_gone()) << name;
        if (action == kCloseEffect) {
          EXPECT_TRUE(thread_gone()) << name << ": the panel thread stays";
          const std::vector<HostCall> made = host.snapshot();
          for (size_t i = calls_at_close; i < made.size(); ++i)
            ADD_FAILURE() << name << ": host call " << made[i].opcode << " after the close";
          host.forget_effect();
          host.unload();
        }
      }
  }
  EXPECT_NE(std::find(calling.begin(), calling.end(), "dispatcher " + std::to_string(effSetProgram)), calling.end());
  std::string list;
  for (const std::string& c : calling) list += " [" + c + "]";
  std::printf("%d rows over %zu calls; calls that reach the host:%s\n", rows, calls.size(), list.c_str());
}

}  // namespace
