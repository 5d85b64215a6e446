/*
 * Starts and stops a private Xvfb server by its PID, learning its display number through
 * -displayfd, and drives tests through separate Xlib connections: XTestInput fakes pointer and key
 * events, while XProbe and the query helpers read windows, pixels and class hints and send client
 * or expose events. The helpers run their requests through ask_quietly, so an X error such as a
 * window that has vanished comes back as false and is not left to Xlib's default handler. start
 * must succeed before export_display or any connection to the display is useful.
 */
#include "xvfb_server.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Monotonic seconds for deadlines, so a change of the wall clock cannot stretch or cut a wait.
double now_s() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// The trap: while it is set, an error on the trapped connection is only
// remembered. Xlib's handler is process-wide, so errors of other connections
// are counted only for their own display.
Display* trapped_display = nullptr;
// Saved and restored by ask_quietly, so a nested trap does not lose an error the outer one already
// saw.
bool trapped_error = false;

// Returning 0 lets the program go on instead of Xlib's default handler, which prints the error and
// exits.
int quiet_error_handler(Display* dpy, XErrorEvent*) {
  if (dpy == trapped_display) trapped_error = true;
  return 0;
}

// Runs `ask` with every error it causes on `dpy` trapped; true when none came.
template <typename Ask>
bool ask_quietly(Display* dpy, Ask ask) {
  // This first sync flushes and collects errors from earlier requests so they are not charged to
  // ask; the second one below makes the server answer ask's requests while the trap is still set.
  XSync(dpy, False);
  auto old = XSetErrorHandler(quiet_error_handler);
  Display* outer = trapped_display;
  const bool outer_error = trapped_error;
  trapped_display = dpy;
  trapped_error = false;
  const bool answered = ask();
  XSync(dpy, False);
  const bool ok = answered && !trapped_error;
  trapped_display = outer;
  trapped_error = outer_error;
  XSetErrorHandler(old);
  return ok;
}

}  // namespace

bool query_window_attributes(Display* dpy, unsigned long window, XWindowAttributes* out) {
  return ask_quietly(dpy, [&] { return XGetWindowAttributes(dpy, window, out) != 0; });
}

// root_x and root_y are written only on success and keep their old values otherwise.
bool query_window_to_root(Display* dpy, unsigned long window, int x, int y, int* root_x, int* root_y) {
  int rx = 0, ry = 0;
  Window child = 0;
  const bool ok = ask_quietly(
      dpy, [&] { return XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), x, y, &rx, &ry, &child) != 0; });
  if (ok) {
    *root_x = rx;
    *root_y = ry;
  }
  return ok;
}

bool query_window_children(Display* dpy, unsigned long window, std::vector<unsigned long>* out) {
  out->clear();
  Window root = 0, parent = 0, *list = nullptr;
  unsigned n = 0;
  const bool ok = ask_quietly(dpy, [&] { return XQueryTree(dpy, window, &root, &parent, &list, &n) != 0; });
  // A window with no children may give a null list, which leaves out empty; the list is freed
  // whether or not the trap saw an error.
  if (ok && list != nullptr) out->assign(list, list + n);
  if (list != nullptr) XFree(list);
  return ok;
}

bool query_window_class(Display* dpy, unsigned long window, std::string* res_name, std::string* res_class) {
  // Zero-initialised so the frees below touch only strings that Xlib actually filled in.
  XClassHint hint{};
  const bool ok = ask_quietly(dpy, [&] { return XGetClassHint(dpy, window, &hint) != 0; });
  if (ok) {
    *res_name = hint.res_name != nullptr ? hint.res_name : "";
    *res_class = hint.res_class != nullptr ? hint.res_class : "";
  }
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return ok;
}

bool XvfbServer::start(int depth, int width, int height, int dpi) {
  // Stopping first means a repeated start does not leave the previous server running.
  stop();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  char screen[64], fdarg[16], dpiarg[16];
  std::snprintf(screen, sizeof screen, "%dx%dx%d", width, height, depth);
  // Taken before fork so the child can tell that the parent died before PR_SET_PDEATHSIG took
  // effect, since its parent would then differ.
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    // A test killed by its timeout takes its server with it.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
    // The server writes its display number to this descriptor.
    int fd = dup(fds[1]);
    // fd is a dup of the write end; the dup lacks O_CLOEXEC and so survives exec, unlike both
    // original pipe ends.
    std::snprintf(fdarg, sizeof fdarg, "%d", fd);
    std::snprintf(dpiarg, sizeof dpiarg, "%d", dpi);
    // The server's own output goes to /dev/null and stays out of the test's output.
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    // -noreset keeps the server up when its last client disconnects between test steps.
    execlp("Xvfb", "Xvfb", "-displayfd", fdarg, "-screen", "0", screen, "-dpi", dpiarg, "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    // 127 is the exit status when exec fails, for example when Xvfb is not on PATH.
    _exit(127);
  }
  // With the parent's copy of the write end closed, read gets end of file once the child exits
  // without writing.
  close(fds[1]);
  pid_ = pid;
  std::string digits;
  double deadline = now_s() + 15.0;
  bool done = false;
  // Reads one byte at a time until a newline follows at least one digit; for example "99\n" gives
  // the name ":99". The whole wait is capped at 15 seconds.
  while (!done && now_s() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    int r = poll(&p, 1, 100);
    if (r < 0 && errno != EINTR) break;
    // On a poll timeout or EINTR, checks whether the child has already exited; pid_ then becomes
    // -1 so stop does not signal a reaped PID.
    if (r <= 0) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      continue;
    }
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0) break;
    // A newline before any digit does not finish the wait, and any byte that is neither a digit
    // nor a newline is skipped.
    if (c == '\n')
      done = !digits.empty();
    else if (c >= '0' && c <= '9')
      digits += c;
  }
  close(fds[0]);
  if (!done) {
    // Kills a server that is still running but never reported a display within the deadline.
    stop();
    return false;
  }
  name_ = ":" + digits;
  return true;
}

// Sends SIGTERM, polls every 10 ms for up to 5 seconds, then sends SIGKILL and waits; pid_ ends as
// -1, so calling stop again does nothing.
void XvfbServer::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  double deadline = now_s() + 5.0;
  while (now_s() < deadline) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    usleep(10000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Affects only this process and children it starts afterwards.
void XvfbServer::export_display() const { setenv("DISPLAY", name_.c_str(), 1); }

XTestInput::XTestInput(const std::string& name) { dpy_ = XOpenDisplay(name.c_str()); }

XTestInput::~XTestInput() {
  if (dpy_) XCloseDisplay(dpy_);
}

// XFlush sends the event at once without waiting for a reply from the server.
void XTestInput::move(int x, int y) {
  XTestFakeMotionEvent(dpy_, 0, x, y, CurrentTime);
  XFlush(dpy_);
}

void XTestInput::press(int button) {
  XTestFakeButtonEvent(dpy_, static_cast<unsigned>(button), True, CurrentTime);
  XFlush(dpy_);
}

void XTestInput::release(int button) {
  XTestFakeButtonEvent(dpy_, static_cast<unsigned>(button), False, CurrentTime);
  XFlush(dpy_);
}

void XTestInput::click(int button) {
  press(button);
  release(button);
}

void XTestInput::key_down(unsigned long keysym) {
  // A keysym with no keycode sends no event; the flush still happens.
  KeyCode kc = XKeysymToKeycode(dpy_, keysym);
  if (kc) XTestFakeKeyEvent(dpy_, kc, True, CurrentTime);
  XFlush(dpy_);
}

void XTestInput::key_up(unsigned long keysym) {
  KeyCode kc = XKeysymToKeycode(dpy_, keysym);
  if (kc) XTestFakeKeyEvent(dpy_, kc, False, CurrentTime);
  XFlush(dpy_);
}

bool XTestInput::key(unsigned long keysym, bool shift) {
  // Returns false before any event is sent when the keysym has no key; otherwise Shift is held
  // around the key when asked.
  if (!XKeysymToKeycode(dpy_, keysym)) return false;
  if (shift) key_down(XK_Shift_L);
  key_down(keysym);
  key_up(keysym);
  if (shift) key_up(XK_Shift_L);
  return true;
}

void XTestInput::sync() { XSync(dpy_, False); }

// Looks for keycodes with no symbols at all, scanning from the highest keycode down, and gives
// each keysym one of them as its only symbol. It returns false without changing anything when too
// few keys are free.
bool map_keysyms_to_free_keys(Display* dpy, const std::vector<unsigned long>& keysyms) {
  int min = 0, max = 0, per = 0;
  XDisplayKeycodes(dpy, &min, &max);
  // per is the number of keysyms per keycode, so the symbols of keycode k start at index (k - min)
  // * per.
  KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(min), max - min + 1, &per);
  if (map == nullptr) return false;
  std::vector<int> free_keys;
  for (int k = max; k >= min && free_keys.size() < keysyms.size(); --k) {
    bool empty = true;
    for (int i = 0; i < per; ++i) empty = empty && map[(k - min) * per + i] == NoSymbol;
    if (empty) free_keys.push_back(k);
  }
  XFree(map);
  if (free_keys.size() < keysyms.size()) return false;
  for (std::size_t i = 0; i < keysyms.size(); ++i) {
    KeySym sym = keysyms[i];
    XChangeKeyboardMapping(dpy, free_keys[i], 1, &sym, 1);
  }
  // Syncs so that a later XKeysymToKeycode on any connection sees the new mapping.
  XSync(dpy, False);
  return true;
}

XProbe::XProbe(const std::string& name) { dpy_ = XOpenDisplay(name.c_str()); }

XProbe::~XProbe() {
  if (dpy_) XCloseDisplay(dpy_);
}

bool XProbe::grab(unsigned long window, int x, int y, int w, int h, XProbeImage* out) {
  XImage* img = nullptr;
  const bool ok = ask_quietly(dpy_, [&] {
    img = XGetImage(dpy_, window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    return img != nullptr;
  });
  if (!ok) {
    if (img) XDestroyImage(img);
    return false;
  }
  // Scales one colour channel to 8 bits from its mask. Wider channels keep their top 8 bits, and
  // narrower ones repeat their bits: a 5-bit value of 31 gives 31<<3 = 248, then 31>>2 = 7 is ORed
  // in, for 255.
  auto expand = [](unsigned long pixel, unsigned long mask) -> uint32_t {
    if (!mask) return 0;
    int low = 0, bits = 0;
    while (!((mask >> low) & 1)) ++low;
    while ((mask >> (low + bits)) & 1) ++bits;
    unsigned v = static_cast<unsigned>((pixel & mask) >> low);
    if (bits >= 8) return v >> (bits - 8);
    unsigned o = 0;
    for (int filled = 0; filled < 8; filled += bits) {
      int s = 8 - filled - bits;
      o |= s >= 0 ? v << s : v >> -s;
    }
    return o & 255;
  };
  out->width = w;
  out->height = h;
  // Pixels are packed as 0xRRGGBB, row by row.
  out->rgb.assign(static_cast<size_t>(w) * h, 0);
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      unsigned long p = XGetPixel(img, xx, yy);
      out->rgb[static_cast<size_t>(yy) * w + xx] =
          (expand(p, img->red_mask) << 16) | (expand(p, img->green_mask) << 8) | expand(p, img->blue_mask);
    }
  XDestroyImage(img);
  return true;
}

// Sends a 32-bit-format client message carrying two longs. When quietly is set, errors are trapped
// and turn into false; otherwise the sync only pushes the event out, and any error goes to the
// handler in place.
bool send_client_message(Display* dpy, unsigned long window, const char* type, long first, long second, bool quietly) {
  XEvent ev;
  std::memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(dpy, type, False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = first;
  ev.xclient.data.l[1] = second;
  if (quietly) return ask_quietly(dpy, [&] { return XSendEvent(dpy, window, False, NoEventMask, &ev) != 0; });
  const bool sent = XSendEvent(dpy, window, False, NoEventMask, &ev) != 0;
  XSync(dpy, False);
  return sent;
}

void XProbe::send_wm_delete(unsigned long window) {
  // The window manager's close request: the first long is the WM_DELETE_WINDOW atom and the second
  // is a timestamp.
  send_client_message(dpy_, window, "WM_PROTOCOLS", static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False)),
                      CurrentTime, true);
}

void XProbe::move_window(unsigned long window, int x, int y) {
  ask_quietly(dpy_, [&] { return XMoveWindow(dpy_, window, x, y) != 0; });
}

void XProbe::resize_window(unsigned long window, int w, int h) {
  ask_quietly(dpy_,
              [&] { return XResizeWindow(dpy_, window, static_cast<unsigned>(w), static_cast<unsigned>(h)) != 0; });
}

bool XProbe::window_exists(unsigned long window) {
  XWindowAttributes a;
  return query_window_attributes(dpy_, window, &a);
}

void XProbe::send_expose(unsigned long window, int x, int y, int w, int h) {
  XEvent ev;
  std::memset(&ev, 0, sizeof ev);
  ev.xexpose.type = Expose;
  ev.xexpose.window = window;
  ev.xexpose.x = x;
  ev.xexpose.y = y;
  ev.xexpose.width = w;
  ev.xexpose.height = h;
  // Sent with propagate True and ExposureMask, so it reaches the clients that selected Expose on
  // the window.
  ask_quietly(dpy_, [&] { return XSendEvent(dpy_, window, True, ExposureMask, &ev) != 0; });
}

// Looks only at the direct children of the root and returns the first one that is viewable and
// whose WM_NAME matches, either exactly or by prefix; it returns 0 when there is none or when the
// tree query fails.
unsigned long find_top_window(Display* dpy, const std::string& title, bool prefix) {
  std::vector<unsigned long> tops;
  if (!query_window_children(dpy, DefaultRootWindow(dpy), &tops)) return 0;
  for (unsigned long w : tops) {
    char* name = nullptr;
    bool match = false;
    // A window whose name cannot be fetched, or that has no name, never matches.
    if (ask_quietly(dpy, [&] { return XFetchName(dpy, w, &name) != 0; }) && name != nullptr)
      match = prefix ? std::strncmp(name, title.c_str(), title.size()) == 0 : title == name;
    if (name != nullptr) XFree(name);
    XWindowAttributes a;
    if (match && query_window_attributes(dpy, w, &a) && a.map_state == IsViewable) return w;
  }
  return 0;
}
