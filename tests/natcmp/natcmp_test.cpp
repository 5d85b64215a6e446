// Natural-order comparison: a table of worked cases and properties over
// random names (antisymmetry, transitivity).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "nat_string_compare.h"

namespace {

struct Case {
  const char* a;
  const char* b;
  int plain;   // strnatcmp(a, b)
  int folded;  // strnatcasecmp(a, b)
};

const Case kCases[] = {
    {"file2", "file10", -1, -1},
    {"file10", "file9", 1, 1},
    {"file002", "file2", -1, -1},  // leading zero: digit by digit from the left
    {"a01", "a001", 1, 1},
    {"a001", "a01", -1, -1},
    {"a b", "ab", 0, 0},  // blanks outside digit runs do not count
    {"ab ", "ab", 0, 0},
    {" \tab", "ab", 0, 0},
    {"ab", "abc", -1, -1},  // a proper prefix first
    {"x.10", "x.9", 1, 1},  // dots are plain characters, runs on both sides
    {"1.2.10", "1.2.9", 1, 1},
    {"B", "a", -1, 1},  // ASCII order unless folded
    {"take", "TAKE", 1, 0},
    {"same", "same", 0, 0},
    {"", "", 0, 0},
    {"", "a", -1, -1},
    // 20 and 21 digits: past the range of any integer type.
    {"n99999999999999999999", "n100000000000000000000", -1, -1},
    {"n12345678901234567891", "n12345678901234567890", 1, 1},
    {"n12345678901234567890", "n12345678901234567890", 0, 0},
    // Bytes of 0x80 and above sort before everything, the terminator included.
    {"ab\xc3\xa9", "ab", -1, -1},
    {"ab\xc3\xa9", "ab0", -1, -1},
    {"ab\xc3\xa9", "abz", -1, -1},
    {"\xff", "\x01", -1, -1},
    {"\xe9t\xe9", "\xc9T\xc9", 1, 1},  // Latin-1 bytes are not folded
    {"a\xa0"
     "b",
     "ab", -1, -1},  // a non-ASCII byte is no blank
};

TEST(NatCompare, Table) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(strnatcmp(c.a, c.b), c.plain);
    EXPECT_EQ(strnatcasecmp(c.a, c.b), c.folded);
    EXPECT_EQ(strnatcmp(c.b, c.a), -c.plain);
    EXPECT_EQ(strnatcmp0(c.a, c.b, 0), c.plain);
    EXPECT_EQ(strnatcmp0(c.a, c.b, 1), c.folded);
  }
}

TEST(NatCompare, SortsATypicalFolder) {
  std::vector<std::string> names = {"take10.wav", "take2.wav", "Take1.wav", "take1.wav", "take02.wav", "notes"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return strnatcmp(a.c_str(), b.c_str()) < 0; });
  const std::vector<std::string> want = {"Take1.wav", "notes", "take02.wav", "take1.wav", "take2.wav", "take10.wav"};
  EXPECT_EQ(names, want);
}

// Names from a small alphabet so that digit runs, zeros, blanks, case and
// high bytes meet often.
std::vector<std::string> random_names(unsigned seed, int count, const std::string& alphabet) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> len(0, 6);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    std::string s;
    for (int n = len(rng); n > 0; --n) s += alphabet[pick(rng)];
    out.push_back(s);
  }
  return out;
}

TEST(NatCompare, AntisymmetricAndReflexive) {
  const auto names = random_names(1, 400, "ab B 0129.\xc3");
  for (const auto& a : names) {
    for (const auto& b : names) {
      for (int fold = 0; fold < 2; ++fold) {
        const int ab = strnatcmp0(a.c_str(), b.c_str(), fold), ba = strnatcmp0(b.c_str(), a.c_str(), fold);
        ASSERT_EQ(ab, -ba) << a << " | " << b;
        ASSERT_TRUE(ab >= -1 && ab <= 1);
      }
    }
    ASSERT_EQ(strnatcmp(a.c_str(), a.c_str()), 0);
  }
}

// Transitivity over every triple of a sample, zeros and blanks included: a
// sort with this order must not depend on the sorting algorithm.
TEST(NatCompare, Transitive) {
  const auto names = random_names(2, 90, "ab B1290.\xc3");
  int checked = 0;
  for (const auto& a : names)
    for (const auto& b : names)
      for (const auto& c : names) {
        const int ab = strnatcmp(a.c_str(), b.c_str()), bc = strnatcmp(b.c_str(), c.c_str());
        if (ab <= 0 && bc <= 0) {
          ASSERT_LE(strnatcmp(a.c_str(), c.c_str()), 0) << a << " | " << b << " | " << c;
          ++checked;
        }
      }
  EXPECT_GT(checked, 1000);
}

}  // namespace
