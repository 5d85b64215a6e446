// AFX_engine, X11 section: set-up, the display connection, the window table
// and the window-manager services.
#include <X11/Xatom.h>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "AFX_engine.h"
#include "afx_key_text.h"
#include "afx_x11_errors.h"
#include "afx_x11_lock.h"

// The default takes the process locale from the environment.
AFX_engine::AFX_engine() : AFX_engine(true) {}

// Every slot starts free and the active list empty.
AFX_engine::AFX_engine(bool take_environment_locale) {
  for (int i = 0; i < AFX_MAX_WINDOWS; ++i) {
    std::memset(&windows[i].callbacks, 0, sizeof windows[i].callbacks);
    afx_window_init(i);
    active_windows[i] = -1;
  }
  afx_build_gamma_table();
  // The last-press time starts at construction, on the monotonic clock.
  clock_gettime(CLOCK_MONOTONIC, &last_button1_press);
  pthread_mutex_init(&display_mutex, nullptr);
  pthread_mutex_init(&loop_mutex, nullptr);
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // The callback mutex is recursive: invalidate_afx_window holds it and calls
  // afx_window_invalidate_procs, which locks it again. The display mutex is not.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&callback_mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  // Locale problems are only reported; construction goes on.
  if (take_environment_locale && !setlocale(LC_ALL, "")) std::printf("** TRUX-UI Engine: cannot set locale\n");
  if (!XSupportsLocale()) std::printf("** TRUX-UI Engine: X doesn not support this locale\n");
  if (!XSetLocaleModifiers("")) std::printf("** TRUX-UI Engine: Unable to set Locale Modifiers\n");
  std::fflush(stdout);
  // Non-blocking and close-on-exec; on failure both ends stay -1.
  if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
}

AFX_engine::~AFX_engine() {
  // The connection closes first, releasing every slot, then the regions, the pipe and the mutexes
  // go.
  close_display_connection();
  for (int i = 0; i < AFX_MAX_WINDOWS; ++i) windows[i].regions.shrink();
  for (int& fd : wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  pthread_mutex_destroy(&display_mutex);
  pthread_mutex_destroy(&loop_mutex);
  pthread_mutex_destroy(&callback_mutex);
}

int AFX_engine::open_display_connection() {
  AfxLock lock(&display_mutex);
  // An open connection is kept and reported as success; 0 only when XOpenDisplay fails.
  if (display) return 1;
  display = XOpenDisplay(nullptr);
  if (!display) return 0;
  afx_x11_errors_watch(display);
  // The error watch and the I/O exit handler are set before any other request on the connection.
  XSetIOErrorExitHandler(display, display_lost, this);
  // Screen 0's default visual and depth.
  root_visual = DefaultVisual(display, 0);
  root_depth = DefaultDepth(display, 0);
  // A missing XIM is not fatal: windows are then made without an input context. The key composer
  // is made either way.
  input_method = XOpenIM(display, nullptr, nullptr, nullptr);
  key_composer = afx_key_composer_new();
  if (!input_method) {
    std::printf("** TRUX-UI Engine: Could not open Input Method (XIM)\n");
    std::fflush(stdout);
  }
  return 1;
}

void AFX_engine::close_display_connection() {
  // quit_flag is raised for the teardown and lowered again once the loop mutex is released.
  quit_flag.store(true, std::memory_order_relaxed);
  // Locks are taken as loop, callback, display, matching the order the header sets for the last
  // two.
  AfxLock loop(&loop_mutex);
  {
    AfxLock cb(&callback_mutex);
    AfxLock lock(&display_mutex);
    if (display) {
      // Errors are trapped while freeing, as server resources may already be gone.
      trap_errors();
      // Windows die with the connection; their slots must not outlive it.
      for (int i = 0; i < AFX_MAX_WINDOWS; ++i)
        if (windows[i].valid) release_slot_locked(i, false);
      if (input_method) {
        std::printf("TRUX-UI Engine: Closing Input Method (XIM)\n");
        XCloseIM(input_method);
        input_method = nullptr;
      }
      afx_key_composer_free(key_composer);
      key_composer = nullptr;
      std::printf("TRUX-UI Engine: XClose\n");
      std::fflush(stdout);
      XCloseDisplay(display);
      display = nullptr;
      // The cursor id belonged to the closed connection; zero makes afx_set_busy_cursor create a
      // new one.
      watch_cursor = 0;
      untrap_errors();
    }
  }
  loop.unlock();
  quit_flag.store(false, std::memory_order_relaxed);
}

// Xlib calls this on the connection's fatal I/O error (the X server went
// away), once the process's I/O error handler has returned; returning from
// here leaves the connection dead, its calls doing nothing. The loop ends:
// for the program a stop like any other, with its state saved on the way out.
void AFX_engine::display_lost(struct _XDisplay*, void* user) {
  std::printf("TRUX-UI Engine: lost the connection to the X server\n");
  std::fflush(stdout);
  static_cast<AFX_engine*>(user)->stop_engine();
}

// Cleared first, so untrap_errors reports only errors seen while trapped; the callers sync before
// untrapping so replies arrive in time.
void AFX_engine::trap_errors() {
  afx_x11_errors_clear();
  errors_trapped = true;
}

int AFX_engine::untrap_errors() {
  errors_trapped = false;
  return afx_x11_errors_last();
}

// ---- Slot table -----------------------------------------------------------

void AFX_engine::afx_window_init(int window) {
  // Out-of-range indices are ignored. Scale 1.0 pairs with inverse 65536, which is 1.0 in 16.16.
  if (!slot_index_ok(window)) return;
  afx_window& w = windows[window];
  w.xwindow = 0;
  w.icon = 0;
  std::memset(&w.callbacks, 0, sizeof w.callbacks);
  w.user_data = nullptr;
  w.data_pointer = nullptr;
  w.xic = nullptr;
  w.scale = 1.0f;
  w.inverse_scale = 65536;
  w.width = 0;
  w.height = 0;
  w.x = 0;
  w.y = 0;
  w.valid = 0;
  w.hidden = 0;
  w.wm_delete_window = 0;
  w.regions.shrink();
}

int AFX_engine::slot_of_xwindow_locked(Window xwindow) const {
  // 0 never matches, as free slots hold 0; -1 means no slot.
  if (!xwindow) return -1;
  for (int i = 0; i < AFX_MAX_WINDOWS; ++i)
    if (windows[i].xwindow == xwindow) return i;
  return -1;
}

// Frees what the slot holds on the server (the window itself only when asked),
// resets it and takes it off the active list. Display mutex held.
void AFX_engine::release_slot_locked(int window, bool destroy_xwindow) {
  // Server resources are freed only while connected; the X window only when asked (the close path
  // and free_afx_window pass false). The slot is reset either way.
  afx_window& w = windows[window];
  if (display) {
    if (destroy_xwindow && w.xwindow) XDestroyWindow(display, w.xwindow);
    if (w.icon) XFreePixmap(display, w.icon);
    if (w.xic) XDestroyIC(w.xic);
  }
  afx_window_init(window);
  afx_remove_afx_window_from_active_list(window);
}

void AFX_engine::afx_add_afx_window_to_active_list(int window) {
  // Takes the first free entry; duplicates are not checked, and a full list drops the window.
  if (!slot_index_ok(window)) return;
  for (int& entry : active_windows)
    if (entry == -1) {
      entry = window;
      return;
    }
}

void AFX_engine::afx_remove_afx_window_from_active_list(int window) {
  // Removes the first match, then packs the rest at the front in their order.
  if (!slot_index_ok(window)) return;
  for (int& entry : active_windows)
    if (entry == window) {
      entry = -1;
      break;
    }
  // Close the gap, keeping the order of the others.
  int out = 0;
  for (int i = 0; i < AFX_MAX_WINDOWS; ++i)
    if (active_windows[i] != -1) active_windows[out++] = active_windows[i];
  for (; out < AFX_MAX_WINDOWS; ++out) active_windows[out] = -1;
}

// ---- Creation -------------------------------------------------------------

int AFX_engine::create_window_common(int x, int y, int width, int height, float scale, void* user_data, bool simple,
                                     bool white_background) {
  // NaN fails scale > 0, so non-positive, NaN and infinite scales all give -1 before any lock.
  if (!(scale > 0.0f) || !std::isfinite(scale)) return -1;
  AfxLock lock(&display_mutex);
  if (!display) return -1;
  int slot = -1;
  // First free slot; -1 once all 255 are used.
  for (int i = 0; i < AFX_MAX_WINDOWS; ++i)
    if (!windows[i].valid) {
      slot = i;
      break;
    }
  if (slot < 0) return -1;
  // Window pixels, rounded: width 301 at scale 1.5 gives 451.5 + 0.5, so 452.
  const int ws = static_cast<int>(width * scale + 0.5f);
  const int hs = static_cast<int>(height * scale + 0.5f);
  const int screen = DefaultScreen(display);
  const Window parent = new_window_parent.load();
  // A parent set by set_afx_new_window_parent makes a child window; 0 uses the default screen's
  // root.
  const Window under = parent ? parent : RootWindow(display, screen);
  Window xw;
  if (simple) {
    // Border width 0 and pixel 0 for border and background.
    xw = XCreateSimpleWindow(display, under, x, y, static_cast<unsigned>(ws), static_cast<unsigned>(hs), 0, 0, 0);
  } else {
    XSetWindowAttributes attrs;
    std::memset(&attrs, 0, sizeof attrs);
    // NorthWestGravity keeps existing contents at the top-left on a resize.
    attrs.background_pixel = white_background ? WhitePixel(display, screen) : 0;
    attrs.bit_gravity = NorthWestGravity;
    xw = XCreateWindow(display, under, x, y, static_cast<unsigned>(ws), static_cast<unsigned>(hs), 0, CopyFromParent,
                       CopyFromParent, CopyFromParent, CWBackPixel | CWBitGravity, &attrs);
  }
  if (!xw) return -1;
  // With WM_DELETE_WINDOW the window manager's close request arrives as a client message.
  Atom wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, xw, &wm_delete, 1);
  XIC xic = nullptr;
  // No preedit or status area; null without an input method.
  if (input_method)
    xic = XCreateIC(input_method, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, xw, XNFocusWindow,
                    xw, nullptr);
  // The slot is reset and filled only after the X window exists, so earlier failures leave it
  // free.
  afx_window_init(slot);
  afx_add_afx_window_to_active_list(slot);
  afx_window& w = windows[slot];
  w.xwindow = xw;
  w.scale = scale;
  // E.g. scale 1.5 gives 65536 / 1.5 = 43690.67, stored as 43690.
  w.inverse_scale = static_cast<int>(65536.0f / scale);
  w.valid = 1;
  w.wm_delete_window = wm_delete;
  w.width = ws;
  w.height = hs;
  w.x = x;
  w.y = y;
  w.user_data = user_data;
  w.xic = xic;
  return slot;
}

int AFX_engine::create_new_afx_window(int x, int y, int width, int height, float scale, void* user_data) {
  return create_window_common(x, y, width, height, scale, user_data, false, false);
}

#if defined(KD19_INSTALLER_ENGINE)
int AFX_engine::create_new_afx_window(int x, int y, int width, int height, bool white_background, float scale,
                                      void* user_data) {
  return create_window_common(x, y, width, height, scale, user_data, false, white_background);
}
#endif

int AFX_engine::create_new_simple_afx_window(int x, int y, int width, int height, float scale, void* user_data) {
  return create_window_common(x, y, width, height, scale, user_data, true, false);
}

// ---- Window-manager services ---------------------------------------------

void AFX_engine::show_afx_window(int window) {
  AfxLock lock(&display_mutex);
  // Like most calls here, quietly does nothing without a connection, a live slot or an X window.
  if (!display || !slot_live(window) || !windows[window].xwindow) return;
  XMapWindow(display, windows[window].xwindow);
  // Flushed at once, since callers need not be on the loop's thread.
  XFlush(display);
}

bool AFX_engine::afx_window_hidden(int window) {
  AfxLock lock(&display_mutex);
  return slot_live(window) && windows[window].hidden != 0;
}

void AFX_engine::set_afx_window_title(int window, const char* text) {
  AfxLock lock(&display_mutex);
  if (!display || !slot_live(window) || !windows[window].xwindow || !text) return;
  Window xw = windows[window].xwindow;
  // The same bytes go into both names, as STRING and as UTF8_STRING; they are not converted.
  const int len = static_cast<int>(std::strlen(text));
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  XChangeProperty(display, xw, XA_WM_NAME, XA_STRING, 8, PropModeReplace, bytes, len);
  XChangeProperty(display, xw, XInternAtom(display, "_NET_WM_NAME", False), XInternAtom(display, "UTF8_STRING", False),
                  8, PropModeReplace, bytes, len);
}

void AFX_engine::set_afx_window_class(const char* name, int window) {
  AfxLock lock(&display_mutex);
  if (!display || !slot_live(window) || !windows[window].xwindow || !name) return;
  XClassHint hint;
  // Instance and class both take the given name.
  hint.res_name = const_cast<char*>(name);
  hint.res_class = const_cast<char*>(name);
  XSetClassHint(display, windows[window].xwindow, &hint);
}

void AFX_engine::set_afx_window_size_policy(int min_width, int min_height, int max_width, int max_height, int aspect_x,
                                            int aspect_y, int x, int y, int window) {
  AfxLock lock(&display_mutex);
  if (!display || !slot_live(window) || !windows[window].xwindow) return;
  XSizeHints hints;
  std::memset(&hints, 0, sizeof hints);
  // The minimum is always set; maximum, aspect and position only when not zero, so 0 means no
  // limit. Aspect 16, 9 fixes both bounds at 16:9.
  hints.flags = PMinSize;
  hints.min_width = min_width;
  hints.min_height = min_height;
  if (max_width || max_height) {
    hints.flags |= PMaxSize;
    hints.max_width = max_width;
    hints.max_height = max_height;
  }
  if (aspect_x || aspect_y) {
    hints.flags |= PAspect;
    hints.min_aspect.x = hints.max_aspect.x = aspect_x;
    hints.min_aspect.y = hints.max_aspect.y = aspect_y;
  }
  if (x || y) {
    hints.flags |= PPosition;
    hints.x = x;
    hints.y = y;
  }
  XSetWMNormalHints(display, windows[window].xwindow, &hints);
}

void AFX_engine::select_afx_input_events(int window) { select_afx_input_events(window, false); }

void AFX_engine::select_afx_input_events(int window, bool pointer_motion) {
  AfxLock lock(&display_mutex);
  if (!display || !slot_live(window) || !windows[window].xwindow) return;
  // Motion is reported only with a button held unless pointer_motion adds all motion.
  long mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | ExposureMask |
              StructureNotifyMask;
  if (pointer_motion) mask |= PointerMotionMask;
  XSelectInput(display, windows[window].xwindow, mask);
}

void AFX_engine::set_afx_window_wm_protocols(int window, Atom* atoms) {
  AfxLock lock(&display_mutex);
  if (!display || !slot_live(window) || !windows[window].xwindow || !atoms) return;
  // Only the first atom is set, as the count is 1.
  XSetWMProtocols(display, windows[window].xwindow, atoms, 1);
}

void AFX_engine::set_atom_property(int window, const char* property, const char* value) {
  AfxLock lock(&display_mutex);
  if (!display || !slot_live(window) || !windows[window].xwindow) return;
  // Replaces the property with a single atom, so each call drops earlier values; of the two type
  // setters, the last call wins.
  Atom v = XInternAtom(display, value, False);
  XChangeProperty(display, windows[window].xwindow, XInternAtom(display, property, False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&v), 1);
}

void AFX_engine::set_afx_window_on_top(int window) {
  set_atom_property(window, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE");
}

void AFX_engine::set_afx_window_type_wm_splash(int window) {
  set_atom_property(window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_SPLASH");
}

void AFX_engine::set_afx_window_type_wm_utility(int window) {
  set_atom_property(window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY");
}

void AFX_engine::set_afx_window_icon(afx_pixbuf* pixbuf, int window) {
  // The pixmap is made outside the display lock; if the window died meanwhile, it is freed again.
  Pixmap icon = afx_icon_pixmap_create_from_pixbuf(pixbuf, window);
  if (!icon) return;
  AfxLock lock(&display_mutex);
  if (!display || !slot_live(window) || !windows[window].xwindow) {
    if (display) XFreePixmap(display, icon);
    return;
  }
  afx_window& w = windows[window];
  // The slot owns the new pixmap until the slot is released.
  if (w.icon) XFreePixmap(display, w.icon);
  w.icon = icon;
  XWMHints hints;
  std::memset(&hints, 0, sizeof hints);
  hints.flags = IconPixmapHint | IconPositionHint;
  hints.icon_pixmap = icon;
  XSetWMHints(display, w.xwindow, &hints);
}

void AFX_engine::set_afx_window_scale_factor(int window, float scale) {
  // Bad scales are ignored; the stored size is left as it is.
  if (!(scale > 0.0f) || !std::isfinite(scale)) return;
  AfxLock lock(&display_mutex);
  if (!slot_live(window)) return;
  windows[window].scale = scale;
  windows[window].inverse_scale = static_cast<int>(65536.0f / scale);
}

float AFX_engine::afx_get_scale_factor(int window) {
  AfxLock lock(&display_mutex);
  // Out-of-range indices give 1.0; a free slot gives its reset 1.0.
  if (!slot_index_ok(window)) return 1.0f;
  return windows[window].scale;
}

void AFX_engine::afx_window_resize(int window, int width, int height) {
  AfxLock lock(&display_mutex);
  // The slot's recorded size follows the request; sizes of 0 or less are ignored.
  if (!display || !slot_live(window) || !windows[window].xwindow || width <= 0 || height <= 0) return;
  XResizeWindow(display, windows[window].xwindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
  windows[window].width = width;
  windows[window].height = height;
}

void AFX_engine::afx_SYS_window_resize(Window xwindow, int width, int height) {
  AfxLock lock(&display_mutex);
  // Foreign windows are not tracked, so no size is recorded.
  if (!display || !xwindow || width < 0 || height < 0) return;
  XResizeWindow(display, xwindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void AFX_engine::afx_get_SYS_window_size(Window xwindow, int* width, int* height) {
  AfxLock lock(&display_mutex);
  int w = 0, h = 0;
  XWindowAttributes attrs;
  // 0 by 0 when the query fails; null outputs are skipped.
  if (display && xwindow && XGetWindowAttributes(display, xwindow, &attrs)) {
    w = attrs.width;
    h = attrs.height;
  }
  if (width) *width = w;
  if (height) *height = h;
}

int AFX_engine::afx_get_afx_window_width(int window) {
  AfxLock lock(&display_mutex);
  return slot_live(window) ? windows[window].width : 0;
}

int AFX_engine::afx_get_afx_window_height(int window) {
  AfxLock lock(&display_mutex);
  return slot_live(window) ? windows[window].height : 0;
}

Window AFX_engine::get_SYS_window_idx_for_afx_window(int window) {
  AfxLock lock(&display_mutex);
  return slot_live(window) ? windows[window].xwindow : 0;
}

int AFX_engine::get_AFX_window_idx_for_X_window(Window xwindow) {
  AfxLock lock(&display_mutex);
  return slot_of_xwindow_locked(xwindow);
}

void AFX_engine::afx_get_AFX_window_position(int* x, int* y, int window) {
  int rx = 0, ry = 0;
  AfxLock lock(&display_mutex);
  if (display && slot_live(window) && windows[window].xwindow) {
    Window w = windows[window].xwindow, root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    bool found = false;
    // Climbs at most ten levels to the ancestor whose parent is the root, the window manager's
    // frame when one is present, and reports that ancestor's root position. If none is found, 0,
    // 0.
    for (int i = 0; i < 10; ++i) {
      if (!XQueryTree(display, w, &root, &parent, &children, &n)) break;
      if (children) XFree(children);
      if (parent == root) {
        found = true;
        break;
      }
      w = parent;
    }
    Window child;
    if (found && !XTranslateCoordinates(display, w, root, 0, 0, &rx, &ry, &child)) rx = ry = 0;
  }
  if (x) *x = rx;
  if (y) *y = ry;
}

void AFX_engine::find_screen_centre(int* x, int* y) {
  int cx = 0, cy = 0;
  AfxLock lock(&display_mutex);
  XWindowAttributes attrs;
  if (display && XGetWindowAttributes(display, DefaultRootWindow(display), &attrs)) {
    // Half the default root window's size.
    cx = attrs.width / 2;
    cy = attrs.height / 2;
  }
  if (x) *x = cx;
  if (y) *y = cy;
}

bool AFX_engine::find_initial_window_position(int* x, int* y, int width, int height, float scale) {
  AfxLock lock(&display_mutex);
  Window root = 0, child = 0;
  int px = 0, py = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  // Without a pointer position the outputs become 0, 0 and the result false.
  if (!display || !XQueryPointer(display, DefaultRootWindow(display), &root, &child, &px, &py, &wx, &wy, &mask)) {
    *x = 0;
    *y = 0;
    return false;
  }
  // A given position other than 0, 0 is kept as it is. Example: pointer at (1800, 50), W 600,
  // screen 1920 wide: nx = 1500, which overruns, so 1320; ny = 50 - 16 = 34 at scale 1. Negatives
  // become 0.
  if (*x == 0 && *y == 0) {
    const int W = static_cast<int>(width * scale + 0.5f), H = static_cast<int>(height * scale + 0.5f);
    const int RW = DisplayWidth(display, DefaultScreen(display));
    const int RH = DisplayHeight(display, DefaultScreen(display));
    int nx = px - W / 2;
    if (W < RW && nx + W > RW) nx = RW - W;
    int ny = py - static_cast<int>(32 * scale + 0.5f) / 2;
    if (H < RH && ny + H > RH) ny = RH - H;
    *x = nx < 0 ? 0 : nx;
    *y = ny < 0 ? 0 : ny;
  }
  return true;
}

int AFX_engine::reparent_afx_window_to_SYS_window(int window, Window parent) {
  AfxLock lock(&display_mutex);
  if (!display || !slot_live(window) || !windows[window].xwindow) return 0;
  trap_errors();
  XReparentWindow(display, windows[window].xwindow, parent, 0, 0);
  // The sync makes an error from the reparent arrive before untrap_errors reads it.
  XSync(display, False);
  return untrap_errors();
}

int AFX_engine::SYS_window_valid(Window xwindow) {
  AfxLock lock(&display_mutex);
  // No connection reports BadWindow.
  if (!display) return BadWindow;
  trap_errors();
  XWindowAttributes attrs;
  // Only whether the request fails matters; the attributes are not used.
  XGetWindowAttributes(display, xwindow, &attrs);
  XSync(display, False);
  return untrap_errors();
}

int AFX_engine::destroy_afx_window(int window) {
  // Callback mutex first, per the lock order, so no callback runs while the slot is released.
  AfxLock cb(&callback_mutex);
  AfxLock lock(&display_mutex);
  if (!display) return 0;
  trap_errors();
  if (slot_live(window)) release_slot_locked(window, true);
  XSync(display, False);
  return untrap_errors();
}

void AFX_engine::free_afx_window(int window) {
  AfxLock cb(&callback_mutex);
  AfxLock lock(&display_mutex);
  // Resets the slot without destroying its X window.
  if (slot_live(window)) release_slot_locked(window, false);
}

void AFX_engine::destroy_all_windows() {
  AfxLock cb(&callback_mutex);
  AfxLock lock(&display_mutex);
  if (!display) return;
  for (int i = 0; i < AFX_MAX_WINDOWS; ++i)
    if (windows[i].valid) release_slot_locked(i, true);
  XFlush(display);
}

bool AFX_engine::check_all_windows_closed() {
  AfxLock lock(&display_mutex);
  // Counts slots only; the connection is not consulted.
  for (const afx_window& w : windows)
    if (w.valid) return false;
  return true;
}

void AFX_engine::afx_window_invalidate_procs(int window) {
  if (!slot_index_ok(window)) return;
  AfxLock cb(&callback_mutex);
  AfxLock lock(&display_mutex);
  afx_window_callbacks& c = windows[window].callbacks;
  // Every callback but window_destroy is cleared, so the destroy notice still arrives.
  afx_window_destroy_proc keep = c.window_destroy;
  std::memset(&c, 0, sizeof c);
  c.window_destroy = keep;
}

void AFX_engine::invalidate_afx_window(int window) {
  AfxLock cb(&callback_mutex);
  AfxLock lock(&display_mutex);
  if (!display || !slot_live(window)) return;
  // The display mutex is not recursive and the next call locks it again; the callback mutex stays
  // held across it.
  lock.unlock();
  afx_window_invalidate_procs(window);
}

// ---- Input, cursor and clipboard -----------------------------------------

void AFX_engine::afx_window_grab(int window) {
  AfxLock lock(&display_mutex);
  if (!display || !slot_live(window) || !windows[window].xwindow) return;
  // Owner events on, both modes asynchronous, no confinement and no cursor change.
  XGrabPointer(display, windows[window].xwindow, True, ButtonPressMask | ButtonReleaseMask | ButtonMotionMask,
               GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
}

void AFX_engine::afx_window_ungrab() {
  AfxLock lock(&display_mutex);
  if (display) XUngrabPointer(display, CurrentTime);
}

void AFX_engine::afx_kbd_grab(int window) {
  AfxLock lock(&display_mutex);
  if (!display || !slot_live(window) || !windows[window].xwindow) return;
  XGrabKeyboard(display, windows[window].xwindow, True, GrabModeAsync, GrabModeAsync, CurrentTime);
}

void AFX_engine::afx_kbd_ungrab() {
  AfxLock lock(&display_mutex);
  if (display) XUngrabKeyboard(display, CurrentTime);
}

void AFX_engine::afx_grab_kbd_on_key(int window) {
  AfxLock lock(&display_mutex);
  if (!display || !slot_live(window) || !windows[window].xwindow) return;
  // Every key with any modifier on this window.
  XGrabKey(display, AnyKey, AnyModifier, windows[window].xwindow, True, GrabModeAsync, GrabModeAsync);
}

void AFX_engine::afx_ungrab_kbd_on_key(int window) {
  AfxLock lock(&display_mutex);
  if (!display || !slot_live(window) || !windows[window].xwindow) return;
  XUngrabKey(display, AnyKey, AnyModifier, windows[window].xwindow);
}

void AFX_engine::afx_set_busy_cursor(int window, bool on) {
  AfxLock lock(&display_mutex);
  if (!display || !slot_live(window) || !windows[window].xwindow) return;
  if (on) {
    // Made once per connection and kept in watch_cursor.
    if (!watch_cursor) watch_cursor = XCreateFontCursor(display, 150 /* XC_watch */);
    XDefineCursor(display, windows[window].xwindow, watch_cursor);
  } else {
    XUndefineCursor(display, windows[window].xwindow);
  }
  XFlush(display);
}

void AFX_engine::convert_AFX_clipboard_data(int window) {
  AfxLock lock(&display_mutex);
  if (!display || !slot_live(window) || !windows[window].xwindow) return;
  Window xw = windows[window].xwindow;
  // Focus moves to the window before the request.
  XSetInputFocus(display, xw, RevertToPointerRoot, CurrentTime);
  Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  // Asked as UTF-8 first: as STRING an owner gives Latin-1, or nothing for
  // text outside it.
  if (XGetSelectionOwner(display, clipboard) != None)
    XConvertSelection(display, clipboard, XInternAtom(display, "UTF8_STRING", False), XA_PRIMARY, xw, CurrentTime);
  XFlush(display);
}

// Frees the buffer handed to the selection callback.
void AFX_engine::free_clipboard_data(unsigned char* data) { std::free(data); }

// ---- Callback registry ----------------------------------------------------

template <typename Proc>
void AFX_engine::set_callback(int window, Proc afx_window_callbacks::*slot, Proc proc) {
  // The index is checked before locking; a free slot ignores the registration.
  if (!slot_index_ok(window)) return;
  AfxLock cb(&callback_mutex);
  AfxLock lock(&display_mutex);
  if (!windows[window].valid) return;
  windows[window].callbacks.*slot = proc;
}

void AFX_engine::register_configure_callback(int w, afx_configure_proc p) {
  set_callback(w, &afx_window_callbacks::configure, p);
}
void AFX_engine::register_expose_callback(int w, afx_expose_proc p) {
  set_callback(w, &afx_window_callbacks::expose, p);
}
void AFX_engine::register_button_press_callback(int w, afx_button_proc p) {
  set_callback(w, &afx_window_callbacks::button_press, p);
}
void AFX_engine::register_button_release_callback(int w, afx_button_proc p) {
  set_callback(w, &afx_window_callbacks::button_release, p);
}
void AFX_engine::register_motion_notify_callback(int w, afx_motion_proc p) {
  set_callback(w, &afx_window_callbacks::motion, p);
}
void AFX_engine::register_reparent_callback(int w, afx_reparent_proc p) {
  set_callback(w, &afx_window_callbacks::reparent, p);
}
void AFX_engine::register_client_message_callback(int w, afx_client_message_proc p) {
  set_callback(w, &afx_window_callbacks::client_message, p);
}
void AFX_engine::register_create_callback(int w, afx_create_proc p) {
  set_callback(w, &afx_window_callbacks::create, p);
}
void AFX_engine::register_redraw_callback(int w, afx_expose_proc p) {
  set_callback(w, &afx_window_callbacks::redraw, p);
}
void AFX_engine::register_double_click_callback(int w, afx_button_proc p) {
  set_callback(w, &afx_window_callbacks::double_click, p);
}
void AFX_engine::register_window_destroy_callback(int w, afx_window_destroy_proc p) {
  set_callback(w, &afx_window_callbacks::window_destroy, p);
}
void AFX_engine::register_keypress_callback(int w, afx_key_proc p) {
  set_callback(w, &afx_window_callbacks::key_press, p);
}
void AFX_engine::register_keyrelease_callback(int w, afx_key_proc p) {
  set_callback(w, &afx_window_callbacks::key_release, p);
}
void AFX_engine::register_selection_callback(int w, afx_selection_proc p) {
  set_callback(w, &afx_window_callbacks::selection, p);
}
void AFX_engine::register_gui_update_callback(int w, afx_timer_proc p) {
  set_callback(w, &afx_window_callbacks::timer, p);
}

void AFX_engine::register_data_pointer(int window, void* pointer) {
  AfxLock lock(&display_mutex);
  // Only the display mutex guards the data pointer.
  if (slot_live(window)) windows[window].data_pointer = pointer;
}

void* AFX_engine::get_window_data_pointer(int window) {
  AfxLock lock(&display_mutex);
  return slot_live(window) ? windows[window].data_pointer : nullptr;
}
