#include "jack_host.h"

#include "CQvFx.h"
#include "kd_flush_scope.h"
#include "command_line.h"
#include "host_panel.h"
#include "host_parameters.h"
#include "host_stop.h"
#include "program_state.h"
#include "session_command.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <ctime>

#if KD19_JACK_SESSION
// The session interface is deprecated in newer JACK headers but is what
// session managers still drive.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <jack/session.h>
#endif

#ifndef KD19_PROGRAM_NAME
#define KD19_PROGRAM_NAME "kd19-x86-64"
#endif

JackHostState g_jack_host;

namespace {

const char* const port_names[4] = {"in-L", "in-R", "out-L", "out-R"};
const unsigned long port_flags[4] = {JackPortIsInput, JackPortIsInput, JackPortIsOutput, JackPortIsOutput};

float* port_buffer(jack_port_t* port, jack_nframes_t nframes) {
  return port ? static_cast<float*>(jack_port_get_buffer(port, nframes)) : nullptr;
}

sigset_t quit_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // The terminal that started the program closing, or its user logging
  // out: the user is done with it, and expects the settings kept as on any
  // other stop. Unless the program was started not to mind a hang-up
  // (nohup): a blocked signal is held even when ignored, so watching it
  // would stop the program the user meant to outlive the terminal.
  struct sigaction hangup {};
  if (sigaction(SIGHUP, nullptr, &hangup) != 0 || hangup.sa_handler != SIG_IGN) sigaddset(&set, SIGHUP);
  return set;
}

// A Ctrl-C, SIGTERM or SIGHUP that comes during start-up (while JACK connects, or
// before the state is loaded) must neither kill the program nor be lost: it
// is held pending until the program watches for it, and then ends the loop
// at once, so the stop still saves what was loaded. Done before any thread
// exists, so JACK's threads inherit the block and never take the signal.
void hold_quit_signals() {
  const sigset_t set = quit_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// The signals stay blocked in every thread and the main loop reads them from
// a signalfd: no handler ever interrupts a thread, and one that comes while
// the program shuts down is simply left pending. (Under qemu-i386 a handler
// returning into a threaded 32-bit program even leaves the interrupted thread
// with another thread's identity; JACK's close then ended the main thread
// instead of its own, and the process never exited.)
void watch_quit_signals() {
  const sigset_t set = quit_signals();
  if (host_stop_watch_signals(set)) return;
  host_printf("*** WARNING *** KD19: cannot watch for Ctrl-C, SIGTERM and SIGHUP - they end the program at once\n");
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

#if KD19_JACK_SESSION
void jack_session_callback(jack_session_event_t* event, void*) {
  host_printf("** INFO ** RMQ-5D: JACK session callback\n");
  // An identifier that is not plain letters, digits and dashes is never
  // put into a command line: the save is reported as failed instead.
  char* command = session_restart_command(g_jack_host.restart_program, event->client_uuid);
  event->command_line = command;
  if (command == nullptr) event->flags = JackSessionSaveError;
  jack_session_reply(g_jack_host.client, event);
  if (event->type == JackSessionSaveAndQuit) host_request_stop();
  jack_session_event_free(event);
}
#endif

jack_client_t* open_client() {
  jack_client_t* client;
  if (g_jack_host.session_id[0] != '\0') {
    host_printf("\n** INFO ** RMX-5D: Using JACK Session ID :  %s\n", g_jack_host.session_id);
    client = jack_client_open(g_jack_host.client_name, JackSessionID, nullptr, g_jack_host.session_id);
  } else {
    client = jack_client_open(g_jack_host.client_name, JackNullOption, nullptr);
  }
  return client;
}

bool register_ports() {
  for (int i = 0; i < 4; ++i) {
    g_jack_host.ports[i] =
        jack_port_register(g_jack_host.client, port_names[i], JACK_DEFAULT_AUDIO_TYPE, port_flags[i], 0);
    if (g_jack_host.ports[i] == nullptr) {
      host_printf("** ERROR ** KD19: Failed to register JACK port %s\n", port_names[i]);
      return false;
    }
  }
  return true;
}

void create_core() {
  g_jack_host.sample_rate = static_cast<int>(jack_get_sample_rate(g_jack_host.client));
  g_jack_host.core = new CQvFx();
  g_jack_host.core->qv_srate(static_cast<float>(g_jack_host.sample_rate));
  g_jack_host.core->qv_init();
  host_apply_startup_settings(*g_jack_host.core);
}

// Set by the shutdown callback: the server has gone and the client is dead.
std::atomic<bool> g_server_gone{false};

// The server's notice that it is going may never come (the library can lose
// it when the server is killed outright): the process callback stamps each
// cycle, and when the stamps stop the main thread asks the server something,
// on a thread of its own since a server that is merely stopped never answers.
// Only an answer that says it is not there ends the program.
constexpr std::int64_t silence_before_probe_ns = 2000000000;
std::atomic<std::int64_t> g_last_cycle_ns{0};
enum : int { probe_idle, probe_running, probe_reached, probe_failed };
std::atomic<int> g_probe{probe_idle};

std::int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A request that goes to the server and changes nothing that matters: it
// fails at once when nothing listens on the other end.
void* probe_server(void*) {
  const bool reached = jack_recompute_total_latencies(g_jack_host.client) == 0;
  g_probe.store(reached ? probe_reached : probe_failed);
  return nullptr;
}

void start_probe() {
  g_probe.store(probe_running);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  if (pthread_create(&thread, &attr, probe_server, nullptr) != 0) g_probe.store(probe_idle);
  pthread_attr_destroy(&attr);
}

// Once, whether the notice or the probe tells it first.
void server_gone() {
  bool already = false;
  if (!g_server_gone.compare_exchange_strong(already, true)) return;
  host_printf("** INFO ** KD19: Kicked from JACK graph - shutting down :( \n");
  host_request_stop();
}

void close_client() {
  jack_client_close(g_jack_host.client);
  g_jack_host.client = nullptr;
  for (jack_port_t*& port : g_jack_host.ports) port = nullptr;
}

void delete_core() {
  delete g_jack_host.core;
  g_jack_host.core = nullptr;
}

// Deactivating and closing are requests the library sends to the server and
// waits for without a limit; a server that froze (stopped, or hanging) never
// answers. The program's stop must not hang on it, so the two run on a
// thread of their own and the program waits for them only so long. A
// server that answers does so within milliseconds.
constexpr int release_deadline_ms = 3000;

std::mutex g_release_lock;
std::condition_variable g_release_done;
bool g_released = false;

void* release_client(void*) {
  jack_deactivate(g_jack_host.client);
  close_client();
  std::lock_guard<std::mutex> l(g_release_lock);
  g_released = true;
  g_release_done.notify_all();
  return nullptr;
}

// True when the client was deactivated and closed in time. Otherwise the
// thread stays inside the library, and so may the process thread: the
// caller then touches neither the client nor the core again.
bool release_client_in_time() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attr, release_client, nullptr) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return false;
  std::unique_lock<std::mutex> l(g_release_lock);
  return g_release_done.wait_for(l, std::chrono::milliseconds(release_deadline_ms), [] { return g_released; });
}

}  // namespace

void host_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stdout, format, args);
  va_end(args);
  fflush(stdout);
}

int jack_process_callback(jack_nframes_t nframes, void*) {
  g_last_cycle_ns.store(monotonic_ns(), std::memory_order_relaxed);
  // The core's floating-point environment for the whole buffer: its own
  // per-call scopes then find it set and leave the registers alone.
  const KdFpScope env;
  const HostBuffers buffers{port_buffer(g_jack_host.ports[0], nframes), port_buffer(g_jack_host.ports[1], nframes),
                            port_buffer(g_jack_host.ports[2], nframes), port_buffer(g_jack_host.ports[3], nframes)};
  host_run_buffer(*g_jack_host.core, buffers, nframes, g_jack_host.meters);
  return 0;
}

void jack_shutdown_callback(void*) { server_gone(); }

void host_watch_server() {
  if (g_server_gone.load() || g_jack_host.client == nullptr) return;
  switch (g_probe.load()) {
    case probe_running:
      return;
    case probe_failed:
      server_gone();
      return;
    case probe_reached:
      // Alive but quiet (stopped, or between drivers): wait as long again.
      g_last_cycle_ns.store(monotonic_ns(), std::memory_order_relaxed);
      g_probe.store(probe_idle);
      return;
    default:
      break;
  }
  if (monotonic_ns() - g_last_cycle_ns.load(std::memory_order_relaxed) > silence_before_probe_ns) start_probe();
}

void host_parameter_callback(void*, int index, int, int, float* value) {
  if (value == nullptr || g_jack_host.core == nullptr) return;
  host_apply_parameter(*g_jack_host.core, index, *value);
}

int jack_host_main(int argc, char** argv) {
  std::strcpy(g_jack_host.client_name, "KD19");
  g_jack_host.zoom = 1.0f;
  g_jack_host.session_id[0] = '\0';
  host_stop_init();
  hold_quit_signals();

  CommandLineOptions options;
  switch (parse_command_line(argc, argv, &options)) {
    case CommandLineResult::help:
      host_printf("%s", command_line_usage_text());
      return 0;
    case CommandLineResult::error:
      host_printf("%s%s", command_line_error_text, command_line_usage_text());
      return 255;
    case CommandLineResult::run:
      break;
  }
  g_jack_host.zoom = options.zoom;
  std::memcpy(g_jack_host.session_id, options.session_id, sizeof g_jack_host.session_id);

  char executable[256];
  session_choose_program(session_running_executable(executable, sizeof executable) ? executable : nullptr,
                         KD19_PROGRAM_NAME, g_jack_host.restart_program, sizeof g_jack_host.restart_program);

  g_jack_host.client = open_client();
  if (g_jack_host.client == nullptr) {
    host_printf("** ERROR ** KD19: Failed to connect to JACK\n");
    return 255;
  }
  std::snprintf(g_jack_host.window_title, sizeof g_jack_host.window_title, "Zorovaz Ivivevazir:%s",
                jack_get_client_name(g_jack_host.client));

  jack_set_process_callback(g_jack_host.client, jack_process_callback, nullptr);
  jack_on_shutdown(g_jack_host.client, jack_shutdown_callback, nullptr);
#if KD19_JACK_SESSION
  jack_set_session_callback(g_jack_host.client, jack_session_callback, nullptr);
#endif
  // The process callback needs all four buffers: without them the program
  // would run deaf or mute, so a missing port ends it like a failed connect.
  if (!register_ports()) {
    close_client();
    return 255;
  }
  create_core();
  host_panel_start();
  // The editor holds the current program; without one, a record of our own.
  CProgramState program_state(host_parameter_callback, nullptr);
  CStateFileTarget* state_target = host_panel_state_target();
  if (state_target == nullptr) state_target = &program_state;

  if (jack_activate(g_jack_host.client) != 0) {
    host_printf("** ERROR ** KD19: Failed to activate the JACK client\n");
    close_client();
    host_panel_stop();
    delete_core();
    return 255;
  }
  g_last_cycle_ns.store(monotonic_ns());
  create_settings_dir();
  load_last_state(jack_get_client_name(g_jack_host.client), state_target);
  watch_quit_signals();
  host_panel_run();

  save_last_state(jack_get_client_name(g_jack_host.client), state_target);
  // Once the server has gone, the JACK library's own threads are still
  // winding down (its process thread reports the failure through the same
  // request channel); deactivating or closing then cancels such a thread
  // while it may hold that channel's lock, and the close waits on the lock
  // for ever. There is nothing left to release on a server that is gone, so
  // the dead client, and the core its process thread may still see, are left
  // to the process's exit. So is a client whose server a probe is still
  // waiting for (a stopped server): the probe's thread is inside the library.
  const bool server_gone = g_server_gone.load() || g_probe.load() == probe_running;
  const bool released = !server_gone && release_client_in_time();
  host_panel_stop();
  host_stop_unwatch_signals();
  if (released) {
    delete_core();
  } else if (!server_gone) {
    // The server did not answer: a thread is still inside the library and
    // waits for it. The stop is complete without it (state saved, window
    // gone); the process ends here rather than run its exit handlers
    // beside that thread, and the server drops the client with the process.
    host_printf("** INFO ** KD19: JACK server does not answer - leaving without it\n");
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}

#if KD19_JACK_SESSION
#pragma GCC diagnostic pop
#endif
