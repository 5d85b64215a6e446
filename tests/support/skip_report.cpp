// Linked into every test program: each skipped case, with its reason, is
// appended to the file KD19_SKIP_LOG names (.ci/run sets it and lists them
// at the end). A skip exits 0, so ctest counts the program as passed and
// would show nothing of it.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#if defined(__linux__)
#include <unistd.h>
#endif

namespace {

std::string program_path() {
#if defined(__linux__)
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<size_t>(n));
#endif
  return "?";
}

class SkipReport : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& info) override {
    const testing::TestResult* result = info.result();
    const char* log = std::getenv("KD19_SKIP_LOG");
    if (!result || !result->Skipped() || !log || !*log) return;
    std::string reason;
    for (int i = 0; i < result->total_part_count(); ++i)
      if (result->GetTestPartResult(i).skipped()) reason += result->GetTestPartResult(i).message();
    for (char& c : reason)
      if (c == '\n') c = ' ';
    if (reason.empty()) reason = "(no reason given)";
    const std::string line = program_path() + ": " + info.test_suite_name() + "." + info.name() + ": " + reason + "\n";
    // One short write to a file opened for appending: lines of programs
    // that ctest runs in parallel do not mix.
    if (FILE* f = std::fopen(log, "a")) {
      std::fputs(line.c_str(), f);
      std::fclose(f);
    }
  }
};

const bool installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new SkipReport);
  return true;
}();

}  // namespace
