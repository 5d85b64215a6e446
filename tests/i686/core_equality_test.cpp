// The 32-bit core must compute what the 64-bit one does: the same input and
// settings schedule through this build's core and through the 64-bit build's
// renderer program, compared frame by frame.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core_render.h"

// The file only builds where pointers are 4 bytes.
static_assert(sizeof(void*) == 4, "this test compares a 32-bit core against the 64-bit one");

namespace {

const std::string x86_64_renderer = KD19_X86_64_RENDER;

bool write_floats(const std::string& path, const std::vector<float>& v) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  // Success needs both a full write and a good fclose, since buffered data is written at close.
  const bool ok = std::fwrite(v.data(), sizeof(float), v.size(), f) == v.size();
  return std::fclose(f) == 0 && ok;
}

// Gives an empty vector on a failed open or a short read, which the size assertion then catches.
std::vector<float> read_floats(const std::string& path, size_t count) {
  std::vector<float> v(count);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  const size_t got = std::fread(v.data(), sizeof(float), count, f);
  std::fclose(f);
  if (got != count) return {};
  return v;
}

class TempDir {
public:
  TempDir() {
    char name[] = "/tmp/kd19-i686-XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  // Removes only the two known files. rmdir fails if anything else was left inside.
  ~TempDir() {
    if (!path_.empty()) {
      std::remove((path_ + "/in.raw").c_str());
      std::remove((path_ + "/out.raw").c_str());
      rmdir(path_.c_str());
    }
  }
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

TEST(I686Core, MatchesTheX86_64Core) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::vector<float> in = kd19render::make_input();
  ASSERT_TRUE(write_floats(dir.path() + "/in.raw", in));

  // Each path is wrapped in single quotes for the shell.
  const std::string command = "'" + x86_64_renderer + "' '" + dir.path() + "/in.raw' '" + dir.path() + "/out.raw'";
  const int status = std::system(command.c_str());
  // system returns a wait status. WIFEXITED rules out a renderer killed by a signal.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

  const std::vector<float> mine = kd19render::render(in);
  const std::vector<float> theirs = read_floats(dir.path() + "/out.raw", mine.size());
  ASSERT_EQ(theirs.size(), mine.size());

  static const char* const names[4] = {"outL", "outR", "meterL", "meterR"};
  int reported = 0;
  double worst = 0;
  float loudest_out = 0, lowest_meter = 0;
  for (size_t i = 0; i < mine.size(); ++i) {
    ASSERT_TRUE(std::isfinite(mine[i])) << i;
    const double diff = std::fabs(static_cast<double>(mine[i]) - theirs[i]);
    // Relative above magnitude 1, absolute below it. For example, theirs 4.0 allows 4e-6, and
    // theirs 0.2 allows 1e-6.
    const double tolerance = 1e-6 * std::max(1.0, std::fabs(static_cast<double>(theirs[i])));
    worst = std::max(worst, diff);
    // reported counts every mismatch, but only the first ten are printed.
    if (diff > tolerance && reported++ < 10)
      ADD_FAILURE() << "frame " << i / 4 << " " << names[i % 4] << ": i686 " << mine[i] << ", x86-64 " << theirs[i];
    // Four floats per frame: indices 0 and 1 are outputs, 2 and 3 meters. lowest_meter starts at
    // 0, so only negative meter readings lower it.
    if (i % 4 < 2)
      loudest_out = std::max(loudest_out, std::fabs(mine[i]));
    else
      lowest_meter = std::min(lowest_meter, mine[i]);
  }
  EXPECT_EQ(reported, 0) << "largest difference " << worst;
  // The schedule really drives the limiter: sound comes out and the meters
  // show gain reduction.
  EXPECT_GT(loudest_out, 0.01f);
  EXPECT_LT(lowest_meter, -1.0f);
}

}  // namespace
