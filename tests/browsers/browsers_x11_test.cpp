// The file browsers on a private Xvfb, driven with XTest: listing order,
// kinds of names, folders that cannot be listed, clicks, double clicks, the
// wheel, OK and CANCEL, the window manager's close, the save browser's
// entry and Return, a 5000-name folder, and golden screenshots at
// magnifications 1 and 2.
// gtest first: Xlib's None macro would break its headers.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AFX_font_engine.h"
#include "CLoadFileSelector.h"
#include "CSaveFileSelector.h"
#include "png_io.h"
#include "temp_folder.h"
#include "x11_fixture.h"

namespace {

using namespace std::chrono_literals;

// What the owner's callbacks received.
struct Outcome {
  std::mutex m;
  int ok = 0, cancel = 0;
  bool ok_null = false;
  std::string ok_path;
  static void on_ok(char* path, void* user) {
    auto* o = static_cast<Outcome*>(user);
    std::lock_guard<std::mutex> l(o->m);
    ++o->ok;
    o->ok_null = path == nullptr;
    o->ok_path = path ? path : "";
  }
  static void on_cancel(char* path, void* user) {
    auto* o = static_cast<Outcome*>(user);
    std::lock_guard<std::mutex> l(o->m);
    ++o->cancel;
    EXPECT_EQ(path, nullptr);
  }
  int oks() {
    std::lock_guard<std::mutex> l(m);
    return ok;
  }
  int cancels() {
    std::lock_guard<std::mutex> l(m);
    return cancel;
  }
  std::string path() {
    std::lock_guard<std::mutex> l(m);
    return ok_path;
  }
};

std::string cwd() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? buf : "";
}

class BrowserTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(use_x11_server(24)) << "Xvfb did not start";
    saved_cwd = cwd();
    engine = std::make_unique<AFX_engine>();
    ASSERT_EQ(engine->open_display_connection(), 1);
    font = std::make_unique<AFX_font_engine>(engine.get());
    const std::string name = x11_server(24)->display_name();
    input = std::make_unique<XTestInput>(name);
    probe = std::make_unique<XProbe>(name);
    ASSERT_TRUE(input->ok());
    ASSERT_TRUE(probe->ok());
    ASSERT_FALSE(tmp.path().empty());
  }
  void TearDown() override {
    loop.reset();
    browser.reset();
    font.reset();
    engine.reset();
    if (chdir(saved_cwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << saved_cwd;
  }

  // Opens a browser on `folder` and starts the loop; the browser is only
  // touched from the loop thread afterwards (the test reads it once the
  // loop has settled).
  template <typename T = CLoadFileSelector>
  T* open(const std::string& folder, float m = 1.0f, const afx_file_selector_geometry* g = nullptr) {
    EXPECT_EQ(chdir(folder.c_str()), 0);
    T* b;
    if constexpr (std::is_same_v<T, CLoadFileSelector>)
      b = g ? new T(engine.get(), font.get(), *g) : new T(engine.get(), font.get());
    else
      b = new T(engine.get(), font.get());
    browser.reset(b);
    b->set_title("Load a preset");
    b->set_magnification(m);
    b->register_ok_callback(Outcome::on_ok, &outcome);
    b->register_cancel_callback(Outcome::on_cancel, &outcome);
    b->open_file_selector_window();
    EXPECT_TRUE(b->get_file_selector_open());
    x11_sync(engine.get());
    loop = std::make_unique<LoopThread>(engine.get());
    if (!barrier) barrier = std::make_unique<LoopBarrier>(engine.get(), probe->display());
    settle();
    idle();  // drawn
    return b;
  }
  Window xid() { return engine->get_SYS_window_idx_for_afx_window(browser->get_window_index()); }
  // Window pixels to screen pixels.
  void to_screen(int x, int y, int* sx, int* sy) {
    if (!query_window_to_root(probe->display(), xid(), x, y, sx, sy)) ADD_FAILURE() << "the browser window has gone";
  }
  // A click at a layout point of the browser (scaled by its magnification).
  void click_layout(int lx, int ly, float m = 1.0f, int button = 1) {
    int sx, sy;
    to_screen(static_cast<int>(lx * m), static_cast<int>(ly * m), &sx, &sy);
    input->move(sx, sy);
    input->click(button);
    idle();
  }
  // The list row k (from 0) of the visible names, at the names' column.
  void click_row(int k, float m = 1.0f) {
    const int y = 82 + 16 + 16 * k - 5;  // view top + baseline - a little
    click_layout(40, y, m);
  }
  void key(unsigned long keysym) {
    input->key(keysym);
    idle();
  }
  // Two clicks that the engine's clock takes for a double click: both are
  // sent before the loop is waited for.
  void double_click_row(int k) {
    int sx, sy;
    to_screen(40, 82 + 16 + 16 * k - 5, &sx, &sy);
    input->move(sx, sy);
    input->click(1);
    input->click(1);
    idle();
  }
  // Waits until the loop has handled what was sent, including the redraws
  // it asked for, and their pixels are on the server.
  void idle() {
    input->sync();
    if (!barrier->pass_and_sync()) ADD_FAILURE() << "the loop did not serve the input";
  }
  // Lets the double-click clock run out.
  static void settle() { std::this_thread::sleep_for(350ms); }
  std::vector<std::string> visible_rows() {
    std::vector<std::string> out;
    const AfxFileTable& t = browser->get_file_table();
    for (int i = 0; i < t.count(); ++i)
      if (!t[i].hidden) out.push_back(t[i].name);
    return out;
  }

  std::string saved_cwd;
  TempFolder tmp;
  Outcome outcome;
  std::unique_ptr<AFX_engine> engine;
  std::unique_ptr<AFX_font_engine> font;
  std::unique_ptr<XTestInput> input;
  std::unique_ptr<XProbe> probe;
  std::unique_ptr<CLoadFileSelector> browser;
  std::unique_ptr<LoopThread> loop;
  std::unique_ptr<LoopBarrier> barrier;
};

// Runs a task on the engine's loop thread (through the global timer) and
// waits until it has run: the browsers are the loop thread's alone.
std::function<void()> g_loop_task;
std::atomic<bool> g_loop_task_done{false};
bool run_loop_task() {
  g_loop_task();
  g_loop_task_done = true;
  return false;
}
void on_loop(AFX_engine* e, std::function<void()> task) {
  g_loop_task = std::move(task);
  g_loop_task_done = false;
  e->register_sched_event_callback(run_loop_task);
  e->set_sched_callback_interval(1);
  ASSERT_TRUE(wait_until([] { return g_loop_task_done.load(); }));
  e->set_sched_callback_interval(0);
}

// A folder with every kind of name a browser meets.
void fill_mixed(TempFolder& t) {
  t.folder("take10");
  t.folder("take2");
  t.folder(".hidden");
  t.folder("gone");
  t.file("..data");
  t.file("preset10.xml");
  t.file("preset2.xml");
  t.file("odd \xc3\xa9 \x01\xff.xml");
  t.fifo("pipe");
  t.socket("sock");
  t.file("take2/inside.xml");
}

TEST_F(BrowserTest, ListsFoldersFirstInNaturalOrder) {
  fill_mixed(tmp);
  open(tmp.path());
  const std::vector<std::string> want = {
      ".",    "..",          "gone",         "take2", "take10", "..data", "odd \xc3\xa9 \x01\xff.xml",
      "pipe", "preset2.xml", "preset10.xml", "sock"};
  EXPECT_EQ(visible_rows(), want);
  // Few names: the list fills the view (300 layout pixels).
  EXPECT_EQ(browser->get_list_height(), 300);
  EXPECT_EQ(browser->get_viewport()->get_y_size(), 300);
  EXPECT_EQ(browser->get_scroller()->get_scroller_scale(), 100.0f);
  // Row order read back through the screen: each row's click selects its name.
  for (int k : {6, 8, 9}) {
    click_row(k);
    settle();
    ASSERT_NE(browser->get_selected_path(), nullptr) << k;
    EXPECT_EQ(std::string(browser->get_selected_path()), tmp.at(want[k]));
  }
}

TEST_F(BrowserTest, ListHeightGrowsPast18Names) {
  for (int i = 0; i < 16; ++i) tmp.file("f" + std::to_string(i));  // + "." and ".." = 18
  open(tmp.path());
  EXPECT_EQ(browser->get_list_height(), 300);
  loop.reset();
  browser->close_file_selector_window();
  tmp.file("f16");
  browser->open_file_selector_window();
  EXPECT_EQ(browser->get_list_height(), 16 * 19 + 2);
}

TEST_F(BrowserTest, FileClickSelectsAndOkConfirms) {
  fill_mixed(tmp);
  open(tmp.path());
  click_row(8);  // preset2.xml
  settle();
  click_layout(40, 408);  // OK
  ASSERT_TRUE(wait_until([&] { return outcome.oks() == 1; }));
  EXPECT_EQ(outcome.path(), tmp.at("preset2.xml"));
  EXPECT_FALSE(browser->get_file_selector_open());
}

TEST_F(BrowserTest, DoubleClickOnFileConfirms) {
  fill_mixed(tmp);
  open(tmp.path());
  double_click_row(9);  // preset10.xml
  ASSERT_TRUE(wait_until([&] { return outcome.oks() == 1; }));
  EXPECT_EQ(outcome.path(), tmp.at("preset10.xml"));
}

TEST_F(BrowserTest, FifoSocketAndNothingSelectNothing) {
  fill_mixed(tmp);
  open(tmp.path());
  click_row(7);   // pipe: opening it would wait for a writer
  click_row(10);  // sock
  click_row(15);  // below the last name
  settle();
  EXPECT_EQ(browser->get_selected_path(), nullptr);
  click_layout(40, 408);
  ASSERT_TRUE(wait_until([&] { return outcome.oks() == 1; }));
  EXPECT_TRUE(outcome.ok_null);
}

TEST_F(BrowserTest, EntersFoldersAndStaysOutOfUnlistableOnes) {
  fill_mixed(tmp);
  if (!running_as_root()) tmp.folder("take2/locked", 0311);  // can be entered, not read
  open(tmp.path());
  // A folder that vanished after listing cannot be opened: not entered.
  ASSERT_EQ(rmdir(tmp.at("gone").c_str()), 0);
  click_row(2);
  settle();
  EXPECT_EQ(cwd(), tmp.path());
  EXPECT_EQ(visible_rows().size(), 10u);  // listed again, without it
  click_row(2);                           // now take2
  settle();
  EXPECT_EQ(cwd(), tmp.at("take2"));
  EXPECT_EQ(browser->get_selected_path(), nullptr);
  if (!running_as_root()) {
    const std::vector<std::string> want = {".", "..", "locked", "inside.xml"};
    EXPECT_EQ(visible_rows(), want);
    click_row(2);
    settle();
    EXPECT_EQ(cwd(), tmp.at("take2")) << "an unreadable folder is not entered";
  }
  click_row(1);  // ..
  settle();
  EXPECT_EQ(cwd(), tmp.path());
}

// The current folder may have been removed, or (for a user other than root)
// made unreadable, since the browser was last used.
TEST_F(BrowserTest, UnlistableCurrentFolderFallsBackToHome) {
  tmp.folder("home");
  tmp.file("home/in-home.xml");
  const std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", tmp.at("home").c_str(), 1);
  const std::vector<std::string> want = {".", "..", "in-home.xml"};
  {
    SCOPED_TRACE("removed");
    tmp.folder("removed");
    ASSERT_EQ(chdir(tmp.at("removed").c_str()), 0);
    ASSERT_EQ(rmdir(tmp.at("removed").c_str()), 0);
    open(".");
    EXPECT_EQ(cwd(), tmp.at("home"));
    EXPECT_EQ(visible_rows(), want);
  }
  if (!running_as_root()) {
    SCOPED_TRACE("unreadable");
    loop.reset();
    browser->close_file_selector_window();
    tmp.folder("locked", 0311);
    ASSERT_EQ(chdir(tmp.at("locked").c_str()), 0);
    browser->open_file_selector_window();
    EXPECT_EQ(cwd(), tmp.at("home"));
    EXPECT_EQ(visible_rows(), want);
  }
  setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(BrowserTest, CancelAndWindowManagerClose) {
  open(tmp.path());
  click_layout(120, 408);  // CANCEL
  ASSERT_TRUE(wait_until([&] { return outcome.cancels() == 1; }));
  EXPECT_FALSE(browser->get_file_selector_open());
  loop.reset();
  browser->open_file_selector_window();
  browser->open_file_selector_window();  // already open: nothing
  x11_sync(engine.get());
  loop = std::make_unique<LoopThread>(engine.get());
  probe->send_wm_delete(xid());
  ASSERT_TRUE(wait_until([&] { return outcome.cancels() == 2; }));
  EXPECT_EQ(outcome.oks(), 0);
  EXPECT_TRUE(wait_until([&] { return !browser->get_file_selector_open(); }));
}

// A window that another client destroys closes the browser: the owner's
// check reports it once as a cancel, it opens anew, and a close after the
// destruction leaves alone the window that has since taken its slot.
TEST_F(BrowserTest, WindowDestroyedByAnotherClientClosesTheBrowser) {
  open(tmp.path());
  const int slot = browser->get_window_index();
  XDestroyWindow(probe->display(), xid());
  XSync(probe->display(), False);
  ASSERT_TRUE(wait_until([&] { return !browser->get_file_selector_open(); }));
  bool reported = false, again = true;
  on_loop(engine.get(), [&] {
    reported = browser->check_window_destroyed();
    again = browser->check_window_destroyed();
  });
  EXPECT_TRUE(reported);
  EXPECT_FALSE(again);
  EXPECT_EQ(outcome.cancels(), 1);
  on_loop(engine.get(), [&] { browser->open_file_selector_window(); });
  EXPECT_TRUE(browser->get_file_selector_open());
  XDestroyWindow(probe->display(), xid());
  XSync(probe->display(), False);
  ASSERT_TRUE(wait_until([&] { return !browser->get_file_selector_open(); }));
  const int other = engine->create_new_simple_afx_window(0, 0, 20, 20, 1.0f, nullptr);
  ASSERT_EQ(other, slot);
  const Window other_xid = engine->get_SYS_window_idx_for_afx_window(other);
  on_loop(engine.get(), [&] { browser->close_file_selector_window(); });
  EXPECT_EQ(engine->get_SYS_window_idx_for_afx_window(other), other_xid);
  EXPECT_EQ(engine->SYS_window_valid(other_xid), 0);
  EXPECT_EQ(outcome.cancels(), 1) << "a close by the owner is no cancel";
}

TEST_F(BrowserTest, FiveThousandNamesWheelAndScrollBar) {
  for (int i = 0; i < 5000; ++i) tmp.file("take" + std::to_string(i) + ".xml", "");
  open(tmp.path());
  const AfxFileTable& t = browser->get_file_table();
  EXPECT_EQ(t.count(), AfxFileTable::kCapacity);
  // 16 x 4096 + 2 rows would not fit an X image: the list stops at 32767.
  EXPECT_EQ(browser->get_list_height(), 32767);
  const std::vector<std::string> rows = visible_rows();
  EXPECT_EQ(rows[0], ".");
  EXPECT_EQ(rows[2].rfind("take", 0), 0u);
  CViewPort* v = browser->get_viewport();
  CVerticalScroller* s = browser->get_scroller();
  EXPECT_EQ(s->handle_length(), 16);
  click_layout(300, 200, 1.0f, 5);  // one wheel notch down
  EXPECT_EQ(v->get_port_y_pos(), 16);
  EXPECT_EQ(s->get_handle_position(), static_cast<int>((272 - 16) * (16.0f / (32767 - 300)) + 0.5f + 96));
  click_layout(300, 200, 1.0f, 5);
  click_layout(300, 200, 1.0f, 4);
  EXPECT_EQ(v->get_port_y_pos(), 16);
  click_layout(616, 300);  // lower trough: a page
  EXPECT_EQ(v->get_port_y_pos(), 316);
  settle();
  // The view's first row now shows list y 316 + 11: the name with baseline 336, row 20.
  click_row(0);
  settle();
  ASSERT_TRUE(wait_until([&] { return browser->get_selected_path() != nullptr; }));
  EXPECT_EQ(std::string(browser->get_selected_path()), tmp.at(rows[20]));
  // Dragging the handle to the bottom shows the end of the list.
  int sx, sy;
  to_screen(616, s->get_handle_position() + 4, &sx, &sy);
  input->move(sx, sy);
  input->press(1);
  idle();
  for (int dy = 50; dy <= 400; dy += 50) {
    input->move(sx, sy + dy);
    idle();
  }
  input->release(1);
  idle();
  EXPECT_EQ(s->get_scroller_value(), 1.0f);
  EXPECT_EQ(v->get_port_y_pos(), 32767 - 300);
}

TEST_F(BrowserTest, FolderChooserRecord) {
  fill_mixed(tmp);
  open(tmp.path(), 2.0f, &kFolderSelectorGeometry);
  EXPECT_EQ(engine->afx_get_afx_window_width(browser->get_window_index()), 1280);
  EXPECT_EQ(engine->afx_get_afx_window_height(browser->get_window_index()), 864);
  click_row(8, 2.0f);  // a file: nothing
  settle();
  EXPECT_EQ(browser->get_selected_path(), nullptr);
  click_row(3, 2.0f);  // take2
  settle();
  click_layout(40, 376, 2.0f);  // OK
  ASSERT_TRUE(wait_until([&] { return outcome.oks() == 1; }));
  EXPECT_EQ(outcome.path(), tmp.at("take2"));
}

// The listed folder is removed before OK: nothing is confirmed, OK is drawn
// released again, the folder above it is listed and a note says why; the
// next listing clears the note, and OK then confirms as usual.
TEST_F(BrowserTest, FolderChooserListedFolderRemoved) {
  fill_mixed(tmp);
  open(tmp.path(), 1.0f, &kFolderSelectorGeometry);
  auto shot = [&](int x, int y, int w, int h) {
    XProbeImage img;
    EXPECT_TRUE(probe->grab(xid(), x, y, w, h, &img));
    return img.rgb;
  };
  auto orange_in_note = [&] {
    int n = 0;
    for (uint32_t p : shot(168, 368, 456, 17))
      n += ((p >> 16) & 0xFF) > 128 && ((p >> 8) & 0xFF) > 64 && (p & 0xFF) < 64;
    return n;
  };
  const auto released_ok = shot(16, 368, 66, 18);
  EXPECT_EQ(orange_in_note(), 0);
  click_row(3);  // take2
  settle();
  ASSERT_EQ(cwd(), tmp.at("take2"));
  ASSERT_EQ(std::remove(tmp.at("take2/inside.xml").c_str()), 0);
  ASSERT_EQ(rmdir(tmp.at("take2").c_str()), 0);
  click_layout(40, 376);  // OK
  settle();
  idle();
  EXPECT_EQ(outcome.oks(), 0) << "a removed folder is not confirmed";
  EXPECT_TRUE(browser->get_file_selector_open());
  EXPECT_EQ(cwd(), tmp.path()) << "the folder above it is listed";
  const auto rows = visible_rows();
  EXPECT_EQ(std::find(rows.begin(), rows.end(), "take2"), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "take10"), rows.end());
  EXPECT_TRUE(shot(16, 368, 66, 18) == released_ok) << "OK is drawn released";
  EXPECT_GT(orange_in_note(), 20) << "a note says why nothing was confirmed";

  click_row(3);  // take10, where take2 was
  settle();
  idle();
  EXPECT_EQ(orange_in_note(), 0) << "the next listing clears the note";
  click_layout(40, 376);
  ASSERT_TRUE(wait_until([&] { return outcome.oks() == 1; }));
  EXPECT_EQ(outcome.path(), tmp.at("take10"));
}

// ---- Save browser ------------------------------------------------------------------

TEST_F(BrowserTest, SaveTypesANameAndReturnConfirms) {
  fill_mixed(tmp);
  auto* b = open<CSaveFileSelector>(tmp.path());
  EXPECT_EQ(std::string(b->get_text_entry()->get_text_string()), tmp.path() + "/");
  click_layout(300, 56);  // the entry (and the pointer inside the window for the keys)
  for (unsigned long k : {XK_n, XK_e, XK_w, XK_x, XK_BackSpace, XK_period, XK_x, XK_m, XK_l}) key(k);
  EXPECT_EQ(outcome.oks(), 0);
  key(XK_Return);
  ASSERT_TRUE(wait_until([&] { return outcome.oks() == 1; }));
  EXPECT_EQ(outcome.path(), tmp.at("new.xml"));
}

// Tab, Escape and Ctrl with a letter bring control characters; a name takes
// printable text only (the underscore needs Shift, and is taken).
TEST_F(BrowserTest, SaveEntryTakesPrintableTextOnly) {
  auto* b = open<CSaveFileSelector>(tmp.path());
  click_layout(300, 56);
  key(XK_a);
  key(XK_Tab);
  key(XK_Escape);
  input->key_down(XK_Control_L);
  key(XK_b);
  input->key_up(XK_Control_L);
  input->key(XK_minus, true);
  key(XK_c);
  EXPECT_EQ(std::string(b->get_text_entry()->get_text_string()), tmp.path() + "/a_c");
  key(XK_Return);
  ASSERT_TRUE(wait_until([&] { return outcome.oks() == 1; }));
  EXPECT_EQ(outcome.path(), tmp.at("a_c"));
}

TEST_F(BrowserTest, SaveFileClickBackspaceReturn) {
  fill_mixed(tmp);
  auto* b = open<CSaveFileSelector>(tmp.path());
  double_click_row(9);  // preset10.xml: a double click only selects
  settle();
  EXPECT_EQ(outcome.oks(), 0);
  EXPECT_EQ(std::string(b->get_text_entry()->get_text_string()), tmp.at("preset10.xml"));
  key(XK_BackSpace);
  key(XK_Return);
  ASSERT_TRUE(wait_until([&] { return outcome.oks() == 1; }));
  EXPECT_EQ(outcome.path(), tmp.at("preset10.xm"));
}

TEST_F(BrowserTest, SaveAfterEnteringAFolder) {
  fill_mixed(tmp);
  auto* b = open<CSaveFileSelector>(tmp.path());
  click_row(3);  // take2: the entry loses focus
  settle();
  EXPECT_EQ(std::string(b->get_text_entry()->get_text_string()), tmp.at("take2") + "/");
  key(XK_a);       // no focus: nothing
  key(XK_Return);  // no focus: no confirmation
  EXPECT_EQ(outcome.oks(), 0);
  EXPECT_EQ(std::string(b->get_text_entry()->get_text_string()), tmp.at("take2") + "/");
  click_layout(40, 408);  // OK
  ASSERT_TRUE(wait_until([&] { return outcome.oks() == 1; }));
  EXPECT_EQ(outcome.path(), tmp.at("take2") + "/");
}

// ---- Golden screenshots -----------------------------------------------------------

// Fills the path line (whose text is the temporary folder's name) with black.
void mask_path_line(RgbImage* img, float m) {
  for (int y = static_cast<int>(46 * m); y < static_cast<int>(67 * m + 0.5f); ++y)
    for (int x = static_cast<int>(62 * m); x < static_cast<int>(627 * m + 0.5f); ++x)
      img->rgb[static_cast<size_t>(y) * img->width + x] = 0;
}

class GoldenTest : public BrowserTest {
protected:
  // Typed into the save browser's entry: an underscore, descenders.
  void type_name() {
    for (unsigned long k : {XK_m, XK_y}) key(k);
    input->key(XK_minus, true);
    for (unsigned long k :
         {XK_p, XK_r, XK_e, XK_s, XK_e, XK_t, XK_space, XK_g, XK_j, XK_q, XK_period, XK_x, XK_m, XK_l})
      key(k);
  }
  // The save browser's entry shows a fixed text (its folder's path would
  // be the temporary folder's), then takes the typed name.
  void fill_entry(const std::string& text) {
    auto* b = static_cast<CSaveFileSelector*>(browser.get());
    on_loop(engine.get(), [&] { b->draw_path_onto_text_entry(text.c_str(), false); });
    type_name();
  }
  void compare(const std::string& name, bool mask_path) {
    const int w = engine->afx_get_afx_window_width(browser->get_window_index());
    const int h = engine->afx_get_afx_window_height(browser->get_window_index());
    XProbeImage shot;
    ASSERT_TRUE(probe->grab(xid(), 0, 0, w, h, &shot));
    RgbImage got{shot.width, shot.height, shot.rgb};
    if (mask_path) mask_path_line(&got, magnification);
    const std::string golden = std::string(KD19_BROWSER_GOLDEN_DIR) + "/" + name + ".png";
    RgbImage want;
    const bool have = read_png(golden, &want);
    const bool same = have && want.width == got.width && want.height == got.height && want.rgb == got.rgb;
    if (!same) {
      const std::string out = std::string(KD19_BROWSER_OUTPUT_DIR) + "/" + name + "_actual.png";
      write_png(out, got);
      FAIL() << (have ? "differs from " : "missing: ") << golden << "; this run's image is " << out;
    }
  }
  void check(const std::string& name, float m, bool save) {
    tmp.folder("presets");
    tmp.folder("takes10");
    tmp.folder("takes2");
    tmp.file("alpha.xml");
    tmp.file("beta 10.xml");
    tmp.file("beta 2.xml");
    tmp.file("gamma.txt");
    if (save)
      open<CSaveFileSelector>(tmp.path(), m);
    else
      open(tmp.path(), m);
    magnification = m;
    click_row(5, m);  // alpha.xml, highlighted
    settle();
    // The load browser's path line names the temporary folder: masked. The
    // save browser's entry is part of the picture: with focus (amber), its
    // caret after a typed name.
    if (save) fill_entry("/home/user/presets/");
    compare(name, !save);
  }
  float magnification = 1.0f;
};

TEST_F(GoldenTest, LoadAtMagnification1) { check("load_m1", 1.0f, false); }

TEST_F(GoldenTest, LoadAtMagnification2) {
  setenv("TRUX_UI_DPI", "192", 1);
  const float m = engine->get_optimum_scale_factor();
  unsetenv("TRUX_UI_DPI");
  ASSERT_EQ(m, 2.0f);
  check("load_m2", m, false);
  EXPECT_EQ(engine->afx_get_afx_window_width(browser->get_window_index()), 1280);
  EXPECT_EQ(engine->afx_get_afx_window_height(browser->get_window_index()), 928);
}

TEST_F(GoldenTest, SaveAtMagnification1) { check("save_m1", 1.0f, true); }

// A name typed after a text longer than the entry and than 1024 characters
// ends at the caret; without focus (a click below the names) it is white.
TEST_F(GoldenTest, SaveLongTextAtMagnification2) {
  magnification = 2.0f;
  tmp.file("alpha.xml");
  open<CSaveFileSelector>(tmp.path(), magnification);
  std::string text;
  for (int i = 0; text.size() < 1500; ++i) text += "/take" + std::to_string(i);
  fill_entry(text + "/");
  click_row(10, magnification);
  settle();
  const std::string entry = static_cast<CSaveFileSelector*>(browser.get())->get_text_entry()->get_text_string();
  EXPECT_EQ(entry, text + "/my_preset gjq.xml");
  compare("save_long_m2", false);
}

// The path line of a folder deeper than 1024 characters ends with its last
// folder's name.
TEST_F(GoldenTest, LoadPathLongerThan1024Characters) {
  std::string deep = tmp.path();
  for (int i = 0; i < 8; ++i) {
    deep += "/" + std::string(150, static_cast<char>('a' + i)) + "_gjpqy";
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  ASSERT_GT(deep.size(), 1024u);
  open(deep);
  compare("load_long_m1", false);
}

}  // namespace
