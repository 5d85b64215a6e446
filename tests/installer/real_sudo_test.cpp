// The privileged commands against the system's real sudo, with sudoers rules
// as distributions and administrators write them: users of the test's own
// (unique names, a password each), a sudoers drop-in of its own that also
// sends these users' sudo log to a file of the test, all removed at the end.
// Needs root (to make the users and the rules) and sudo; skipped otherwise.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "installer_copy.h"
#include "installer_privileged.h"
#include "skip_report.h"
#include "temp_dir.h"
#include "test_users.h"

namespace {

const char* const kSudo[] = {"/usr/bin/sudo", nullptr};
const char* const kNoSu[] = {nullptr};

struct sudo_user {
  const char* role;
  const char* rule;  // %s: the user's name; empty: not in the sudoers
  bool usable;
  std::string name;
};

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

class RealSudo : public testing::Test {
protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) return;
    if (access("/usr/bin/sudo", X_OK) != 0 || access("/usr/sbin/useradd", X_OK) != 0 ||
        access("/usr/sbin/visudo", X_OK) != 0) {
      missing = "sudo, useradd or visudo is not installed";
      return;
    }
    missing = "the test users or their sudoers rules could not be set up";
    tmp = new TempDir();
    chmod(tmp->path().c_str(), 0755);
    std::string names, rules;
    sweep_orphaned_test_users();
    for (sudo_user& u : users) {
      u.name = test_name(std::string("s") + u.role[0]);
      if (getpwnam(u.name.c_str()) || !run("/usr/sbin/useradd -M -s /bin/sh " + u.name + " >/dev/null 2>&1")) return;
      made.push_back(u.name);
      if (!run("echo '" + u.name + ":" + password_of(u) + "' | /usr/sbin/chpasswd")) return;
      names += (names.empty() ? "" : ",") + u.name;
      if (u.rule[0]) {
        char line[256];
        std::snprintf(line, sizeof line, u.rule, u.name.c_str());
        rules += std::string(line) + "\n";
      }
    }
    // Checked before it is put in place: a broken drop-in would stop sudo
    // for everyone.
    const std::string draft = tmp->at("sudoers");
    // One log line per event (sudo wraps them at 80 characters otherwise).
    std::ofstream(draft) << "Defaults:" << names << " logfile=" << tmp->at("sudo.log") << ", loglinelen=0\n" << rules;
    chmod(draft.c_str(), 0440);
    if (!run("/usr/sbin/visudo -cqf " + draft)) return;
    const std::string path = "/etc/sudoers.d/" + test_name("sudoers");
    if (!run("cp " + draft + " " + path + ".tmp && mv " + path + ".tmp " + path)) return;
    dropin = path;
    ready = true;
  }
  static void TearDownTestSuite() {
    if (!dropin.empty()) unlink(dropin.c_str());
    for (const std::string& name : made) {
      run("/usr/sbin/userdel " + name + " >/dev/null 2>&1");
      unlink(("/run/sudo/ts/" + name).c_str());
    }
    made.clear();
    dropin.clear();
    delete tmp;
    tmp = nullptr;
  }
  void SetUp() override {
    // Root is the machine's to give; sudo and the users are the test's own.
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    if (!ready) KD19_SKIP_UNLESS_CI(missing);
  }
  static std::string password_of(const sudo_user& u) { return std::string("pw-") + u.role + "-19"; }
  // The copy program, from a folder the users may enter (the build tree may
  // lie in one only root can).
  static std::string copy_program() {
    const std::string copy = tmp->at("kd19-copy");
    if (access(copy.c_str(), X_OK) != 0) {
      std::ofstream(copy, std::ios::binary) << file_contents(KD19_COPY_PROGRAM);
      chmod(copy.c_str(), 0755);
    }
    return copy;
  }

  // Runs `what` as the user in a child process; what it reports back.
  static std::string as_user(const sudo_user& u, const std::function<std::string(CPrivilegedCommands&)>& what) {
    return run_as_user(u.name, tmp->path(), [&] {
      std::atomic<bool> abort_request{false};
      CPrivilegedCommands p("T", &abort_request, {kNoSu, kSudo, 20, 30000, 0});
      return what(p);
    });
  }
  static std::string sudo_log() {
    std::ifstream f(tmp->at("sudo.log"));
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  static inline sudo_user users[] = {
      {"root", "%s ALL=(root) ALL", true, {}},    // commands as root only
      {"bare", "%s ALL = ALL", true, {}},         // the same, run-as left out
      {"any", "%s ALL=(ALL:ALL) ALL", true, {}},  // any user, as the sudo group's rule
      {"nopasswd", "%s ALL=(root) NOPASSWD: ALL", true, {}},
      {"limited", "%s ALL=(root) /usr/bin/apt", true, {}},           // some commands only
      {"outsider", "", false, {}},                                   // not in the sudoers
      {"echo", "%s ALL=(root) /usr/bin/echo, /bin/echo", true, {}},  // a harmless command only
  };
  static inline TempDir* tmp = nullptr;
  static inline std::vector<std::string> made;
  static inline std::string dropin;
  static inline bool ready = false;
  static inline std::string missing;  // why it is not ready
};

// The probe finds sudo usable for every rule that lets the user run commands
// as root, and asks no password: sudo 1.9 logs each probe as a refused or
// password-less "validate", the outsider's as "command not allowed", and no
// password attempt at all. Only the outsider is told that sudo refuses it
// everything (root's password is then the only way); rules for other
// commands are found later, by the password check.
TEST_F(RealSudo, ProbeAcceptsEveryRuleForRootAndStaysQuiet) {
  for (const sudo_user& u : users) {
    SCOPED_TRACE(u.role);
    const std::string found = as_user(u, [](CPrivilegedCommands& p) {
      const std::string found = p.find_sudo() ? "1" : "0";
      return found + (p.sudo_refuses_user() ? " refused" : "");
    });
    EXPECT_EQ(found, u.usable ? "1" : "0 refused");
  }
  const std::string log = sudo_log();
  const sudo_user& outsider = users[5];
  std::istringstream lines(log);
  std::string line;
  bool outsider_refused = false;
  while (std::getline(lines, line)) {
    EXPECT_EQ(line.find("password attempt"), std::string::npos) << line;
    if (line.find(" " + outsider.name + " ") != std::string::npos)
      outsider_refused =
          line.find("command not allowed") != std::string::npos && line.find("COMMAND=validate") != std::string::npos;
  }
  EXPECT_TRUE(outsider_refused) << log;
}

// Through the rule that names root alone: a wrong password is refused, the
// right one is accepted, and the command runs as root.
TEST_F(RealSudo, PasswordAndCommandAsRoot) {
  for (const sudo_user& u : {users[0], users[3]}) {
    SCOPED_TRACE(u.role);
    const std::string right = password_of(u);
    const std::string out = as_user(u, [&](CPrivilegedCommands& p) {
      std::string r;
      if (!p.find_sudo()) return std::string("not usable");
      r += p.sudo_check_password("wrong-19") ? "wrong accepted;" : "wrong refused;";
      r += p.sudo_check_password(right.c_str()) ? "right accepted;" : "right refused;";
      installer_command id{"/usr/bin/id", {"-u"}};
      r += p.sudo_run_command_fresh(id, right.c_str()) ? "id:" + p.get_last_output() : "id failed";
      return r;
    });
    if (std::string(u.role) == "nopasswd")
      EXPECT_EQ(out, "wrong accepted;right accepted;id:0") << "a rule without a password asks for none";
    else
      EXPECT_EQ(out, "wrong refused;right accepted;id:0");
  }
}

}  // namespace

namespace {

// Rules that allow some commands only (even a harmless one the check might
// have used): the probe finds sudo usable, and the right password is then
// told apart from a wrong one by sudo's refusal of the command itself, on
// which the installer turns to su. The copy itself, refused, is recognised
// the same way, though sudo quotes the whole script after its refusal, and
// the refusal is what the log and the panel get.
TEST_F(RealSudo, RuleForOtherCommandsIsNotAWrongPassword) {
  installer_copy_plan plan;
  plan.add_member("KD19.so", "0644", tmp->at("never/KD19.so"));
  const installer_command copy = plan.command(copy_program(), tmp->at("p.tar.gz"), 0);
  for (const sudo_user& u : {users[4], users[6]}) {
    SCOPED_TRACE(u.role);
    const std::string right = password_of(u);
    const std::string out = as_user(u, [&](CPrivilegedCommands& p) {
      std::string r = p.find_sudo() ? "usable;" : "not usable;";
      r += p.sudo_check_password("wrong-19") ? "wrong accepted" : "wrong refused";
      r += p.sudo_command_not_allowed() ? " as not allowed;" : ";";
      r += p.sudo_check_password(right.c_str()) ? "right accepted" : "right refused";
      r += p.sudo_command_not_allowed() ? " as not allowed;" : ";";
      r += p.sudo_run_command_fresh(copy, right.c_str()) ? "copy ran" : "copy refused";
      r += p.sudo_command_not_allowed() ? " as not allowed;" : ";";
      return r + p.get_last_output();
    });
    EXPECT_EQ(out, "usable;wrong refused;right refused as not allowed;copy refused as not allowed;Sorry, user " +
                       u.name + " is not allowed to execute");
  }
}

}  // namespace

namespace {

// The copy command through the system's sudo onto a small tmpfs (a private
// mount namespace) holding an older KD19.so: a full one keeps it byte for
// byte with nothing left over; one with room gets the new file, root's and
// readable by all whatever the user's umask.
TEST_F(RealSudo, CopyOntoFullAndRoomyFilesystem) {
  const std::string why_not = enter_private_mount_namespace();
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  const std::string src = tmp->at("src"), fs = tmp->at("fs"), archive = tmp->at("p.tar.gz");
  ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(fs.c_str(), 0755), 0);
  ASSERT_TRUE(run("head -c 1048576 /dev/urandom > " + src + "/KD19.so && tar -czf " + archive + " -C " + src +
                  " KD19.so && chmod 0644 " + archive));
  installer_copy_plan plan;
  plan.add_member("KD19.so", "0644", fs + "/KD19.so");
  const installer_command copy = plan.command(copy_program(), archive, 0);
  const sudo_user& u = users[0];
  const std::string right = password_of(u);
  for (const int kib : {512, 4096}) {
    SCOPED_TRACE(kib);
    ASSERT_EQ(mount("kd19-test", fs.c_str(), "tmpfs", 0, ("size=" + std::to_string(kib) + "k,mode=0755").c_str()), 0);
    ASSERT_TRUE(run("head -c 65536 /dev/urandom > " + fs + "/KD19.so && chmod 0644 " + fs + "/KD19.so"));
    const std::string old = file_contents(fs + "/KD19.so");
    const std::string out = as_user(u, [&](CPrivilegedCommands& p) {
      if (!p.find_sudo()) return std::string("not usable");
      umask(077);
      return std::string(p.sudo_extract_payload(copy, right.c_str()) == 0 ? "copied;" : "failed;") +
             p.get_last_output();
    });
    if (kib == 512) {
      EXPECT_EQ(out.rfind("failed;", 0), 0u) << out;
      EXPECT_NE(out.find(fs + ": the disk is full"), std::string::npos) << out;
      EXPECT_TRUE(file_contents(fs + "/KD19.so") == old) << "the old file, byte for byte";
    } else {
      EXPECT_EQ(out, "copied;");
      EXPECT_TRUE(file_contents(fs + "/KD19.so") == file_contents(src + "/KD19.so"));
      struct stat st {};
      ASSERT_EQ(stat((fs + "/KD19.so").c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 0u);
      EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
    EXPECT_EQ(run_and_read("ls -A " + fs), "KD19.so\n") << "no partial or temporary file";
    ASSERT_EQ(umount2(fs.c_str(), MNT_DETACH), 0);
  }
}

}  // namespace

namespace {

// Where the temporary folder's filesystem runs no programs (/tmp mounted
// noexec, as hardened systems have it), the copy program is held in sealed
// memory and root runs it from there, through the system's sudo: the
// password check and the copy both go through.
TEST_F(RealSudo, CopyProgramRunsFromANoexecTemporaryFolder) {
  const std::string why_not = enter_private_mount_namespace();
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  const std::string noexec = tmp->at("noexec"), fs = tmp->at("fs2"), src = tmp->at("src2"),
                    archive = tmp->at("p2.tar.gz");
  ASSERT_EQ(mkdir(noexec.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(fs.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
  ASSERT_TRUE(run("head -c 65536 /dev/urandom > " + src + "/KD19.so && tar -czf " + archive + " -C " + src +
                  " KD19.so && chmod 0644 " + archive));
  ASSERT_EQ(mount("kd19-noexec", noexec.c_str(), "tmpfs", MS_NOEXEC, "size=4m,mode=0777"), 0) << strerror(errno);
  const std::string program = file_contents(KD19_COPY_PROGRAM);
  installer_copy_plan plan;
  plan.add_member("KD19.so", "0644", fs + "/KD19.so");
  const sudo_user& u = users[0];
  const std::string right = password_of(u);
  const std::string out = as_user(u, [&](CPrivilegedCommands& p) {
    installer_copy_program copy;
    if (!copy.place(noexec.c_str(), reinterpret_cast<const unsigned char*>(program.data()), program.size()))
      return std::string("not placed");
    std::string r = copy.path().rfind("/proc/", 0) == 0 ? "in memory;" : "in " + copy.path() + ";";
    if (!p.find_sudo()) return r + "not usable";
    p.set_check_program(copy.path());
    r += p.sudo_check_password(right.c_str()) ? "checked;" : "check failed;";
    r += p.sudo_extract_payload(plan.command(copy.path(), archive, getuid()), right.c_str()) == 0 ? "copied" : "failed";
    return r + p.get_last_output();
  });
  umount2(noexec.c_str(), MNT_DETACH);
  EXPECT_EQ(out, "in memory;checked;copied");
  EXPECT_TRUE(file_contents(fs + "/KD19.so") == file_contents(src + "/KD19.so"));
}

}  // namespace
