// kd19-x86-64 with its panel open on a private Xvfb, under a private jackd,
// with a temporary HOME: the window's title, class and size, every way the
// program stops (the window's close included) ending with status 0 and the
// state file, and a knob turned on the panel coming back on the next start.
// The 32-bit tree runs it against kd19-i686 (program_under_test.h).
// gtest first: Xlib's macros (None, Bool, ...) break its headers.
#include <gtest/gtest.h>

#include "program_under_test.h"
#include "state_test_support.h"
#include "xvfb_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <memory>

using kd19test::ChildProcess;
using kd19test::JackServer;
namespace fs = std::filesystem;

namespace {

const kd19test::ProgramUnderTest program = kd19test::program_under_test(KD19_JACK_PROGRAM_PATH, KD19_JACK_SESSION);

// The value a state file holds for one key ("" when it has none).
std::string state_value(const std::string& text, const std::string& key) {
  const size_t at = text.find("<name>" + key + "</name>");
  const size_t open = text.find("<value>", at);
  const size_t close = text.find("</value>", open);
  if (at == std::string::npos || open == std::string::npos || close == std::string::npos) return "";
  return text.substr(open + 7, close - open - 7);
}

// A mapped top-level window whose title is exactly `title` (0: none yet).
Window find_window(Display* dpy, const std::string& title) { return find_top_window(dpy, title); }

struct WindowFacts {
  std::string res_name, res_class;
  int width = 0, height = 0;
};

WindowFacts window_facts(Display* dpy, Window w) {
  WindowFacts facts;
  query_window_class(dpy, w, &facts.res_name, &facts.res_class);
  XWindowAttributes a;
  if (query_window_attributes(dpy, w, &a)) {
    facts.width = a.width;
    facts.height = a.height;
  }
  return facts;
}

class StatePanel : public testing::Test {
protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("kd19-state-panel-" + std::to_string(getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home);
    fs::create_directories(home);
    ASSERT_TRUE(xvfb.start());
    probe = std::make_unique<XProbe>(xvfb.display_name());
    ASSERT_TRUE(probe->ok());
    start_server();
  }
  void TearDown() override {
    if (control != nullptr) jack_client_close(control);
    server.stop();
    probe.reset();
    xvfb.stop();
    fs::remove_all(home);
  }
  void start_server() {
    ASSERT_TRUE(server.start());
    control = server.open_client("kd19control");
    ASSERT_NE(control, nullptr);
  }

  fs::path settings_dir() const { return home / ".QuillmarDSP"; }
  fs::path state_file(const std::string& client = "KD19") const { return settings_dir() / ("state_kd19_" + client); }

  // Starts the program with its panel and waits for the window of that
  // title and for the end of start-up (it watches for its stop signals,
  // which it sets up last, after loading the state). Returns the window (0: failed).
  // JACK on a loaded machine now and then turns a new client away; only
  // that case is tried again.
  // With a wrapper (a script that starts the program as its child), the
  // wrapper's command comes first and its child is the one waited for.
  Window start_program(ChildProcess& child, const std::vector<std::string>& args = {},
                       const std::string& title = "Zorovaz Ivivevazir:KD19",
                       const std::vector<std::string>& extra_env = {}, const std::vector<std::string>& wrapper = {}) {
    std::vector<std::string> env = server.client_environment();
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    env.push_back("HOME=" + home.string());
    env.push_back("DISPLAY=" + xvfb.display_name());
    env.push_back("TRUX_UI_DPI=96");
    std::vector<std::string> argv = wrapper;
    for (const std::string& word : program.command(args)) argv.push_back(word);
    for (int attempt = 0; attempt < 3; ++attempt) {
      EXPECT_TRUE(child.start(argv, env));
      Window w = 0;
      int status = 0;
      bool ended = false;
      for (int waited = 0; waited < 30000 && w == 0 && !ended; waited += 20) {
        w = find_window(probe->display(), title);
        ended = w == 0 && child.wait(0, &status);
        kd19test::sleep_ms(20);
      }
      if (w != 0) {
        if (wrapper.empty()) {
          EXPECT_TRUE(child.wait_until_watching(SIGTERM, 20000)) << child.output();
        } else {
          bool watching = false;
          for (int waited = 0; waited < 20000 && !watching; waited += 20) {
            for (pid_t p : kd19test::child_pids(child.pid()))
              watching = watching || kd19test::wait_until_watching(p, SIGTERM, 0);
            if (!watching) kd19test::sleep_ms(20);
          }
          EXPECT_TRUE(watching) << child.output();
          EXPECT_TRUE(child.wait_until_catching(SIGHUP, 20000)) << "the wrapper passes a hang-up on";
        }
        return w;
      }
      if (!ended || child.output().find("Failed to connect to JACK") == std::string::npos) {
        ADD_FAILURE() << "no window \"" << title << "\" (" << (ended ? "ended" : "running") << ", status " << status
                      << ")\n"
                      << child.output();
        return 0;
      }
    }
    ADD_FAILURE() << "JACK refused the client three times";
    return 0;
  }
  static int exit_status(ChildProcess& child) {
    int status = -1;
    EXPECT_TRUE(child.wait(30000, &status)) << "the program did not stop";
    return status;
  }

  fs::path home;
  XvfbServer xvfb;
  std::unique_ptr<XProbe> probe;
  JackServer server;
  jack_client_t* control = nullptr;
};

// Title from the name JACK gave, class hint, and the window size over the
// zoom range (the zoom is held to 1 ... 2).
TEST_F(StatePanel, WindowTitleClassAndSizeOverTheZoomRange) {
  struct ZoomCase {
    std::vector<std::string> args;
    int width, height;
  };
  const ZoomCase cases[] = {
      {{}, 702, 364},           {{"-z", "1"}, 702, 364},  {{"-z", "0.5"}, 702, 364},
      {{"-z", "2"}, 1364, 728}, {{"-z", "3"}, 1364, 728}, {{"--zoom", "1.5"}, 1033, 546},
  };
  for (const ZoomCase& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no zoom" : c.args[0] + " " + c.args[1]);
    ChildProcess child;
    const Window w = start_program(child, c.args);
    ASSERT_NE(w, 0u);
    const WindowFacts facts = window_facts(probe->display(), w);
    EXPECT_EQ(facts.res_name, "tarnwave-ui");
    EXPECT_EQ(facts.res_class, "tarnwave-ui");
    EXPECT_EQ(facts.width, c.width);
    EXPECT_EQ(facts.height, c.height);
    child.send_signal(SIGTERM);
    EXPECT_EQ(exit_status(child), 0) << child.output();
  }

  // A second copy is renamed by JACK: its title and its state file follow
  // the name it was given.
  ChildProcess first, second;
  ASSERT_NE(start_program(first), 0u);
  const Window w2 = start_program(second, {}, "Zorovaz Ivivevazir:KD19-01");
  ASSERT_NE(w2, 0u);
  EXPECT_EQ(window_facts(probe->display(), w2).res_class, "tarnwave-ui");
  probe->send_wm_delete(w2);
  EXPECT_EQ(exit_status(second), 0) << second.output();
  first.send_signal(SIGTERM);
  EXPECT_EQ(exit_status(first), 0) << first.output();
  EXPECT_EQ(read_text(state_file("KD19-01")), default_state_text);
  EXPECT_EQ(read_text(state_file()), default_state_text);
}

// Every way of stopping a program with its panel open exits 0 and leaves the
// state file in its exact layout, and nothing else.
TEST_F(StatePanel, EveryStopPathWithThePanelOpenSavesAndExitsZero) {
  struct StopCase {
    const char* what;
    std::function<void(ChildProcess&, Window)> stop;
    std::vector<std::string> env = {};
    bool freezes_server = false;  // SIGSTOPped by stop, thawed and stopped once the program has ended
  };
  std::vector<StopCase> cases = {
      {"window closed", [this](ChildProcess&, Window w) { probe->send_wm_delete(w); }},
      {"SIGTERM", [](ChildProcess& c, Window) { c.send_signal(SIGTERM); }},
      {"SIGINT", [](ChildProcess& c, Window) { c.send_signal(SIGINT); }},
      {"server stopped",
       [this](ChildProcess&, Window) {
         jack_client_close(control);
         control = nullptr;
         server.stop();
       }},
  };
  // The server killed outright and its notice lost (held back here): the
  // program finds out by itself.
  cases.push_back(
      {"server killed, its notice never delivered",
       [this](ChildProcess&, Window) {
         jack_client_close(control);
         control = nullptr;
         kill(server.pid(), SIGKILL);
         server.stop();
       },
       {"LD_PRELOAD=" KD19_JACK_FAIL_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0", "KD19_TEST_HOLD_SHUTDOWN=1"}});
  if (program.session)
    cases.push_back({"session save and quit",
                     [this](ChildProcess&, Window) { EXPECT_TRUE(session_save_and_quit(control, home)); }});
  // Closed just after its server froze (before the program's own silence
  // probe notices anything): the program does not wait for the server's
  // answer to its goodbye.
  cases.push_back({"window closed while the server is frozen",
                   [this](ChildProcess&, Window w) {
                     // Our own client goes first: closing it needs the server.
                     jack_client_close(control);
                     control = nullptr;
                     ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
                     probe->send_wm_delete(w);
                   },
                   {},
                   true});
  // The X server going away is a stop like the others (last: the panel
  // has nowhere to go afterwards).
  cases.push_back({"X server stopped", [this](ChildProcess&, Window) {
                     probe.reset();
                     xvfb.stop();
                   }});
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (!server.running()) start_server();
    fs::remove_all(settings_dir());
    ChildProcess child;
    const Window w = start_program(child, {}, "Zorovaz Ivivevazir:KD19", c.env);
    ASSERT_NE(w, 0u);
    EXPECT_FALSE(fs::exists(state_file()));
    c.stop(child, w);
    EXPECT_EQ(exit_status(child), 0) << child.output();
    if (c.freezes_server) {
      kill(server.pid(), SIGCONT);
      server.stop();  // a thawed server is slow to take new clients
    }
    EXPECT_EQ(read_text(state_file()), default_state_text);
    EXPECT_EQ(std::distance(fs::directory_iterator(settings_dir()), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(home / ".state_kd19_KD19"));
    if (probe != nullptr) {
      EXPECT_FALSE(probe->window_exists(w));
    }
    // JACK was left in order: the client closed, its ports gone at once.
    if (control != nullptr) {
      EXPECT_EQ(jack_port_by_name(control, "KD19:out-L"), nullptr);
    }
  }
}

// The left input-gain knob turned with the wheel: closing the window saves
// the new value, and the next start shows the knob as it was left.
TEST_F(StatePanel, AKnobTurnedOnThePanelComesBackOnTheNextStart) {
  XTestInput input(xvfb.display_name());
  ASSERT_TRUE(input.ok());
  const int knob_x = 20 + 375, knob_y = 118;  // window coordinates at zoom 1
  const int area_x = knob_x - 50, area_y = knob_y - 50, area = 100;

  ChildProcess first;
  const Window w = start_program(first);
  ASSERT_NE(w, 0u);
  XProbeImage before;
  ASSERT_TRUE(probe->grab(w, area_x, area_y, area, area, &before));
  int x = 0, y = 0;
  ASSERT_TRUE(query_window_to_root(probe->display(), w, knob_x, knob_y, &x, &y));
  input.move(x, y);
  for (int i = 0; i < 3; ++i) {
    input.click(4);
    input.sync();
  }
  XProbeImage turned;
  bool changed = false;
  for (int waited = 0; waited < 10000 && !changed; waited += 20) {
    kd19test::sleep_ms(20);
    changed = probe->grab(w, area_x, area_y, area, area, &turned) && turned.rgb != before.rgb;
  }
  ASSERT_TRUE(changed) << "the knob did not turn";
  // The three steps may be drawn one by one. A step of the right input gain
  // after them, once drawn, shows that they were handled and drawn first
  // (the panel takes its events and sends its drawing in order); a step
  // back then leaves that knob as it was.
  const int other_y = knob_y + 154;  // the right input gain
  XProbeImage other_before, other;
  ASSERT_TRUE(probe->grab(w, area_x, other_y - 50, area, area, &other_before));
  ASSERT_TRUE(query_window_to_root(probe->display(), w, knob_x, other_y, &x, &y));
  input.move(x, y);
  const auto other_shows = [&](bool turned_up) {
    for (int waited = 0; waited < 10000; waited += 20) {
      if (probe->grab(w, area_x, other_y - 50, area, area, &other) && (other.rgb != other_before.rgb) == turned_up)
        return true;
      kd19test::sleep_ms(20);
    }
    return false;
  };
  input.click(4);
  input.sync();
  ASSERT_TRUE(other_shows(true)) << "the right input gain did not turn";
  ASSERT_TRUE(probe->grab(w, area_x, area_y, area, area, &turned));
  input.click(5);
  input.sync();
  ASSERT_TRUE(other_shows(false)) << "the right input gain did not turn back";
  probe->send_wm_delete(w);
  EXPECT_EQ(exit_status(first), 0) << first.output();

  const std::string saved = read_text(state_file());
  const std::string gain = state_value(saved, "input_gain_left");
  EXPECT_NE(gain, state_value(default_state_text, "input_gain_left"));
  EXPECT_NE(gain, "");
  // Only that value moved.
  std::string expected = default_state_text;
  expected.replace(expected.find("0.30000"), 7, gain);
  EXPECT_EQ(saved, expected);

  ChildProcess second;
  const Window w2 = start_program(second);
  ASSERT_NE(w2, 0u);
  XProbeImage restored;
  bool same = false;
  for (int waited = 0; waited < 10000 && !same; waited += 20) {
    same = probe->grab(w2, area_x, area_y, area, area, &restored) && restored.rgb == turned.rgb;
    kd19test::sleep_ms(20);
  }
  EXPECT_TRUE(same) << "the knob does not show the saved value";
  second.send_signal(SIGTERM);
  EXPECT_EQ(exit_status(second), 0) << second.output();
  EXPECT_EQ(read_text(state_file()), saved);
}

// A hang-up (the terminal that started the program closed, its user logged
// out) after a knob was turned stops the program as SIGTERM does: state
// saved with the change, status 0; also through scripts/run-kd19, the way
// `make run` starts it.
TEST_F(StatePanel, HangUpAfterAKnobTurnSavesTheChangeAndExitsZero) {
  XTestInput input(xvfb.display_name());
  ASSERT_TRUE(input.ok());
  const int knob_x = 20 + 375, knob_y = 118;  // the left input gain, window coordinates at zoom 1
  const int area_x = knob_x - 50, area_y = knob_y - 50, area = 100;
  struct Way {
    const char* what;
    std::vector<std::string> wrapper;
  };
  std::vector<Way> ways = {{"the program itself", {}}};
  // The script starts the program itself: not a program with a runner.
  if (program.runner.empty()) ways.push_back({"scripts/run-kd19", {KD19_RUN_SCRIPT}});
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    fs::remove_all(settings_dir());
    ChildProcess child;
    const Window w = start_program(child, {}, "Zorovaz Ivivevazir:KD19", {}, way.wrapper);
    ASSERT_NE(w, 0u);
    XProbeImage before, turned;
    int x = 0, y = 0;
    ASSERT_TRUE(query_window_to_root(probe->display(), w, knob_x, knob_y, &x, &y));
    input.move(x, y);
    input.sync();
    ASSERT_TRUE(probe->grab(w, area_x, area_y, area, area, &before));
    input.click(4);
    input.sync();
    bool changed = false;
    for (int waited = 0; waited < 10000 && !changed; waited += 20) {
      kd19test::sleep_ms(20);
      changed = probe->grab(w, area_x, area_y, area, area, &turned) && turned.rgb != before.rgb;
    }
    ASSERT_TRUE(changed) << "the knob did not turn";
    child.send_signal(SIGHUP);
    EXPECT_EQ(exit_status(child), 0) << child.output();
    const std::string saved = read_text(state_file());
    const std::string gain = state_value(saved, "input_gain_left");
    EXPECT_NE(gain, "") << "no state file";
    EXPECT_NE(gain, state_value(default_state_text, "input_gain_left")) << "the turn was not saved";
  }
}

// A state file that names only some keys (an older or hand-edited one):
// the panel takes those, keeps its start-up values for the rest, and saves
// the whole program back.
TEST_F(StatePanel, KeysMissingFromTheStateFileKeepTheirStartUpValues) {
  fs::create_directories(settings_dir());
  std::ofstream(state_file()) << "<!-- Plugin Preset File -->\n<preset>\n"
                                 "    <name>KD19_compressor</name>\n    <type>QuillmarDSP-JACK</type>\n"
                                 "    <plugin>KD19</plugin>\n"
                                 "    <parameter>\n        <name>mode</name>\n        <value>0.9</value>\n"
                                 "    </parameter>\n</preset>\n";
  ChildProcess child;
  ASSERT_NE(start_program(child), 0u);
  child.send_signal(SIGTERM);
  EXPECT_EQ(exit_status(child), 0) << child.output();
  std::string expected = default_state_text;
  const size_t mode = expected.find("<name>mode</name>");
  expected.replace(expected.find("0.64646", mode), 7, "0.90000");
  EXPECT_EQ(read_text(state_file()), expected);
}

}  // namespace
