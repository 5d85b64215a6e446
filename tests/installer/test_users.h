#pragma once
// Users (and sudoers drop-ins) that a test run makes for itself, named so
// that a later run can tell whose they are: "kd19i", the making process's id,
// "x", that process's start time (clock ticks after boot, base 36), "-", then
// the caller's own letters. A run killed before it removed them (SIGKILL, a
// ctest time limit) leaves them on the machine; the next run removes every
// one whose process is gone, and leaves those of runs still at work (other
// test programs run beside it, on this machine or in parallel ctest entries).
// The mounts the tests make need no such sweep: they are made in private
// mount namespaces, which go with the process.
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline constexpr char kTestUserPrefix[] = "kd19i";

// The start time of process `pid` as /proc says it (field 22 of its stat), or
// empty when there is no such process.
inline std::string process_start_time(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream s;
  s << f.rdbuf();
  const std::string stat = s.str();
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::string();
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  return field;
}

// A start time as the names carry it (base 36, short enough for a user name).
inline std::string start_time_tag(const std::string& ticks_text) {
  unsigned long long ticks = std::strtoull(ticks_text.c_str(), nullptr, 10);
  std::string tag;
  do {
    tag.insert(tag.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[ticks % 36]);
    ticks /= 36;
  } while (ticks);
  return tag;
}

// A name of this process's own: "kd19i<pid>x<start>-<what>".
inline std::string test_name(const std::string& what) {
  const pid_t pid = getpid();
  return kTestUserPrefix + std::to_string(pid) + "x" + start_time_tag(process_start_time(pid)) + "-" + what;
}

// Whether a name of ours belongs to a process that is gone (its id unused,
// or used by a process started at another time).
inline bool test_name_orphaned(const std::string& name) {
  if (name.rfind(kTestUserPrefix, 0) != 0) return false;
  const char* p = name.c_str() + std::strlen(kTestUserPrefix);
  char* end = nullptr;
  const long pid = std::strtol(p, &end, 10);
  if (end == p || *end != 'x' || pid <= 0) return false;
  const char* dash = std::strchr(end + 1, '-');
  if (!dash) return false;
  const std::string start_now = process_start_time(static_cast<pid_t>(pid));
  if (start_now.empty()) return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
  return std::string(static_cast<const char*>(end) + 1, dash) != start_time_tag(start_now);
}

// Removes what killed runs left: their users (and the groups made with
// them), their sudoers drop-ins and sudo's time stamps for those users.
inline void sweep_orphaned_test_users() {
  std::vector<std::string> users, groups;
  setpwent();
  while (const passwd* pw = getpwent())
    if (test_name_orphaned(pw->pw_name)) users.push_back(pw->pw_name);
  endpwent();
  for (const std::string& name : users) {
    std::system(("/usr/sbin/userdel " + name + " >/dev/null 2>&1").c_str());
    unlink(("/run/sudo/ts/" + name).c_str());
  }
  // A group outlives its user when another user still had it as a
  // supplementary group at the time.
  setgrent();
  while (const group* gr = getgrent())
    if (test_name_orphaned(gr->gr_name)) groups.push_back(gr->gr_name);
  endgrent();
  for (const std::string& name : groups) std::system(("/usr/sbin/groupdel " + name + " >/dev/null 2>&1").c_str());
  if (DIR* d = opendir("/etc/sudoers.d")) {
    std::vector<std::string> dropins;
    while (const dirent* e = readdir(d))
      if (test_name_orphaned(e->d_name)) dropins.push_back(std::string("/etc/sudoers.d/") + e->d_name);
    closedir(d);
    for (const std::string& path : dropins) unlink(path.c_str());
  }
}
