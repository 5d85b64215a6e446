// Font engine: metrics, measuring, character reading, the dots rule,
// clipping, masked and right-aligned text, gamma-correct blending.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "AFX_font_engine.h"
#include "afx_font_glyphs.h"
#include "image_fixture.h"

namespace {

// Distinct channels and an alpha of 200 make any write to a pixel show up in a byte comparison.
constexpr Rgba kPaper{40, 60, 80, 200};

// A font engine built under the given locale (the constructor decides the
// UTF-8 mode from it); the locale is put back to "C" afterwards.
struct LocaleFont {
  std::string banner;
  AFX_font_engine* font = nullptr;
  explicit LocaleFont(const char* locale) {
    // When the locale is missing, font stays null, and callers check that with ASSERT_NE before
    // use.
    if (std::setlocale(LC_ALL, locale) == nullptr) return;
    // The constructor prints a banner when it picks UTF-8 mode; capturing it keeps it off the test
    // output and lets Utf8ModeFollowsTheLocale compare it.
    testing::internal::CaptureStdout();
    font = new AFX_font_engine(nullptr);
    banner = testing::internal::GetCapturedStdout();
    std::setlocale(LC_ALL, "C");
  }
  ~LocaleFont() { delete font; }
};

// Byte 2 of a glyph table entry is the pen advance in pixels; expected widths are built from it.
int advance_of(unsigned code) { return afx_font_glyph_table[code][2]; }

TEST(Font, DerivedMetrics) {
  AFX_font_engine font(nullptr);
  EXPECT_EQ(font.get_line_height(), 13u);
  EXPECT_EQ(font.get_glyph_max_width(), 11u);
  EXPECT_EQ(font.get_glyph_max_height(), 13u);
  EXPECT_EQ(font.get_glyphs_top(), 13u);
  EXPECT_EQ(font.get_utf8_mode(), 0);
}

TEST(Font, Utf8ModeFollowsTheLocale) {
  LocaleFont utf8("C.UTF-8");
  ASSERT_NE(utf8.font, nullptr) << "C.UTF-8 locale missing";
  EXPECT_EQ(utf8.font->get_utf8_mode(), 1);
  EXPECT_EQ(utf8.banner, "\nTRUX-UI: UI text - Using UTF-8 encoding\n");
  LocaleFont plain("C");
  EXPECT_EQ(plain.font->get_utf8_mode(), 0);
  EXPECT_EQ(plain.banner, "");
}

TEST(Font, GetChar) {
  struct Case {
    int utf8;
    const char* s;
    unsigned code;
    int consumed;
  };
  // In UTF-8 mode the lead byte's payload joins six bits of each following byte: E2 82 AC gives
  // 2<<12 | 2<<6 | 0x2C = 0x20AC. A lead byte cut off by the terminator keeps its own bits (C3
  // gives 3), and an empty string still steps one byte.
  const Case cases[] = {
      {0, "\xC3\xA9", 0xC3, 1},
      {1, "\xC3\xA9", 0xE9, 2},
      {1, "\xE2\x82\xAC", 0x20AC, 3},
      {1, "\xC3", 3, 1},  // cut by the terminator: stops on it
      {1,
       "\x80\xBF"
       "A",
       'A', 3},                                             // stray continuation bytes skipped
      {1, "\xE2\x41\x42", (2u << 12) | (1u << 6) | 2u, 3},  // continuation not checked
      {1, "\xFF\x81\x82\x83\x84\x85\x86", 0x420C4146u, 7},
      {1, "", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.utf8 << " " << c.s);
    unsigned code = 999;
    const char* next = AFX_font_engine::get_char(c.s, c.utf8, &code);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(next - c.s, c.consumed);
  }
}

TEST(Font, Measuring) {
  LocaleFont utf8("C.UTF-8");
  ASSERT_NE(utf8.font, nullptr);
  AFX_font_engine latin1(nullptr);
  const std::string long_text(1100, 'A');
  struct Case {
    bool utf8;
    std::string s;
    int length, hidden, height;
  };
  // Width sums glyph advances ('A' is 7). Masked width is 5 per character, so UTF-8 é counts 5
  // where its two Latin-1 bytes count 10. A code point measures as its low byte: U+20AC uses glyph
  // 0xAC, and U+0100 becomes 0 and ends the text.
  const Case cases[] = {
      {false, "", 0, 0, 0},
      {false, "A", 7, 5, 9},
      {false, "Ag.", 17, 15, 2 * 10 - 9},
      {false, " \xA0", 6, 10, 0},
      {false, "\xC5g", 14, 10, 2 * 12 - 12},  // the text Åg
      {false, "_", 5, 5, 1},                  // y offset -2 reads as 254
      {false, "\xC3\xA9", advance_of(0xC3) + advance_of(0xA9), 10, -1},
      {false, long_text, 1024 * 7, 1024 * 5, 9},  // measuring stops after 1024
      {true, "\xC3\xA9", 7, 5, -1},
      {true, "\xC3\x85g", 14, 10, 12},
      {true, "\xE2\x82\xAC", advance_of(0xAC), 5, -1},
      {true,
       "A\xC4\x80"
       "A",
       7, 5, 9},  // U+0100 ends the text like a NUL
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s.substr(0, 8));
    AFX_font_engine& f = c.utf8 ? *utf8.font : latin1;
    EXPECT_EQ(f.get_string_length_in_pxls(c.s.c_str()), c.length);
    EXPECT_EQ(f.get_hid_string_length_in_pxls(c.s.c_str()), c.hidden);
    // A height of -1 marks a case whose height is not checked.
    if (c.height >= 0) {
      EXPECT_EQ(f.get_string_height_in_pxls(c.s.c_str()), c.height);
    }
  }
}

TEST(Font, RemoveChar) {
  LocaleFont utf8("C.UTF-8");
  ASSERT_NE(utf8.font, nullptr);
  AFX_font_engine latin1(nullptr);
  struct Case {
    bool utf8;
    const char* text;
    int size;
    const char* want;
  };
  // Text that fills size bytes together with its terminator is left alone (abc with 4, a with 0).
  // Otherwise the last character is dropped: a whole UTF-8 sequence in UTF-8 mode, one byte in
  // Latin-1 (é keeps 0xC3), and a stray continuation byte on its own.
  const Case cases[] = {
      {true, "ab\xC3\xA9", 16, "ab"},
      {true, "ab", 16, "a"},
      {true, "", 16, ""},
      {true, "a\xE2\x82\xAC", 16, "a"},
      {true, "abc", 4, "abc"},  // fills the buffer: unchanged
      {true, "ab\x80", 16, "ab"},
      {false, "ab\xC3\xA9", 16, "ab\xC3"},
      {false, "abc", 4, "abc"},
      {false, "abc", 5, "ab"},
      {false, "a", 0, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.utf8 << " " << c.text << " " << c.size);
    char buf[16] = {};
    std::strcpy(buf, c.text);
    (c.utf8 ? *utf8.font : latin1).remove_char(buf, c.size);
    EXPECT_STREQ(buf, c.want);
  }
}

// Renders onto fresh paper at pen (2, 12) in near-white and returns the raw bytes, so two drawings
// compare whole.
std::vector<unsigned char> drawn(AFX_font_engine& f, const char* s, int n, int x = 2, int y = 12) {
  TestImage img(80, 16, kPaper);
  f.draw_string_to_pixbuf(img.p, s, x, y, 250, 250, 250, n);
  return img.bytes();
}

TEST(Font, DotsMarkAStringCutAtItsLimit) {
  AFX_font_engine f(nullptr);
  const auto blank = TestImage(80, 16, kPaper).bytes();
  // A string that reaches its limit is followed by three dots even when nothing is cut (abc at 3);
  // only a limit above the length (4) draws the plain text.
  EXPECT_EQ(drawn(f, "abc", 3), drawn(f, "abc...", 100));
  EXPECT_EQ(drawn(f, "abc", 4), drawn(f, "abc", 100));
  EXPECT_NE(drawn(f, "abc", 4), drawn(f, "abc...", 100));
  EXPECT_EQ(drawn(f, "abcd", 2), drawn(f, "ab...", 100));
  EXPECT_EQ(drawn(f, "abc", 0), blank);  // a limit of 0 or less draws nothing
  EXPECT_EQ(drawn(f, "abc", -5), blank);
  EXPECT_EQ(drawn(f, "", 5), blank);
}

TEST(Font, Utf8TextDrawsLatin1Glyphs) {
  LocaleFont utf8("C.UTF-8");
  ASSERT_NE(utf8.font, nullptr);
  AFX_font_engine latin1(nullptr);
  // Drawing uses the same low-byte rule as measuring: é is glyph 0xE9, € is glyph 0xAC, and a cut
  // C3 is glyph 3.
  EXPECT_EQ(drawn(*utf8.font, "\xC3\xA9", 9), drawn(latin1, "\xE9", 9));
  EXPECT_EQ(drawn(*utf8.font, "\xE2\x82\xAC", 9), drawn(latin1, "\xAC", 9));
  EXPECT_EQ(drawn(*utf8.font, "x\xC3", 9), drawn(latin1, "x\x03", 9));
  // Without UTF-8 the same bytes are two Latin-1 glyphs.
  TestImage two(80, 16, kPaper);
  latin1.draw_glyph_to_pixbuf(two.p, 0xC3, 2, 12, 250, 250, 250);
  latin1.draw_glyph_to_pixbuf(two.p, 0xA9, 2 + advance_of(0xC3), 12, 250, 250, 250);
  EXPECT_EQ(drawn(latin1, "\xC3\xA9", 9), two.bytes());
}

// An image inside a larger buffer, with a guard band around it: nothing may
// be written outside the image, whatever the text position.
struct GuardedImage {
  static constexpr int kGuard = 16;
  TestImage outer;
  afx_pixbuf view;
  GuardedImage(int w, int h) : outer(w + 2 * kGuard, h + 2 * kGuard, {1, 2, 3, 4}) {
    // Copying the whole pixbuf keeps the outer rowstride, so each view row steps over the guard
    // bands and view (0, 0) is outer (16, 16).
    view = *outer.p;
    view.width = w;
    view.height = h;
    view.data = afx_pixbuf_pixel(outer.p, kGuard, kGuard);
    view.owns_data = false;
  }
  bool guard_untouched() const {
    for (int y = 0; y < outer.p->height; ++y)
      for (int x = 0; x < outer.p->width; ++x) {
        const bool inside = x >= kGuard && x < kGuard + view.width && y >= kGuard && y < kGuard + view.height;
        // The whole outer buffer was filled with {1, 2, 3, 4}, so any other value outside the view
        // is a stray write.
        if (!inside && outer.at(x, y) != Rgba{1, 2, 3, 4}) return false;
      }
    return true;
  }
  // Counts view pixels that differ from the fill; each case needs at least one, so clipping cannot
  // pass by drawing nothing.
  int changed_inside() const {
    int n = 0;
    for (int y = 0; y < view.height; ++y)
      for (int x = 0; x < view.width; ++x) n += outer.at(x + kGuard, y + kGuard) != Rgba{1, 2, 3, 4};
    return n;
  }
};

TEST(Font, TextIsClippedToTheImageOnAllFourSides) {
  AFX_font_engine f(nullptr);
  const std::string banner(64, '@');  // 64 x 11 = 704 pixels, then dots
  struct Case {
    const char* name;
    int w, h;
    const char* s;
    int x, y, n;
  };
  // Each case pushes glyphs past one edge: x -15 the left, x 30 in a 40-pixel-wide image the
  // right, baseline 4 the top, the descenders of g and y the bottom, and the banner's dots past
  // its exact 704 pixels.
  const Case cases[] = {
      {"left", 40, 20, "@@@@", -15, 12, 9},
      {"right", 40, 20, "@@@@", 30, 12, 9},
      {"top", 40, 20, "@@@@", 2, 4, 9},
      {"bottom", 40, 20, "@gy", 2, 18, 9},
      {"banner", 704, 20, banner.c_str(), 0, 12, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedImage img(c.w, c.h);
    f.draw_string_to_pixbuf(&img.view, c.s, c.x, c.y, 255, 255, 255, c.n);
    EXPECT_TRUE(img.guard_untouched());
    EXPECT_GT(img.changed_inside(), 0);
    GuardedImage clipped(c.w, c.h);
    // The clip box (top -100, bottom 100, left -100, right 1000) is larger than the image, so the
    // image bounds alone must stop the writes.
    f.draw_clipped_string_to_pixbufL(&clipped.view, c.s, c.x, c.y, -100, 100, -100, 1000, 255, 255, 255, c.n);
    EXPECT_TRUE(clipped.guard_untouched());
  }
}

TEST(Font, ClippedGlyphIsTheUnclippedGlyphInsideTheOpenBox) {
  AFX_font_engine f(nullptr);
  TestImage full(24, 24, kPaper), part(24, 24, kPaper);
  f.draw_glyph_to_pixbuf(full.p, '@', 5, 15, 255, 255, 255);
  const int top = 8, bottom = 14, left = 6, right = 12;
  f.draw_clipped_glyph_to_pixbuf(part.p, '@', 5, 15, top, bottom, left, right, 255, 255, 255);
  int drawn_inside = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      // The box is open: rows 9 to 13 and columns 7 to 11 are inside, and the box's own edge rows
      // and columns stay paper.
      const bool inside = top < y && y < bottom && left < x && x < right;
      EXPECT_EQ(part.at(x, y), inside ? full.at(x, y) : kPaper) << x << "," << y;
      drawn_inside += inside && part.at(x, y) != kPaper;
    }
  EXPECT_GT(drawn_inside, 0);
}

// Columns [first, last] that differ from the paper.
std::pair<int, int> inked_columns(const TestImage& img) {
  int first = img.p->width, last = -1;
  for (int y = 0; y < img.p->height; ++y)
    for (int x = 0; x < img.p->width; ++x)
      if (img.at(x, y) != kPaper) first = std::min(first, x), last = std::max(last, x);
  return {first, last};
}

TEST(Font, RightAlignedTextEndsAtXAndLosesItsBeginning) {
  AFX_font_engine f(nullptr);
  const char* text = "abcdefghijklmnop";
  const int width = f.get_string_length_in_pxls(text);
  const int x = 60, left = 20;
  // Text wider than the 40 pixels between left and x makes sure the left clip cuts off its
  // beginning.
  ASSERT_GT(width, x - left);
  TestImage r(80, 16, kPaper), l(80, 16, kPaper);
  f.draw_clipped_string_to_pixbufR(r.p, text, x, 12, -1, 16, left, 80, 0, 0, 0, 100);
  // Right-aligned at x equals left-aligned at x - width with the same clip, so R only moves the
  // start.
  f.draw_clipped_string_to_pixbufL(l.p, text, x - width, 12, -1, 16, left, 80, 0, 0, 0, 100);
  EXPECT_EQ(r.bytes(), l.bytes());
  const auto [first, last] = inked_columns(r);
  // The first ink lies just right of the open left edge at 20 and the last just before x, allowing
  // up to 3 pixels of blank glyph side.
  EXPECT_GT(first, left);
  EXPECT_LE(first, left + 3);
  EXPECT_LT(last, x);
  EXPECT_GE(last, x - 3);
}

// A line that keeps its end in view measures and draws only that end, read
// whole: past the measuring calls' 1024 characters the end is still the one
// typed, and it draws exactly as the same end alone would.
TEST(Font, VisibleTailIsTheEndOfAnyLongText) {
  LocaleFont utf8("C.UTF-8");
  ASSERT_NE(utf8.font, nullptr);
  AFX_font_engine& f = *utf8.font;
  const int span = 100;
  int width = -1;
  // A text narrower than span comes back whole, with its full width.
  EXPECT_STREQ(f.get_visible_tail("short", span, &width), "short");
  EXPECT_EQ(width, f.get_string_length_in_pxls("short"));
  const std::string end = "the_end gjpqy";
  // Each count of é comes before end; 1100 and 3000 characters go past the measuring calls'
  // 1024-character limit.
  for (size_t before : {200u, 1100u, 3000u}) {
    SCOPED_TRACE(before);
    // Two-byte characters: the tail must start on a character.
    std::string text;
    for (size_t i = 0; i < before; ++i) text += "\xC3\xA9";
    text += end;
    const char* tail = f.get_visible_tail(text.c_str(), span, &width);
    ASSERT_GE(tail, text.c_str());
    EXPECT_NE(static_cast<unsigned char>(*tail) & 0xC0, 0x80) << "starts inside a character";
    EXPECT_EQ(width, f.get_string_length_in_pxls(tail));
    // The tail covers at least span pixels and overshoots by no more than one widest glyph plus 7.
    EXPECT_GE(width, span);
    EXPECT_LE(width, span + static_cast<int>(f.get_glyph_max_width()) + 7);
    EXPECT_EQ(std::string(tail).substr(std::string(tail).size() - end.size()), end);
    TestImage whole(120, 16, kPaper), alone(120, 16, kPaper);
    // Placed at 110 - width, the tail ends at 110 and is clipped at 110 - span; the limit 1 << 20
    // keeps dots out.
    f.draw_clipped_string_to_pixbufL(whole.p, tail, 110 - width, 12, -1, 16, 110 - span, 120, 0, 0, 0, 1 << 20);
    // This is end plus the 20 two-byte characters before it; 40 bytes keep the cut on a character
    // boundary.
    const std::string last(text.end() - static_cast<long>(end.size() + 40), text.end());
    f.draw_clipped_string_to_pixbufR(alone.p, last.c_str(), 110, 12, -1, 16, 110 - span, 120, 0, 0, 0, 1 << 20);
    EXPECT_EQ(whole.bytes(), alone.bytes());
  }
}

TEST(Font, MaskedTextDrawsOneStarPerCharacter) {
  LocaleFont utf8("C.UTF-8");
  ASSERT_NE(utf8.font, nullptr);
  AFX_font_engine& f = *utf8.font;
  TestImage hid(80, 16, kPaper), stars(80, 16, kPaper), hid_r(80, 16, kPaper);
  // p é w is three characters in UTF-8, so it draws as three stars, not four.
  f.draw_hid_clipped_string_to_pixbufL(hid.p, "p\xC3\xA9w", 3, 12, -1, 16, -1, 80, 0, 0, 0, 10);
  f.draw_clipped_string_to_pixbufL(stars.p, "***", 3, 12, -1, 16, -1, 80, 0, 0, 0, 10);
  EXPECT_EQ(hid.bytes(), stars.bytes());
  // 15 is three masked characters of 5 pixels each, so right-aligned at 18 matches left-aligned at
  // 3.
  f.draw_hid_clipped_string_to_pixbufR(hid_r.p, "p\xC3\xA9w", 3 + 15, 12, -1, 16, -1, 80, 0, 0, 0, 10);
  EXPECT_EQ(hid_r.bytes(), stars.bytes());
}

int ink(const TestImage& img) {
  int sum = 0;
  for (int y = 0; y < img.p->height; ++y)
    for (int x = 0; x < img.p->width; ++x) sum += img.at(x, y)[0];
  return sum;
}

TEST(Font, ExplicitColourIsLinearAndForegroundIsDecoded) {
  AFX_font_engine f(nullptr);
  TestImage explicit_grey(40, 16, {0, 0, 0, 255}), decoded_grey(40, 16, {0, 0, 0, 255});
  // The explicit 128 is blended as given, while set_foreground_rgb passes it through decoding,
  // which lowers mid values, so the explicit text is brighter on black.
  f.draw_string_to_pixbuf(explicit_grey.p, "Mg", 2, 12, 128, 128, 128, 10);
  f.set_foreground_rgb(128, 128, 128);
  f.draw_string(decoded_grey.p, "Mg", 2, 12, 10);
  EXPECT_GT(ink(explicit_grey), ink(decoded_grey));
  // Black and white come out the same either way.
  for (int v : {0, 255}) {
    TestImage a(40, 16, {90, 90, 90, 255}), b(40, 16, {90, 90, 90, 255});
    f.draw_string_to_pixbuf(a.p, "Mg", 2, 12, v, v, v, 10);
    f.set_foreground_rgb(v, v, v);
    f.draw_string(b.p, "Mg", 2, 12, 10);
    EXPECT_EQ(a.bytes(), b.bytes()) << v;
  }
}

TEST(Font, ZeroCoverageLeavesPixelsUntouched) {
  AFX_font_engine f(nullptr);
  // The gamma round trip is lossy: a zero-coverage blend would shift 77.
  TestImage probe(1, 1, {77, 77, 77, 255});
  // A put_pixel with coverage 0 still shifts 77 through the lossy round trip, so the unchanged
  // pixels checked below show that glyph drawing skips zero coverage.
  f.put_pixel(probe.p, 0, 0, 255, 255, 255, 0);
  ASSERT_NE(probe.at(0, 0)[0], 77);

  TestImage img(20, 20, {77, 77, 77, 255});
  f.draw_glyph_to_pixbuf(img.p, '@', 4, 14, 255, 255, 255);
  const unsigned char* g = afx_font_glyph_table['@'];
  // Entry layout: width, height, advance at 2, signed x and y offsets at 4 and 5, then width *
  // height coverage bytes row by row from 6.
  const int w = g[0], h = g[1], ox = static_cast<signed char>(g[4]), oy = static_cast<signed char>(g[5]);
  int zeros = 0;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      if (g[6 + row * w + col] == 0) {
        ++zeros;
        // Column col lies at pen x + ox + col, and row row at baseline y - oy + row, so oy is the
        // glyph top's height above the baseline.
        EXPECT_EQ(img.at(4 + ox + col, 14 - oy + row), (Rgba{77, 77, 77, 255}));
      }
  EXPECT_GT(zeros, 0);
}

}  // namespace
