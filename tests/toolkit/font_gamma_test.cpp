// The font's decode and encode tables for each platform's build variant.
#include <gtest/gtest.h>

#include "afx_font_gamma.h"

// Defined in font_gamma_variant.cpp, which is compiled once per platform definition, so one test
// binary holds the exponents of all three builds.
afx_font_gamma_exponents font_gamma_variant_LINUX();
afx_font_gamma_exponents font_gamma_variant_MACOS();
afx_font_gamma_exponents font_gamma_variant_WINDOWS();

namespace {

TEST(FontGamma, EachPlatformBuildPicksItsExponentsAndTables) {
  struct Case {
    const char* name;
    afx_font_gamma_exponents (*variant)();
    float decode, encode;
    // Entries 1, 2, 64, 126, 127, 128, 200, 254, 255 of each table.
    int decode_at[9], encode_at[9];
  };
  // In each build encode is the reciprocal of decode (1 / 1.6 = 0.625). Decode darkens mid values
  // (127 gives 83 on Linux) and encode brightens them (127 gives 164), with 255 kept at 255.
  const Case cases[] = {
      {"linux",
       font_gamma_variant_LINUX,
       1.6f,
       0.625f,
       {0, 0, 27, 82, 83, 84, 172, 253, 255},
       {7, 12, 107, 164, 164, 165, 219, 254, 255}},
      {"macos",
       font_gamma_variant_MACOS,
       1.5f,
       0.6666667f,
       {0, 0, 32, 88, 89, 90, 177, 253, 255},
       {6, 10, 101, 159, 160, 161, 216, 254, 255}},
      {"windows",
       font_gamma_variant_WINDOWS,
       1.8f,
       0.5555556f,
       {0, 0, 21, 71, 72, 73, 164, 253, 255},
       {11, 17, 118, 172, 173, 173, 222, 254, 255}},
  };
  // Same order as decode_at and encode_at.
  const int index[9] = {1, 2, 64, 126, 127, 128, 200, 254, 255};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const afx_font_gamma_exponents e = c.variant();
    EXPECT_EQ(e.decode, c.decode);
    EXPECT_EQ(e.encode, c.encode);
    int decode[256], encode[256];
    afx_font_build_gamma_table(decode, e.decode);
    afx_font_build_gamma_table(encode, e.encode);
    // Entry 0 stays 0 under any exponent, so it is checked apart from the sampled entries.
    EXPECT_EQ(decode[0], 0);
    EXPECT_EQ(encode[0], 0);
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ(decode[index[i]], c.decode_at[i]) << index[i];
      EXPECT_EQ(encode[index[i]], c.encode_at[i]) << index[i];
    }
  }
}

}  // namespace
