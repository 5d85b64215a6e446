#pragma once
// A private temporary folder, removed with its contents when the test ends.
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

class TempDir {
public:
  TempDir() {
    char pattern[] = "/tmp/kd19-installer-test-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~TempDir() {
    if (path_.empty()) return;
    nftw(
        path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string at(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// A whole file's bytes (empty when it cannot be read).
inline std::string file_contents(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Everything a shell command writes to its standard output.
inline std::string run_and_read(const std::string& command) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (!f) return out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

// Moves this test program into a mount namespace of its own, whose mounts
// nobody else sees and which go with it. Empty when done, else why not (not
// root, or no namespaces here: the caller skips with that).
inline std::string enter_private_mount_namespace() {
  if (geteuid() != 0) return "needs root";
  if (unshare(CLONE_NEWNS) != 0)
    return std::string("no private mount namespace here (unshare: ") + strerror(errno) + ")";
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "cannot make the mounts private";
  return std::string();
}

// Runs `what` in a child process as the user `name` (their group only), with
// HOME and the current folder `home`: what it returns, or why it could not run.
inline std::string run_as_user(const std::string& name, const std::string& home,
                               const std::function<std::string()>& what) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const passwd* pw = getpwnam(name.c_str());
    if (!pw || setgroups(0, nullptr) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0) _exit(2);
    setenv("HOME", home.c_str(), 1);
    if (chdir(home.c_str()) != 0) _exit(3);
    const std::string out = what();
    if (write(fds[1], out.data(), out.size()) < 0) _exit(4);
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return out;
}
