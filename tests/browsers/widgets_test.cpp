// Browser widgets without a server: layout-to-window mapping at
// magnifications 1 and 2, scroll bar numbers, the view's offsets, the
// entry's cap and keys, the button's rectangle; and the folder table
// (kinds of names, hidden names, order, the 4096-entry bound).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AFX_engine.h"
#include "AFX_font_engine.h"
#include "CTextEntry.h"
#include "CVerticalScroller.h"
#include "CViewPort.h"
#include "CWireFramePushButton.h"
#include "afx_file_table.h"
#include "afx_widget_geometry.h"
#include "nat_string_compare.h"
#include "temp_folder.h"

namespace {

// Each row maps a layout rectangle at magnification m to window pixels. Left and top are
// truncated, the right and bottom edges are rounded, and w and h are measured between them. For
// example, 65 at 1.25 gives 81, (65 + 558) * 1.25 + 0.5 gives 779, so w is 779 - 81 = 698; 49 at
// 1.25 gives 61, 63 * 1.25 + 0.5 gives 79, so h is 18.
TEST(WidgetGeometry, LayoutToWindow) {
  struct Case {
    int x, y, w, h;
    float m;
    AfxWindowRect want;
  };
  const Case cases[] = {
      {608, 80, 16, 304, 1.0f, {608, 80, 16, 304}},
      {608, 80, 16, 304, 2.0f, {1216, 160, 32, 608}},
      {16, 400, 64, 16, 1.5f, {24, 600, 96, 24}},
      {65, 49, 558, 14, 1.25f, {81, 61, 698, 18}},     // 81.25 -> 81; 778.75 + 0.5 -> 779; 78.75 + 0.5 -> 79
      {18, 82, 588, 300, 1.33f, {23, 109, 783, 399}},  // 23.94 -> 23; 805.98 + .5 -> 806; 109.06 -> 109; 508.06 + .5 ->
                                                       // 508
  };
  for (const Case& c : cases) {
    // Every row has its own magnification, so tracing it names the failing row.
    SCOPED_TRACE(c.m);
    const AfxWindowRect r = afx_layout_to_window(c.x, c.y, c.w, c.h, c.m);
    EXPECT_EQ(r.x, c.want.x);
    EXPECT_EQ(r.y, c.want.y);
    EXPECT_EQ(r.w, c.want.w);
    EXPECT_EQ(r.h, c.want.h);
  }
  // Hit tests include both ends of the window span.
  EXPECT_TRUE(afx_layout_hit(1216, 160, 608, 80, 16, 304, 2.0f));
  // At magnification 2 the bar covers window x 1216 to 1216 + 32 = 1248 and y 160 to 160 + 608 =
  // 768. Both edges hit; 1249 and 1215 fall just outside.
  EXPECT_TRUE(afx_layout_hit(1248, 768, 608, 80, 16, 304, 2.0f));
  EXPECT_FALSE(afx_layout_hit(1249, 768, 608, 80, 16, 304, 2.0f));
  EXPECT_FALSE(afx_layout_hit(1215, 200, 608, 80, 16, 304, 2.0f));
}

// Each test gets a fresh engine and a font engine built over it. font is declared after engine, so
// engine already exists when its address is passed.
class Widgets : public testing::Test {
protected:
  AFX_engine engine;
  AFX_font_engine font{&engine};

  // Places the bar at the same layout rectangle as the first LayoutToWindow rows, so at m = 2 it
  // covers window 1216, 160, 32, 608.
  void bar(CVerticalScroller& s, int height, float m = 1.0f) {
    s.set_x_position(608);
    s.set_y_position(80);
    s.set_x_size(16);
    s.set_y_size(height);
    s.set_magnification(m);
  }
};

TEST_F(Widgets, ScrollerNumbers) {
  CVerticalScroller s(&engine);
  bar(s, 304);
  // The track starts below the 16-pixel upper arrow (80 + 16 = 96) and is 304 - 2 * 16 = 272 long.
  EXPECT_EQ(s.track_start(), 96);
  EXPECT_EQ(s.track_length(), 272);
  EXPECT_EQ(s.handle_length(), 272);  // 100 % after construction
  EXPECT_EQ(s.track_end(), s.track_start());
  EXPECT_EQ(s.get_scroller_value(), 0.0f);

  s.set_scroller_scale(5.0f);  // 13.6 px: the handle is never shorter than 16
  // The scale is a percentage of the track: 272 * 5 / 100 = 13.6, raised to the 16-pixel minimum.
  EXPECT_EQ(s.handle_length(), 16);
  EXPECT_EQ(s.track_end(), 80 + 304 - 16 - 16);
  s.set_scroller_value(0.5f);
  // The handle travels the track minus its length, 272 - 16 = 256 pixels. The position is the
  // track start plus the value times that travel, rounded: 96 + 128 = 224.
  EXPECT_EQ(s.get_handle_position(), static_cast<int>(256 * 0.5f + 0.5f + 96));
  // The value can only be read back to one pixel of the 256-pixel travel.
  EXPECT_NEAR(s.get_scroller_value(), 0.5f, 1.0f / 256);

  // Changing the scale keeps the handle at the same relative place.
  s.set_scroller_scale(50.0f);
  EXPECT_EQ(s.handle_length(), 136);
  // Handle 272 * 50 / 100 = 136 leaves 136 pixels of travel, so value 0.5 puts the handle at 96 +
  // 68 = 164.
  EXPECT_EQ(s.get_handle_position(), static_cast<int>(136 * 0.5f + 0.5f + 96));

  // Dragging past either end reads as 0 or 1 and draws at the end.
  s.set_control_has_focus(true);
  // A positive delta moves the handle up, so 1000 drives the value below 0, where it reads as 0.
  s.update_scroller_value(1000);  // the mouse moved up 1000 window pixels
  EXPECT_LT(s.get_handle_position(), s.track_start());
  EXPECT_EQ(s.get_scroller_value(), 0.0f);
  s.update_scroller_value(-5000);
  EXPECT_EQ(s.get_scroller_value(), 1.0f);
  s.set_control_has_focus(true);  // clamps into the track
  EXPECT_EQ(s.get_handle_position(), s.track_end());
  // At the end of the track a step of 1 cannot go further, and -1 moves back by one pixel.
  s.step_scroller_value(1);
  EXPECT_EQ(s.get_handle_position(), s.track_end());
  s.step_scroller_value(-1);
  EXPECT_EQ(s.get_handle_position(), s.track_end() - 1);
  s.step_scroller_value(5);  // only -1, 0 and 1 move it
  EXPECT_EQ(s.get_handle_position(), s.track_end() - 1);
}

// A window delta at magnification 2 is halved into layout pixels, and the fractional part is
// carried to the next call rather than dropped. So -3 then -1 move the handle by 1 and then 1
// more.
TEST_F(Widgets, ScrollerDragAtMagnification2MovesByHalfPixels) {
  CVerticalScroller s(&engine);
  bar(s, 304, 2.0f);
  s.set_scroller_scale(10.0f);
  s.set_scroller_value(0.0f);
  const int start = s.get_handle_position();
  s.update_scroller_value(-3);  // 1.5 layout pixels down
  EXPECT_EQ(s.get_handle_position(), start + 1);
  s.update_scroller_value(-1);  // the half pixel was kept
  EXPECT_EQ(s.get_handle_position(), start + 2);
}

TEST_F(Widgets, ScrollerHitAreas) {
  struct Case {
    float m;
    int x, y;
    bool handle, upper_trough, lower_trough, upper_arrow, lower_arrow;
  };
  // One scroller is reused for all rows; bar, scale and value are applied again for each row, so
  // every row starts from the same handle.
  CVerticalScroller s(&engine);
  // Handle 136 long at 164 ... 300 in layout pixels.
  const Case cases[] = {
      {1.0f, 616, 85, false, false, false, true, false},
      {1.0f, 616, 96, false, true, false, true, false},  // S belongs to both arrow and trough
      {1.0f, 616, 200, true, false, false, false, false},
      {1.0f, 616, 350, false, false, true, false, false},
      {1.0f, 616, 380, false, false, false, false, true},
      {1.0f, 625, 200, false, false, false, false, false},
      {2.0f, 1232, 170, false, false, false, true, false},
      {2.0f, 1232, 400, true, false, false, false, false},
      {2.0f, 1232, 700, false, false, true, false, false},
      {2.0f, 1232, 768, false, false, false, false, true},
      {2.0f, 1249, 400, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    // Upper arrow 80 to 96, upper trough 96 to 164, handle 164 to 300, lower trough 300 to 368,
    // lower arrow 368 to 384, x 608 to 624. At m = 2 each row's point is the doubled layout point,
    // e.g. 1232, 768 is 616, 384.
    SCOPED_TRACE(testing::Message() << c.m << " " << c.x << "," << c.y);
    bar(s, 304, c.m);
    s.set_scroller_scale(50.0f);
    s.set_scroller_value(0.5f);
    EXPECT_EQ(s.test_control_clicked(c.x, c.y), c.handle);
    EXPECT_EQ(s.test_trough_upper_clicked(c.x, c.y), c.upper_trough);
    EXPECT_EQ(s.test_trough_lower_clicked(c.x, c.y), c.lower_trough);
    EXPECT_EQ(s.test_upper_arrow_clicked(c.x, c.y), c.upper_arrow);
    EXPECT_EQ(s.test_lower_arrow_clicked(c.x, c.y), c.lower_arrow);
  }
}

TEST_F(Widgets, ViewOffsets) {
  CViewPort v(&engine);
  v.set_y_size(1000);
  v.set_port_y_size(300);
  v.set_y_value(0.5f);
  // A 1000-pixel list in a 300-pixel view can scroll 700 pixels, so 0.5 puts the view at 350.
  EXPECT_EQ(v.get_port_y_pos(), 350);
  EXPECT_EQ(v.get_shown_offset(), 350);
  v.move_port_chunk_down(16, -1);
  EXPECT_EQ(v.get_port_y_pos(), 366);
  EXPECT_NEAR(v.get_viewport_y_value(), 366.0f / 700, 1e-6);
  v.move_port_pagedown(-1);
  v.move_port_pagedown(-1);
  // Each page moves by the view height: 366 + 300 = 666, then 966 is held at the 700 limit, which
  // reads as 1.
  EXPECT_EQ(v.get_port_y_pos(), 700);
  EXPECT_EQ(v.get_viewport_y_value(), 1.0f);
  v.move_port_pageup(-1);
  v.move_port_chunk_up(1000, -1);
  // The page up reaches 400, and the 1000-pixel chunk up is held at 0.
  EXPECT_EQ(v.get_port_y_pos(), 0);
  EXPECT_EQ(v.get_shown_offset(), 0);

  // A list no taller than the view cannot scroll.
  v.set_y_size(300);
  v.move_port_chunk_down(16, -1);
  EXPECT_EQ(v.get_port_y_pos(), 0);
  // With no room to scroll, the value reads 0 and not a 0 / 0 quotient.
  EXPECT_EQ(v.get_viewport_y_value(), 0.0f);
  // An empty list (no image) neither scrolls nor draws.
  v.set_y_size(0);
  v.set_port_drawable(nullptr);
  v.move_port_chunk_down(16, -1);
  EXPECT_EQ(v.get_port_y_pos(), 0);
  // With no image set, redraw must return without drawing.
  v.redraw_viewport(-1);

  v.set_x_pos(18);
  v.set_y_pos(82);
  v.set_port_x_size(588);
  v.set_port_y_size(300);
  EXPECT_TRUE(v.test_control_clicked(18, 82));
  // The far corner 18 + 588, 82 + 300 still hits; 607 is one past it.
  EXPECT_TRUE(v.test_control_clicked(606, 382));
  EXPECT_FALSE(v.test_control_clicked(607, 200));
  // A window y is taken relative to the view's top, plus the port position 0: 100 - 82 = 18.
  EXPECT_EQ(v.get_translated_y_coord(100), 18);
}

TEST_F(Widgets, EntryKeys) {
  CTextEntry e(&engine, &font);
  // Without focus the key is ignored. send_keypress returns true only for Return with focus.
  EXPECT_FALSE(e.send_keypress('a', "a"));
  EXPECT_STREQ(e.get_text_string(), "") << "no focus, no change";
  e.set_text_entry_has_focus(true);
  EXPECT_FALSE(e.send_keypress(0xFF08, ""));
  EXPECT_STREQ(e.get_text_string(), "") << "BackSpace on an empty entry";
  EXPECT_FALSE(e.send_keypress('a', "a"));
  EXPECT_FALSE(e.send_keypress('b', "b"));
  EXPECT_FALSE(e.send_keypress(0xFFE1, ""));  // Shift: no text
  // Keys whose text is a control character put nothing into a name.
  const struct {
    unsigned keysym;
    const char* text;
  } unprintable[] = {{0xFF09, "\t"}, {0xFF1B, "\x1b"}, {'a', "\x01"},   {'j', "\n"},
                     {0xFF8D, "\r"}, {0, "\x7f"},      {0, "\xc2\x85"}, {0, "x\x1by"}};
  // These texts mix control bytes, a two-byte sequence, and a printable text with a control byte
  // inside. Each is refused whole rather than filtered, so "ab" stays.
  for (const auto& k : unprintable) {
    EXPECT_FALSE(e.send_keypress(k.keysym, k.text));
    EXPECT_STREQ(e.get_text_string(), "ab") << k.keysym;
  }
  // Printable text is taken from the text argument even when the keysym is 0; multi-byte texts go
  // in whole.
  for (const char* text : {"_", " ", "\xc3\xa9", "\xc2\xa0"}) e.send_keypress(0, text);
  EXPECT_STREQ(e.get_text_string(), "ab_ \xc3\xa9\xc2\xa0");
  e.set_text("ab");
  EXPECT_FALSE(e.send_keypress(0xFF08, ""));  // BackSpace
  EXPECT_STREQ(e.get_text_string(), "a");
  e.set_text("ab!");
  // Delete with a null text removes the last character, as BackSpace does.
  EXPECT_FALSE(e.send_keypress(0xFFFF, nullptr));  // Delete
  EXPECT_STREQ(e.get_text_string(), "ab");
  EXPECT_TRUE(e.send_keypress(0xFF0D, "\r"));
  EXPECT_STREQ(e.get_text_string(), "ab") << "Return leaves the text";
  e.set_text_entry_has_focus(false);
  EXPECT_FALSE(e.send_keypress(0xFF0D, "\r")) << "Return without focus does not confirm";
}

TEST_F(Widgets, EntryHoldsAWholePathAndRefusesMore) {
  CTextEntry e(&engine, &font);
  e.set_text_entry_has_focus(true);
  // A text of exactly the cap fits; one byte more is refused and the old text stays.
  const std::string full(CTextEntry::kMaxTextBytes, 'p');
  EXPECT_TRUE(e.set_text(full.c_str()));
  EXPECT_EQ(std::string(e.get_text_string()), full);
  // Too long: refused whole, the entry keeps its text.
  EXPECT_FALSE(e.set_text((full + "q").c_str()));
  EXPECT_EQ(std::string(e.get_text_string()), full);
  // A character that would pass the cap is dropped.
  e.add_character('q');
  EXPECT_EQ(std::string(e.get_text_string()), full);
  // BackSpace works on a full entry.
  e.send_keypress(0xFF08, "");
  EXPECT_EQ(std::string(e.get_text_string()), full.substr(1));
  // A key text that does not fit whole is not cut.
  e.send_keypress(0, "\xc3\xa9");
  // One byte is free after the BackSpace, so a two-byte text cannot fit and adds nothing, while a
  // one-byte 'z' fills the entry again.
  EXPECT_EQ(std::string(e.get_text_string()), full.substr(1));
  e.send_keypress('z', "z");
  EXPECT_EQ(std::string(e.get_text_string()), full.substr(1) + "z");
  // A null text clears the entry and counts as accepted.
  EXPECT_TRUE(e.set_text(nullptr));
  EXPECT_STREQ(e.get_text_string(), "");
}

TEST_F(Widgets, EntryCaretAndHit) {
  CTextEntry e(&engine, &font);
  e.set_text_entry_pos_x(65);
  e.set_text_entry_pos_y(49);
  e.set_text_entry_size_x(558);
  e.set_text_entry_size_y(14);
  // With no text the caret sits 3 pixels inside the left edge: 65 + 3.
  EXPECT_EQ(e.caret_column(), 68);
  e.set_text("/home");
  EXPECT_EQ(e.caret_column(), 68 + font.get_string_length_in_pxls("/home"));
  e.set_text(std::string(300, 'W').c_str());
  // The caret is held 2 pixels inside the right edge, 65 + 558 - 2 = 621.
  EXPECT_EQ(e.caret_column(), 65 + 558 - 2) << "a long text keeps the caret inside the right edge";
  e.set_magnification(2.0f);
  // At m = 2 the entry covers 130, 98 to (65 + 558) * 2 = 1246, (49 + 14) * 2 = 126, both edges
  // included.
  EXPECT_TRUE(e.text_entry_test_clicked(130, 98));
  EXPECT_TRUE(e.text_entry_test_clicked(1246, 126));
  EXPECT_FALSE(e.text_entry_test_clicked(129, 100));
}

// The save browser's entry: every pixel it draws lies inside the rectangle
// that its undraw fills (so nothing is left behind), and within it whole
// glyphs show: the underscore and the descenders two rows below the baseline.
TEST_F(Widgets, EntryDrawsWholeGlyphsInsideItsRectangle) {
  CTextEntry e(&engine, &font);
  e.set_text_entry_pos_x(65);
  e.set_text_entry_pos_y(49);
  e.set_text_entry_size_x(558);
  // Height 15 gives rows 49 to 63, so row 63, two below the baseline 61, is the last row inside.
  e.set_text_entry_size_y(15);
  e.set_text_entry_has_focus(true);
  e.set_focus_colour(218, 120, 4);
  afx_pixbuf* p = AFX_engine::afx_pixbuf_new_with_allocation(640, 80, -1);
  ASSERT_NE(p, nullptr);
  auto px = [p](int x, int y) {
    const unsigned char* q = afx_pixbuf_pixel(p, x, y);
    // Packs a pixel's red, green and blue into 0xRRGGBB so it can be compared with paper.
    return (q[0] << 16) | (q[1] << 8) | q[2];
  };
  const int paper = 0x4D4D4D;
  // The baseline is row 61: descenders and the underscore reach row 63.
  const struct {
    const char* text;
    int row;
  } cases[] = {{"/presets/my_preset gjpqy.xml", 63}, {"_", 63}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The whole image is repainted with paper for each case, so marks from the earlier case cannot
    // pass or fail this one.
    engine.afxline_block_fill_to_pixbuf(p, 0, 0, 640, 80, 0x4D, 0x4D, 0x4D);
    e.set_text(c.text);
    e.undraw_text_entry(p);
    e.draw_text_entry(p);
    bool inked = false;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 640; ++x) {
        const bool inside = x >= 65 && x < 65 + 558 && y >= 49 && y < 49 + 15;
        if (!inside) {
          ASSERT_EQ(px(x, y), paper) << x << "," << y;
        }
        // Ink is any non-black pixel on the descender row, left of the caret.
        if (y == c.row && x < e.caret_column() && px(x, y) != 0) inked = true;
      }
    EXPECT_TRUE(inked) << "nothing on row " << c.row;
    e.undraw_text_entry(p);
    // Undraw fills the entry rectangle with black (0).
    for (int y = 49; y < 64; ++y)
      for (int x = 65; x < 65 + 558; ++x) ASSERT_EQ(px(x, y), 0) << x << "," << y;
  }
  AFX_engine::afx_pixbuf_destroy_with_allocation(p);
}

// A text longer than the entry, and than the 1024 characters that the
// font's measuring reads, shows its end, just as that end alone would.
TEST_F(Widgets, EntryShowsTheEndOfALongText) {
  // Each call builds a fresh entry with no focus, so only the text differs between images. It
  // returns the raw bytes, rowstride times height.
  auto drawn = [this](const std::string& text) {
    CTextEntry e(&engine, &font);
    e.set_text_entry_pos_x(65);
    e.set_text_entry_pos_y(49);
    e.set_text_entry_size_x(558);
    e.set_text_entry_size_y(15);
    EXPECT_TRUE(e.set_text(text.c_str()));
    afx_pixbuf* p = AFX_engine::afx_pixbuf_new_with_allocation(640, 80, -1);
    e.undraw_text_entry(p);
    e.draw_text_entry(p);
    std::vector<unsigned char> out(p->data, p->data + p->rowstride * p->height);
    AFX_engine::afx_pixbuf_destroy_with_allocation(p);
    return out;
  };
  std::string text;
  while (text.size() < 1500) text += "/take" + std::to_string(text.size());
  text += "/my_end_gjpqy.xml";
  const std::string end = text.substr(text.size() - 150);
  EXPECT_EQ(drawn(text), drawn(end));
  // The drawn image is not the first 1024 characters, so the text is not cut at the front.
  EXPECT_NE(drawn(text), drawn(text.substr(0, 1024)));
}

TEST_F(Widgets, ButtonArea) {
  CWireFramePushButton b(&engine, &font);
  b.set_x_pos(96);
  b.set_y_pos(400);
  b.set_x_size(64);
  b.set_y_size(16);
  int x, y, w, h;
  // The area is the layout rectangle scaled like afx_layout_to_window: at m = 2 it is 192, 800,
  // 128, 32.
  b.get_invalid_area(&x, &y, &w, &h);
  EXPECT_EQ(x, 96);
  EXPECT_EQ(w, 64);
  b.set_magnification(2.0f);
  b.get_invalid_area(&x, &y, &w, &h);
  EXPECT_EQ(x, 192);
  EXPECT_EQ(y, 800);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 32);
  // 320 = 192 + 128 and 832 = 800 + 32 are the inclusive far edges.
  EXPECT_TRUE(b.test_clicked(320, 832));
  EXPECT_FALSE(b.test_clicked(321, 832));
  EXPECT_TRUE(b.set_button_text("CANCEL"));
  EXPECT_TRUE(b.set_button_text(nullptr));
}

// ---- The folder table -----------------------------------------------------------

std::vector<std::string> names_of(const AfxFileTable& t) {
  std::vector<std::string> out;
  // Names in table order, for comparing the whole sorted list at once.
  for (int i = 0; i < t.count(); ++i) out.push_back(t[i].name);
  return out;
}

// The table reads from an open DIR that it does not close. The DIR is closed here whether or not
// the read succeeds, and false means the folder could not be opened.
bool read_folder(AfxFileTable* t, const std::string& path) {
  DIR* d = opendir(path.c_str());
  if (!d) return false;
  const bool ok = t->read(d);
  closedir(d);
  return ok;
}

TEST(FileTable, KindsHiddenNamesAndOrder) {
  TempFolder tmp;
  ASSERT_FALSE(tmp.path().empty());
  tmp.folder("take10");
  tmp.folder("take2");
  tmp.folder(".config");
  tmp.file("..data");
  tmp.file("song10.xml");
  tmp.file("song2.xml");
  tmp.file("Song1.xml");
  tmp.file("odd \xff\x01 name");
  tmp.fifo("pipe");
  ASSERT_TRUE(tmp.socket("sock"));
  // The target "take2" is resolved relative to the link's own folder, so link2 counts as a folder.
  // broken points nowhere and sorts among the non-folders.
  ASSERT_EQ(symlink("take2", tmp.at("link2").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", tmp.at("broken").c_str()), 0);

  auto t = std::make_unique<AfxFileTable>();
  ASSERT_TRUE(read_folder(t.get(), tmp.path()));
  t->sort();
  const std::vector<std::string> want = {".",      "..",     ".config",   "link2",     "take2",
                                         "take10", "..data", "Song1.xml", "broken",    "odd \xff\x01 name",
                                         "pipe",   "sock",   "song2.xml", "song10.xml"};
  // "." and ".." come first, then folders, then the rest. Numbers compare naturally (take2 before
  // take10), and uppercase sorts before lowercase (Song1.xml before broken).
  EXPECT_EQ(names_of(*t), want);
  // Only .config is hidden. "..data" and the two dot entries stay visible.
  EXPECT_EQ(t->visible_count(), static_cast<int>(want.size()) - 1);
  for (int i = 0; i < t->count(); ++i) {
    const std::string n = (*t)[i].name;
    const bool folder = AfxFileTable::is_folder((*t)[i].mode);
    EXPECT_EQ(folder, n == "." || n == ".." || n == ".config" || n == "link2" || n.rfind("take", 0) == 0) << n;
    // The fifo, the socket and the broken link are neither folders nor regular files.
    EXPECT_EQ(AfxFileTable::is_regular((*t)[i].mode),
              n.find(".xml") != std::string::npos || n == "..data" || n.rfind("odd", 0) == 0)
        << n;
    EXPECT_EQ((*t)[i].hidden != 0, n == ".config") << n;
  }
  // The slot just past the last entry has a null name.
  EXPECT_EQ((*t)[t->count()].name, nullptr);
}

TEST(FileTable, BoundedByItsCapacity) {
  TempFolder tmp;
  for (int i = 0; i < 5000; ++i) tmp.file("f" + std::to_string(i), "");
  auto t = std::make_unique<AfxFileTable>();
  ASSERT_TRUE(read_folder(t.get(), tmp.path()));
  // The read still succeeds when the folder holds more entries than the table; it keeps kCapacity
  // of them.
  EXPECT_EQ(t->count(), AfxFileTable::kCapacity);
  t->sort();
  for (int i = 1; i < t->count(); ++i) {
    const bool fa = AfxFileTable::is_folder((*t)[i - 1].mode), fb = AfxFileTable::is_folder((*t)[i].mode);
    // As bools, folder (true) > file (false) puts folders first; within each kind, natural order
    // never decreases.
    ASSERT_TRUE(fa > fb || (fa == fb && strnatcmp((*t)[i - 1].name, (*t)[i].name) <= 0)) << i;
  }
  // A second read replaces the first.
  TempFolder small;
  small.file("one");
  ASSERT_TRUE(read_folder(t.get(), small.path()));
  // Only ".", ".." and "one" remain; nothing from the 5000-file read is kept.
  EXPECT_EQ(t->count(), 3);
}

}  // namespace
