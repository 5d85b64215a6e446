// kd19-x86-64 end to end against a private jackd: ports, audio, stopping,
// session events and failures. The 32-bit tree runs it against kd19-i686
// (program_under_test.h).
#include "CQvFx.h"
#include "host_parameters.h"
#include "jack_server.h"
#include "program_under_test.h"
#include "session_command.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <jack/jack.h>
#include <jack/session.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <functional>
#include <set>
#include <string>
#include <vector>

using kd19test::ChildProcess;
using kd19test::JackServer;

namespace {

const kd19test::ProgramUnderTest program = kd19test::program_under_test(KD19_JACK_PROGRAM_PATH, KD19_JACK_SESSION);
const std::string fail_shim = KD19_JACK_FAIL_SHIM;
constexpr int buffer_frames = 256;

const char* const port_suffixes[4] = {"in-L", "in-R", "out-L", "out-R"};

// The program's own messages: without a display its panel reports that it
// cannot open (and the font engine its text encoding); these tests are about
// the JACK side and run without one.
std::string jack_output(const ChildProcess& child) {
  std::string out = child.output();
  for (const std::string panel_line :
       {"\nTRUX-UI: UI text - Using UTF-8 encoding\n", "** ERROR ** KD19: Unable to connect to X server\n"}) {
    const size_t at = out.find(panel_line);
    if (at != std::string::npos) out.erase(at, panel_line.size());
  }
  return out;
}

// Client names that own an "in-L" port, i.e. running instances of the program.
std::set<std::string> program_clients(jack_client_t* client) {
  std::set<std::string> names;
  if (const char** ports = jack_get_ports(client, ":in-L$", nullptr, 0)) {
    for (const char** p = ports; *p != nullptr; ++p) {
      const std::string full(*p);
      names.insert(full.substr(0, full.rfind(':')));
    }
    jack_free(ports);
  }
  return names;
}

// One generator and one recorder client, kept apart so that the graph runs
// generator -> program -> recorder without a feedback loop.
class AudioProbe {
public:
  AudioProbe(const JackServer& server, const std::string& tag) {
    gen_ = server.open_client(("kd19gen" + tag).c_str());
    rec_ = server.open_client(("kd19rec" + tag).c_str());
    if (gen_ == nullptr || rec_ == nullptr) return;
    for (int c = 0; c < 2; ++c) {
      const char* ch = c == 0 ? "L" : "R";
      gen_ports_[c] =
          jack_port_register(gen_, (std::string("out-") + ch).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
      rec_ports_[c] =
          jack_port_register(rec_, (std::string("in-") + ch).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    jack_set_process_callback(gen_, generate, this);
    jack_set_process_callback(rec_, record, this);
    ok_ = jack_activate(gen_) == 0 && jack_activate(rec_) == 0;
  }
  ~AudioProbe() {
    if (gen_ != nullptr) jack_client_close(gen_);
    if (rec_ != nullptr) jack_client_close(rec_);
  }
  bool ok() const { return ok_; }

  bool connect(const std::string& target) {
    const char* g = jack_get_client_name(gen_);
    const char* r = jack_get_client_name(rec_);
    return jack_connect(gen_, (std::string(g) + ":out-L").c_str(), (target + ":in-L").c_str()) == 0 &&
           jack_connect(gen_, (std::string(g) + ":out-R").c_str(), (target + ":in-R").c_str()) == 0 &&
           jack_connect(rec_, (target + ":out-L").c_str(), (std::string(r) + ":in-L").c_str()) == 0 &&
           jack_connect(rec_, (target + ":out-R").c_str(), (std::string(r) + ":in-R").c_str()) == 0;
  }

  // Records from the next cycle on, starts the signal one cycle later and
  // returns once record_frames frames are in.
  bool play_and_record(const std::vector<float>& left, const std::vector<float>& right, size_t record_frames) {
    signal_[0] = left;
    signal_[1] = right;
    recorded_[0].assign(record_frames, 0.0f);
    recorded_[1].assign(record_frames, 0.0f);
    rec_pos_ = 0;
    gen_pos_ = 0;
    rec_state_ = armed;
    while (rec_state_.load() == armed) kd19test::sleep_ms(1);
    gen_state_ = armed;
    for (int waited = 0; rec_state_.load() != done; waited += 5) {
      if (waited > 20000) return false;
      kd19test::sleep_ms(5);
    }
    return true;
  }
  const std::vector<float>& recorded(int channel) const { return recorded_[channel]; }

private:
  enum State { idle, armed, running, done };

  static int generate(jack_nframes_t n, void* arg) {
    auto* self = static_cast<AudioProbe*>(arg);
    if (self->gen_state_.load() == armed) self->gen_state_ = running;
    const bool on = self->gen_state_.load() == running;
    for (int c = 0; c < 2; ++c) {
      auto* out = static_cast<float*>(jack_port_get_buffer(self->gen_ports_[c], n));
      for (jack_nframes_t i = 0; i < n; ++i) {
        const size_t k = self->gen_pos_ + i;
        out[i] = on && k < self->signal_[c].size() ? self->signal_[c][k] : 0.0f;
      }
    }
    if (on) self->gen_pos_ += n;
    return 0;
  }

  static int record(jack_nframes_t n, void* arg) {
    auto* self = static_cast<AudioProbe*>(arg);
    if (self->rec_state_.load() == armed) self->rec_state_ = running;
    if (self->rec_state_.load() != running) return 0;
    for (int c = 0; c < 2; ++c) {
      auto* in = static_cast<const float*>(jack_port_get_buffer(self->rec_ports_[c], n));
      for (jack_nframes_t i = 0; i < n && self->rec_pos_ + i < self->recorded_[c].size(); ++i)
        self->recorded_[c][self->rec_pos_ + i] = in[i];
    }
    self->rec_pos_ += n;
    if (self->rec_pos_ >= self->recorded_[0].size()) self->rec_state_ = done;
    return 0;
  }

  jack_client_t* gen_ = nullptr;
  jack_client_t* rec_ = nullptr;
  jack_port_t* gen_ports_[2] = {};
  jack_port_t* rec_ports_[2] = {};
  bool ok_ = false;
  std::vector<float> signal_[2], recorded_[2];
  size_t gen_pos_ = 0, rec_pos_ = 0;
  std::atomic<State> gen_state_{idle}, rec_state_{idle};
};

// An impulse (to find the program's output in the recording), then material
// loud enough to make the limiter work, different on the two channels.
void make_signal(size_t frames, std::vector<float>* left, std::vector<float>* right) {
  left->assign(frames, 0.0f);
  right->assign(frames, 0.0f);
  (*left)[0] = 0.5f;
  (*right)[0] = -0.5f;
  uint32_t noise = 12345;
  for (size_t i = 2048; i < frames; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const float n = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
    const float t = static_cast<float>(i) / 48000.0f;
    const float burst = (i / 6000) % 2 == 0 ? 0.9f : 0.05f;
    (*left)[i] = burst * std::sin(2.0f * 3.14159265f * 440.0f * t) + 0.1f * n;
    (*right)[i] = 0.7f * std::sin(2.0f * 3.14159265f * 97.0f * t) - 0.2f * n;
  }
}

// The same signal through a core of our own, driven as the program drives
// it: start-up settings, then 256-frame buffers as blocks of 64.
void offline_run(const std::vector<float>& left, const std::vector<float>& right, std::vector<float>* out_left,
                 std::vector<float>* out_right, float core_rate) {
  CQvFx core;
  core.qv_srate(core_rate);
  core.qv_init();
  host_apply_startup_settings(core);
  out_left->assign(left.size(), 0.0f);
  out_right->assign(left.size(), 0.0f);
  float ml, mr;
  for (size_t block = 0; block < left.size(); block += 64) {
    core.qv_recalc(64);
    for (size_t i = block; i < block + 64; ++i)
      core.qv_prc(left[i], right[i], &(*out_left)[i], &(*out_right)[i], &ml, &mr);
  }
}

// Plays the test signal through one running instance and compares what
// comes back with the offline run, whose core runs at `core_rate`.
void expect_audio_matches_offline(const JackServer& server, const std::string& client, const std::string& tag,
                                  float core_rate = 48000.0f) {
  SCOPED_TRACE("through " + client);
  AudioProbe probe(server, tag);
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(probe.connect(client));
  const size_t frames = 48000 / buffer_frames * buffer_frames;
  std::vector<float> in_l, in_r, want_l, want_r;
  make_signal(frames, &in_l, &in_r);
  offline_run(in_l, in_r, &want_l, &want_r, core_rate);
  ASSERT_NE(want_l[0], 0.0f) << "the impulse must show at once";

  ASSERT_TRUE(probe.play_and_record(in_l, in_r, frames + 48 * buffer_frames));
  const std::vector<float>& got_l = probe.recorded(0);
  const std::vector<float>& got_r = probe.recorded(1);
  size_t start = 0;
  while (start < got_l.size() && got_l[start] == 0.0f) ++start;
  ASSERT_LT(start + frames, got_l.size()) << "the signal did not come back in time";
  EXPECT_EQ(start % buffer_frames, 0u) << "output must stay aligned to whole buffers";
  double worst = 0.0;
  size_t worst_at = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double d = std::max(std::fabs(got_l[start + i] - want_l[i]), std::fabs(got_r[start + i] - want_r[i]));
    if (d > worst) {
      worst = d;
      worst_at = i;
    }
  }
  EXPECT_LT(worst, 1e-6) << "at frame " << worst_at;
  float peak_out = 0;
  for (size_t i = 0; i < frames; ++i) peak_out = std::max(peak_out, std::fabs(got_l[start + i]));
  EXPECT_GT(peak_out, 0.01f) << "audio came through";
}

// Starts the program and waits until ready() holds. On a heavily loaded
// machine JACK now and then turns a new client away; the program then says
// it could not connect and ends, and only that case is started again.
testing::AssertionResult start_until(ChildProcess& child, const std::vector<std::string>& argv,
                                     const std::vector<std::string>& env, const std::function<bool()>& ready) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!child.start(argv, env)) return testing::AssertionFailure() << "cannot start " << argv[0];
    int status = 0;
    for (int waited = 0; waited < 10000; waited += 20) {
      if (ready()) return testing::AssertionSuccess();
      if (child.wait(0, &status)) break;
      kd19test::sleep_ms(20);
    }
    if (child.running()) return testing::AssertionFailure() << "not ready in time\n" << child.output();
    if (child.output().find("Failed to connect to JACK") == std::string::npos)
      return testing::AssertionFailure() << "ended with " << status << "\n" << child.output() << child.error_output();
  }
  return testing::AssertionFailure() << "JACK refused the client three times";
}

class JackProgram : public testing::Test {
protected:
  void SetUp() override {
    // The program keeps its state file under HOME: never the user's.
    static const std::string home = [] {
      char dir[] = "/tmp/kd19-jack-home-XXXXXX";
      return std::string(mkdtemp(dir) != nullptr ? dir : "/tmp");
    }();
    setenv("HOME", home.c_str(), 1);
    ASSERT_TRUE(server.start());
    control = server.open_client("kd19control");
    ASSERT_NE(control, nullptr);
  }
  void TearDown() override {
    if (control != nullptr) jack_client_close(control);
    server.stop();
  }
  // Starts the program on our server and waits until it runs: its ports
  // exist and it watches for SIGTERM and SIGINT (it starts to right after
  // loading its state).
  void start_program(ChildProcess& child, const std::vector<std::string>& args = {},
                     const std::string& expected_client = "KD19", const std::vector<std::string>& extra_env = {}) {
    const std::vector<std::string> argv = program.command(args);
    const std::string port = expected_client + ":out-R";
    std::vector<std::string> env = server.client_environment();
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    ASSERT_TRUE(start_until(child, argv, env, [&] { return jack_port_by_name(control, port.c_str()) != nullptr; }));
    ASSERT_TRUE(child.wait_until_watching(SIGTERM, 10000));
    ASSERT_TRUE(child.wait_until_watching(SIGINT, 10000));
  }
  static int exit_status(ChildProcess& child) {
    int status = -1;
    EXPECT_TRUE(child.wait(30000, &status)) << "the program did not stop";
    return status;
  }

  JackServer server;
  jack_client_t* control = nullptr;
};

TEST_F(JackProgram, RegistersFourAudioPortsAndASecondInstanceIsRenamed) {
  ChildProcess first, second;
  start_program(first);
  std::set<std::string> clients;
  ASSERT_TRUE(start_until(second, program.command(), server.client_environment(), [&] {
    clients = program_clients(control);
    return clients.size() >= 2;
  }));
  ASSERT_TRUE(second.wait_until_watching(SIGTERM, 10000));
  ASSERT_EQ(clients.size(), 2u) << second.output() << second.error_output();
  ASSERT_EQ(clients.count("KD19"), 1u);
  clients.erase("KD19");
  const std::string renamed = *clients.begin();
  EXPECT_NE(renamed.find("KD19"), std::string::npos) << renamed;
  ASSERT_TRUE(kd19test::wait_for_port(control, renamed + ":out-R", 5000));

  for (const std::string& client : {std::string("KD19"), renamed}) {
    for (int i = 0; i < 4; ++i) {
      const std::string name = client + ":" + port_suffixes[i];
      jack_port_t* port = jack_port_by_name(control, name.c_str());
      ASSERT_NE(port, nullptr) << name;
      EXPECT_STREQ(jack_port_type(port), JACK_DEFAULT_AUDIO_TYPE) << name;
      const int flags = jack_port_flags(port);
      EXPECT_EQ((flags & JackPortIsInput) != 0, i < 2) << name;
      EXPECT_EQ((flags & JackPortIsOutput) != 0, i >= 2) << name;
    }
  }
  expect_audio_matches_offline(server, "KD19", "a");
  expect_audio_matches_offline(server, renamed, "b");

  first.send_signal(SIGTERM);
  second.send_signal(SIGTERM);
  EXPECT_EQ(exit_status(first), 0);
  EXPECT_EQ(exit_status(second), 0);
  EXPECT_EQ(jack_output(first), "");
}

// A server that reports a rate the model is not built for (0, or a few Hz,
// which once crashed the process thread) gets the core at the nearest usable
// rate; the audio is what such a core gives.
TEST_F(JackProgram, HostileSampleRateRunsTheCoreAtAUsableRate) {
  for (unsigned rate : {0u, 4u}) {
    SCOPED_TRACE(rate);
    ChildProcess child;
    start_program(child, {}, "KD19",
                  {"LD_PRELOAD=" + fail_shim, "ASAN_OPTIONS=verify_asan_link_order=0",
                   "KD19_TEST_SAMPLE_RATE=" + std::to_string(rate)});
    expect_audio_matches_offline(server, "KD19", "rate" + std::to_string(rate), kd_usable_rate(float(rate)));
    child.send_signal(SIGTERM);
    EXPECT_EQ(exit_status(child), 0);
  }
}

TEST_F(JackProgram, StopsWithStatus0OnSignalsAndWhenTheServerGoes) {
  struct StopCase {
    const char* what;
    std::function<void(ChildProcess&, JackServer&)> stop;
    const char* output;
  };
  const std::vector<StopCase> cases = {
      {"SIGTERM", [](ChildProcess& c, JackServer&) { c.send_signal(SIGTERM); }, ""},
      {"SIGINT", [](ChildProcess& c, JackServer&) { c.send_signal(SIGINT); }, ""},
      {"server stopped", [](ChildProcess&, JackServer& s) { s.stop(); },
       "** INFO ** KD19: Kicked from JACK graph - shutting down :( \n"},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (!server.running()) {
      ASSERT_TRUE(server.start());
      control = server.open_client("kd19control");
      ASSERT_NE(control, nullptr);
    }
    ChildProcess child;
    start_program(child);
    if (*c.output != '\0') {  // the server goes: our own client goes first
      jack_client_close(control);
      control = nullptr;
    }
    c.stop(child, server);
    EXPECT_EQ(exit_status(child), 0);
    EXPECT_EQ(jack_output(child), c.output);
  }
}

namespace {

// The word the main thread of a process waits on in a futex call now, as
// /proc gives it ("" when it waits on none): in the program's loop, the
// semaphore that a stop request posts.
std::string main_thread_futex(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/syscall");
  std::string number, word;
  if (!(in >> number >> word)) return "";
  // futex on x86-64; futex and futex_time64 of a 32-bit program
  return number == "202" || number == "240" || number == "422" ? word : "";
}

// Polls until the main thread waits on `word` (or, when word is empty, on
// the same word twice in a row, which it returns).
std::string wait_for_main_thread_futex(pid_t pid, const std::string& word, int timeout_ms) {
  std::string last;
  for (int waited = 0; waited < timeout_ms; waited += 5) {
    const std::string now = main_thread_futex(pid);
    if (!now.empty() && (now == word || (word.empty() && now == last))) return now;
    last = now;
    kd19test::sleep_ms(5);
  }
  return "";
}

int thread_count(pid_t pid) {
  std::error_code ec;
  int n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

}  // namespace

// The server's notice that it is going can be lost (the library then only
// complains, and audio is dead): the notice is held back here, and the
// program must find out by itself once its process cycles stop, and stop as
// on the notice, with its state saved and status 0. A server that is only
// stopped for a while is not gone: the program waits for it and runs on.
TEST_F(JackProgram, NoticesTheServerGoneWhenItsNoticeNeverComes) {
  const std::vector<std::string> held = {"LD_PRELOAD=" + fail_shim, "ASAN_OPTIONS=verify_asan_link_order=0",
                                         "KD19_TEST_HOLD_SHUTDOWN=1"};
  const std::filesystem::path state = std::filesystem::path(std::getenv("HOME")) / ".QuillmarDSP/state_kd19_KD19";

  {
    SCOPED_TRACE("server stopped for a while");
    ChildProcess child;
    start_program(child, {}, "KD19", held);
    const int threads = thread_count(child.pid());
    ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
    // The program asks the stopped server (on a thread of its own) ...
    bool asked = false;
    for (int waited = 0; waited < 20000 && !asked; waited += 20) {
      asked = thread_count(child.pid()) > threads;
      kd19test::sleep_ms(20);
    }
    kill(server.pid(), SIGCONT);
    EXPECT_TRUE(asked) << "no question to the silent server";
    // ... and runs on once it answers.
    expect_audio_matches_offline(server, "KD19", "resumed");
    child.send_signal(SIGTERM);
    EXPECT_EQ(exit_status(child), 0);
    EXPECT_EQ(jack_output(child), "");
  }

  SCOPED_TRACE("server killed");
  std::filesystem::remove(state);
  ChildProcess child;
  start_program(child, {}, "KD19", held);
  jack_client_close(control);
  control = nullptr;
  ASSERT_EQ(kill(server.pid(), SIGKILL), 0);
  int status = -1;
  EXPECT_TRUE(child.wait(30000, &status)) << "the program ran on without its server";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(jack_output(child), "** INFO ** KD19: Kicked from JACK graph - shutting down :( \n");
  EXPECT_TRUE(std::filesystem::exists(state)) << "state not saved";
}

// Stopped just after its server froze (before the program's own silence
// probe would notice anything), the program must not wait for the server's
// answer to its goodbye: it saves its state and ends with status 0 while the
// server is still stopped.
TEST_F(JackProgram, StopsWhileItsServerIsFrozen) {
  const std::filesystem::path state = std::filesystem::path(std::getenv("HOME")) / ".QuillmarDSP/state_kd19_KD19";
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number == SIGTERM ? "SIGTERM" : "SIGINT");
    if (!server.running()) {
      ASSERT_TRUE(server.start());
    }
    if (control == nullptr) control = server.open_client("kd19control");
    ASSERT_NE(control, nullptr);
    std::filesystem::remove(state);
    ChildProcess child;
    start_program(child);
    // Our own client goes first: the library's close of a client that the
    // thawed server may have given up on can take a long while.
    jack_client_close(control);
    control = nullptr;
    ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
    child.send_signal(signal_number);
    int status = -1;
    const bool ended = child.wait(30000, &status);
    kill(server.pid(), SIGCONT);
    EXPECT_TRUE(ended) << "the program waits for its frozen server";
    if (!ended) {
      EXPECT_TRUE(child.wait(30000, &status)) << "not even once the server runs again";
    }
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::filesystem::exists(state)) << "state not saved";
    server.stop();  // a thawed server is slow to take new clients
  }
}

TEST_F(JackProgram, AnswersSessionEventsAndQuitsOnSaveAndQuit) {
  if (!program.session) GTEST_SKIP() << "built without the session interface";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kd19-session-" + server.name());
  std::filesystem::create_directories(dir);
  const std::string session_dir = dir.string() + "/";

  ChildProcess child;
  start_program(child);
  char resolved[4096];
  ASSERT_NE(realpath(program.path.c_str(), resolved), nullptr);
  char expected_program[256];
  session_choose_program(resolved, "kd19-x86-64", expected_program, sizeof expected_program);
  ASSERT_EQ(expected_program[0], '/') << "the test program's path should be usable";

  // Idle, the program's main thread waits for a stop request in its loop.
  const std::string loop_wait = wait_for_main_thread_futex(child.pid(), "", 30000);
  ASSERT_NE(loop_wait, "") << "the program's main thread is not seen waiting in its loop";
  for (jack_session_event_type_t type : {JackSessionSave, JackSessionSave, JackSessionSaveAndQuit}) {
    jack_session_command_t* replies = jack_session_notify(control, "KD19", type, session_dir.c_str());
    ASSERT_NE(replies, nullptr);
    int answered = 0;
    for (jack_session_command_t* r = replies; r->uuid != nullptr; ++r) {
      if (std::string(r->client_name) != "KD19") continue;
      ++answered;
      EXPECT_EQ(std::string(r->command), std::string(expected_program) + " -s " + r->uuid);
      EXPECT_EQ(r->flags & JackSessionSaveError, 0);
    }
    jack_session_commands_free(replies);
    EXPECT_EQ(answered, 1);
    // A plain save only replies. The program takes one session event at a
    // time, so once the second is answered the first has been dealt with
    // whole; a stop it asked for would have ended the main thread's waits
    // for one (the request posts the semaphore it waits on), so the main
    // thread waiting there again shows that none was asked for.
    if (type == JackSessionSave) {
      EXPECT_EQ(wait_for_main_thread_futex(child.pid(), loop_wait, 30000), loop_wait) << "a plain save only replies";
    }
  }
  EXPECT_EQ(exit_status(child), 0);
  EXPECT_EQ(jack_output(child),
            "** INFO ** RMQ-5D: JACK session callback\n"
            "** INFO ** RMQ-5D: JACK session callback\n"
            "** INFO ** RMQ-5D: JACK session callback\n");
  std::filesystem::remove_all(dir);
}

TEST_F(JackProgram, OpensWithTheSessionIdentifierItIsGiven) {
  ChildProcess child;
  start_program(child, {"-s", "4711"});
  char* uuid = jack_get_uuid_for_client_name(control, "KD19");
  ASSERT_NE(uuid, nullptr);
  EXPECT_STREQ(uuid, "4711");
  jack_free(uuid);
  child.send_signal(SIGTERM);
  EXPECT_EQ(exit_status(child), 0);
  EXPECT_EQ(jack_output(child), "\n** INFO ** RMX-5D: Using JACK Session ID :  4711\n");
}

TEST_F(JackProgram, FailedPortOrActivationEndsWithAnErrorAndStatus255) {
  struct FailCase {
    const char* env;
    const char* output;
    bool turned_away_first;  // the first start finds the server as if starved
  };
  const std::vector<FailCase> cases = {
      {"KD19_TEST_FAIL_PORT=in-L", "** ERROR ** KD19: Failed to register JACK port in-L\n", false},
      {"KD19_TEST_FAIL_PORT=out-R", "** ERROR ** KD19: Failed to register JACK port out-R\n", false},
      {"KD19_TEST_FAIL_ACTIVATE=1", "** ERROR ** KD19: Failed to activate the JACK client\n", false},
      {"KD19_TEST_FAIL_PORT=in-R", "** ERROR ** KD19: Failed to register JACK port in-R\n", true},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.env << (c.turned_away_first ? ", turned away first" : ""));
    std::vector<std::string> env = server.client_environment();
    env.push_back("LD_PRELOAD=" + fail_shim);
    // A sanitizer build wants its runtime first; the shim only wraps a few calls.
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    env.push_back(c.env);
    const std::string turned_away_mark = std::string(std::getenv("HOME")) + "/turned-away-" + server.name();
    std::remove(turned_away_mark.c_str());
    if (c.turned_away_first) env.push_back("KD19_TEST_TURN_AWAY_ONCE=" + turned_away_mark);
    // A starved server may turn the client away before the fault is reached;
    // the program then says it could not connect. Only that is started
    // again, after a client of ours has been let in (the server answers);
    // whatever else it says is judged.
    const std::string turned_away = "** ERROR ** KD19: Failed to connect to JACK\n";
    ChildProcess child;
    int status = -1;
    for (int attempt = 0; attempt < 5; ++attempt) {
      jack_client_t* answered = server.open_client("kd19answers");
      ASSERT_NE(answered, nullptr) << "the server lets no client in";
      jack_client_close(answered);
      ASSERT_TRUE(child.start(program.command(), env));
      status = exit_status(child);
      if (status != 255 || jack_output(child) != turned_away) break;
    }
    EXPECT_EQ(status, 255);
    EXPECT_EQ(jack_output(child), c.output);
    EXPECT_TRUE(program_clients(control).empty()) << "the client is closed";
    std::remove(turned_away_mark.c_str());
  }
}

// Cases that end before any server is needed.
TEST(JackProgramAlone, ExitStatusesWithoutAServer) {
  struct AloneCase {
    std::vector<std::string> args;
    int status;
    std::string output_start;
  };
  const std::vector<AloneCase> cases = {
      {{}, 255, "** ERROR ** KD19: Failed to connect to JACK\n"},
      {{"-z", "1.5", "-s", "99"},
       255,
       "\n** INFO ** RMX-5D: Using JACK Session ID :  99\n"
       "** ERROR ** KD19: Failed to connect to JACK\n"},
      {{"-z"}, 255, "\n** ERROR ** RMX-5D: Error parsing some command line options.\n\n\n *****"},
      {{"-s"}, 255, "\n** ERROR ** RMX-5D: Error parsing some command line options.\n\n\n *****"},
      {{"-z", "2", "-?"}, 0, "\n *****************************************\n"},
  };
  for (const AloneCase& c : cases) {
    const std::vector<std::string> argv = program.command(c.args);
    ChildProcess child;
    ASSERT_TRUE(child.start(argv, {"JACK_DEFAULT_SERVER=" + JackServer::unused_name(), "JACK_NO_START_SERVER=1"}));
    int status = -1;
    ASSERT_TRUE(child.wait(10000, &status));
    EXPECT_EQ(status, c.status) << argv.size();
    const std::string out = child.output();
    EXPECT_EQ(out.substr(0, c.output_start.size()), c.output_start);
    if (c.output_start.find("*****") != std::string::npos)
      EXPECT_NE(out.find("rmx-5d-x86-64 -s 1234 -z 1.25"), std::string::npos) << out;
    else
      EXPECT_EQ(out, c.output_start);
  }
}

}  // namespace

// A jackd killed outright keeps its slot in JACK's server registry, which
// has only a few; enough of them and no test could start a server. The
// fixture frees the slots of its own vanished servers before it starts one.
TEST(JackRegistry, ASlotLeftByAKilledServerIsFreedByTheNextStart) {
  auto registry_holds = [](const std::string& name) {
    std::ifstream in("/dev/shm/jack-shm-registry", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.find(":" + name + ":") != std::string::npos;
  };
  const std::string name = "kd19test-" + std::to_string(getpid()) + "-killed";
  ChildProcess jackd;
  ASSERT_TRUE(jackd.start({"jackd", "-n", name, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256"},
                          {"JACK_NO_AUDIO_RESERVATION=1"}));
  for (int i = 0; i < 200 && !registry_holds(name); ++i) kd19test::sleep_ms(50);
  ASSERT_TRUE(registry_holds(name)) << jackd.error_output();
  int status = 0;
  ASSERT_TRUE(jackd.send_signal(SIGKILL));
  ASSERT_TRUE(jackd.wait(5000, &status));
  ASSERT_TRUE(registry_holds(name)) << "a killed jackd's slot is expected to stay taken";

  JackServer server;
  ASSERT_TRUE(server.start());
  EXPECT_FALSE(registry_holds(name));
}
