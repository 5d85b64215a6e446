// One child program on a pseudo-terminal of its own: started by its full path,
// read with time limits, and always waited for. Nothing here blocks without a
// bound: a child that waits for input that never comes is hung up and killed.
#pragma once

#include <sys/types.h>

#include <cstddef>

class CPtyChild {
public:
  CPtyChild() = default;
  ~CPtyChild();
  CPtyChild(const CPtyChild&) = delete;
  CPtyChild& operator=(const CPtyChild&) = delete;

  // forkpty, then execve of `path` with `argv` (null-terminated) and the
  // environment with LC_ALL=C, so that the prompts and refusals the caller
  // looks for are the untranslated ones. A program that cannot be started
  // ends with status 255. False when no terminal or child can be made.
  // With `envp` (null-terminated) the child gets that environment alone.
  bool start(const char* path, const char* const* argv, const char* const* envp = nullptr);

  // Up to `size` bytes: the count, 0 when nothing arrived within timeout_ms,
  // -1 once the child's side is closed (it ended) or on an error.
  int read_some(char* buffer, int size, int timeout_ms);
  bool write_all(const void* data, std::size_t length);
  // Whether the terminal echoes what is written to it (the child's setting,
  // read from our side); true when it cannot be told.
  bool echo_on() const;
  // Hangs up the terminal (a child still reading from it ends).
  void close_terminal();
  // The child's wait status; after timeout_ms it is killed and waited for
  // (-1 then). Closes the terminal first when asked.
  int reap(int timeout_ms);

  int terminal() const { return fd; }
  pid_t child() const { return pid; }

private:
  pid_t pid = -1;
  int fd = -1;
};

// Milliseconds since an unspecified start (monotonic).
long long pty_now_ms();
