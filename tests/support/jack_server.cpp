#include "jack_server.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace kd19test {

namespace {

std::atomic<int> name_counter{0};

void quiet_jack_message(const char*) {}

std::string temp_path(const char* tag) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/kd19-" + tag + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  if (fd < 0) return std::string();
  close(fd);
  return std::string(buffer.data());
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// environ with the KEY=VALUE entries of extra replacing or adding to it.
std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string key = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& x : extra) replaced = replaced || x.compare(0, key.size(), key) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char*> c_strings(std::vector<std::string>& words) {
  std::vector<char*> out;
  for (std::string& w : words) out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

// Spawns argv[0] (searched on PATH) with stdout and stderr into files. The
// child gets SIGTERM when the test process dies, so a test killed by its
// timeout leaves no server behind holding one of JACK's few registry slots
// (SIGTERM, not SIGKILL: jackd frees its slot when it stops in order).
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, const std::string& out,
            const std::string& err) {
  std::vector<char*> args = c_strings(argv);
  std::vector<char*> envp = c_strings(env);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;  // the child's pid, or -1
  // Child: only async-signal-safe calls until exec.
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
  const int in_fd = open("/dev/null", O_RDONLY);
  const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err_fd = err == out ? out_fd : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in_fd < 0 || out_fd < 0 || err_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0)
    _exit(127);
  execvpe(args[0], args.data(), envp.data());
  _exit(127);
}

// Waits for pid up to timeout_ms; true and *status when it ended.
bool wait_pid(pid_t pid, int timeout_ms, int* status) {
  for (int waited = 0;; waited += 5) {
    int raw = 0;
    const pid_t r = waitpid(pid, &raw, WNOHANG);
    if (r == pid) {
      *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return true;
    }
    if (r < 0 && errno != EINTR) return false;
    if (waited >= timeout_ms) return false;
    sleep_ms(5);
  }
}

}  // namespace

void sleep_ms(int ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

std::string JackServer::unused_name() {
  return "kd19test-none-" + std::to_string(getpid()) + "-" + std::to_string(name_counter++);
}

bool JackServer::start(unsigned rate, unsigned period) {
  stop();
  jack_set_error_function(quiet_jack_message);
  jack_set_info_function(quiet_jack_message);
  name_ = "kd19test-" + std::to_string(getpid()) + "-" + std::to_string(name_counter++);
  log_path_ = temp_path("jackd");
  reclaim_stale_slots();
  // JACK allows only a few servers per machine at once; when other tests
  // hold them all, wait for one to finish rather than fail.
  for (int attempt = 0; attempt < 60; ++attempt) {
    switch (launch(rate, period)) {
      case Launch::ready:
        return true;
      case Launch::busy:
        reclaim_stale_slots();
        sleep_ms(500);
        continue;
      case Launch::failed:
        break;
    }
    break;
  }
  std::fprintf(stderr, "jackd %s did not start:\n%s\n", name_.c_str(), read_file(log_path_).c_str());
  stop();
  return false;
}

JackServer::Launch JackServer::launch(unsigned rate, unsigned period) {
  // Synchronous mode and a generous client timeout: on a loaded test
  // machine a slow client is waited for, never skipped for a cycle or
  // thrown out of the graph, so audio checks stay exact.
  pid_ = spawn({"jackd", "-n", name_, "--no-realtime", "-S", "-t", "5000", "-d", "dummy", "-r", std::to_string(rate),
                "-p", std::to_string(period)},
               merged_environment({"JACK_NO_AUDIO_RESERVATION=1", "JACK_NO_START_SERVER=1"}), log_path_, log_path_);
  if (pid_ <= 0) {
    pid_ = -1;
    return Launch::failed;
  }
  for (int tries = 0; tries < 200; ++tries) {
    int status = 0;
    if (wait_pid(pid_, 0, &status)) {
      pid_ = -1;
      // Every slot of the server registry is taken (jackd ends with
      // status 2, or with the message, depending on where it notices).
      const bool full =
          status == 2 || read_file(log_path_).find("Too many servers already active") != std::string::npos;
      return full ? Launch::busy : Launch::failed;
    }
    jack_status_t probe_status;
    if (jack_client_t* probe =
            jack_client_open("kd19probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                             &probe_status, name_.c_str())) {
      jack_client_close(probe);
      return Launch::ready;
    }
    sleep_ms(50);
  }
  return Launch::failed;
}

void JackServer::stop() {
  if (pid_ > 0) {
    int status = 0;
    kill(pid_, SIGTERM);
    if (!wait_pid(pid_, 20000, &status)) {
      kill(pid_, SIGKILL);
      wait_pid(pid_, 5000, &status);
    }
    pid_ = -1;
    // A jackd that did not end cleanly (stopped while clients are still
    // attached it now and then dies of SIGPIPE) leaves its slot in JACK's
    // server registry, which holds only a few; a server of the same name
    // frees the slot again when it starts and ends.
    if (status != 0 && launch(48000, 256) == Launch::ready) {
      kill(pid_, SIGTERM);
      wait_pid(pid_, 20000, &status);
    }
    pid_ = -1;
    remove_leftover_files();
  }
  if (!log_path_.empty()) {
    unlink(log_path_.c_str());
    log_path_.clear();
  }
}

// JACK's server registry (a shared-memory file of a few slots, each the
// server's pid and "jack-<uid>:<name>:") keeps the slot of a jackd that died
// without stopping in order (killed outright, or with the test process) for
// good: only a server of the same name frees it, by starting and stopping.
// For every slot of one of our test servers whose jackd is gone, start and
// stop a server of that name, so that the slots do not run out over many
// test runs. Other servers' slots are left alone.
void JackServer::reclaim_stale_slots() {
  const std::string registry = read_file("/dev/shm/jack-shm-registry");
  const std::string mark = ":kd19test-";
  std::vector<std::string> stale;
  for (size_t at = registry.find(mark); at != std::string::npos; at = registry.find(mark, at + 1)) {
    const size_t field = registry.rfind("jack-", at);
    if (field == std::string::npos || at - field > 16 || field < sizeof(int32_t)) continue;
    int32_t pid = 0;
    std::memcpy(&pid, registry.data() + field - sizeof pid, sizeof pid);
    const size_t end = registry.find_first_of(std::string(":\0", 2), at + 1);
    const bool gone = pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
    if (gone && end != std::string::npos && end - at < 64) stale.push_back(registry.substr(at + 1, end - at - 1));
  }
  for (const std::string& name : stale) {
    JackServer reclaim;
    reclaim.name_ = name;
    reclaim.log_path_ = temp_path("jackd");
    if (reclaim.launch(48000, 256) != Launch::ready)
      reclaim.pid_ = -1;  // another test got there first, or no slot: nothing to stop
    reclaim.stop();
  }
}

// Semaphores and sockets that clients of a vanished server could not remove.
void JackServer::remove_leftover_files() const {
  const std::string marks[] = {"jack_sem.", "jack_" + name_ + "_"};
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
    const std::string file = entry.path().filename().string();
    const bool sem =
        file.compare(0, marks[0].size(), marks[0]) == 0 && file.find("_" + name_ + "_") != std::string::npos;
    const bool socket = file.compare(0, marks[1].size(), marks[1]) == 0;
    if (sem || socket) std::filesystem::remove(entry.path(), ec);
  }
}

jack_client_t* JackServer::open_client(const char* client_name) const {
  // On a loaded machine a server that just answered can still turn a new
  // client away now and then; a few tries ride that out.
  for (int attempt = 0;; ++attempt) {
    jack_status_t status;
    jack_client_t* client = jack_client_open(
        client_name, static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, name_.c_str());
    if (client != nullptr || attempt >= 20 || pid_ <= 0) return client;
    sleep_ms(100);
  }
}

std::vector<std::string> JackServer::client_environment() const {
  return {"JACK_DEFAULT_SERVER=" + name_, "JACK_NO_START_SERVER=1"};
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    int status = 0;
    kill(pid_, SIGKILL);
    wait_pid(pid_, 5000, &status);
  }
  if (!out_path_.empty()) unlink(out_path_.c_str());
  if (!err_path_.empty()) unlink(err_path_.c_str());
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
  if (out_path_.empty()) out_path_ = temp_path("out");
  if (err_path_.empty()) err_path_ = temp_path("err");
  pid_ = spawn(argv, merged_environment(extra_env), out_path_, err_path_);
  return pid_ > 0;
}

bool ChildProcess::send_signal(int signal_number) const { return pid_ > 0 && kill(pid_, signal_number) == 0; }

bool ChildProcess::wait(int timeout_ms, int* status) {
  if (pid_ <= 0) return false;
  if (!wait_pid(pid_, timeout_ms, status)) return false;
  pid_ = -1;
  return true;
}

std::string ChildProcess::output() const { return read_file(out_path_); }

std::string ChildProcess::error_output() const { return read_file(err_path_); }

bool ChildProcess::wait_until_catching(int signal_number, int timeout_ms) const {
  return kd19test::wait_until_catching(pid_, signal_number, timeout_ms);
}

bool ChildProcess::wait_until_watching(int signal_number, int timeout_ms) const {
  return kd19test::wait_until_watching(pid_, signal_number, timeout_ms);
}

namespace {

// Whether a "<key>\t<hex signal set>" line of a /proc file has the signal.
bool signal_set_line_has(const std::string& text, const char* key, int signal_number) {
  std::istringstream lines(text);
  const size_t length = std::strlen(key);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, length, key) == 0 &&
        (std::strtoull(line.c_str() + length, nullptr, 16) >> (signal_number - 1)) & 1)
      return true;
  }
  return false;
}

bool has_signalfd_for(pid_t pid, int signal_number) {
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fdinfo", ec))
    if (signal_set_line_has(read_file(fd.path().string()), "sigmask:", signal_number)) return true;
  return false;
}

// Polls until holds() or timeout_ms passed; true when it held.
bool poll_until(const std::function<bool()>& holds, int timeout_ms) {
  for (int waited = 0;; waited += 5) {
    if (holds()) return true;
    if (waited >= timeout_ms) return false;
    sleep_ms(5);
  }
}

}  // namespace

bool status_has_signal(pid_t pid, const char* field, int signal_number) {
  return signal_set_line_has(read_file("/proc/" + std::to_string(pid) + "/status"), field, signal_number);
}

bool wait_until_catching(pid_t pid, int signal_number, int timeout_ms) {
  return poll_until([&] { return status_has_signal(pid, "SigCgt:", signal_number); }, timeout_ms);
}

bool wait_until_watching(pid_t pid, int signal_number, int timeout_ms) {
  return poll_until([&] { return has_signalfd_for(pid, signal_number); }, timeout_ms);
}

std::vector<pid_t> child_pids(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code ec;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::istringstream list(read_file(task.path().string() + "/children"));
    long child;
    while (list >> child) children.push_back(static_cast<pid_t>(child));
  }
  return children;
}

bool ChildProcess::wait_for_output(const std::string& text, int timeout_ms) const {
  for (int waited = 0;; waited += 20) {
    if (output().find(text) != std::string::npos) return true;
    if (waited >= timeout_ms) return false;
    sleep_ms(20);
  }
}

bool wait_for_port(jack_client_t* client, const std::string& port_name, int timeout_ms) {
  for (int waited = 0;; waited += 20) {
    if (jack_port_by_name(client, port_name.c_str()) != nullptr) return true;
    if (waited >= timeout_ms) return false;
    sleep_ms(20);
  }
}

}  // namespace kd19test
