// Privileged commands through stand-ins for sudo and su on real
// pseudo-terminals: the finders, the password prompts, rejected passwords,
// arguments that a shell would split, failing commands, and children that
// wait for input that never comes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "installer_copy.h"
#include "installer_privileged.h"
#include "installer_pty.h"
#include "temp_dir.h"

namespace {

const char* const kNone[] = {"/nonexistent/su", "/nonexistent/sudo", nullptr};
const char* const kFakeSu[] = {"/nonexistent/su", KD19_FAKE_SU, nullptr};
const char* const kFakeSudo[] = {KD19_FAKE_SUDO, nullptr};

privileged_settings fast(int timeout_ms = 10000) { return {kFakeSu, kFakeSudo, 20, timeout_ms, 0}; }

// A time limit no operation here may reach: one that ends only through it
// has waited for time to pass instead of seeing what the child did.
constexpr int kNeverMs = 3600 * 1000;

// Runs `body`, which must end by itself. Should it still run after two
// minutes (far beyond any machine's load; only a wait for time gets there),
// the test program ends at once, saying which operation hung: nothing after
// it could be trusted, and a hang would otherwise end only at ctest's limit.
void ends_by_itself(const char* what, const std::function<void()>& body) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread watch([&] {
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, std::chrono::minutes(2), [&] { return done; })) {
      std::fprintf(stderr, "FATAL: %s did not end by itself within two minutes\n", what);
      std::fflush(stderr);
      std::_Exit(1);
    }
  });
  body();
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  cv.notify_one();
  watch.join();
}

// A folder name that a shell would split, quote-strip and run commands from.
const char kHostileName[] = "a b 'q' \"d\"; touch pwned $(touch pwned2) `touch pwned3`";

class PrivilegedTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(tmp.path().empty());
    log = tmp.at("helper.log");
    setenv("FAKE_ROOT_LOG", log.c_str(), 1);
    unsetenv("FAKE_SUDO_ASKS_ON_CHECK");
    unsetenv("FAKE_SUDO_MUTE_PROMPT");
    unsetenv("FAKE_SUDO_NOT_ALLOWED");
    unsetenv("FAKE_SUDO_LIMITED");
    unsetenv("FAKE_SU_NOTICE");
    // An archive with one member, and a hostile destination folder.
    mkdir(tmp.at("src").c_str(), 0755);
    std::ofstream(tmp.at("src/payload.txt")) << "payload";
    const std::string cmd = "tar -czf '" + tmp.at("p.tar.gz") + "' -C '" + tmp.at("src") + "' payload.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    dest = tmp.at(kHostileName);
    ASSERT_EQ(mkdir(dest.c_str(), 0755), 0);
    ASSERT_EQ(chdir(tmp.path().c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(chdir("/"), 0); }
  std::string helper_log() {
    std::ifstream f(log);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  bool extracted() {
    struct stat st {};
    return stat((dest + "/payload.txt").c_str(), &st) == 0;
  }
  // The payload's member into the hostile folder, as the copy step does it.
  installer_command copy_of(const std::string& archive) {
    installer_copy_plan plan;
    plan.add_member("payload.txt", "0644", dest + "/payload.txt");
    return plan.command(KD19_COPY_PROGRAM, archive, getuid());
  }
  bool no_injection() {
    struct stat st {};
    return stat(tmp.at("pwned").c_str(), &st) != 0 && stat(tmp.at("pwned2").c_str(), &st) != 0 &&
           stat(tmp.at("pwned3").c_str(), &st) != 0;
  }

  TempDir tmp;
  std::string log, dest;
  std::atomic<bool> abort_request{false};
};

TEST_F(PrivilegedTest, FindersTakeTheFirstProgramThatExists) {
  CPrivilegedCommands none("T", &abort_request, {kNone, kNone, 20, 2000, 0});
  EXPECT_FALSE(none.find_su());
  EXPECT_FALSE(none.find_sudo());
  EXPECT_EQ(helper_log(), "") << "no child is made without a program";

  CPrivilegedCommands p("T", &abort_request, fast());
  EXPECT_TRUE(p.find_su());
  EXPECT_STREQ(p.get_su_path(), KD19_FAKE_SU);
  EXPECT_TRUE(p.find_sudo());
  EXPECT_STREQ(p.get_sudo_path(), KD19_FAKE_SUDO);
}

// The usable check asks sudo without a password whether it would run
// commands as root: a user whose rules need a password may use it, a user
// outside the sudoers may not (su is tried next).
TEST_F(PrivilegedTest, SudoUsableForUsersWithRulesOnly) {
  CPrivilegedCommands with_rules("T", &abort_request, fast());
  EXPECT_TRUE(with_rules.find_sudo());
  setenv("FAKE_SUDO_NOT_ALLOWED", "1", 1);
  CPrivilegedCommands outsider("T", &abort_request, fast());
  EXPECT_FALSE(outsider.find_sudo());
  EXPECT_EQ(outsider.get_sudo_path()[0], '\0');
  EXPECT_EQ(helper_log(), "check\ncheck\n") << "nothing but the check ran, and no password was asked for";
}

// Rules that allow other commands only: sudo takes the right password and
// then refuses the command. That is told apart from a wrong password, which
// it refuses before any command.
TEST_F(PrivilegedTest, SudoRefusingTheCommandIsNotAWrongPassword) {
  setenv("FAKE_SUDO_LIMITED", "1", 1);
  CPrivilegedCommands p("T", &abort_request, fast());
  ASSERT_TRUE(p.find_sudo());
  EXPECT_FALSE(p.sudo_check_password("secret19"));
  EXPECT_TRUE(p.sudo_command_not_allowed());
  EXPECT_FALSE(p.sudo_check_password("wrong"));
  EXPECT_FALSE(p.sudo_command_not_allowed()) << "a wrong password stays a wrong password";
}

// A sudo that takes the password and then says the user has no rule at all
// (sudo versions that ask first, in their own words, after a banner): a
// refusal of every command, not a wrong password, whatever its place.
TEST_F(PrivilegedTest, SudoRefusingTheUserAfterThePassword) {
  const struct {
    const char* said;
    bool no_rule;
  } cases[] = {
      {"Sorry, user someone is not allowed to execute '/bin/sh -c exit 0' as root on here.", false},
      {"someone is not in the sudoers file.  This incident will be reported.", true},
      {"We trust you have received the usual lecture\nSorry, user someone may not run sudo on here.", true},
      {"Sorry, user someone is not allowed to run sudo on here.\nsudo: 1 incorrect password attempt", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    setenv("FAKE_SUDO_LIMITED", c.said, 1);
    CPrivilegedCommands p("T", &abort_request, fast());
    ASSERT_TRUE(p.find_sudo());
    EXPECT_FALSE(p.sudo_refuses_user()) << "the probe was only told a password is needed";
    EXPECT_FALSE(p.sudo_check_password("secret19"));
    EXPECT_TRUE(p.sudo_command_not_allowed()) << p.get_last_output();
    EXPECT_EQ(p.sudo_refuses_user(), c.no_rule);
  }
}

// A sudo that asks for a password during the usable check makes the check
// fail as soon as it asks (the child hung up and killed, not waited out)
// without any password being written.
TEST_F(PrivilegedTest, SudoThatAsksDuringTheUsableCheckIsNotUsable) {
  setenv("FAKE_SUDO_ASKS_ON_CHECK", "1", 1);
  CPrivilegedCommands p("T", &abort_request, fast(kNeverMs));
  ends_by_itself("the usable check of a sudo that asks", [&] { EXPECT_FALSE(p.find_sudo()); });
  EXPECT_EQ(p.get_sudo_path()[0], '\0');
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "every child was waited for";
}

// Both methods: the right password runs tar with the hostile folder as one
// argument; a wrong one is refused and nothing runs.
TEST_F(PrivilegedTest, PasswordsAndHostileFolders) {
  for (const bool su : {false, true}) {
    SCOPED_TRACE(su ? "su" : "sudo");
    CPrivilegedCommands p("T", &abort_request, fast(kNeverMs));
    ASSERT_TRUE(su ? p.find_su() : p.find_sudo());
    std::remove((dest + "/payload.txt").c_str());
    std::remove(log.c_str());

    // A rejected password is recognised, not waited out.
    ends_by_itself("a check of a wrong password",
                   [&] { EXPECT_FALSE(su ? p.su_check_password("wrong") : p.sudo_check_password("wrong")); });
    EXPECT_NE(helper_log().find("rejected"), std::string::npos);
    EXPECT_TRUE(su ? p.su_check_password("secret19") : p.sudo_check_password("secret19"));

    const std::string archive = tmp.at("p.tar.gz");
    EXPECT_EQ(
        su ? p.su_extract_payload(copy_of(archive), "secret19") : p.sudo_extract_payload(copy_of(archive), "secret19"),
        0);
    EXPECT_TRUE(extracted());
    EXPECT_TRUE(no_injection());
    EXPECT_EQ(helper_log().find("secret19"), std::string::npos);
  }
}

// An su that says something before it asks, with echo already off (a notice
// of its PAM stack), and then discards what was typed and prompts: the
// password goes in at su's own prompt only, so the right one is accepted
// every time and a wrong one refused.
TEST_F(PrivilegedTest, SuGetsThePasswordAtItsOwnPrompt) {
  setenv("FAKE_SU_NOTICE", "Last failed login: never", 1);
  CPrivilegedCommands p("T", &abort_request, fast());
  ASSERT_TRUE(p.find_su());
  int accepted = 0;
  for (int i = 0; i < 3; ++i) accepted += p.su_check_password("secret19") ? 1 : 0;
  EXPECT_EQ(accepted, 3);
  EXPECT_FALSE(p.su_check_password("wrong"));
}

// What a command says after the password was taken is kept for the log, and
// the password is not part of it: su prints its prompt before it turns echo
// off, and a password written before that would come back (and be flushed).
TEST_F(PrivilegedTest, CommandOutputIsKeptWithoutThePassword) {
  for (const bool su : {false, true}) {
    SCOPED_TRACE(su ? "su" : "sudo");
    CPrivilegedCommands p("T", &abort_request, fast());
    ASSERT_TRUE(su ? p.find_su() : p.find_sudo());
    installer_command echo{CPrivilegedCommands::system_program("printf"), {"one\ntwo\nthree\nfour\nfive\n"}};
    EXPECT_TRUE(su ? p.su_run_command(echo, "secret19") == 0 : p.sudo_run_command_fresh(echo, "secret19"));
    EXPECT_EQ(p.get_last_output(), "two\nthree\nfour\nfive") << "the last four lines";
  }
}

// Each command owns its program and arguments: looking up another program
// afterwards leaves it as it was. The copy command names every path as an
// argument of its own, each folder above a file once, parents first, after
// the archive and the installing user.
TEST(InstallerCommand, OwnsItsStrings) {
  installer_copy_plan plan;
  plan.add_member("./d/prog", "0755", "/a b/d/prog");
  plan.add_file("/tmp/x/icon", "0644", "/a b/icon.png");
  const installer_command copy = plan.command("/tmp/x/kd19-copy", "/tmp/p.tar.gz", 1000);
  const std::string cp = CPrivilegedCommands::system_program("cp");
  const std::string chmod = CPrivilegedCommands::system_program("chmod");
  ASSERT_FALSE(cp.empty());
  EXPECT_NE(cp, chmod);
  EXPECT_EQ(copy.program, "/tmp/x/kd19-copy");
  EXPECT_EQ(copy.args,
            (std::vector<std::string>{"/tmp/p.tar.gz", "1000", "folder", "/a b", "folder", "/a b/d", "member", "0755",
                                      "./d/prog", "/a b/d/prog", "file", "0644", "/tmp/x/icon", "/a b/icon.png"}));
  EXPECT_EQ(plan.targets(), (std::vector<std::string>{"/a b/d/prog", "/a b/icon.png"}));
  EXPECT_TRUE(CPrivilegedCommands::system_program("no-such-program-kd19").empty());
}

// A command that fails is reported as failed, through either method, and
// what it said is kept.
TEST_F(PrivilegedTest, FailingCommandsAreReported) {
  for (const bool su : {false, true}) {
    SCOPED_TRACE(su ? "su" : "sudo");
    CPrivilegedCommands p("T", &abort_request, fast());
    ASSERT_TRUE(su ? p.find_su() : p.find_sudo());
    const std::string missing = tmp.at("missing.tar.gz");
    EXPECT_EQ(
        su ? p.su_extract_payload(copy_of(missing), "secret19") : p.sudo_extract_payload(copy_of(missing), "secret19"),
        1);
    EXPECT_NE(p.get_last_output().find("tar: " + missing + ": Cannot open"), std::string::npos) << p.get_last_output();
    installer_command f;
    f.program = "/bin/false";
    EXPECT_FALSE(su ? p.su_run_command(f, "secret19") == 0 : p.sudo_run_command_fresh(f, "secret19"));
    EXPECT_EQ(p.get_last_output(), "") << "an earlier command's words never stand under a later failure";
    installer_command t;
    t.program = "/bin/true";
    EXPECT_TRUE(su ? p.su_run_command(t, "secret19") == 0 : p.sudo_run_command_fresh(t, "secret19"));
  }
}

// A command that a signal ends (the copy killed, say) is told as such
// through either method: sudo ends by the same signal, su with 128 + n. A
// command that fails by itself is not.
TEST_F(PrivilegedTest, CommandEndedBySignalIsToldSo) {
  struct end_case {
    const char* script;
    const char* told;
  };
  for (const bool su : {false, true}) {
    for (const end_case& c : {end_case{"kill -KILL $$", "ended by signal 9, Killed"},
                              end_case{"kill -TERM $$", "ended by signal 15, Terminated"}, end_case{"exit 3", ""}}) {
      SCOPED_TRACE(std::string(su ? "su: " : "sudo: ") + c.script);
      CPrivilegedCommands p("T", &abort_request, fast());
      ASSERT_TRUE(su ? p.find_su() : p.find_sudo());
      installer_command command{"/bin/sh", {"-c", c.script}};
      EXPECT_FALSE(su ? p.su_run_command(command, "secret19") == 0 : p.sudo_run_command_fresh(command, "secret19"));
      EXPECT_EQ(p.last_signal_end(), c.told);
    }
  }
}

// A prompt the installer does not recognise leaves the child waiting for
// input: the operation ends at its time limit as a failure.
TEST_F(PrivilegedTest, ChildWaitingForeverIsAbandonedAtTheTimeLimit) {
  setenv("FAKE_SUDO_MUTE_PROMPT", "1", 1);
  CPrivilegedCommands p("T", &abort_request, fast(1500));
  ASSERT_TRUE(p.find_sudo());
  installer_command t;
  t.program = "/bin/true";
  ends_by_itself("a command whose prompt nobody answers", [&] { EXPECT_FALSE(p.sudo_run_command(t, "secret19")); });
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "the child was killed and waited for";
}

// The time limit is for getting a command to run; once it has said it runs,
// it is waited for however long it takes (a copy cut off half way would be
// the damage). A command that never says so is still cut off.
TEST_F(PrivilegedTest, RunningCommandOutlivesTheTimeLimit) {
  for (const bool su : {false, true}) {
    SCOPED_TRACE(su ? "su" : "sudo");
    CPrivilegedCommands p("T", &abort_request, fast(3000));
    ASSERT_TRUE(su ? p.find_su() : p.find_sudo());
    const std::string script = std::string("echo '") + installer_copy_plan::kRunningMarker + "'; sleep 5; echo done";
    installer_command slow{"/bin/sh", {"-c", script}};
    slow.running_marker = installer_copy_plan::kRunningMarker;
    EXPECT_TRUE(su ? p.su_run_command(slow, "secret19") == 0 : p.sudo_run_command_fresh(slow, "secret19"));
    EXPECT_EQ(p.get_last_output(), "done");
    if (su) continue;
    slow.running_marker = nullptr;
    EXPECT_FALSE(p.sudo_run_command_fresh(slow, "secret19"));
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "the child was killed and waited for";
  }
}

// The abort request cuts the pause after an extraction short (an hour
// here) and fails it.
TEST_F(PrivilegedTest, AbortDuringTheWaitAfterExtraction) {
  privileged_settings s = fast(kNeverMs);
  s.extract_wait_ms = kNeverMs;
  CPrivilegedCommands p("T", &abort_request, s);
  ASSERT_TRUE(p.find_sudo());
  abort_request.store(true);
  const std::string archive = tmp.at("p.tar.gz");
  ends_by_itself("the pause after an extraction with the abort request raised",
                 [&] { EXPECT_EQ(p.sudo_extract_payload(copy_of(archive), "secret19"), 1); });
}

TEST(ShellQuote, EveryWordArrivesWhole) {
  for (const char* word : {"", "plain", "a b", "it's", "'", "''", "$(id)", "`id`", "a;b|c&d", "\"x\"", "\\n",
                           "tab\there", "new\nline", "*?[a]", "~", kHostileName}) {
    SCOPED_TRACE(word);
    char q[512];
    ASSERT_TRUE(CPrivilegedCommands::shell_quote(word, q, sizeof q));
    EXPECT_EQ(run_and_read(std::string("printf '%s|' ") + q + " 2>&1"), std::string(word) + "|");
  }
  char small[4];
  EXPECT_FALSE(CPrivilegedCommands::shell_quote("abc", small, sizeof small));
}

}  // namespace
