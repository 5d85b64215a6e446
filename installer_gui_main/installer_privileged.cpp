#include "installer_privileged.h"

#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "installer_copy.h"
#include "installer_log.h"
#include "installer_pty.h"

namespace {

const char* const kSuPlaces[] = {"/bin/su", "/usr/bin/su", "/usr/local/bin/su", "/usr/sbin/su", nullptr};
const char* const kSudoPlaces[] = {"/usr/bin/sudo", "/usr/local/bin/sudo", "/usr/sbin/sudo", "/bin/sudo", nullptr};

// All that su is given of an environment. su hands its caller's on to
// root's shell and the command (PATH, BASH_ENV, TAR_OPTIONS and the rest:
// any of them can make root run a program of the user's choosing); sudo
// resets it by itself. LC_ALL=C: its words are the untranslated ones.
const char* const kSuEnvironment[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C", nullptr};

// The shell su runs the command with, and its one line: the program
// ($0) with its arguments, as su hands them on after the user's name.
const char kSuShell[] = "/bin/sh";
const char kSuLine[] = "exec \"$0\" \"$@\"";

bool exists(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0;
}

bool exited_zero(int status) { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// Case-insensitive search in a zero-terminated text.
bool has_text(const char* text, const char* what) { return strcasestr(text, what) != nullptr; }

// sudo's prompt is the one it is given ("password"), wherever it stands.
bool says_password(const char* text) { return has_text(text, "password"); }

// A prompt waits at the end of what was said: "...password...:" and blanks
// (su's "Password: ", and sudo's own "[sudo] password for x: ").
bool asks_for_password(const char* text) {
  int n = static_cast<int>(std::strlen(text));
  while (n > 0 && text[n - 1] == ' ') --n;
  return n > 0 && text[n - 1] == ':' && has_text(text, "password");
}

// sudo's answer to a wrong password, before it asks again.
bool sudo_refused(const char* text) { return has_text(text, "sorry") && has_text(text, "try again"); }

enum prompt_result { kAsked, kEnded, kOutOfTime, kRunning };

// How sudo says it refuses this user everything (no rule at all): sudo 1.9
// answers the probe "may not run sudo on <host>", a password-taking sudo "is
// not in the sudoers file", other versions "is not allowed to run sudo".
const char* const kNoRuleWords[] = {"is not in the sudoers file", "may not run sudo on", "is not allowed to run sudo",
                                    nullptr};

bool says_no_rule(const char* text) {
  for (const char* const* w = kNoRuleWords; *w; ++w)
    if (has_text(text, *w)) return true;
  return false;
}

}  // namespace

// What a terminal said recently: its last kKeep bytes, zero-terminated.
class recent_output {
public:
  static constexpr int kKeep = 1024;
  char text[kKeep + 1] = {};
  int length = 0;
  void add(const char* data, int n) {
    for (int i = 0; i < n; ++i) {
      if (length == kKeep) {
        std::memmove(text, text + 1, kKeep - 1);
        --length;
      }
      // Zero bytes (the echo of the password's terminator) would end the text.
      text[length++] = data[i] ? data[i] : ' ';
    }
    text[length] = 0;
    if (!refusal[0]) keep_refusal();
  }
  void clear() {
    explicit_bzero(text, sizeof text);
    length = 0;
    refusal[0] = 0;
    no_rule = false;
  }
  // sudo's refusal of the command, from the start of its line to the words
  // that say it ("Sorry, user X is not allowed to execute"), kept when seen:
  // sudo quotes the whole command after them, so a long one (the copy's
  // script) would push them out of the last lines.
  char refusal[256] = {};
  bool no_rule = false;  // the refusal is of every command (no rule for the user)

private:
  void keep_refusal() {
    static const char kWords[] = "not allowed to execute";
    const char* words = kWords;
    const char* at = strcasestr(text, kWords);
    for (const char* const* w = kNoRuleWords; !at && *w; ++w) {
      at = strcasestr(text, *w);
      words = *w;
    }
    if (!at) return;
    no_rule = words != kWords;
    const char* begin = at;
    while (begin > text && begin[-1] != '\n' && begin[-1] != '\r') --begin;
    const char* end = at + std::strlen(words);
    if (end - begin >= static_cast<long>(sizeof refusal)) begin = end - (sizeof refusal - 1);
    std::memcpy(refusal, begin, static_cast<std::size_t>(end - begin));
    refusal[end - begin] = 0;
  }

public:
  ~recent_output() { clear(); }
};

namespace {

int remaining(long long deadline) {
  const long long r = deadline - pty_now_ms();
  return r > 0 ? static_cast<int>(r) : 0;
}

}  // namespace

const privileged_settings kPrivilegedSettings = {kSuPlaces, kSudoPlaces, 250, 120000, 5000, kSuEnvironment};

CPrivilegedCommands::CPrivilegedCommands(const char* t, const std::atomic<bool>* abort, const privileged_settings& s)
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
  if (!installer_login_name() || !sudo_check_usable()) {
    sudo_path[0] = 0;
    return false;
  }
  installer_printf("** INFO ** %s: Using 'sudo' for authentication\n", title);
  return true;
}

std::string CPrivilegedCommands::system_program(const char* name) {
  for (const char* d : {"/usr/bin/", "/bin/"}) {
    std::string path = std::string(d) + name;
    if (exists(path.c_str())) return path;
  }
  return std::string();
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

// What runs as root to find out whether a password is accepted: the program
// the copy runs (installer_copy_plan), so that sudo rules which allow some
// commands but not this one refuse it now, before anything is unpacked.
installer_command CPrivilegedCommands::password_check_command() const {
  if (check_program.empty()) return {"/bin/sh", {"-c", "exit 0"}};
  return {check_program, {installer_copy_plan::kCheckArgument}};
}

// Starts the child and makes the first pause; the deadline of the whole
// operation, or -1 (logged) when no terminal or child could be made.
long long CPrivilegedCommands::start_child(CPtyChild& child, const char* path, const char* const* argv,
                                           const char* method, const char* const* envp) {
  if (!child.start(path, argv, envp)) {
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
  iovec parts[2] = {{const_cast<char*>(password), std::strlen(password)}, {const_cast<char*>("\0\n"), 2}};
  const std::size_t total = parts[0].iov_len + 2;
  ssize_t n;
  do {
    n = writev(child.terminal(), parts, 2);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(total);
}

// Reads until the child asks for the password: what it said so far is its
// prompt (`asks`) and it has turned its terminal's echo off. Writing only
// then keeps the password from being echoed back (a prompt printed before
// echo goes off) or flushed away with pending input: the password read
// discards what was typed before it, and echo may be off before that (a
// notice said first, with the terminal already set for the password).
int CPrivilegedCommands::wait_for_prompt(CPtyChild& child, bool (*asks)(const char* text), long long deadline,
                                         recent_output* said, const char* running_marker) {
  char buf[256];
  for (;;) {
    // Without a password to give (a sudo rule without one), the command runs.
    if (running_marker && has_text(said->text, running_marker)) return kRunning;
    const bool asked = said->length > 0 && asks(said->text);
    if (asked && !child.echo_on()) return kAsked;
    const int left = remaining(deadline);
    if (left == 0) return kOutOfTime;
    const int n = child.read_some(buf, 255, asked && left > 5 ? 5 : left);
    if (n < 0) return kEnded;
    said->add(buf, n);
  }
}

// Reads what the child says until it ends: its wait status, or -1 when it
// ran out of time or `give_up` recognised what it said (a refused password, a
// prompt nobody answers); then it is hung up and killed. Once the command has
// said `running_marker` it is no longer timed: cutting it off half way would
// leave its work half done.
int CPrivilegedCommands::finish_command(CPtyChild& child, long long deadline, recent_output* said,
                                        bool (*give_up)(const char* text), const char* running_marker) {
  char buf[256];
  bool running = running_marker && has_text(said->text, running_marker);
  for (;;) {
    const int n = child.read_some(buf, 255, running ? 1000 : remaining(deadline));
    if (n < 0) break;  // the child has ended
    if (n == 0) {
      if (running) continue;
      child.reap(0);
      return -1;
    }
    said->add(buf, n);
    if (!running && running_marker && has_text(said->text, running_marker)) running = true;
    if (!running && give_up && give_up(said->text)) {
      child.close_terminal();
      child.reap(settings.timeout_ms);
      return -1;
    }
  }
  // Its terminal is closed: the child is ending.
  const int status = child.reap(running ? settings.timeout_ms : remaining(deadline));
  child.close_terminal();
  return status;
}

// Runs a started child to its end, writing the password when it asks for it;
// what it says after that is kept. Its wait status, or -1.
int CPrivilegedCommands::converse(CPtyChild& child, long long deadline, bool (*asks)(const char* text),
                                  const char* password, bool (*refused)(const char* text), const char* running_marker) {
  recent_output said;
  const int asked = wait_for_prompt(child, asks, deadline, &said, running_marker);
  if (asked == kOutOfTime) {
    child.reap(0);
    return -1;
  }
  if (asked == kAsked) {
    if (!send_password(child, password)) {
      child.close_terminal();
      child.reap(settings.timeout_ms);
      return -1;
    }
    said.clear();
  }
  // Without a prompt (a sudo rule without a password) the command simply ran.
  const int status = finish_command(child, deadline, &said, asked == kAsked ? refused : nullptr, running_marker);
  keep_output(said, password, running_marker);
  refused_command = said.refusal[0] != 0;
  if (refused_command) last_output = said.refusal;
  if (said.no_rule) no_sudo_rule = true;
  return status;
}

// The last few lines, without terminal controls and without the command's
// running line. Should the password show up all the same, nothing is kept.
void CPrivilegedCommands::keep_output(const recent_output& said, const char* password, const char* running_marker) {
  static constexpr int kLines = 4;
  last_output.clear();
  if (password && password[0] && std::strstr(said.text, password)) return;
  std::string lines[kLines];
  std::string line;
  int count = 0;
  for (int i = 0; i <= said.length; ++i) {
    const unsigned char c = static_cast<unsigned char>(said.text[i]);
    if (c == '\n' || c == 0) {
      if (!line.empty() && !(running_marker && line == running_marker)) lines[count++ % kLines] = line;
      line.clear();
    } else if (c >= 0x20 && c != 0x7F) {
      line.push_back(static_cast<char>(c));
    }
  }
  for (int i = count > kLines ? count - kLines : 0; i < count; ++i) {
    if (!last_output.empty()) last_output.push_back('\n');
    last_output += lines[i % kLines];
  }
}

// The usable check and the timestamp reset: no password is written; a program
// that asks for one has failed.
int CPrivilegedCommands::sudo_simple(const char* const* argv, recent_output* said) {
  CPtyChild child;
  const long long deadline = start_child(child, sudo_path, argv, "sudo");
  if (deadline < 0) return -1;
  return finish_command(child, deadline, said, asks_for_password, nullptr);
}

bool CPrivilegedCommands::sudo_check_usable() {
  const char* argv[] = {sudo_path, "-n", "-v", nullptr};
  recent_output said;
  const int status = sudo_simple(argv, &said);
  if (status >= 0 && says_no_rule(said.text)) no_sudo_rule = true;
  return exited_zero(status) || (status >= 0 && has_text(said.text, "a password is required"));
}

bool CPrivilegedCommands::sudo_reset_timestamp() {
  const char* argv[] = {sudo_path, "-k", nullptr};
  recent_output said;
  return exited_zero(sudo_simple(argv, &said));
}

bool CPrivilegedCommands::sudo_run_command(const installer_command& command, const char* password) {
  std::vector<const char*> argv = {sudo_path, "-S", "-p", "password", command.program.c_str()};
  for (const std::string& a : command.args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  last_output.clear();
  not_allowed = false;
  succeeded = false;
  last_status = -1;

  CPtyChild child;
  const long long deadline = start_child(child, sudo_path, argv.data(), "sudo");
  if (deadline < 0) return false;
  const int status = converse(child, deadline, says_password, password, sudo_refused, command.running_marker);
  last_status = status;
  last_through_su = false;
  succeeded = exited_zero(status);
  not_allowed = !succeeded && refused_command;
  return succeeded;
}

bool CPrivilegedCommands::sudo_run_command_fresh(const installer_command& command, const char* password) {
  sudo_reset_timestamp();
  return sudo_run_command(command, password);
}

bool CPrivilegedCommands::sudo_check_password(const char* password) {
  sudo_reset_timestamp();
  return sudo_run_command(password_check_command(), password);
}

int CPrivilegedCommands::wait_after_extraction() {
  for (int i = 0; i < settings.extract_wait_ms; ++i) {
    if (abort_request && abort_request->load(std::memory_order_relaxed)) return 1;
    usleep(1000);
  }
  return abort_request && abort_request->load(std::memory_order_relaxed) ? 1 : 0;
}

int CPrivilegedCommands::sudo_extract_payload(const installer_command& copy, const char* password) {
  sudo_reset_timestamp();
  const bool ok = sudo_run_command(copy, password);
  const int aborted = wait_after_extraction();
  return ok && !aborted ? 0 : 1;
}

// su: the program and its arguments are arguments of the shell's own, never
// part of a command line: the line is fixed and holds nothing of the
// caller's. su is told to run it with /bin/sh (-s); where it runs root's
// login shell all the same (one not listed in /etc/shells), such a shell
// (fish reads \' inside single quotes as a quote) still finds no part of a
// folder's name in its code, and the line fails there instead.
int CPrivilegedCommands::su_run(const installer_command& command, const char* password) {
  std::vector<const char*> argv = {su_path, "-s", kSuShell, "-c", kSuLine, "--", "root", command.program.c_str()};
  for (const std::string& a : command.args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  last_output.clear();
  succeeded = false;
  last_status = -1;
  CPtyChild child;
  const long long deadline = start_child(child, su_path, argv.data(), "su", settings.su_environment);
  if (deadline < 0) return -2;
  const int status = converse(child, deadline, asks_for_password, password, nullptr, command.running_marker);
  last_status = status;
  last_through_su = true;
  succeeded = exited_zero(status);
  return status;
}

bool CPrivilegedCommands::su_check_password(const char* password) {
  return exited_zero(su_run(password_check_command(), password));
}

int CPrivilegedCommands::su_run_command(const installer_command& command, const char* password) {
  return exited_zero(su_run(command, password)) ? 0 : 1;
}

int CPrivilegedCommands::su_extract_payload(const installer_command& copy, const char* password) {
  const int status = su_run(copy, password);
  if (status == -2) return 1;
  const int aborted = wait_after_extraction();
  return exited_zero(status) && !aborted ? 0 : 1;
}

std::string CPrivilegedCommands::last_signal_end() const {
  if (last_status < 0) return std::string();
  int signal = 0;
  if (WIFSIGNALED(last_status))
    signal = WTERMSIG(last_status);
  else if (last_through_su && WIFEXITED(last_status) && WEXITSTATUS(last_status) > 128)
    signal = WEXITSTATUS(last_status) - 128;
  if (signal <= 0 || signal >= NSIG) return std::string();
  char text[96];
  std::snprintf(text, sizeof text, "ended by signal %d, %s", signal, strsignal(signal));
  return text;
}
