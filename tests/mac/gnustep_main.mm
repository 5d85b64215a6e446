// Runs the GNUstep view tests in a child process on a private Xvfb: GNUstep
// reads DISPLAY, HOME and its user root when the process starts, so the
// parent starts the server, makes a throw-away home, and runs this same
// program again with them set, killing it if it has not finished in time.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>
#include <ftw.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "xvfb_server.h"

namespace {

constexpr int kChildSeconds = 120;

// A suite that runs longer (under the sanitizers) names its own limit.
int child_seconds() {
  const char* s = std::getenv("KD19_GNUSTEP_CHILD_SECONDS");
  const int n = s != nullptr ? std::atoi(s) : 0;
  return n > 0 ? n : kChildSeconds;
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

int run_child(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  [NSApplication sharedApplication];
  const int result = RUN_ALL_TESTS();
  [pool release];
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("KD19_GNUSTEP_CHILD") != nullptr) return run_child(argc, argv);

  XvfbServer xvfb;
  if (!xvfb.start(24, 1600, 1000)) {
    std::fprintf(stderr, "gnustep tests: Xvfb did not start\n");
    return 1;
  }
  char home[] = "/tmp/kd19-gnustep-XXXXXX";
  if (mkdtemp(home) == nullptr) {
    std::perror("gnustep tests: mkdtemp");
    return 1;
  }
  const std::string root = std::string(home) + "/GNUstep";
  setenv("DISPLAY", xvfb.display_name().c_str(), 1);
  setenv("HOME", home, 1);
  setenv("GNUSTEP_USER_ROOT", root.c_str(), 1);
  setenv("KD19_GNUSTEP_CHILD", "1", 1);

  int status = 1;
  const pid_t child = fork();
  if (child == 0) {
    execv("/proc/self/exe", argv);
    _exit(127);
  }
  if (child > 0) {
    int waited = 0;
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && waited < child_seconds() * 20) {
      usleep(50000);
      ++waited;
    }
    if (done == 0) {
      std::fprintf(stderr, "gnustep tests: no result after %d s, stopping them\n", child_seconds());
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      status = 1;
    } else {
      status = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
  }
  nftw(home, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  xvfb.stop();
  return status;
}
