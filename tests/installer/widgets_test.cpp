// The installer's widgets drawn into RGBA images: message-panel alignment and
// dimming, the masked entry's caret and limits, the progress fill and the
// bouncing block, and hidden widgets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "AFX_font_engine.h"
#include "CFolderSelector.h"
#include "CMessagePanelObject.h"
#include "CPasswordEntry.h"
#include "CProgressBarObject.h"
#include "CWireFramePushButton.h"

namespace {

class InstallerWidgets : public testing::Test {
protected:
  void SetUp() override {
    image = AFX_engine::afx_pixbuf_new_with_allocation(600, 400, -1);
    ASSERT_NE(image, nullptr);
  }
  void TearDown() override { AFX_engine::afx_pixbuf_destroy_with_allocation(image); }
  int r(int x, int y) { return afx_pixbuf_pixel(image, x, y)[0]; }
  int g(int x, int y) { return afx_pixbuf_pixel(image, x, y)[1]; }
  // Leftmost column of the band of rows [y0, y1) with a pixel above `level`.
  int first_lit(int y0, int y1, int level = 128) {
    for (int x = 0; x < image->width; ++x)
      for (int y = y0; y < y1; ++y)
        if (r(x, y) > level) return x;
    return -1;
  }
  // Text of `chars` glyphs of one width, for exact pixel widths.
  std::string text_of_width(int px) {
    std::string s;
    while (font.get_string_length_in_pxls((s + "m").c_str()) <= px) s += "m";
    return s;
  }

  // Text is UTF-8 when the locale says so, and the engine takes the locale
  // from the environment: these cases are written in UTF-8, so they pin a
  // UTF-8 locale instead of taking whatever the machine's user has set.
  struct Utf8Locale {
    Utf8Locale() { setenv("LC_ALL", "C.UTF-8", 1); }
  } utf8_locale;
  AFX_engine engine;
  AFX_font_engine font{&engine};
  afx_pixbuf* image = nullptr;
};

TEST_F(InstallerWidgets, MessagePanelCentredAndLeftBlockLines) {
  afx_pixbuf* bg = AFX_engine::afx_pixbuf_new_with_allocation(600, 336, -1);
  CMessagePanelObject panel(&engine, &font);
  panel.set_x_size(600);
  panel.set_y_size(400);
  panel.set_background_pixbuf(bg);
  const std::string wide = text_of_width(300), narrow = text_of_width(200);
  const int ww = font.get_string_length_in_pxls(wide.c_str()), nw = font.get_string_length_in_pxls(narrow.c_str());
  panel.set_line_aligned(narrow.c_str(), 3, CMessagePanelObject::kLeftBlock);
  panel.set_line_aligned(wide.c_str(), 4, CMessagePanelObject::kLeftBlock);
  panel.set_line(wide.c_str(), 6);
  panel.set_line(narrow.c_str(), 7);
  panel.set_line(narrow.c_str(), 3);  // stays in the block
  panel.draw_message_panel(image);
  auto row = [&](int line) { return first_lit(24 + 16 * line - 12, 24 + 16 * line + 4); };
  const int left3 = row(3), left4 = row(4), centred6 = row(6), centred7 = row(7);
  ASSERT_GE(left3, 0);
  EXPECT_EQ(left3, left4) << "one block, one start";
  EXPECT_EQ(left4, centred6) << "the block is centred by its widest line";
  EXPECT_EQ(centred7 - centred6, (600 - nw) / 2 - (600 - ww) / 2);

  panel.clear_line(3);
  EXPECT_EQ(panel.get_alignment(3), CMessagePanelObject::kCentred);
  panel.set_line(std::string(80, 'x').c_str(), 0);
  EXPECT_EQ(std::string(panel.get_line(0)).size(), 62u);
  AFX_engine::afx_pixbuf_destroy_with_allocation(bg);
}

// A failure's cause comes last: a text too long for a line keeps its end.
TEST_F(InstallerWidgets, MessagePanelLineKeepingTheEnd) {
  CMessagePanelObject panel(&engine, &font);
  const std::string cause = "Wrote only 2560 of 10240 bytes";
  const std::string long_one = "tar: /" + std::string(80, 'p') + "/KD19.so: " + cause;
  const struct {
    std::string text, shown;
  } cases[] = {
      {"tar: KD19.so: " + cause, "tar: KD19.so: " + cause},
      {std::string(62, 'x'), std::string(62, 'x')},
      {std::string(63, 'x'), "..." + std::string(59, 'x')},
      {long_one, "..." + long_one.substr(long_one.size() - 59)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    panel.set_line_keeping_end(c.text.c_str(), 5);
    EXPECT_EQ(panel.get_line(5), c.shown);
    EXPECT_LE(std::string(panel.get_line(5)).size(), 62u);
  }
  EXPECT_EQ(std::string(panel.get_line(5)).substr(62 - cause.size()), cause);
}

TEST_F(InstallerWidgets, DimHalvesTheBackgroundNotTheText) {
  afx_pixbuf* bg = AFX_engine::afx_pixbuf_new_with_allocation(600, 336, -1);
  engine.afxline_block_fill_to_pixbuf(bg, 0, 0, 600, 336, 200, 100, 50);
  CMessagePanelObject panel(&engine, &font);
  panel.set_x_size(600);
  panel.set_y_size(400);
  panel.set_background_pixbuf(bg);
  panel.set_line("IIIIIIIIII", 5);
  panel.set_dim(true);
  panel.draw_message_panel(image);
  // An opaque background blends in at 255/256, then halves.
  EXPECT_EQ(r(5, 300), (200 * 255 / 256) >> 1);
  EXPECT_EQ(g(5, 300), (100 * 255 / 256) >> 1);
  EXPECT_EQ(r(5, 390), 0) << "below the background: black";
  int brightest = 0;
  for (int x = 250; x < 350; ++x)
    for (int y = 24 + 16 * 5 - 12; y <= 24 + 16 * 5; ++y) brightest = std::max(brightest, g(x, y));
  EXPECT_GT(brightest, 240) << "the text stays white";
  AFX_engine::afx_pixbuf_destroy_with_allocation(bg);
}

TEST_F(InstallerWidgets, PasswordEntryKeysAndLimits) {
  CPasswordEntry e(&engine, &font);
  EXPECT_FALSE(e.send_keypress('a', "a"));
  EXPECT_STREQ(e.get_text_string(), "") << "a disabled entry ignores keys";
  e.set_text_entry_enabled(true);
  EXPECT_FALSE(e.send_keypress(0xFF08, ""));
  EXPECT_STREQ(e.get_text_string(), "") << "BackSpace on an empty entry";
  e.send_keypress('p', "p");
  e.send_keypress(0xE9, "\xC3\xA9");
  EXPECT_STREQ(e.get_text_string(), "p\xC3\xA9");
  e.send_keypress(0xFFFF, "");
  EXPECT_STREQ(e.get_text_string(), "p");
  EXPECT_TRUE(e.send_keypress(0xFF0D, "\r"));
  EXPECT_STREQ(e.get_text_string(), "p");
  e.set_text(std::string(2000, 'k').c_str());
  EXPECT_EQ(std::string(e.get_text_string()).size(), 1023u);
  e.send_keypress('z', "z");
  EXPECT_EQ(std::string(e.get_text_string()).size(), 1023u);
  e.send_keypress(0xFF08, "");
  EXPECT_EQ(std::string(e.get_text_string()).size(), 1022u) << "a full entry can be shortened";
  e.set_text_entry_hidden(true);
  EXPECT_FALSE(e.send_keypress(0xFF0D, "\r")) << "a hidden entry ignores Return too";
  e.clear_text();
  for (int i = 0; i < 1025; ++i) EXPECT_EQ(e.get_text_string()[i], 0);
}

// A key outside ASCII gives the same bytes (UTF-8, as the password was set)
// whatever the locale: under LANG=C the input method gives Latin-1 or
// nothing for it, under C.UTF-8 its UTF-8 bytes. The letters of Polish,
// Czech, Russian and Greek layouts have key symbols of their own (Latin-2,
// Cyrillic, Greek), besides Latin-1, the currency block and Unicode key
// symbols. BackSpace then takes the whole character.
TEST_F(InstallerWidgets, PasswordEntryKeysAreUtf8WhateverTheLocale) {
  struct key_case {
    unsigned int keysym;
    const char* utf8;
    const char* c_text;  // what the input method gave under LANG=C
  };
  const key_case keys[] = {
      {0xE9, "\xC3\xA9", "\xE9"},
      {0xE9, "\xC3\xA9", ""},
      {0x20AC, "\xE2\x82\xAC", ""},
      {0x10020AC, "\xE2\x82\xAC", "?"},
      {0x101F600, "\xF0\x9F\x98\x80", ""},
      {0x1B3, "\xC5\x82", ""},  // pl: ł
      {0x1BF, "\xC5\xBC", ""},  // pl: ż
      {0x1E6, "\xC4\x87", ""},  // pl: ć
      {0x1B9, "\xC5\xA1", ""},  // cs: š
      {0x1F8, "\xC5\x99", ""},  // cs: ř
      {0x6C1, "\xD0\xB0", ""},  // ru: а
      {0x6D1, "\xD1\x8F", ""},  // ru: я
      {0x7E1, "\xCE\xB1", ""},  // el: α
      {0x7F9, "\xCF\x89", ""},  // el: ω
  };
  for (const char* locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    setenv("LC_ALL", locale, 1);
    AFX_font_engine font_here{&engine};
    const bool utf8 = std::string(locale) != "C";
    for (const key_case& k : keys) {
      SCOPED_TRACE(k.keysym);
      CPasswordEntry e(&engine, &font_here);
      e.set_text_entry_enabled(true);
      e.send_keypress('p', "p");
      e.send_keypress(k.keysym, utf8 ? k.utf8 : k.c_text);
      EXPECT_EQ(std::string(e.get_text_string()), std::string("p") + k.utf8);
      e.send_keypress(0xFF08, "");
      EXPECT_STREQ(e.get_text_string(), "p");
    }
  }
  setenv("LC_ALL", "C.UTF-8", 1);
}

// Keys that are not characters never become part of the password: "ab",
// keypad Enter, Escape and Tab leave "ab" (keypad Enter submits like
// Return), and a pasted line loses its line end and tabs.
TEST_F(InstallerWidgets, PasswordEntryTakesNoControlCharacters) {
  CPasswordEntry e(&engine, &font);
  e.set_text_entry_enabled(true);
  e.send_keypress('a', "a");
  e.send_keypress('b', "b");
  EXPECT_TRUE(e.send_keypress(0xFF8D, "\r")) << "keypad Enter submits";
  EXPECT_FALSE(e.send_keypress(0xFF1B, "\x1b"));
  EXPECT_FALSE(e.send_keypress(0xFF09, "\t"));
  e.send_keypress('c', "\x7f");
  e.send_keypress('d', "\x04");  // Control-D
  EXPECT_STREQ(e.get_text_string(), "ab");
  e.set_text("se\tcret\r\n");
  EXPECT_STREQ(e.get_text_string(), "secret");
  EXPECT_TRUE(CPasswordEntry::is_enter_key(0xFF0D));
  EXPECT_FALSE(CPasswordEntry::is_enter_key(0xFF1B));
}

TEST_F(InstallerWidgets, PasswordEntryCaretFollowsTheMaskedText) {
  CPasswordEntry e(&engine, &font);
  e.set_text_entry_pos_x(225);
  e.set_text_entry_pos_y(360);
  e.set_text_entry_size_x(150);
  e.set_text_entry_size_y(16);
  e.set_focus_colour(255, 255, 255);
  e.set_cursor_colour(0, 255, 0);
  e.set_text_entry_enabled(true);
  auto caret = [&] {
    for (int x = 225; x <= 375; ++x)
      if (g(x, 363) >= 250 && r(x, 363) == 0) return x;
    return -1;
  };
  e.set_text("abc");
  e.undraw_text_entry(image);
  e.draw_text_entry(image);
  EXPECT_EQ(caret(), 225 + 3 + font.get_hid_string_length_in_pxls("abc"));
  e.set_text(std::string(100, 'w').c_str());
  e.undraw_text_entry(image);
  e.draw_text_entry(image);
  EXPECT_EQ(caret(), 225 + 150 - 2) << "a long text keeps its end in view";
  EXPECT_EQ(r(225, 364), 127 * 255 / 256) << "frame";
  EXPECT_TRUE(e.text_entry_test_clicked(225, 376));
  EXPECT_FALSE(e.text_entry_test_clicked(224, 370));

  // Hidden: neither undrawn nor drawn, though the hit test still answers.
  engine.afxline_block_fill_to_pixbuf(image, 0, 0, 600, 400, 9, 9, 9);
  e.set_text_entry_hidden(true);
  e.undraw_text_entry(image);
  e.draw_text_entry(image);
  EXPECT_EQ(r(300, 368), 9);
  EXPECT_TRUE(e.text_entry_test_clicked(300, 368));
}

TEST_F(InstallerWidgets, ProgressFill) {
  CProgressBarObject bar(&engine, &font);
  bar.set_x_pos(25);
  bar.set_y_pos(360);
  bar.set_x_size(550);
  bar.set_y_size(16);
  bar.set_fill_colour(255, 47, 255);
  struct {
    float v;
    int last;
  } cases[] = {{0.5f, 25 + 275}, {0.0f, 25 + 2}, {1.0f, 25 + 548}};
  for (auto c : cases) {
    SCOPED_TRACE(c.v);
    bar.set_progress_value(c.v);
    bar.undraw_progress_bar(image);
    bar.draw_progress_bar(image);
    EXPECT_GT(r(27, 368), 150);
    EXPECT_GT(r(c.last, 368), 150);
    EXPECT_EQ(r(c.last + 1, 368), 0);
    EXPECT_EQ(r(27, 362), 0) << "rows 3 ... 13 only";
    EXPECT_GT(r(27, 373), 100);
    EXPECT_EQ(r(27, 374), 0);
  }
  // Brightest in the middle: alpha 131 at the edge rows, 191 at y + 8.
  EXPECT_EQ(r(30, 363), 255 * 131 / 256);
  EXPECT_EQ(r(30, 368), 255 * 191 / 256);
}

TEST_F(InstallerWidgets, BusyBlockBouncesInTheMiddleHalf) {
  CProgressBarObject bar(&engine, &font);
  bar.set_x_size(550);
  bar.set_y_size(16);
  bar.set_progress_mode(CProgressBarObject::kBusy);
  EXPECT_EQ(bar.get_busy_position(), 267);
  int lo = 1000, hi = -1, prev = 267, reversals = 0, last_step = 4;
  for (int i = 0; i < 400; ++i) {
    bar.draw_progress_bar(image);
    const int p = bar.get_busy_position(), step = p - prev;
    lo = std::min(lo, p);
    hi = std::max(hi, p);
    if ((step > 0) != (last_step > 0)) ++reversals;
    EXPECT_LE(std::abs(step), 4);
    last_step = step;
    prev = p;
  }
  EXPECT_EQ(lo, 137);
  EXPECT_EQ(hi, 396);
  EXPECT_GE(reversals, 5);
}

TEST_F(InstallerWidgets, HiddenOkButtonDrawsNothing) {
  CWireFramePushButton ok(&engine, &font);
  ok.set_x_pos(268);
  ok.set_y_pos(356);
  ok.set_x_size(64);
  ok.set_y_size(20);
  ok.set_frame_colour(127, 127, 127);
  ok.set_background_colour(14, 14, 14);
  ok.set_button_hidden(true);
  ok.undraw_pushbutton(image);
  ok.draw_pushbutton(image);
  EXPECT_EQ(r(268, 356), 0);
  EXPECT_EQ(r(300, 366), 0);
  EXPECT_TRUE(ok.test_clicked(300, 366));
  ok.set_button_hidden(false);
  ok.undraw_pushbutton(image);
  ok.draw_pushbutton(image);
  EXPECT_EQ(r(268, 356), 127 * 255 / 256);
}

TEST_F(InstallerWidgets, FolderChooserGeometry) {
  CFolderSelector chooser(&engine, &font);
  const afx_file_selector_geometry& g = chooser.get_geometry();
  EXPECT_EQ(g.layout_width, 640);
  EXPECT_EQ(g.layout_height, 432);
  EXPECT_FALSE(g.files_selectable);
  EXPECT_TRUE(g.ok_confirms_folder);
  EXPECT_TRUE(g.utility_on_top);
  EXPECT_FALSE(g.class_hint);
}

}  // namespace
