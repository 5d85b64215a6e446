/*
 * Keeps the stop request as an atomic flag plus a semaphore that wakes a waiting main thread;
 * pending signals read from the signalfd also set the flag.
 */
#include "host_stop.h"

#include <atomic>
#include <cerrno>
#include <semaphore.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

namespace {

sem_t stop_semaphore;
std::atomic<bool> stop_flag{false};
int signal_fd = -1;

// Takes every signal the signalfd holds; true when there was one.
bool take_signals() {
  bool taken = false;
  signalfd_siginfo info;
  while (signal_fd >= 0 && read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) taken = true;
  return taken;
}

}  // namespace

void host_stop_init() {
  stop_flag.store(false);
  sem_init(&stop_semaphore, 0, 0);
}

void host_request_stop() {
  stop_flag.store(true);
  sem_post(&stop_semaphore);
}

bool host_stop_watch_signals(const sigset_t& signals) {
  signal_fd = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
  return signal_fd >= 0;
}

void host_stop_unwatch_signals() {
  if (signal_fd >= 0) close(signal_fd);
  signal_fd = -1;
}

bool host_stop_requested() {
  if (take_signals()) stop_flag.store(true);
  return stop_flag.load();
}

bool host_wait_for_stop(int timeout_ms) {
  if (host_stop_requested()) return true;
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  // The timeout is split so tv_nsec stays below a second: 1500 ms adds 500000000 ns and 1 s, and
  // any overflow carries into tv_sec.
  deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
  deadline.tv_sec += timeout_ms / 1000 + deadline.tv_nsec / 1000000000L;
  deadline.tv_nsec %= 1000000000L;
  // Retries only on an interrupt; a timeout or a post falls through to the flag check.
  while (sem_timedwait(&stop_semaphore, &deadline) != 0 && errno == EINTR) {
  }
  return host_stop_requested();
}
