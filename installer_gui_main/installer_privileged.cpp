#include "installer_privileged.h"

#include <strings.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "installer_log.h"
#include "installer_pty.h"

namespace {

const char* const kSuPlaces[] = {"/bin/su", "/usr/bin/su", "/usr/local/bin/su", "/usr/sbin/su", nullptr};
const char* const kSudoPlaces[] = {"/usr/bin/sudo", "/usr/local/bin/sudo", "/usr/sbin/sudo", "/bin/sudo", nullptr};

bool exists(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0;
}

bool exited_zero(int status) { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// Case-insensitive search in a zero-terminated text.
bool has_text(const char* text, const char* what) { return strcasestr(text, what) != nullptr; }

// What a terminal said recently: its last 255 bytes, zero-terminated.
struct recent_output {
  char text[512] = {};
  int length = 0;
  void add(const char* data, int n) {
    for (int i = 0; i < n; ++i) {
      if (length == 255) {
        std::memmove(text, text + 1, 254);
        --length;
      }
      // Zero bytes (the echo of the password's terminator) would end the text.
      text[length++] = data[i] ? data[i] : ' ';
    }
    text[length] = 0;
  }
  void clear() {
    length = 0;
    text[0] = 0;
  }
};

int remaining(long long deadline) {
  const long long r = deadline - pty_now_ms();
  return r > 0 ? static_cast<int>(r) : 0;
}

}  // namespace

const privileged_settings kPrivilegedSettings = {kSuPlaces, kSudoPlaces, 250, 120000, 5000};

CPrivilegedCommands::CPrivilegedCommands(const char* t, const std::atomic<bool>* abort,
                                         const privileged_settings& s)
    : title(t), abort_request(abort), settings(s) {}

bool CPrivilegedCommands::find_program(const char* const* candidates, char* out) {
  for (; candidates && *candidates; ++candidates)
    if (std::strlen(*candidates) < 1024 && exists(*candidates)) {
      std::snprintf(out, 1024, "%s", *candidates);
      return true;
    }
  out[0] = 0;
  return false;
}

bool CPrivilegedCommands::find_su() {
  if (!find_program(settings.su_candidates, su_path)) return false;
  installer_printf("** INFO ** %s: Using 'su' for authentication\n", title);
  return true;
}

bool CPrivilegedCommands::find_sudo() {
  if (!find_program(settings.sudo_candidates, sudo_path)) return false;
  const char* user = installer_login_name();
  if (!user || !sudo_check_usable(user)) {
    sudo_path[0] = 0;
    return false;
  }
  installer_printf("** INFO ** %s: Using 'sudo' for authentication\n", title);
  return true;
}

const char* CPrivilegedCommands::system_program(const char* name) {
  static const char* const dirs[] = {"/usr/bin/", "/bin/"};
  static thread_local char path[256];
  for (const char* d : dirs) {
    std::snprintf(path, sizeof path, "%s%s", d, name);
    if (exists(path)) return path;
  }
  return nullptr;
}

bool CPrivilegedCommands::shell_quote(const char* text, char* out, int size) {
  int n = 0;
  auto put = [&](char c) {
    if (n + 1 >= size) return false;
    out[n++] = c;
    return true;
  };
  if (!put('\'')) return false;
  for (const char* p = text; *p; ++p) {
    if (*p == '\'') {
      for (const char* q = "'\\''"; *q; ++q)
        if (!put(*q)) return false;
    } else if (!put(*p)) {
      return false;
    }
  }
  if (!put('\'')) return false;
  out[n] = 0;
  return true;
}

installer_command CPrivilegedCommands::extraction_command(const char* payload, const char* folder) {
  installer_command c;
  const char* tar = system_program("tar");
  c.program = tar ? tar : "/bin/tar";
  c.args[0] = "-xf";
  c.args[1] = payload;
  c.args[2] = "-C";
  c.args[3] = folder;
  c.arg_count = 4;
  return c;
}

// Starts the child and makes the first pause; the deadline of the whole
// operation, or -1 (logged) when no terminal or child could be made.
long long CPrivilegedCommands::start_child(CPtyChild& child, const char* path, const char* const* argv,
                                           const char* method) {
  if (!child.start(path, argv)) {
    installer_printf("** ERROR ** %s: failed to fork pty for %s\n", title, method);
    return -1;
  }
  const long long deadline = pty_now_ms() + settings.timeout_ms;
  usleep(static_cast<useconds_t>(settings.pause_ms) * 1000);
  return deadline;
}

bool CPrivilegedCommands::send_password(CPtyChild& child, const char* password) {
  // The password, its terminator and a line feed, straight from the caller's
  // buffer: no copy of it is made.
  iovec parts[2] = {{const_cast<char*>(password), std::strlen(password)},
                    {const_cast<char*>("\0\n"), 2}};
  const std::size_t total = parts[0].iov_len + 2;
  ssize_t n;
  do {
    n = writev(child.terminal(), parts, 2);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(total);
}

// The usable check and the timestamp reset: no password is written; a program
// that asks for one has failed.
int CPrivilegedCommands::sudo_simple(const char* const* argv) {
  CPtyChild child;
  const long long deadline = start_child(child, sudo_path, argv, "sudo");
  if (deadline < 0) return -1;
  recent_output out;
  char buf[256];
  for (;;) {
    const int n = child.read_some(buf, 255, remaining(deadline));
    if (n < 0) break;
    if (n == 0) return child.reap(0);  // out of time: hung up and killed
    out.add(buf, n);
    if (has_text(out.text, "password")) {
      child.close_terminal();
      child.reap(settings.timeout_ms);
      return -1;
    }
  }
  const int status = child.reap(remaining(deadline));
  child.close_terminal();
  return status;
}

bool CPrivilegedCommands::sudo_check_usable(const char* user) {
  const char* argv[] = {sudo_path, "-u", user, "echo", nullptr};
  return exited_zero(sudo_simple(argv));
}

bool CPrivilegedCommands::sudo_reset_timestamp() {
  const char* argv[] = {sudo_path, "-k", nullptr};
  return exited_zero(sudo_simple(argv));
}

bool CPrivilegedCommands::sudo_run_command(const installer_command& command, const char* password) {
  const char* argv[5 + installer_command::kMaxArgs + 1] = {sudo_path, "-S", "-p", "password", command.program};
  int argc = 5;
  for (int i = 0; i < command.arg_count && i < installer_command::kMaxArgs; ++i) argv[argc++] = command.args[i];
  argv[argc] = nullptr;

  CPtyChild child;
  const long long deadline = start_child(child, sudo_path, argv, "sudo");
  if (deadline < 0) return false;
  recent_output out;
  bool sent = false;
  char buf[256];
  for (;;) {
    const int n = child.read_some(buf, 255, remaining(deadline));
    if (n < 0) break;  // the child has ended
    if (n == 0) {      // out of time
      child.reap(0);
      return false;
    }
    out.add(buf, n);
    if (!sent && has_text(out.text, "password")) {
      if (!send_password(child, password)) break;
      sent = true;
      out.clear();
    } else if (sent && has_text(out.text, "sorry") && has_text(out.text, "try again")) {
      // Rejected: hang up so that sudo stops asking.
      child.close_terminal();
      child.reap(settings.timeout_ms);
      return false;
    }
  }
  const int status = child.reap(remaining(deadline));
  child.close_terminal();
  return exited_zero(status);
}

bool CPrivilegedCommands::sudo_run_command_fresh(const installer_command& command, const char* password) {
  sudo_reset_timestamp();
  return sudo_run_command(command, password);
}

bool CPrivilegedCommands::sudo_check_password(const char* password) {
  installer_command echo;
  const char* p = system_program("echo");
  echo.program = p ? p : "/bin/echo";
  sudo_reset_timestamp();
  return sudo_run_command(echo, password);
}

int CPrivilegedCommands::wait_after_extraction() {
  for (int i = 0; i < settings.extract_wait_ms; ++i) {
    if (abort_request && abort_request->load(std::memory_order_relaxed)) return 1;
    usleep(1000);
  }
  return abort_request && abort_request->load(std::memory_order_relaxed) ? 1 : 0;
}

int CPrivilegedCommands::sudo_extract_payload(const char* payload, const char* folder, const char* password) {
  sudo_reset_timestamp();
  const bool ok = sudo_run_command(extraction_command(payload, folder), password);
  const int aborted = wait_after_extraction();
  return ok && !aborted ? 0 : 1;
}

// su: one command line for root's shell, every word quoted.
int CPrivilegedCommands::su_run(const installer_command& command, const char* password) {
  static constexpr int kLine = 8192;
  char line[kLine];
  char word[4200];
  int used = 0;
  line[0] = 0;
  for (int i = -1; i < command.arg_count; ++i) {
    const char* w = i < 0 ? command.program : command.args[i];
    if (!shell_quote(w, word, sizeof word)) return -1;
    const int n = std::snprintf(line + used, static_cast<std::size_t>(kLine - used), "%s%s", used ? " " : "", word);
    if (n < 0 || n >= kLine - used) return -1;
    used += n;
  }
  const char* argv[] = {su_path, "-c", line, nullptr};
  CPtyChild child;
  const long long deadline = start_child(child, su_path, argv, "su");
  if (deadline < 0) return -2;
  // The prompt: whatever su says first (it is not examined).
  char buf[256];
  const int n = child.read_some(buf, 255, remaining(deadline));
  if (n == 0) return child.reap(0);
  if (n > 0) send_password(child, password);
  usleep(static_cast<useconds_t>(settings.pause_ms) * 1000);
  // Keep reading until su and its command end, so that neither blocks on a
  // full terminal.
  for (;;) {
    const int r = child.read_some(buf, 255, remaining(deadline));
    if (r < 0) break;
    if (r == 0) return child.reap(0);  // out of time: hung up and killed
  }
  const int status = child.reap(remaining(deadline));
  child.close_terminal();
  return status;
}

bool CPrivilegedCommands::su_check_password(const char* password) {
  installer_command echo;
  const char* p = system_program("echo");
  echo.program = p ? p : "/bin/echo";
  return exited_zero(su_run(echo, password));
}

int CPrivilegedCommands::su_run_command(const installer_command& command, const char* password) {
  return exited_zero(su_run(command, password)) ? 0 : 1;
}

int CPrivilegedCommands::su_extract_payload(const char* payload, const char* folder, const char* password) {
  const int status = su_run(extraction_command(payload, folder), password);
  if (status == -2) return 1;
  const int aborted = wait_after_extraction();
  return exited_zero(status) && !aborted ? 0 : 1;
}
