// gtest first: Xlib's macros (None, Bool, ...) break its headers.
#include <gtest/gtest.h>

#include "program_run.h"

#include "banner_render.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

// Checks done() before each 10 ms sleep, so a timeout of 0 still calls it once. waited counts
// sleeps, not elapsed time, so the time done() itself takes adds to the real wait. For example,
// timeout 25 calls done() at waited 0, 10, 20 and 30, then returns false.
bool poll_until(const std::function<bool()>& done, int timeout_ms) {
  for (int waited = 0;; waited += 10) {
    if (done()) return true;
    if (waited >= timeout_ms) return false;
    kd19test::sleep_ms(10);
  }
}

// ---- ToneClient -------------------------------------------------------------

ToneClient::ToneClient(const kd19test::JackServer& server, const std::string& target) {
  // With no client the constructor returns early: ok_ stays false and the destructor has nothing
  // to close.
  client_ = server.open_client("kd19tone");
  if (client_ == nullptr) return;
  for (int c = 0; c < 2; ++c) {
    const char* ch = c == 0 ? "L" : "R";
    out_[c] =
        jack_port_register(client_, (std::string("out-") + ch).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    in_[c] =
        jack_port_register(client_, (std::string("in-") + ch).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  }
  // Set before jack_activate. From activation on, JACK calls process on its own thread, which
  // shares only the atomics with the test thread.
  jack_set_process_callback(client_, process, this);
  if (jack_activate(client_) != 0) return;
  // Port names are built from the name JACK actually gave the client, which need not be
  // "kd19tone".
  const std::string me = jack_get_client_name(client_);
  // && stops at the first failed connection, so ok_ is true only when all four links, both ways,
  // exist.
  ok_ = jack_connect(client_, (me + ":out-L").c_str(), (target + ":in-L").c_str()) == 0 &&
        jack_connect(client_, (me + ":out-R").c_str(), (target + ":in-R").c_str()) == 0 &&
        jack_connect(client_, (target + ":out-L").c_str(), (me + ":in-L").c_str()) == 0 &&
        jack_connect(client_, (target + ":out-R").c_str(), (me + ":in-R").c_str()) == 0;
}

ToneClient::~ToneClient() {
  if (client_ != nullptr) jack_client_close(client_);
}

int ToneClient::process(jack_nframes_t n, void* arg) {
  auto* self = static_cast<ToneClient*>(arg);
  const float a = self->amplitude_.load();
  auto* l = static_cast<float*>(jack_port_get_buffer(self->out_[0], n));
  auto* r = static_cast<float*>(jack_port_get_buffer(self->out_[1], n));
  for (jack_nframes_t i = 0; i < n; ++i) {
    l[i] = r[i] = a * static_cast<float>(std::sin(self->phase_));
    // The step assumes the server runs at 48 kHz: 2π·440/48000 ≈ 0.0576 rad per frame gives 440 Hz
    // only at that rate.
    self->phase_ += 2.0 * M_PI * 440.0 / 48000.0;
    // Wrapping keeps phase_ small, so the sine keeps its precision over long runs.
    if (self->phase_ > 2.0 * M_PI) self->phase_ -= 2.0 * M_PI;
  }
  for (int c = 0; c < 2; ++c) {
    auto* in = static_cast<const float*>(jack_port_get_buffer(self->in_[c], n));
    double sum = 0.0;
    for (jack_nframes_t i = 0; i < n; ++i) sum += static_cast<double>(in[i]) * in[i];
    // Mean square of this buffer alone. An empty buffer divides by 1 and gives 0.
    const float ms = static_cast<float>(sum / (n > 0 ? n : 1));
    // About 0.1 s of smoothing at 256-frame buffers.
    self->level_[c].store(self->level_[c].load() * 0.9f + ms * 0.1f);
  }
  // Counted after the levels are stored, so a waiter that sees the count also sees those levels.
  self->cycles_.fetch_add(1);
  return 0;
}

bool ToneClient::wait_buffers(int buffers, int timeout_ms) const {
  // The target is taken from the current count, so only cycles after the call count. For example,
  // count 100 and buffers 5 wait for 105.
  const long target = cycles_.load() + buffers;
  return poll_until([&] { return cycles_.load() >= target; }, timeout_ms);
}

// ---- ProgramRun ---------------------------------------------------------------

namespace {

unsigned long find_window_by_title(Display* dpy, const char* prefix) { return find_top_window(dpy, prefix, true); }

}  // namespace

// The order matters: both servers, the home folder, the X connections, before_program, then the
// launch, the JACK ports, the signal watch, the geometry and a settling pause.
bool ProgramRun::start(int depth, const std::vector<std::string>& args) {
  if (!xvfb.start(depth)) {
    ADD_FAILURE() << "Xvfb did not start";
    return false;
  }
  if (!jack.start()) {
    ADD_FAILURE() << "jackd did not start";
    return false;
  }
  char pattern[] = "/tmp/kd19-editor-home-XXXXXX";
  const char* made = mkdtemp(pattern);
  // If mkdtemp fails, home is /tmp, which the destructor refuses to remove.
  home = made != nullptr ? made : "/tmp";
  work_dir = home + "/presets";
  if (mkdir(work_dir.c_str(), 0700) != 0) {
    ADD_FAILURE() << "could not make " << work_dir;
    return false;
  }
  std::vector<std::string> env = jack.client_environment();
  env.push_back("DISPLAY=" + xvfb.display_name());
  env.push_back("HOME=" + home);
  env.push_back("TRUX_UI_DPI=96");
  std::vector<std::string> argv{KD19_PROGRAM_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  // The child inherits the working folder at its start.
  input = std::make_unique<XTestInput>(xvfb.display_name());
  probe = std::make_unique<XProbe>(xvfb.display_name());
  if (!input->ok() || !probe->ok()) {
    ADD_FAILURE() << "no connection to Xvfb";
    return false;
  }
  // Appended after the defaults, so extra_env comes last in the child's environment.
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  if (before_program) before_program();
  // A jackd starved on a loaded machine may turn a client away; the program
  // then ends with "Failed to connect to JACK", and is started once more, as
  // the other program fixtures do. Any other end is a failure.
  std::chrono::steady_clock::time_point window_seen;
  for (int attempt = 0;; ++attempt) {
    char here[4096];
    // The whole test process changes folder for the moment of the launch and goes back right
    // after. If getcwd fails, no chdir happens and the child starts in the current folder.
    const bool moved = getcwd(here, sizeof here) != nullptr && chdir(work_dir.c_str()) == 0;
    const bool started = child.start(argv, env);
    if (moved && chdir(here) != 0) ADD_FAILURE() << "could not return to " << here;
    if (!started) {
      ADD_FAILURE() << "the program did not start";
      return false;
    }
    int status = 0;
    bool ended = false;
    poll_until(
        [&] {
          window = find_window_by_title(probe->display(), "Zorovaz Ivivevazir:");
          // Only a non-blocking wait(0) is made, and only while no window is found, so a running
          // program is never waited on.
          ended = window == 0 && child.wait(0, &status);
          return window != 0 || ended;
        },
        30000);
    if (window != 0) {
      window_seen = std::chrono::steady_clock::now();
      break;
    }
    // A retry happens only when the program ended and said it could not reach JACK. With attempt
    // capped at 2, that is at most three launches.
    if (!ended || attempt == 2 || child.output().find("Failed to connect to JACK") == std::string::npos) {
      ADD_FAILURE() << "no panel window appeared (" << (ended ? "ended" : "running") << ", status " << status << ")\n"
                    << child.output() << child.error_output();
      return false;
    }
  }
  // A short-lived client used only to see KD19's last output port appear; it is closed at once.
  jack_client_t* control = jack.open_client("kd19ctl");
  const bool ports = control != nullptr && kd19test::wait_for_port(control, "KD19:out-R", 20000);
  if (control != nullptr) jack_client_close(control);
  if (!ports) {
    ADD_FAILURE() << "the program's ports did not appear";
    return false;
  }
  // The program watches for its stop signals last, right before its loop.
  if (!child.wait_until_watching(SIGTERM, 20000)) {
    ADD_FAILURE() << "the program did not reach its loop";
    return false;
  }
  refresh_geometry();
  // The engine takes a button-1 press within 0.3 s of its construction for
  // the second press of a double click (a knob pressed then resets to its
  // default and does not follow the drag). The engine exists before its
  // window does, so 0.3 s after the window appeared no press is taken so.
  std::this_thread::sleep_until(window_seen + std::chrono::milliseconds(350));
  return true;
}

unsigned long ProgramRun::find_window(const char* prefix, int* x, int* y) {
  Display* dpy = probe->display();
  // Flushes the probe's connection so the search sees the server's current window tree.
  XSync(dpy, False);
  const unsigned long w = find_window_by_title(dpy, prefix);
  // A window that closes before its place is known counts as not found.
  if (w != 0 && !query_window_to_root(dpy, w, 0, 0, x, y)) return 0;
  return w;
}

void ProgramRun::refresh_geometry() {
  Display* dpy = probe->display();
  XWindowAttributes a;
  // If the attributes cannot be read, width and height keep their earlier values.
  if (query_window_attributes(dpy, window, &a)) {
    width = a.width;
    height = a.height;
  }
  query_window_to_root(dpy, window, 0, 0, &window_x, &window_y);
}

ProgramRun::~ProgramRun() {
  // The program is stopped while the X connections are still open.
  if (child.running()) stop();
  input.reset();
  probe.reset();
  // Only a folder made by mkdtemp is removed. The path is quoted for the shell.
  if (!home.empty() && home != "/tmp") {
    std::string cmd = "rm -rf '" + home + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << home;
  }
}

int ProgramRun::stop() {
  // Returns -1 both when nothing runs and when the program has not ended within 20 s.
  if (!child.running()) return -1;
  child.send_signal(SIGTERM);
  int status = -1;
  if (!child.wait(20000, &status)) return -1;
  return status;
}

void ProgramRun::move(int x, int y) {
  // Window coordinates become root coordinates through window_x/window_y, which are only as fresh
  // as the last refresh_geometry.
  input->move(window_x + x, window_y + y);
  // Flushed so the event reaches the server before the caller's next step.
  input->sync();
}
void ProgramRun::press(int x, int y, int button) {
  move(x, y);
  input->press(button);
  input->sync();
}
void ProgramRun::release(int button) {
  input->release(button);
  input->sync();
}
void ProgramRun::click(int x, int y, int button) {
  press(x, y, button);
  release(button);
}

bool ProgramRun::grab(XProbeImage* out) { return probe->grab(window, 0, 0, width, height, out); }

bool ProgramRun::grab_area(int x, int y, int w, int h, XProbeImage* out) {
  return probe->grab(window, x, y, w, h, out);
}

// A failed grab counts as unchanged. Any differing pixel counts as a change.
bool ProgramRun::wait_area_changes(int x, int y, int w, int h, const XProbeImage& before, int timeout_ms) {
  return poll_until(
      [&] {
        XProbeImage now;
        return grab_area(x, y, w, h, &now) && now.rgb != before.rgb;
      },
      timeout_ms);
}

XProbeImage grab(ProgramRun& run, const Area& a) {
  XProbeImage img;
  EXPECT_TRUE(run.grab_area(a.x, a.y, a.w, a.h, &img));
  return img;
}

// Polls until the banner strip of the window shows text (panel at left).
::testing::AssertionResult banner_shows(ProgramRun& run, const std::string& text, int tolerance, int left,
                                        int timeout_ms) {
  const BannerPicture want = render_banner(text);
  int worst = 0;
  const bool ok = poll_until(
      [&] {
        XProbeImage img;
        // The strip starts 74 px right of the panel's left edge and 1 px down: with the default
        // left of 20, at window x 94.
        if (!run.grab_area(left + 74, 1, want.width, want.height, &img)) return false;
        // Reset on every poll, so the failure message reports the last successful grab.
        worst = 0;
        // Each rgb entry holds one channel per low byte. worst is the largest channel difference
        // over the shared prefix. For example, 0x102030 against 0x122030 differ by 2 in byte 2,
        // which passes the default tolerance of 2.
        for (size_t i = 0; i < img.rgb.size() && i < want.rgb.size(); ++i)
          for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(static_cast<int>((img.rgb[i] >> (8 * c)) & 255) -
                                             static_cast<int>((want.rgb[i] >> (8 * c)) & 255)));
        return worst <= tolerance;
      },
      timeout_ms);
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the banner does not show \"" << text << "\" (off by " << worst << ")";
}
