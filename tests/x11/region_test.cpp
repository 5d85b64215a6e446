// Dirty-rectangle set: adding keeps the rectangles disjoint and covering
// exactly the union of what was added.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "afx_region.h"

namespace {

// AFXRect's brace order is top, left, bottom, right, so R(10, 10, 20, 20) gives {10, 10, 30, 30}.
AFXRect R(int x, int y, int w, int h) { return AFXRect{y, x, y + h, x + w}; }

// Rectangles are half-open: bottom and right are not covered, so touching rectangles share no
// pixel.
std::set<std::pair<int, int>> covered(AFXRegionContainer& c) {
  std::set<std::pair<int, int>> px;
  for (int i = 0; i < c.size(); ++i) {
    const AFXRect& r = c.regions()[i];
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) px.insert({x, y});
  }
  return px;
}

// Equals the size of covered() only when no two stored rectangles overlap, which is how the tests
// detect overlap.
size_t area_sum(AFXRegionContainer& c) {
  size_t a = 0;
  for (int i = 0; i < c.size(); ++i) {
    const AFXRect& r = c.regions()[i];
    a += static_cast<size_t>(r.bottom - r.top) * static_cast<size_t>(r.right - r.left);
  }
  return a;
}

struct AddCase {
  const char* name;
  std::vector<AFXRect> adds;
  int expected_count;
};

}  // namespace

TEST(RegionAdd, TableOfCases) {
  // Touching rectangles stay two, not merged; a plus sign and a partial overlap each end as three
  // pieces; empty adds leave nothing; reversed corners are kept after sanitize turns them into a
  // 20 x 20 square.
  const AddCase cases[] = {
      {"same twice", {R(10, 10, 20, 20), R(10, 10, 20, 20)}, 1},
      {"inside stored", {R(0, 0, 100, 100), R(10, 10, 5, 5)}, 1},
      {"covers several", {R(10, 10, 5, 5), R(30, 30, 5, 5), R(60, 10, 5, 5), R(0, 0, 100, 100)}, 1},
      {"plus sign", {R(0, 40, 100, 20), R(40, 0, 20, 100)}, 3},
      {"touching", {R(0, 0, 10, 10), R(10, 0, 10, 10)}, 2},
      {"empty added", {R(0, 0, 10, 10), R(5, 5, 0, 10), R(5, 5, 10, 0)}, 1},
      {"partial overlap", {R(0, 0, 20, 20), R(10, 10, 20, 20)}, 3},
      {"reversed corners", {AFXRect{20, 20, 0, 0}}, 1},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.name);
    AFXRegionContainer region;
    std::set<std::pair<int, int>> expect;
    for (const AFXRect& r : c.adds) {
      region.add(r);
      // The expected pixels are built from the sanitized rectangle, so reversed or empty input is
      // measured the way the container stores it.
      AFXRect s = AFXRegionContainer::sanitize(r);
      for (int y = s.top; y < s.bottom; ++y)
        for (int x = s.left; x < s.right; ++x) expect.insert({x, y});
    }
    EXPECT_EQ(region.size(), c.expected_count);
    EXPECT_EQ(covered(region), expect);
    EXPECT_EQ(area_sum(region), expect.size()) << "rectangles overlap";
  }
}

TEST(RegionAdd, PlusSignKeepsTheVerticalBarWhole) {
  AFXRegionContainer region;
  region.add(R(0, 40, 100, 20));
  region.add(R(40, 0, 20, 100));
  ASSERT_EQ(region.size(), 3);
  // The stored horizontal bar is cut into left and right pieces, and the new vertical bar is
  // appended last and whole, from top 0 to 100.
  const AFXRect last = region.regions()[2];
  EXPECT_EQ(last.top, 0);
  EXPECT_EQ(last.left, 40);
  EXPECT_EQ(last.bottom, 100);
  EXPECT_EQ(last.right, 60);
}

TEST(RegionAdd, RandomSequencesStayDisjoint) {
  unsigned seed = 12345;
  // A linear congruential generator with a fixed seed, so each run draws the same rectangles;
  // rnd(n) lies in 0..n-1, and widths or heights of 0 give empty adds.
  auto rnd = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
  };
  for (int round = 0; round < 50; ++round) {
    AFXRegionContainer region;
    std::set<std::pair<int, int>> expect;
    for (int k = 0; k < 12; ++k) {
      AFXRect r = R(rnd(40), rnd(40), rnd(20), rnd(20));
      region.add(r);
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) expect.insert({x, y});
    }
    ASSERT_EQ(covered(region), expect);
    ASSERT_EQ(area_sum(region), expect.size());
  }
}

TEST(RegionContainer, EmptyStoredRectanglesAreSkippedAndCapacityDoubles) {
  AFXRegionContainer region;
  EXPECT_EQ(region.capacity(), 0);
  EXPECT_EQ(region.size(), 0);
  // push_back stores without the emptiness test that add applies.
  region.push_back(AFXRect{5, 5, 5, 50});  // empty, stored without a test
  region.add(R(0, 0, 100, 100));
  EXPECT_EQ(region.size(), 2) << "the empty rectangle is skipped, not erased";
  std::vector<int> caps;
  for (int i = 0; i < 20; ++i) {
    region.push_back(R(i, 0, 1, 1));
    caps.push_back(region.capacity());
  }
  // Sizes 3 to 10 fit in 8; the ninth push reaches size 11 and doubles to 16, and size 22 at the
  // end needs 32.
  EXPECT_EQ(caps.front(), 8);
  EXPECT_EQ(caps[8], 16);
  EXPECT_EQ(caps.back(), 32);
  AFXRect last = region.pop_back();
  EXPECT_EQ(last.left, 19);
  EXPECT_EQ(region.size(), 21);
  // Drops the empty rectangle at the front; the 100 x 100 square, at left 0, then leads.
  region.erase(0);
  EXPECT_EQ(region.regions()[0].left, 0);
  AFXRegionContainer other;
  other.push_back(R(1, 2, 3, 4));
  region.swap(other);
  EXPECT_EQ(region.size(), 1);
  EXPECT_EQ(other.size(), 20);
  // Shrink releases the storage as well, so size and capacity both fall to 0.
  other.shrink();
  EXPECT_EQ(other.size(), 0);
  EXPECT_EQ(other.capacity(), 0);
}
