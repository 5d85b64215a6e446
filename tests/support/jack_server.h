// Test fixtures for JACK: a private jackd on the dummy backend, and a child
// program run with its output captured. Both are stopped by their own PID.
#pragma once

#include <jack/jack.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace kd19test {

// A jackd of our own: unique server name, dummy backend, no realtime
// scheduling. Clients reach it through its name only, and the library is
// never allowed to start a server of its own.
class JackServer {
public:
  JackServer() = default;
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;
  ~JackServer() { stop(); }

  // Starts jackd and waits until it answers; false (and nothing left
  // running) when it does not within a few seconds.
  bool start(unsigned rate = 48000, unsigned period = 256);
  // SIGTERM, then SIGKILL if it lingers; waits for it. Safe to repeat.
  void stop();

  const std::string& name() const { return name_; }
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }

  // A client of this server (null on failure); the caller closes it.
  jack_client_t* open_client(const char* client_name) const;

  // Environment a program under test needs to reach this server only.
  std::vector<std::string> client_environment() const;

  // A server name no server uses (for "no server" cases).
  static std::string unused_name();

private:
  enum class Launch { ready, busy, failed };
  Launch launch(unsigned rate, unsigned period);
  void remove_leftover_files() const;
  static void reclaim_stale_slots();

  std::string name_;
  std::string log_path_;
  pid_t pid_ = -1;
};

// A program run with extra environment, its standard output and error
// going to files that the test can read while it runs.
class ChildProcess {
public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env);
  bool send_signal(int signal_number) const;
  // True when the child exited (or was killed) within timeout_ms; *status
  // is its exit status, or 128 + signal number when a signal ended it.
  bool wait(int timeout_ms, int* status);
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  std::string output() const;        // standard output so far
  std::string error_output() const;  // standard error so far
  // Polls until the child has a handler installed for the signal (read
  // from /proc), i.e. it got far enough to catch it; true once it has.
  bool wait_until_catching(int signal_number, int timeout_ms) const;
  // Polls until the child reads the signal from a signalfd (the JACK
  // program's way of taking Ctrl-C and SIGTERM, read from /proc), i.e. it
  // got far enough to stop in order on it; true once it does.
  bool wait_until_watching(int signal_number, int timeout_ms) const;
  // Polls standard output for text; true once it appeared.
  bool wait_for_output(const std::string& text, int timeout_ms) const;

private:
  pid_t pid_ = -1;
  std::string out_path_, err_path_;
};

// Whether a signal set line of /proc/<pid>/status ("SigBlk:", "ShdPnd:",
// "SigCgt:", ...) has the signal.
bool status_has_signal(pid_t pid, const char* field, int signal_number);

// Polls until process pid has a handler for the signal installed (read from
// /proc); true once it has.
bool wait_until_catching(pid_t pid, int signal_number, int timeout_ms);
// Polls until process pid reads the signal from a signalfd (read from /proc);
// true once it does.
bool wait_until_watching(pid_t pid, int signal_number, int timeout_ms);

// The direct children of a process (from /proc), e.g. the program a
// wrapper script started.
std::vector<pid_t> child_pids(pid_t pid);

// Polls until a port of that full name exists; true when it does.
bool wait_for_port(jack_client_t* client, const std::string& port_name, int timeout_ms);

// Milliseconds sleep for polling loops.
void sleep_ms(int ms);

}  // namespace kd19test
