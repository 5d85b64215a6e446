// Commands that need root rights, run through sudo (the user's own password)
// or su (root's password) in a pseudo-terminal to which the password is
// written when the program asks for it.
//
// Every program is started by its absolute path; every path in a command is
// one argument of its own (sudo and su both get argument vectors: su hands
// them to /bin/sh after a fixed command line, which holds none of them).
// The password is never copied, logged or shown; it is written to the
// terminal only.
#pragma once

#include <atomic>
#include <string>
#include <vector>

// A program (absolute path) and its arguments. A command owns its strings:
// it stays valid whatever is looked up or built after it.
struct installer_command {
  std::string program;
  std::vector<std::string> args;
  // A line the command prints first, once it runs: from then on it is no
  // longer timed (an extraction onto a slow disk takes what it takes), only
  // waited for. Without one, the whole operation has the time limit.
  const char* running_marker = nullptr;
  // What the log calls it when it fails (the program's path when null): the
  // copy program's path is a temporary one.
  const char* log_name = nullptr;
};

// Where the two programs are looked for, and how long each step may take.
struct privileged_settings {
  const char* const* su_candidates;  // null-terminated, tried in order
  const char* const* sudo_candidates;
  int pause_ms;         // before reading a prompt and after writing the password
  int timeout_ms;       // the longest one operation may take (until its command runs)
  int extract_wait_ms;  // the pause after an extraction (abortable)
  // All the environment su is given (null-terminated). su hands its caller's
  // on to root's shell and the command, so the installer's is a fixed one of
  // its own. Null: the caller's, for stand-ins that take their settings from it.
  const char* const* su_environment = nullptr;
};

// The system's places and the installer's pauses.
extern const privileged_settings kPrivilegedSettings;

class CPrivilegedCommands {
public:
  CPrivilegedCommands(const char* title, const std::atomic<bool>* abort_request,
                      const privileged_settings& settings = kPrivilegedSettings);

  bool find_su();
  bool find_sudo();
  const char* get_su_path() const { return su_path; }
  const char* get_sudo_path() const { return sudo_path; }

  // Whether sudo will run commands as root for this user, asked without a
  // password and without a prompt: `sudo -n -v`. A user whose rules need a
  // password hears "a password is required"; one outside the sudoers hears
  // "may not run sudo", which sudo logs as a refusal, not as an incident of
  // a user who is not in the sudoers file.
  bool sudo_check_usable();
  bool sudo_reset_timestamp();
  // True when the command ran and ended with status 0; false on a rejected
  // password, a failed command, or when no terminal can be made.
  bool sudo_run_command(const installer_command& command, const char* password);
  bool sudo_run_command_fresh(const installer_command& command, const char* password);
  bool sudo_check_password(const char* password);
  // The program the password checks run (with installer_copy_plan's check
  // argument): the one the copy runs, so that sudo rules that allow other
  // commands only refuse it then. Without one, /bin/sh runs `exit 0`.
  void set_check_program(const std::string& path) { check_program = path; }
  // Whether sudo refused the last command itself for this user ("not allowed
  // to execute", wherever it stood in what sudo said): the password was
  // right, but the sudoers rules let the user run other commands only. Such
  // an account cannot install through sudo. The password check runs the
  // program the copy runs, so such rules are found before anything is done.
  bool sudo_command_not_allowed() const { return not_allowed; }
  // Whether sudo has said, to the probe or to a command, that it lets this
  // user run nothing at all ("is not in the sudoers file", "may not run sudo
  // on", "is not allowed to run sudo"): the account may not install as
  // administrator, and only root's password can do it.
  bool sudo_refuses_user() const { return no_sudo_rule; }
  // Whether the last command run through either method ended with status 0
  // (an extraction that then saw the abort request reports 1 all the same).
  bool last_command_succeeded() const { return succeeded; }
  // The copy command (installer_copy_plan), then the pause after it: 0 when
  // it ended with status 0 and no abort came; 1 otherwise.
  int sudo_extract_payload(const installer_command& copy, const char* password);

  bool su_check_password(const char* password);
  // 0 when the command ended with status 0, else 1.
  int su_run_command(const installer_command& command, const char* password);
  int su_extract_payload(const installer_command& copy, const char* password);

  // The last lines the last command wrote after the password was taken
  // (echo was off by then, so the password is not among them), one per line;
  // empty when it said nothing. For the log when a command failed.
  const std::string& get_last_output() const { return last_output; }
  // How the last command ended when a signal ended it ("ended by signal 9,
  // Killed"), else empty. Through su a command killed by signal n ends
  // with status 128 + n, as su reports it; sudo ends by the same signal.
  std::string last_signal_end() const;

  // First of /usr/bin/<name>, /bin/<name> that exists; empty when none does.
  static std::string system_program(const char* name);
  // One word for a POSIX shell: 'text', each ' written as '\''. False when
  // the result would not fit `size` bytes.
  static bool shell_quote(const char* text, char* out, int size);

private:
  bool find_program(const char* const* candidates, char* out);
  installer_command password_check_command() const;
  int sudo_simple(const char* const* argv, class recent_output* said);
  int su_run(const installer_command& command, const char* password);
  long long start_child(class CPtyChild& child, const char* path, const char* const* argv, const char* method,
                        const char* const* envp = nullptr);
  int wait_for_prompt(class CPtyChild& child, bool (*asks)(const char* text), long long deadline,
                      class recent_output* said, const char* running_marker);
  bool send_password(class CPtyChild& child, const char* password);
  int finish_command(class CPtyChild& child, long long deadline, class recent_output* said,
                     bool (*give_up)(const char* text), const char* running_marker);
  int converse(class CPtyChild& child, long long deadline, bool (*asks)(const char* text), const char* password,
               bool (*refused)(const char* text), const char* running_marker);
  void keep_output(const class recent_output& said, const char* password, const char* running_marker);
  int wait_after_extraction();

  std::string last_output;
  std::string check_program;
  bool not_allowed = false;
  bool refused_command = false;  // sudo's refusal was among what the last command said
  bool no_sudo_rule = false;
  bool succeeded = false;
  int last_status = -1;  // the last command's wait status, -1 when it had none
  bool last_through_su = false;
  char su_path[1024] = {};
  char sudo_path[1024] = {};
  const char* title;
  const std::atomic<bool>* abort_request;
  privileged_settings settings;
};
