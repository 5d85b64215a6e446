// Running a piece of the program as a normal user, where file modes count.
// Root writes over any mode, so a test run as root (as CI does) hands the
// piece to a child that has become nobody; anyone else runs it in a child as
// themselves. What the child finds is handed back as text, since a failed
// expectation inside a forked child would never reach the test's report.
#pragma once

#include <cerrno>
#include <functional>
#include <string>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// nobody and nogroup on Debian.
inline constexpr uid_t kd19_normal_uid = 65534;
inline constexpr gid_t kd19_normal_gid = 65534;

// Makes a test's own file or folder the normal user's (nothing to do when the
// test already runs as one). The folder must lie where that user can reach
// it: a test under a 0700 home makes its folders below /tmp.
inline bool give_to_normal_user(const std::string& path) {
  return geteuid() != 0 || lchown(path.c_str(), kd19_normal_uid, kd19_normal_gid) == 0;
}

// Runs body in a child as the normal user and returns what it returned; a
// text starting "child:" when the child could not become that user or died.
inline std::string as_normal_user(const std::function<std::string()>& body) {
  int out[2];
  if (pipe(out) != 0) return "child: no pipe";
  const pid_t child = fork();
  if (child < 0) {
    close(out[0]);
    close(out[1]);
    return "child: fork failed";
  }
  if (child == 0) {
    close(out[0]);
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kd19_normal_gid) != 0 || setuid(kd19_normal_uid) != 0 || geteuid() == 0))
      _exit(2);
    const std::string text = body();
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = write(out[1], text.data() + done, text.size() - done);
      if (n <= 0) _exit(3);
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0)
      text.append(buffer, static_cast<std::size_t>(n));
    else if (errno != EINTR)
      break;
  }
  close(out[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return "child: lost";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "child: ended with status " + std::to_string(status) + " (" + text + ")";
  return text;
}
