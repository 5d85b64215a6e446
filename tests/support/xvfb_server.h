#pragma once
// Private X servers and helpers for tests that need a real display.
//
// XvfbServer starts Xvfb on a display number the server picks itself
// (-displayfd), so parallel test programs never collide, and stops exactly
// the process it started. The helpers talk to that server over connections
// of their own: XTest input, an XGetImage probe, a WM_DELETE_WINDOW sender.
#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class XvfbServer {
public:
  XvfbServer() = default;
  ~XvfbServer() { stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // depth: 8, 15, 16, 24 or 30. dpi sets the screen's reported size in mm.
  bool start(int depth = 24, int width = 1280, int height = 1024, int dpi = 96);
  void stop();
  bool running() const { return pid_ > 0; }
  const std::string& display_name() const { return name_; }
  // Points DISPLAY at this server (code under test opens XOpenDisplay(NULL)).
  void export_display() const;

private:
  pid_t pid_ = -1;
  std::string name_;
};

// Synthetic input through the XTEST extension, on its own connection.
class XTestInput {
public:
  explicit XTestInput(const std::string& display_name);
  ~XTestInput();
  bool ok() const { return dpy_ != nullptr; }
  void move(int root_x, int root_y);
  void press(int button);
  void release(int button);
  void click(int button);
  // Presses and releases the key of a keysym (with Shift held when asked).
  bool key(unsigned long keysym, bool shift = false);
  void key_down(unsigned long keysym);
  void key_up(unsigned long keysym);
  void sync();
  Display* display() const { return dpy_; }

private:
  Display* dpy_ = nullptr;
};

// Puts each key symbol on a free key code of the server (one symbol per key),
// so that XTestInput::key can type it: the letters of other layouts, as
// those layouts send them. Done before the program under test connects
// (clients read the mapping once). False when too few key codes are free.
bool map_keysyms_to_free_keys(Display* dpy, const std::vector<unsigned long>& keysyms);

// Reads window pixels back over a second connection.
struct XProbeImage {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, expanded to 8 bits per channel
  uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

// A mapped top-level window whose title is `title` (or starts with it when
// `prefix`), 0 when there is none. A window that goes away while the list is
// read (a closing dialog) is skipped instead of ending the test through
// Xlib's default error handler.
unsigned long find_top_window(Display* dpy, const std::string& title, bool prefix = false);

// Questions about a window that the program under test owns. The program may
// destroy such a window at any moment (a browser closing while the test
// looks), so every question runs synchronously under a quiet error trap and a
// vanished window answers false ("gone") instead of ending the test through
// Xlib's default error handler. Tests ask X about such windows only through
// these.
bool query_window_attributes(Display* dpy, unsigned long window, XWindowAttributes* out);
// Root coordinates of the window point (x, y).
bool query_window_to_root(Display* dpy, unsigned long window, int x, int y, int* root_x, int* root_y);
bool query_window_children(Display* dpy, unsigned long window, std::vector<unsigned long>* out);
bool query_window_class(Display* dpy, unsigned long window, std::string* res_name, std::string* res_class);

// A client message (format 32) to a window, with event mask 0: it goes to
// the client that made the window; the connection is synced. `quietly`
// traps the errors (and so, while it runs, every connection's in the
// process): false when the window has gone. Otherwise a gone window ends
// the program through Xlib's error handler.
bool send_client_message(Display* dpy, unsigned long window, const char* type, long first, long second, bool quietly);

class XProbe {
public:
  explicit XProbe(const std::string& display_name);
  ~XProbe();
  bool ok() const { return dpy_ != nullptr; }
  bool grab(unsigned long window, int x, int y, int w, int h, XProbeImage* out);
  // What a window manager sends when the user closes a window.
  void send_wm_delete(unsigned long window);
  // Moves a window (a ConfigureNotify with the same size).
  void move_window(unsigned long window, int x, int y);
  void resize_window(unsigned long window, int w, int h);
  bool window_exists(unsigned long window);
  // Sends an Expose event to a window; used to show that stray requests are harmless.
  void send_expose(unsigned long window, int x, int y, int w, int h);
  Display* display() const { return dpy_; }

private:
  Display* dpy_ = nullptr;
};
