/*
 * Runs one program on a pseudo-terminal made by forkpty and tracks it through two fields: `pid`
 * for the child and `fd` for the terminal's master side. `start` must succeed before reading or
 * writing does anything. Reads wait on `poll` with a time limit and writes loop until every byte
 * is written. `reap` waits until a deadline and then hangs up, kills and waits for a child still
 * running. The destructor reaps with no grace period and then closes the terminal.
 */
#include "installer_pty.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

extern char** environ;

long long pty_now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // Whole seconds and the nanosecond remainder, both in milliseconds: 5 s and 250000000 ns give
  // 5250.
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

CPtyChild::~CPtyChild() {
  // A zero timeout means one non-blocking check; a child still running is killed and waited for,
  // so none is left unreaped.
  if (pid > 0) reap(0);
  close_terminal();
}

bool CPtyChild::start(const char* path, const char* const* argv, const char* const* envp) {
  // Everything the child needs is made before the fork: between fork and exec
  // a threaded program may only make async-signal-safe calls.
  static char c_locale[] = "LC_ALL=C";
  std::vector<char*> env;
  if (envp) {
    for (const char* const* e = envp; *e; ++e) env.push_back(const_cast<char*>(*e));
  } else {
    // Any inherited LC_ALL entry is dropped so that the single one appended below is the only one
    // the child sees.
    for (char** e = environ; e && *e; ++e)
      if (std::strncmp(*e, "LC_ALL=", 7) != 0) env.push_back(*e);
    env.push_back(c_locale);
  }
  // execve takes a null-terminated array; the pointers still refer to `envp`, `environ` or the
  // static string.
  env.push_back(nullptr);

  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child < 0) return false;
  if (child == 0) {
    execve(path, const_cast<char* const*>(argv), env.data());
    // _exit skips atexit handlers and flushing stdio buffers copied from the parent; 255 marks a
    // failed exec.
    _exit(255);
  }
  pid = child;
  fd = master;
  return true;
}

int CPtyChild::read_some(char* buffer, int size, int timeout_ms) {
  if (fd < 0 || size <= 0) return -1;
  pollfd p{fd, POLLIN, 0};
  int r;
  do {
    // A negative timeout polls once without waiting; after EINTR the poll restarts with the full
    // timeout.
    r = poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  if (r == 0) return 0;
  ssize_t n;
  do {
    n = read(fd, buffer, static_cast<std::size_t>(size));
  } while (n < 0 && errno == EINTR);
  // EIO: every slave descriptor is closed, the child has ended.
  return n > 0 ? static_cast<int>(n) : -1;
}

bool CPtyChild::write_all(const void* data, std::size_t length) {
  const char* p = static_cast<const char*>(data);
  // After close_terminal the loop stops and any bytes left make the result false.
  while (length > 0 && fd >= 0) {
    const ssize_t n = write(fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write is treated as failure so the loop cannot spin.
    if (n <= 0) return false;
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return length == 0;
}

bool CPtyChild::echo_on() const {
  termios t{};
  if (fd < 0 || tcgetattr(fd, &t) != 0) return true;
  return (t.c_lflag & ECHO) != 0;
}

void CPtyChild::close_terminal() {
  if (fd >= 0) close(fd);
  fd = -1;
}

int CPtyChild::reap(int timeout_ms) {
  if (pid <= 0) return -1;
  // A negative timeout becomes 0, which allows exactly one waitpid check.
  const long long deadline = pty_now_ms() + (timeout_ms < 0 ? 0 : timeout_ms);
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      pid = -1;
      return status;
    }
    // A waitpid error other than EINTR forgets the child, so it is not waited for again.
    if (r < 0 && errno != EINTR) {
      pid = -1;
      return -1;
    }
    if (pty_now_ms() >= deadline) break;
    usleep(2000);
  }
  // Our own child, by its id: it outlived its time.
  close_terminal();
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  pid = -1;
  return -1;
}
