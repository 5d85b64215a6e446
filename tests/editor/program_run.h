// The real kd19-x86-64 on a private Xvfb and a private jackd: its panel
// window found by title, synthetic input through XTest, window pixels read
// back, and a JACK client of the test that plays a tone into the program and
// measures what comes out.
#pragma once

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "jack_server.h"
#include "xvfb_server.h"

// Polls until done() holds; true when it did within timeout_ms.
bool poll_until(const std::function<bool()>& done, int timeout_ms);

// Mean square as dB.
inline double db(float mean_square) { return 10.0 * std::log10(mean_square + 1e-20); }

// Plays a sine into KD19:in-L/in-R and keeps the mean square of KD19's
// outputs over the last buffers.
class ToneClient {
public:
  ToneClient(const kd19test::JackServer& server, const std::string& target);
  ~ToneClient();
  bool ok() const { return ok_; }
  void set_amplitude(float a) { amplitude_.store(a); }
  // Mean square of the left / right output over about the last 0.1 s.
  float level(int channel) const { return level_[channel].load(); }
  // Waits for `buffers` fresh process cycles.
  bool wait_buffers(int buffers, int timeout_ms) const;

private:
  static int process(jack_nframes_t n, void* arg);
  jack_client_t* client_ = nullptr;
  jack_port_t* out_[2] = {};
  jack_port_t* in_[2] = {};
  bool ok_ = false;
  double phase_ = 0.0;
  std::atomic<float> amplitude_{0.0f};
  std::atomic<float> level_[2] = {};
  std::atomic<long> cycles_{0};
};

class ProgramRun {
public:
  ProgramRun() = default;
  ~ProgramRun();
  // Starts the servers and the program (with extra arguments), and waits for
  // its window and its ports. Failures are reported as test failures.
  bool start(int depth = 24, const std::vector<std::string>& args = {});
  // Stops the program with SIGTERM and returns its exit status (-1: did not end).
  int stop();

  // Set before start: more of the program's environment, and what is done
  // on the new X server before the program connects to it.
  std::vector<std::string> extra_env;
  std::function<void()> before_program;

  XvfbServer xvfb;
  kd19test::JackServer jack;
  kd19test::ChildProcess child;
  std::unique_ptr<XTestInput> input;
  std::unique_ptr<XProbe> probe;
  std::string home;
  // The program's working folder (empty, inside home): where the file
  // browsers start.
  std::string work_dir;
  unsigned long window = 0;
  int window_x = 0, window_y = 0;  // on the root window
  int width = 0, height = 0;

  // Input at window coordinates.
  void move(int x, int y);
  void click(int x, int y, int button = 1);
  void press(int x, int y, int button = 1);
  void release(int button = 1);
  // Input at panel (back buffer) coordinates, at zoom 1 and screen scale 1.
  int px(int x) const { return x + 20; }
  bool grab(XProbeImage* out);
  bool grab_area(int x, int y, int w, int h, XProbeImage* out);
  // Waits until the pixels of a window area differ from `before`.
  bool wait_area_changes(int x, int y, int w, int h, const XProbeImage& before, int timeout_ms);
  void refresh_geometry();
  // A viewable top-level window whose title starts with prefix (0: none yet)
  // and its place on the root window.
  unsigned long find_window(const char* prefix, int* x, int* y);
  std::string output() const { return child.output(); }
};

// A window area (at zoom 1 the panel starts at x = 20).
struct Area {
  int x, y, w, h;
};
XProbeImage grab(ProgramRun& run, const Area& a);

// Polls until the banner strip of the window shows text (panel at left).
::testing::AssertionResult banner_shows(ProgramRun& run, const std::string& text, int tolerance = 2, int left = 20,
                                        int timeout_ms = 20000);
