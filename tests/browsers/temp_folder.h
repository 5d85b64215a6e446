#pragma once
// A temporary folder removed with everything in it when the test ends, and
// helpers to fill it with the kinds of names a browser meets.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

class TempFolder {
public:
  TempFolder() {
    char pattern[] = "/tmp/kd19-browser-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~TempFolder() {
    if (path_.empty()) return;
    // Make every folder listable again so that it can be emptied.
    nftw(
        path_.c_str(),
        [](const char* p, const struct stat* st, int type, FTW*) {
          if (type == FTW_D || type == FTW_DNR) chmod(p, 0700);
          (void)st;
          return 0;
        },
        16, FTW_PHYS);
    nftw(
        path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  const std::string& path() const { return path_; }
  std::string at(const std::string& name) const { return path_ + "/" + name; }

  void folder(const std::string& name, mode_t mode = 0755) const { mkdir(at(name).c_str(), mode); }
  void file(const std::string& name, const char* text = "x") const {
    FILE* f = std::fopen(at(name).c_str(), "w");
    if (f) {
      std::fputs(text, f);
      std::fclose(f);
    }
  }
  void fifo(const std::string& name) const { mkfifo(at(name).c_str(), 0644); }
  // A listening UNIX socket; the descriptor stays open until the folder goes.
  bool socket(const std::string& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string p = at(name);
    if (fd < 0 || p.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, p.c_str(), p.size() + 1);
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
  }

private:
  std::string path_;
};

// Root reads and enters any folder whatever its mode bits say.
inline bool running_as_root() { return geteuid() == 0; }
