// kd19-x86-64 with a temporary HOME under a private jackd: every way it stops
// leaves the state file, the next start restores it (panel values and sound),
// the HOME and settings-folder fallbacks, and a stop asked for during start-up.
// The 32-bit tree runs it against kd19-i686 (program_under_test.h).
#include "CQvFx.h"
#include "control_texts.h"
#include "normal_user.h"
#include "host_parameters.h"
#include "plug_program.h"
#include "program_under_test.h"
#include "program_presets.h"
#include "state_test_support.h"
#include "xml_preset_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

using kd19test::ChildProcess;
using kd19test::JackServer;
namespace fs = std::filesystem;

namespace {

const kd19test::ProgramUnderTest program = kd19test::program_under_test(KD19_JACK_PROGRAM_PATH, KD19_JACK_SESSION);
constexpr unsigned rate = 48000;

// A program record different from the defaults in every value.
CPlugProgram custom_program(float effect) {
  CPlugProgram p;
  const float values[10] = {0.1f, 0.9f, 0.55f, 0.8f, 0.62f, 0.35f, 0.4f, 0.75f, 0.95f, effect};
  for (int i = 0; i < 10; ++i) p.set_value(i, values[i]);
  return p;
}

bool save_program(const CPlugProgram& p, const fs::path& path) {
  XML_preset_engine engine;
  kd19_configure_preset_engine(engine);
  return kd19_save_program_preset(engine, p, path.c_str());
}

// One client that plays into the program and records what comes back. The
// graph has a loop through it, so the program's output arrives a whole
// number of buffers later; an impulse at the start finds it.
class LoopClient {
public:
  LoopClient(const JackServer& server, const std::string& target) {
    client_ = server.open_client("kd19loop");
    if (client_ == nullptr) return;
    for (int c = 0; c < 2; ++c) {
      const char* ch = c == 0 ? "L" : "R";
      out_[c] =
          jack_port_register(client_, (std::string("out-") + ch).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
      in_[c] =
          jack_port_register(client_, (std::string("in-") + ch).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    jack_set_process_callback(client_, process, this);
    if (jack_activate(client_) != 0) return;
    const std::string me = jack_get_client_name(client_);
    ok_ = true;
    for (const char* ch : {"L", "R"}) {
      ok_ = ok_ && jack_connect(client_, (me + ":out-" + ch).c_str(), (target + ":in-" + ch).c_str()) == 0;
      ok_ = ok_ && jack_connect(client_, (target + ":out-" + ch).c_str(), (me + ":in-" + ch).c_str()) == 0;
    }
  }
  ~LoopClient() {
    if (client_ != nullptr) jack_client_close(client_);
  }
  bool ok() const { return ok_; }

  // Plays silence for at least `lead_in` frames, then the signal (both
  // channels), and records until `frames` frames of it are in. The graph
  // runs every client in each cycle, so the program has processed every
  // frame of the lead-in too: ramps of its settings that take that long
  // have finished, however slowly the machine ran them.
  bool play_and_record(const std::vector<float>& left, const std::vector<float>& right, size_t frames,
                       size_t lead_in = 0) {
    signal_[0] = left;
    signal_[1] = right;
    recorded_[0].assign(frames, 0.0f);
    recorded_[1].assign(frames, 0.0f);
    pos_ = 0;
    lead_in_ = lead_in;
    state_ = running;
    for (int waited = 0; state_.load() != done; waited += 10) {
      if (waited > 180000) return false;
      kd19test::sleep_ms(10);
    }
    return true;
  }
  const std::vector<float>& recorded(int c) const { return recorded_[c]; }

private:
  enum State { idle, running, done };
  static int process(jack_nframes_t n, void* arg) {
    auto* self = static_cast<LoopClient*>(arg);
    const bool leading = self->state_.load() == running && self->lead_in_ > 0;
    if (leading) self->lead_in_ -= std::min<size_t>(n, self->lead_in_);
    const bool on = self->state_.load() == running && !leading;
    for (int c = 0; c < 2; ++c) {
      auto* out = static_cast<float*>(jack_port_get_buffer(self->out_[c], n));
      auto* in = static_cast<const float*>(jack_port_get_buffer(self->in_[c], n));
      for (jack_nframes_t i = 0; i < n; ++i) {
        const size_t k = self->pos_ + i;
        out[i] = on && k < self->signal_[c].size() ? self->signal_[c][k] : 0.0f;
        if (on && k < self->recorded_[c].size()) self->recorded_[c][k] = in[i];
      }
    }
    if (on) {
      self->pos_ += n;
      if (self->pos_ >= self->recorded_[0].size()) self->state_ = done;
    }
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* out_[2] = {};
  jack_port_t* in_[2] = {};
  bool ok_ = false;
  std::vector<float> signal_[2], recorded_[2];
  size_t pos_ = 0;
  size_t lead_in_ = 0;  // frames of silence still to play before the signal
  std::atomic<State> state_{idle};
};

// An impulse, then noisy tones loud enough to make the limiter work.
void make_signal(size_t frames, std::vector<float>* left, std::vector<float>* right) {
  left->assign(frames, 0.0f);
  right->assign(frames, 0.0f);
  (*left)[0] = 0.5f;
  (*right)[0] = -0.5f;
  uint32_t noise = 987654321u;
  for (size_t i = 1024; i < frames; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const float n = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
    const float t = static_cast<float>(i) / static_cast<float>(rate);
    (*left)[i] = 0.8f * std::sin(2.0f * 3.14159265f * 330.0f * t) + 0.15f * n;
    (*right)[i] = 0.6f * std::sin(2.0f * 3.14159265f * 120.0f * t) - 0.25f * n;
  }
}

// Where the played signal starts in a recording: its first non-zero frame.
size_t signal_start(const std::vector<float>& recorded) {
  size_t start = 0;
  while (start < recorded.size() && recorded[start] == 0.0f) ++start;
  return start;
}

// Plays the signal through a running program, after `lead_in_seconds` of
// silence that it processes first, and keeps what came back, from the
// signal's first frame on, in out[0] and out[1].
testing::AssertionResult play_through(const JackServer& server, const std::string& client,
                                      const std::vector<float>& left, const std::vector<float>& right,
                                      std::vector<float> out[2], double lead_in_seconds = 0.0) {
  LoopClient loop(server, client);
  if (!loop.ok()) return testing::AssertionFailure() << "no loop through " << client;
  const size_t frames = left.size();
  if (!loop.play_and_record(left, right, frames + 32 * 256, static_cast<size_t>(lead_in_seconds * rate)))
    return testing::AssertionFailure() << "the recording through " << client << " did not finish";
  const size_t start = signal_start(loop.recorded(0));
  if (start + frames > loop.recorded(0).size())
    return testing::AssertionFailure() << "the signal did not come back from " << client;
  if (start % 256 != 0)
    return testing::AssertionFailure() << "output from " << client << " not aligned to whole buffers: " << start;
  for (int c = 0; c < 2; ++c)
    out[c].assign(loop.recorded(c).begin() + start, loop.recorded(c).begin() + start + frames);
  return testing::AssertionSuccess();
}

class StateProgram : public testing::Test {
protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("kd19-state-home-" + std::to_string(getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home);
    fs::create_directories(home);
    ASSERT_TRUE(server.start(rate, 256));
    control = server.open_client("kd19control");
    ASSERT_NE(control, nullptr);
  }
  void TearDown() override {
    if (control != nullptr) jack_client_close(control);
    server.stop();
    fs::remove_all(home);
  }

  fs::path settings_dir() const { return home / ".QuillmarDSP"; }
  fs::path state_file() const { return settings_dir() / "state_kd19_KD19"; }
  fs::path home_state_file() const { return home / ".state_kd19_KD19"; }

  // Runs the program without a display (and without HOME when asked) and
  // waits until it is past start-up: ports there, both stop signals watched.
  // JACK on a loaded machine now and then turns a new client away; only
  // that case is tried again.
  // command and client: another program than the one under test, and the
  // JACK client name it is expected to get.
  void start_program(ChildProcess& child, bool with_home = true,
                     const std::vector<std::string>& command = program.command(), const std::string& client = "KD19") {
    std::vector<std::string> argv{"env", "-u", "DISPLAY"};
    if (!with_home) {
      argv.push_back("-u");
      argv.push_back("HOME");
    }
    argv.insert(argv.end(), command.begin(), command.end());
    const std::string last_port = client + ":out-R";
    std::vector<std::string> env = server.client_environment();
    if (with_home) env.push_back("HOME=" + home.string());
    for (int attempt = 0; attempt < 3; ++attempt) {
      ASSERT_TRUE(child.start(argv, env));
      int status = 0;
      bool ended = false;
      for (int waited = 0; waited < 20000 && !ended; waited += 20) {
        if (jack_port_by_name(control, last_port.c_str()) != nullptr && child.wait_until_watching(SIGTERM, 0) &&
            child.wait_until_watching(SIGINT, 0))
          return;
        ended = child.wait(0, &status);
        kd19test::sleep_ms(20);
      }
      ASSERT_TRUE(ended) << "not ready in time\n" << child.output();
      ASSERT_NE(child.output().find("Failed to connect to JACK"), std::string::npos)
          << "ended with " << status << "\n"
          << child.output() << child.error_output();
    }
    FAIL() << "JACK refused the client three times";
  }
  static int exit_status(ChildProcess& child) {
    int status = -1;
    EXPECT_TRUE(child.wait(60000, &status)) << "the program did not stop";
    return status;
  }
  void stop_program(ChildProcess& child) {
    ASSERT_TRUE(child.send_signal(SIGTERM));
    EXPECT_EQ(exit_status(child), 0) << child.output();
  }
  void restart_server() {
    if (control != nullptr) jack_client_close(control);
    server.stop();
    ASSERT_TRUE(server.start(rate, 256));
    control = server.open_client("kd19control");
    ASSERT_NE(control, nullptr);
  }

  fs::path home;
  JackServer server;
  jack_client_t* control = nullptr;
};

TEST_F(StateProgram, EveryStopPathExitsZeroAndLeavesTheStateFile) {
  struct StopCase {
    const char* what;
    std::function<void(ChildProcess&)> stop;
  };
  std::vector<StopCase> cases = {
      {"SIGTERM", [](ChildProcess& c) { c.send_signal(SIGTERM); }},
      {"SIGINT", [](ChildProcess& c) { c.send_signal(SIGINT); }},
      {"server stopped",
       [this](ChildProcess&) {
         jack_client_close(control);  // our own client goes first
         control = nullptr;
         server.stop();
       }},
  };
  if (program.session)
    cases.push_back(
        {"session save and quit", [this](ChildProcess&) { EXPECT_TRUE(session_save_and_quit(control, home)); }});
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (!server.running()) restart_server();
    fs::remove_all(settings_dir());
    ChildProcess child;
    start_program(child);
    // Start-up made the folder; the file comes only at the end.
    EXPECT_TRUE(fs::is_directory(settings_dir()));
    EXPECT_FALSE(fs::exists(state_file()));
    c.stop(child);
    EXPECT_EQ(exit_status(child), 0) << child.output();
    EXPECT_EQ(read_text(state_file()), default_state_text);
    // Nothing else is left in the folder (no temporary file).
    EXPECT_EQ(std::distance(fs::directory_iterator(settings_dir()), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(home_state_file()));
  }
}

TEST_F(StateProgram, RestartRestoresTheProgramAndItsSound) {
  const CPlugProgram saved = custom_program(1.0f);
  fs::create_directories(settings_dir());
  ASSERT_TRUE(save_program(saved, state_file()));
  const std::string saved_text = read_text(state_file());
  ASSERT_NE(saved_text, default_state_text);

  ChildProcess child;
  start_program(child);
  // The sound is the core's with the restored settings applied after the
  // start-up ones (before the program watches its stop signals, which
  // start_program waits for), once 3 s of silence have run every ramp out.
  {
    const size_t frames = rate;
    std::vector<float> in_l, in_r, got[2];
    make_signal(frames, &in_l, &in_r);
    ASSERT_TRUE(play_through(server, "KD19", in_l, in_r, got, 3.0));

    CQvFx core;
    core.qv_srate(static_cast<float>(rate));
    core.qv_init();
    host_apply_startup_settings(core);
    for (int i = 0; i < CPlugProgram::value_count; ++i) {
      const int parameter = i < 9 ? i : host_param_effect_in;
      float v;
      ASSERT_TRUE(kd19_host_value(parameter, saved.get_value(i), &v));
      host_apply_parameter(core, parameter, v);
    }
    float ol, or_, ml, mr;
    for (int block = 0; block < 3 * static_cast<int>(rate) / 64; ++block) {  // 3 s of silence
      core.qv_recalc(64);
      for (int i = 0; i < 64; ++i) core.qv_prc(0.0f, 0.0f, &ol, &or_, &ml, &mr);
    }
    double worst = 0.0;
    float peak = 0.0f;
    for (size_t block = 0; block < frames; block += 64) {
      core.qv_recalc(64);
      for (size_t i = block; i < block + 64; ++i) {
        core.qv_prc(in_l[i], in_r[i], &ol, &or_, &ml, &mr);
        worst = std::max({worst, std::fabs(double(got[0][i]) - ol), std::fabs(double(got[1][i]) - or_)});
        peak = std::max(peak, std::fabs(ol));
      }
    }
    EXPECT_LT(worst, 1e-6);
    EXPECT_GT(peak, 0.01f);
  }
  stop_program(child);
  // The panel kept the restored values: they are saved back unchanged.
  EXPECT_EQ(read_text(state_file()), saved_text);
}

// The 32-bit tree runs these tests against kd19-i686: with the same state
// file and the same input it must sound like the 64-bit program this test
// comes from, started beside it on the same server.
TEST_F(StateProgram, SoundsLikeThisTreesProgramWithTheSameSettings) {
  const std::string reference = KD19_JACK_PROGRAM_PATH;
  if (program.path == reference) GTEST_SKIP() << "the program under test is this tree's own";
  // The first program started is KD19, the second KD19-01: each reads its own file.
  const fs::path second_state_file = settings_dir() / "state_kd19_KD19-01";
  fs::create_directories(settings_dir());
  ASSERT_TRUE(save_program(custom_program(1.0f), state_file()));
  ASSERT_TRUE(save_program(custom_program(1.0f), second_state_file));
  const std::string saved_text = read_text(state_file());

  ChildProcess reference_child, child;
  ASSERT_NO_FATAL_FAILURE(start_program(reference_child, true, {reference}));
  ASSERT_NO_FATAL_FAILURE(start_program(child, true, program.command(), "KD19-01"));
  const size_t frames = rate;
  std::vector<float> in_l, in_r, theirs[2], ours[2];
  make_signal(frames, &in_l, &in_r);
  // Each after 3 s of silence: every ramp to the loaded settings has finished.
  ASSERT_TRUE(play_through(server, "KD19", in_l, in_r, theirs, 3.0));
  ASSERT_TRUE(play_through(server, "KD19-01", in_l, in_r, ours, 3.0));
  double worst = 0.0;
  size_t worst_at = 0;
  float peak = 0.0f;
  for (int c = 0; c < 2; ++c) {
    for (size_t i = 0; i < frames; ++i) {
      const double d = std::fabs(double(ours[c][i]) - theirs[c][i]);
      if (d > worst) {
        worst = d;
        worst_at = i;
      }
      peak = std::max(peak, std::fabs(ours[c][i]));
    }
  }
  EXPECT_LT(worst, 1e-6) << "at frame " << worst_at;
  EXPECT_GT(peak, 0.01f) << "audio came through";

  stop_program(child);
  stop_program(reference_child);
  EXPECT_EQ(read_text(state_file()), saved_text);
  EXPECT_EQ(read_text(second_state_file), saved_text);
}

TEST_F(StateProgram, EffectSwitchedOutPassesTheInputsExactly) {
  fs::create_directories(settings_dir());
  ASSERT_TRUE(save_program(custom_program(0.0f), state_file()));
  ChildProcess child;
  start_program(child);
  {
    const size_t frames = rate / 2;
    std::vector<float> in_l, in_r, got[2];
    make_signal(frames, &in_l, &in_r);
    // After 2.5 s of silence the switch's fades are over and the core passes
    // its input through untouched.
    ASSERT_TRUE(play_through(server, "KD19", in_l, in_r, got, 2.5));
    size_t differing = 0;
    for (size_t i = 0; i < frames; ++i) differing += got[0][i] != in_l[i] || got[1][i] != in_r[i];
    EXPECT_EQ(differing, 0u);
  }
  // Without a display the program runs on and still stops in order.
  stop_program(child);
  if (KD19_JACK_EDITOR) {
    EXPECT_NE(child.output().find("** ERROR ** KD19: Unable to connect to X server\n"), std::string::npos)
        << child.output();
  }
}

TEST_F(StateProgram, WithoutHomeItWarnsRunsAndWritesNothing) {
  ChildProcess child;
  start_program(child, false);
  stop_program(child);
  const std::string out = child.output();
  const char* const warnings[] = {
      "*** WARNING *** KD19: create_settings_dir - $HOME appears not to be set cannot create dir\n",
      "*** WARNING *** KD19: load_last_state - $HOME does not appear to be set - cannot load last state\n",
      "*** WARNING *** KD19: save_last_state - $HOME does not appear to be set - cannot save last state\n",
  };
  size_t at = 0;
  for (const char* w : warnings) {
    const size_t found = out.find(w, at);
    EXPECT_NE(found, std::string::npos) << w << "\nin:\n" << out;
    at = found == std::string::npos ? at : found;
  }
  EXPECT_TRUE(fs::is_empty(home));
}

TEST_F(StateProgram, SettingsFolderRemovedWhileRunningFallsBackToHome) {
  ChildProcess first;
  start_program(first);
  ASSERT_TRUE(fs::is_directory(settings_dir()));
  fs::remove_all(settings_dir());
  stop_program(first);
  EXPECT_NE(
      first.output().find("*** WARNING *** KD19: save_last_state - .QuillmarDSP dir does not exist using $HOME\n"),
      std::string::npos)
      << first.output();
  EXPECT_EQ(read_text(home_state_file()), default_state_text);

  // The next start makes the folder again and reads the state from there,
  // not from the home folder.
  ASSERT_TRUE(save_program(custom_program(0.0f), home_state_file()));
  const std::string home_text = read_text(home_state_file());
  ChildProcess second;
  start_program(second);
  EXPECT_TRUE(fs::is_directory(settings_dir()));
  stop_program(second);
  EXPECT_EQ(read_text(state_file()), default_state_text);
  EXPECT_EQ(read_text(home_state_file()), home_text);
}

// Polls until the bit of a signal set line of /proc/<pid>/status is set
// ("SigBlk:" for the main thread's blocked set, "ShdPnd:" for signals sent to
// the process and waiting because every thread blocks them); true when it
// was within timeout_ms.
bool wait_for_signal_bit(pid_t pid, const char* field, int signal_number, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 5) {
    if (kd19test::status_has_signal(pid, field, signal_number)) return true;
    kd19test::sleep_ms(5);
  }
  return false;
}

// A stop asked for while JACK is still connecting the program: the server is
// frozen, so the program waits inside its connect; the signal must neither
// kill it nor get lost. Once the server runs again the program completes its
// start-up (loading the state), stops at once and saves what it loaded.
TEST_F(StateProgram, StopDuringStartUpIsHeldAndEndsInOrder) {
  fs::create_directories(settings_dir());
  ASSERT_TRUE(save_program(custom_program(0.0f), state_file()));
  const std::string saved_text = read_text(state_file());
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number == SIGTERM ? "SIGTERM" : "SIGINT");
    // JACK's connect gives up on a server that stays silent too long (the
    // program then says it could not connect and ends with 255): that is the
    // frozen server, not the program, and only that start is made again.
    for (int attempt = 0;; ++attempt) {
      ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
      ChildProcess child;
      std::vector<std::string> env = server.client_environment();
      env.push_back("HOME=" + home.string());
      std::vector<std::string> argv = program.command();
      argv.insert(argv.begin(), {"env", "-u", "DISPLAY"});
      ASSERT_TRUE(child.start(argv, env));
      // The program holds the stop signals from its first step on; it then
      // blocks in JACK's connect until the server runs again.
      const bool holding = wait_for_signal_bit(child.pid(), "SigBlk:", signal_number, 20000);
      EXPECT_TRUE(holding) << "the program did not get as far as holding its stop signals";
      kd19test::sleep_ms(100);
      child.send_signal(signal_number);
      // Pending for the process: no thread took it, so it has neither
      // killed the program nor been lost.
      const bool held = holding && wait_for_signal_bit(child.pid(), "ShdPnd:", signal_number, 5000);
      int status = -1;
      const bool ended_early = child.wait(0, &status);
      ASSERT_EQ(kill(server.pid(), SIGCONT), 0);
      if (!ended_early) status = exit_status(child);
      if (status == 255 && child.output().find("Failed to connect to JACK") != std::string::npos && attempt < 4)
        continue;
      EXPECT_TRUE(held) << "the signal was not held while JACK connected";
      EXPECT_FALSE(ended_early) << "ended with " << status << " before JACK answered";
      EXPECT_EQ(status, 0) << child.output() << child.error_output();
      break;
    }
    EXPECT_EQ(read_text(state_file()), saved_text);
    EXPECT_EQ(std::distance(fs::directory_iterator(settings_dir()), fs::directory_iterator()), 1);
  }
}

}  // namespace

namespace {

// Runs the program as the user under a jackd of the user's own (JACK serves
// only its own user's clients), stops it with SIGTERM once it is up, and
// tells how it ended and what it said on standard error.
std::string run_and_stop_as_normal_user(const std::vector<std::string>& command, const fs::path& home,
                                        const fs::path& scratch) {
  return as_normal_user([&] {
    setenv("TMPDIR", scratch.c_str(), 1);  // the fixtures' logs go where the user may write
    JackServer server;
    if (!server.start(rate, 256)) return std::string("jackd did not start");
    std::vector<std::string> argv{"env", "-u", "DISPLAY"};
    argv.insert(argv.end(), command.begin(), command.end());
    std::vector<std::string> env = server.client_environment();
    env.push_back("HOME=" + home.string());
    // JACK on a loaded machine now and then turns a new client away; only
    // that case is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      ChildProcess child;
      if (!child.start(argv, env)) return std::string("the program did not start");
      child.wait_until_watching(SIGTERM, 20000);
      child.send_signal(SIGTERM);
      int status = -1;
      if (!child.wait(60000, &status)) return "the program did not stop\n" + child.output();
      if (status != 0 && child.output().find("Failed to connect to JACK") != std::string::npos) continue;
      return "status " + std::to_string(status) + "\n" + child.error_output();
    }
    return std::string("JACK refused the client three times");
  });
}

}  // namespace

// A state file the user made read-only is theirs: the program run by a
// normal user (nobody when the test runs as root, since root writes over any
// mode) leaves it as it was when it stops, says why on standard error, and
// still exits 0.
TEST(StateProgramAsUser, ReadOnlyStateFileIsLeftAsItWasAtStop) {
  // Under /tmp, which the user can reach whatever TMPDIR and the checkout are.
  char pattern[] = "/tmp/kd19-state-user-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const fs::path home = dir / "home", settings = home / ".QuillmarDSP", state = settings / "state_kd19_KD19";
  fs::create_directories(settings);
  // The user runs a copy: the tree may lie in a folder only its owner enters.
  kd19test::ProgramUnderTest as_user = program;
  as_user.path = (dir / fs::path(program.path).filename()).string();
  fs::copy_file(program.path, as_user.path);
  // A state the program loads, written as the program never writes it
  // (short numbers), so that any rewrite shows.
  const std::string kept =
      "<preset><name>KD19_compressor</name><type>QuillmarDSP-JACK</type><plugin>KD19</plugin>"
      "<parameter><name>mode</name><value>0.1</value></parameter></preset>\n";
  std::ofstream(state) << kept;
  for (const fs::path& mine : {dir, home, settings, state, fs::path(as_user.path)})
    ASSERT_TRUE(give_to_normal_user(mine.string()));
  ASSERT_EQ(chmod(as_user.path.c_str(), 0755), 0);
  ASSERT_EQ(chmod(state.c_str(), 0444), 0);

  const std::string report = run_and_stop_as_normal_user(as_user.command(), home, dir);
  const std::string warning =
      "*** WARNING *** KD19: save_last_state - " + state.string() + " is read-only - last state not saved\n";
  EXPECT_EQ(report.rfind("status 0\n", 0), 0u) << report;
  EXPECT_NE(report.find(warning), std::string::npos) << report;
  EXPECT_EQ(read_text(state), kept);
  struct stat st {};
  ASSERT_EQ(stat(state.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(std::distance(fs::directory_iterator(settings), fs::directory_iterator()), 1) << "a temporary file stayed";
  fs::remove_all(dir);
}
