// The JACK program an end-to-end test runs. By default the one this tree
// built; the 32-bit tree runs the same test programs against kd19-i686 by
// naming it in the environment:
//   KD19_TEST_PROGRAM          the program's path
//   KD19_TEST_PROGRAM_RUNNER   what starts it (qemu-i386 where the kernel
//                              runs no 32-bit programs); unset: run directly
//   KD19_TEST_PROGRAM_SESSION  0 when it answers no JACK session events
#pragma once

#include <string>
#include <vector>

namespace kd19test {

struct ProgramUnderTest {
  std::string path;
  std::string runner;
  bool session = false;

  // The command line that starts it with these arguments.
  std::vector<std::string> command(const std::vector<std::string>& args = {}) const;
};

// built_path and built_session describe the program this tree built.
ProgramUnderTest program_under_test(const std::string& built_path, bool built_session);

}  // namespace kd19test
