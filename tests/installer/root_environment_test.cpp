// What root's copy gets of the user's environment through the system's real
// su: nothing. A user of the test's own runs the copy through su with root's
// password; the password is one of the test's, set only in a private mount
// namespace (a copy of /etc mounted over it there), so the machine's
// own root account is never touched. Each way a user's environment could make
// root run a program of theirs (a gzip early on PATH, TAR_OPTIONS naming a
// program, BASH_ENV for root's shell) is tried in turn: the program never
// runs, and the copy goes through. Needs root, su and useradd; skipped
// otherwise.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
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
#include <utility>
#include <vector>

#include "installer_copy.h"
#include "installer_privileged.h"
#include "skip_report.h"
#include "temp_dir.h"

namespace {

const char* const kSu[] = {"/usr/bin/su", "/bin/su", nullptr};
const char* const kNoSudo[] = {nullptr};
constexpr char kRootPassword[] = "pw-root-19";

bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

class RealSu : public testing::Test {
protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) return;
    if ((access("/usr/bin/su", X_OK) != 0 && access("/bin/su", X_OK) != 0) || access("/usr/sbin/useradd", X_OK) != 0 ||
        access("/usr/sbin/chpasswd", X_OK) != 0) {
      missing = "su, useradd or chpasswd is not installed";
      return;
    }
    why_not = enter_private_mount_namespace();
    if (!why_not.empty()) return;
    missing = "the test user or root's password could not be set up";
    tmp = new TempDir();
    chmod(tmp->path().c_str(), 0755);
    for (int i = 0; i < 100 && user.empty(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "kd19e%05d%d", static_cast<int>(getpid() % 100000), i);
      if (!getpwnam(name)) user = name;
    }
    if (user.empty() || !sh("/usr/sbin/useradd -M -s /bin/sh " + user + " >/dev/null 2>&1")) {
      user.clear();
      return;
    }
    // The user's password hash, set by chpasswd, becomes root's in a copy of
    // /etc mounted over it. The whole folder: a mount on /etc/shadow alone
    // would go the moment anyone's useradd replaced that file.
    if (!sh("echo '" + user + ":" + kRootPassword + "' | /usr/sbin/chpasswd")) return;
    const std::string etc = tmp->at("etc");
    if (!sh("cp -a /etc '" + etc + "'")) return;
    std::istringstream lines(file_contents("/etc/shadow"));
    std::string line, hash, copy;
    while (std::getline(lines, line))
      if (line.rfind(user + ":", 0) == 0)
        hash = line.substr(user.size() + 1, line.find(':', user.size() + 1) - user.size() - 1);
    if (hash.empty()) return;
    lines = std::istringstream(file_contents("/etc/shadow"));
    while (std::getline(lines, line)) {
      if (line.rfind("root:", 0) == 0) line = "root:" + hash + line.substr(line.find(':', 5));
      copy += line + "\n";
    }
    { std::ofstream(etc + "/shadow", std::ios::trunc) << copy; }
    if (mount(etc.c_str(), "/etc", nullptr, MS_BIND, nullptr) != 0) return;
    etc_mounted = true;
    ready = true;
  }
  static void TearDownTestSuite() {
    if (etc_mounted) umount2("/etc", MNT_DETACH);
    etc_mounted = false;
    if (!user.empty()) sh("/usr/sbin/userdel " + user + " >/dev/null 2>&1");
    user.clear();
    delete tmp;
    tmp = nullptr;
  }
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    if (!ready) KD19_SKIP_UNLESS_CI(missing);
  }

  // Runs `what` as the test user, with the environment as it is plus
  // `env`, in a child process; what it reports back.
  static std::string as_user(const std::vector<std::pair<std::string, std::string>>& env,
                             const std::function<std::string(CPrivilegedCommands&)>& what) {
    return run_as_user(user, tmp->path(), [&] {
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      std::atomic<bool> abort_request{false};
      privileged_settings settings = kPrivilegedSettings;
      settings.su_candidates = kSu;
      settings.sudo_candidates = kNoSudo;
      settings.extract_wait_ms = 0;
      CPrivilegedCommands p("T", &abort_request, settings);
      return p.find_su() ? what(p) : std::string("no su");
    });
  }

  static inline TempDir* tmp = nullptr;
  static inline std::string user, why_not;
  static inline bool etc_mounted = false, ready = false;
  static inline std::string missing;
};

TEST_F(RealSu, RootsCopyRunsNothingOfTheUsersEnvironment) {
  const std::string bin = tmp->at("bin"), marks = tmp->at("marks"), src = tmp->at("src"), fs = tmp->at("fs"),
                    archive = tmp->at("p.tar.gz"), program = tmp->at("kd19-copy");
  for (const std::string& d : {bin, marks, src, fs}) ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
  ASSERT_EQ(chmod(marks.c_str(), 0777), 0);
  // The user's programs: each leaves a mark saying who ran it, then does
  // what the real one would (so only the mark tells).
  for (const char* name : {"gzip", "tar", "evil"}) {
    const std::string real = std::string(name) == "evil" ? "gzip" : name;
    std::ofstream(bin + "/" + name) << "#!/bin/sh\nid -u > " << marks << "/" << name << "\nexec /bin/" << real
                                    << " \"$@\"\n";
    ASSERT_EQ(chmod((bin + "/" + name).c_str(), 0755), 0);
  }
  std::ofstream(bin + "/rc") << "id -u > " << marks << "/rc\n";
  ASSERT_TRUE(sh("head -c 65536 /dev/urandom > " + src + "/KD19.so && tar -czf " + archive + " -C " + src +
                 " KD19.so && chmod 0644 " + archive));
  { std::ofstream(program, std::ios::binary) << file_contents(KD19_COPY_PROGRAM); }
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  installer_copy_plan plan;
  plan.add_member("KD19.so", "0644", fs + "/KD19.so");
  const installer_command copy = plan.command(program, archive, getpwnam(user.c_str())->pw_uid);

  struct hostile {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    const char* mark;
  };
  const hostile cases[] = {
      {"a gzip early on PATH", {{"PATH", bin + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")}}, "gzip"},
      {"TAR_OPTIONS naming a program", {{"TAR_OPTIONS", "--use-compress-program=" + bin + "/evil"}}, "evil"},
      {"BASH_ENV for root's shell", {{"BASH_ENV", bin + "/rc"}}, "rc"},
  };
  for (const hostile& c : cases) {
    SCOPED_TRACE(c.name);
    sh("rm -f " + marks + "/* " + fs + "/KD19.so");
    const std::string out = as_user(c.env, [&](CPrivilegedCommands& p) {
      std::string r = p.su_check_password(kRootPassword) ? "checked;" : "check failed;";
      r += p.su_extract_payload(copy, kRootPassword) == 0 ? "copied" : "failed";
      return r + p.get_last_output();
    });
    EXPECT_EQ(out, "checked;copied");
    EXPECT_EQ(run_and_read("cd " + marks + " && for f in *; do [ -e \"$f\" ] && echo \"$f ran as $(cat $f)\"; done"),
              "")
        << "a program of the user's ran";
    EXPECT_TRUE(file_contents(fs + "/KD19.so") == file_contents(src + "/KD19.so")) << out;
  }
}

// Nothing of the command reaches su's command line: root's login shell here
// is fish, which reads \' inside single quotes as a quote, so a folder whose
// name ended a quoted word with a backslash would run the rest of its name
// as root's commands. su is told to use /bin/sh, but ignores that when
// root's shell is not listed in /etc/shells: both are tried.
TEST_F(RealSu, FolderNamesNeverReachRootsShellAsCode) {
  if (access("/usr/bin/fish", X_OK) != 0) KD19_SKIP_UNLESS_CI("fish is not installed");
  const std::string etc_passwd = tmp->at("etc") + "/passwd", etc_shells = tmp->at("etc") + "/shells";
  const std::string saved_passwd = file_contents(etc_passwd), saved_shells = file_contents(etc_shells);
  auto edited = [](const std::string& text, const std::function<bool(std::string&)>& keep) {
    std::istringstream lines(text);
    std::string out;
    for (std::string line; std::getline(lines, line);)
      if (keep(line)) out += line + "\n";
    return out;
  };
  const std::string src = tmp->at("fish-src"), archive = tmp->at("fish.tar.gz"), program = tmp->at("fish-copy"),
                    mark = tmp->at("pwned");
  ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
  ASSERT_TRUE(sh("head -c 4096 /dev/urandom > " + src + "/KD19.so && tar -czf " + archive + " -C " + src +
                 " KD19.so && chmod 0644 " + archive));
  { std::ofstream(program, std::ios::binary) << file_contents(KD19_COPY_PROGRAM); }
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  // Root's commands would run in the user's folder, which holds the mark.
  const std::string folder = tmp->at("fish-fs") + "/v\\';touch pwned;echo \\'z";
  installer_copy_plan plan;
  plan.add_member("KD19.so", "0644", folder + "/KD19.so");
  const installer_command copy = plan.command(program, archive, getpwnam(user.c_str())->pw_uid);
  for (const bool listed : {true, false}) {
    SCOPED_TRACE(listed ? "fish listed in /etc/shells" : "fish not listed in /etc/shells");
    std::remove(mark.c_str());
    std::ofstream(etc_passwd, std::ios::trunc) << edited(saved_passwd, [](std::string& line) {
      if (line.rfind("root:", 0) == 0) line = line.substr(0, line.rfind(':') + 1) + "/usr/bin/fish";
      return true;
    });
    std::ofstream(etc_shells, std::ios::trunc)
        << edited(saved_shells, [&](std::string& line) { return listed || line.find("fish") == std::string::npos; });
    const std::string out = as_user({}, [&](CPrivilegedCommands& p) {
      return std::string(p.su_extract_payload(copy, kRootPassword) == 0 ? "copied" : "failed") + p.get_last_output();
    });
    { std::ofstream(etc_passwd, std::ios::trunc) << saved_passwd; }
    { std::ofstream(etc_shells, std::ios::trunc) << saved_shells; }
    EXPECT_NE(access(mark.c_str(), F_OK), 0) << "a command in the folder's name ran as root";
    if (listed) {
      EXPECT_EQ(out, "copied");
      EXPECT_TRUE(file_contents(folder + "/KD19.so") == file_contents(src + "/KD19.so")) << out;
    }
  }
}

// A command that a signal ends through su is told as such: su reports it as
// the status 128 + n, which the log gives as the signal.
TEST_F(RealSu, CommandEndedBySignalIsToldSo) {
  const std::string out = as_user({}, [&](CPrivilegedCommands& p) {
    installer_command killed{"/bin/sh", {"-c", "kill -KILL $$"}};
    const int result = p.su_run_command(killed, kRootPassword);
    return std::to_string(result) + ";" + p.last_signal_end();
  });
  EXPECT_EQ(out, "1;ended by signal 9, Killed");
}

}  // namespace
