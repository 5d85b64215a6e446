// The font engine as the macOS and Windows builds compile it: no UTF-8
// reading; continuation bytes show nothing but count against the limit,
// lead bytes show a dash; heights read at most 255 bytes.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "AFX_font_engine.h"
#include "afx_font_glyphs.h"
#include "image_fixture.h"

namespace {

int advance_of(unsigned code) { return afx_font_glyph_table[code][2]; }

std::vector<unsigned char> drawn(AFX_font_engine& f, const char* s, int n) {
  TestImage img(80, 16, {10, 20, 30, 255});
  f.draw_string_to_pixbuf(img.p, s, 2, 12, 250, 250, 250, n);
  return img.bytes();
}

TEST(FontOtherBuilds, BytesAboveAsciiAreDashesOrNothing) {
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  testing::internal::CaptureStdout();
  AFX_font_engine f(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(f.get_utf8_mode(), 0);

  EXPECT_EQ(f.get_string_length_in_pxls("A\x80"
                                        "B"),
            advance_of('A') + advance_of('B'));
  EXPECT_EQ(f.get_string_length_in_pxls("\xC3\xA9"), advance_of('-'));
  EXPECT_EQ(f.get_string_length_in_pxls("\xFF"), advance_of('-'));
  EXPECT_EQ(drawn(f, "x\xC3\xA9y", 9), drawn(f, "x-y", 9));
}

TEST(FontOtherBuilds, SkippedBytesCountAgainstTheLimit) {
  AFX_font_engine f(nullptr);
  EXPECT_EQ(drawn(f, "ab\x80", 3), drawn(f, "ab...", 9));
  EXPECT_EQ(drawn(f, "ab\x80", 4), drawn(f, "ab", 9));
}

TEST(FontOtherBuilds, HeightReadsAtMost255Bytes) {
  AFX_font_engine f(nullptr);
  const std::string a255(255, 'a');
  EXPECT_EQ(f.get_string_height_in_pxls((a255 + "g").c_str()), f.get_string_height_in_pxls("a"));
  EXPECT_NE(f.get_string_height_in_pxls((a255.substr(1) + "g").c_str()), f.get_string_height_in_pxls("a"));
}

}  // namespace
