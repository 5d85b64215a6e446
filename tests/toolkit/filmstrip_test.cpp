// Filmstrip frame arithmetic, including strips too short to snap between.
#include <gtest/gtest.h>

#include "afx_filmstrip.h"

namespace {

TEST(Filmstrip, FrameIndex) {
  struct Case {
    float value;
    int nframes, frame;
  };
  // 0 maps to frame 0 and 99 to the last frame (2 of 3, 63 of 64); a count of one, zero or below
  // gives frame 0.
  const Case cases[] = {{0, 21, 0},   {49.5f, 3, 1}, {60, 3, 1}, {99, 3, 2}, {99, 100, 99},
                        {99, 64, 63}, {99, 1, 0},    {50, 0, 0}, {50, -4, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(afx_filmstrip_frame_index(c.value, c.nframes), c.frame) << c.value << " " << c.nframes;
}

TEST(Filmstrip, FrameValueNeverDividesByZero) {
  struct Case {
    int frame, nframes;
    float value;
  };
  // Frame 1 of 3 gives 49.5, as 99 * frame / (nframes - 1); a count of 1 or 0, where that divisor
  // is 0 or -1, gives 0.
  const Case cases[] = {{1, 3, 49.5f}, {2, 3, 99}, {1, 21, 4.95f}, {0, 2, 0}, {0, 1, 0}, {3, 1, 0}, {5, 0, 0}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(afx_filmstrip_frame_value(c.frame, c.nframes), c.value) << c.frame << " " << c.nframes;
}

}  // namespace
