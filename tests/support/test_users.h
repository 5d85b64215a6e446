// Users and a group made for one test (root only), and running a piece of
// the test as one of them.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// Users and a group made for one test with unique names, removed after it.
class TestUsers {
public:
  TestUsers() : prefix_("kd19t" + std::to_string(getpid())) {}
  ~TestUsers() {
    for (const std::string& user : users_) run("userdel " + user);
    if (!group_.empty()) run("groupdel " + group_);
  }
  bool make_group() {
    group_ = prefix_ + "g";
    return run("groupadd " + group_);
  }
  // A user without a home, in the shared group or not, whose own group is
  // the one all users share or one of their own.
  bool make_user(const std::string& tag, bool in_group, bool own_group = false) {
    const std::string name = prefix_ + tag;
    if (!run("useradd -M " + std::string(own_group ? "-U " : "-N ") +
             (in_group ? "-G " + group_ + " " : std::string()) + name))
      return false;
    users_.push_back(name);
    return true;
  }
  std::string name(const std::string& tag) const { return prefix_ + tag; }
  const std::string& group() const { return group_; }

private:
  static bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
  std::string prefix_, group_;
  std::vector<std::string> users_;
};

// Runs body as the named user (with all that user's groups) and returns its
// text; "child: ..." when the child could not become that user.
inline std::string as_user(const std::string& name, const std::function<std::string()>& body) {
  int out[2];
  if (pipe(out) != 0) return "child: no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    const passwd* user = getpwnam(name.c_str());
    if (user == nullptr || initgroups(name.c_str(), user->pw_gid) != 0 || setgid(user->pw_gid) != 0 ||
        setuid(user->pw_uid) != 0)
      _exit(2);
    const std::string text = body();
    (void)!write(out[1], text.data(), text.size());
    _exit(0);
  }
  close(out[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child: status " + std::to_string(status);
  return text;
}

// Starts body in a child as the named user (with all that user's groups) and
// returns the child's pid at once (-1: no child); the child ends when body
// returns. The caller stops it by that pid and waits for it.
inline pid_t start_as_user(const std::string& name, const std::function<void()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    const passwd* user = getpwnam(name.c_str());
    if (user == nullptr || initgroups(name.c_str(), user->pw_gid) != 0 || setgid(user->pw_gid) != 0 ||
        setuid(user->pw_uid) != 0)
      _exit(2);
    body();
    _exit(0);
  }
  return child;
}
