#pragma once
// A private temporary folder, removed with its contents when the test ends.
#include <ftw.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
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
