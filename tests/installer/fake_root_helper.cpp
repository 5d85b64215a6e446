// Stand-ins for sudo (FAKE_SUDO) and su (FAKE_SU) that the installer's tests
// start in place of the real programs: they ask for a password on their
// terminal the way the real ones do, accept only KD19_FAKE_PASSWORD, and then
// run the command as the calling user. What they saw goes, one word a line,
// to the file named by FAKE_ROOT_LOG (never the password itself).
//
// Like the real ones, sudo turns echo off before its prompt, su prints its
// prompt first and turns echo off (discarding what was typed so far) a moment
// later: a password written at once would be echoed back and then lost.
//
// Test settings: FAKE_SUDO_ASKS_ON_CHECK=1 makes the usable check ask for a
// password; FAKE_SUDO_MUTE_PROMPT=1 makes the command prompt say nothing the
// installer recognises (both then wait for input forever);
// FAKE_SUDO_NOT_ALLOWED=1 answers the usable check as for a user outside the
// sudoers; FAKE_SUDO_LIMITED=1 takes the password and then refuses every
// command, as for a user whose rules allow other commands only (any other
// value is the refusal it says then);
// FAKE_SU_LOCKED=1 refuses every password, the right one too, as su does
// when root's account is locked; FAKE_SU_NOTICE=<text> makes su turn echo
// off, say that text (a line a PAM module prints before the password is
// asked for), and only a moment later discard what was typed and prompt, as
// the system's su turns echo off (discarding) and then prompts; FAKE_ROOT_PASSWORD is the password to
// accept instead of KD19_FAKE_PASSWORD (a test's own, say with letters
// outside ASCII).
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void log_word(const char* word) {
  const char* path = std::getenv("FAKE_ROOT_LOG");
  if (!path) return;
  FILE* f = std::fopen(path, "a");
  if (!f) return;
  std::fprintf(f, "%s\n", word);
  std::fclose(f);
}

void say(const char* text) {
  ssize_t n = write(STDOUT_FILENO, text, std::strlen(text));
  (void)n;
}

void echo_off(int when) {
  termios t{};
  if (tcgetattr(STDIN_FILENO, &t) != 0) return;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(STDIN_FILENO, when, &t);
}

// One line from the terminal; false when it was hung up first.
bool read_line(std::string* out) {
  out->clear();
  char c;
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n <= 0) return false;
    if (c == '\n') return true;
    if (c != '\0' && c != '\r') out->push_back(c);
  }
}

[[noreturn, maybe_unused]] void wait_forever() {
  for (;;) pause();
}

bool password_accepted(const char* prompt, bool prompt_first) {
  if (prompt_first) {
    say(prompt);
    usleep(300000);
    echo_off(TCSAFLUSH);
  } else {
    echo_off(TCSANOW);
    say(prompt);
  }
  std::string typed;
  if (!read_line(&typed)) std::exit(1);
  const char* expected = std::getenv("FAKE_ROOT_PASSWORD");
  const bool ok = typed == (expected ? expected : KD19_FAKE_PASSWORD);
  say("\n");
  return ok;
}

#if defined(FAKE_SUDO)
int run(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "-k") == 0) {
    log_word("reset");
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "-n") == 0 && std::strcmp(argv[2], "-v") == 0) {
    log_word("check");
    if (std::getenv("FAKE_SUDO_ASKS_ON_CHECK")) {
      say("[sudo] password for someone: ");
      wait_forever();
    }
    if (std::getenv("FAKE_SUDO_NOT_ALLOWED")) {
      say("Sorry, user someone may not run sudo on here.\n");
      return 1;
    }
    say("sudo: a password is required\n");
    return 1;
  }
  if (argc < 5 || std::strcmp(argv[1], "-S") != 0 || std::strcmp(argv[2], "-p") != 0) return 2;
  if (std::getenv("FAKE_SUDO_MUTE_PROMPT")) {
    say("> ");
    wait_forever();
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (password_accepted(argv[3], false)) {
      if (const char* limited = std::getenv("FAKE_SUDO_LIMITED")) {
        log_word("not allowed");
        if (std::strcmp(limited, "1") != 0) {  // what this sudo says instead
          say(limited);
          say("\n");
          return 1;
        }
        say("Sorry, user someone is not allowed to execute '");
        say(argv[4]);
        say("' as root on here.\n");
        return 1;
      }
      log_word("accepted");
      for (int i = 4; i < argc; ++i) log_word(argv[i]);
      execv(argv[4], argv + 4);
      return 127;
    }
    log_word("rejected");
    usleep(300000);
    say("Sorry, try again.\n");
  }
  say("sudo: 3 incorrect password attempts\n");
  return 1;
}
#else
int run(int argc, char** argv) {
  // su -s /bin/sh -c <line> -- root <program> <arguments...>: the shell
  // gets the program and its arguments after the line.
  if (argc < 8 || std::strcmp(argv[1], "-s") != 0 || std::strcmp(argv[2], "/bin/sh") != 0 ||
      std::strcmp(argv[3], "-c") != 0 || std::strcmp(argv[5], "--") != 0 || std::strcmp(argv[6], "root") != 0)
    return 2;
  const char* notice = std::getenv("FAKE_SU_NOTICE");
  if (notice) {
    echo_off(TCSANOW);
    say(notice);
    say("\n");
    usleep(300000);
    echo_off(TCSAFLUSH);
  }
  if (!password_accepted("Password: ", !notice) || std::getenv("FAKE_SU_LOCKED")) {
    log_word("rejected");
    usleep(300000);
    say("su: Authentication failure\n");
    return 1;
  }
  log_word("accepted");
  for (int i = 7; i < argc; ++i) log_word(argv[i]);
  std::vector<char*> shell = {const_cast<char*>("sh"), const_cast<char*>("-c"), argv[4]};
  shell.insert(shell.end(), argv + 7, argv + argc + 1);
  execv("/bin/sh", shell.data());
  return 127;
}
#endif

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
