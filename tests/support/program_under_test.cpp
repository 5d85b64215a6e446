/*
 * Works out the command line for the program an end-to-end test runs: the built program unless
 * KD19_TEST_PROGRAM names another, in which case its runner and session setting also come from the
 * environment.
 */
#include "program_under_test.h"

#include <cstdlib>
#include <cstring>

namespace kd19test {

std::vector<std::string> ProgramUnderTest::command(const std::vector<std::string>& args) const {
  std::vector<std::string> argv;
  if (!runner.empty()) argv.push_back(runner);
  argv.push_back(path);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

ProgramUnderTest program_under_test(const std::string& built_path, bool built_session) {
  ProgramUnderTest p{built_path, "", built_session};
  const char* path = std::getenv("KD19_TEST_PROGRAM");
  if (path == nullptr || *path == '\0') return p;
  p.path = path;
  const char* runner = std::getenv("KD19_TEST_PROGRAM_RUNNER");
  p.runner = runner != nullptr ? runner : "";
  const char* session = std::getenv("KD19_TEST_PROGRAM_SESSION");
  // An unset variable or any value other than exactly "0" means the program answers session
  // events, so "00" still counts as yes.
  p.session = session == nullptr || std::strcmp(session, "0") != 0;
  return p;
}

}  // namespace kd19test
