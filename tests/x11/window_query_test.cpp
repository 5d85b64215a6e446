// The fixtures' questions about a window the program under test owns: the
// program may destroy the window between two questions (a browser closing),
// and that must read as "gone", never end the test through Xlib's default
// error handler (which exits the process on BadWindow).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "xvfb_server.h"

#include <X11/Xutil.h>

namespace {

class WindowQuery : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    owner = XOpenDisplay(server.display_name().c_str());
    ASSERT_NE(owner, nullptr);
    probe = std::make_unique<XProbe>(server.display_name());
    ASSERT_TRUE(probe->ok());
  }
  void TearDown() override {
    probe.reset();
    if (owner) XCloseDisplay(owner);
  }
  // A mapped top-level window with one child, made by another client.
  Window make_window() {
    Window w = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 40, 30, 200, 100, 0, 0, 0);
    XStoreName(owner, w, "owned elsewhere");
    XClassHint hint{const_cast<char*>("owner"), const_cast<char*>("Owner")};
    XSetClassHint(owner, w, &hint);
    XCreateSimpleWindow(owner, w, 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(owner, w);
    XSync(owner, False);
    return w;
  }

  XvfbServer server;
  Display* owner = nullptr;
  std::unique_ptr<XProbe> probe;
};

TEST_F(WindowQuery, AWindowAnswersWhileItLivesAndReadsAsGoneAfterItsOwnerDestroysIt) {
  const Window w = make_window();
  Display* dpy = probe->display();
  XWindowAttributes a;
  int x = -1, y = -1;
  std::vector<unsigned long> kids;
  std::string name, cls;
  ASSERT_TRUE(query_window_attributes(dpy, w, &a));
  EXPECT_EQ(a.width, 200);
  ASSERT_TRUE(query_window_to_root(dpy, w, 5, 6, &x, &y));
  EXPECT_EQ(x, 45);
  EXPECT_EQ(y, 36);
  ASSERT_TRUE(query_window_children(dpy, w, &kids));
  EXPECT_EQ(kids.size(), 1u);
  ASSERT_TRUE(query_window_class(dpy, w, &name, &cls));
  EXPECT_EQ(cls, "Owner");
  EXPECT_EQ(find_top_window(dpy, "owned elsewhere"), w);

  XDestroyWindow(owner, w);
  XSync(owner, False);

  // Every question and action on the vanished window: no exit, "gone".
  x = y = -1;
  EXPECT_FALSE(query_window_attributes(dpy, w, &a));
  EXPECT_FALSE(query_window_to_root(dpy, w, 0, 0, &x, &y));
  EXPECT_EQ(x, -1) << "a gone window leaves the caller's values alone";
  EXPECT_FALSE(query_window_children(dpy, w, &kids));
  EXPECT_TRUE(kids.empty());
  EXPECT_FALSE(query_window_class(dpy, w, &name, &cls));
  EXPECT_FALSE(probe->window_exists(w));
  XProbeImage img;
  EXPECT_FALSE(probe->grab(w, 0, 0, 10, 10, &img));
  probe->send_wm_delete(w);
  probe->move_window(w, 1, 1);
  probe->resize_window(w, 20, 20);
  probe->send_expose(w, 0, 0, 5, 5);
  EXPECT_EQ(find_top_window(dpy, "owned elsewhere"), 0u);

  // The connection is still good: questions about a live window answer again.
  const Window again = make_window();
  EXPECT_TRUE(query_window_attributes(dpy, again, &a));
}

}  // namespace
