// AFX_engine, X11 section: event dispatch, the polling loop and its timers.
#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "AFX_engine.h"
#include "afx_key_text.h"
#include "afx_x11_lock.h"

namespace {

timespec monotonic_now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}

}  // namespace

template <typename Proc>
Proc AFX_engine::callback_of(int window, Proc afx_window_callbacks::*slot) {
  // The caller holds the callback mutex; this reads the slot under the display mutex.
  AfxLock lock(&display_mutex);
  if (!slot_live(window)) return nullptr;
  return windows[window].callbacks.*slot;
}

int AFX_engine::diff_time(const timespec& earlier, const timespec& later) {
  long long ns =
      (static_cast<long long>(later.tv_sec) - earlier.tv_sec) * 1000000000LL + (later.tv_nsec - earlier.tv_nsec);
  return static_cast<int>(ns / 1000000LL);
}

float AFX_engine::diff_timef(const timespec& earlier, const timespec& later) {
  return static_cast<float>(later.tv_sec - earlier.tv_sec) + static_cast<float>(later.tv_nsec - earlier.tv_nsec) / 1e9f;
}

void AFX_engine::register_sched_event_callback(afx_sched_proc proc) {
  AfxLock cb(&callback_mutex);
  sched_callback = proc;
}

void AFX_engine::set_sched_callback_interval(int ms) { sched_interval_ms.store(ms, std::memory_order_relaxed); }
int AFX_engine::get_sched_callback_interval() { return sched_interval_ms.load(std::memory_order_relaxed); }
void AFX_engine::set_gui_update_interval(int ms) { gui_update_interval_ms.store(ms, std::memory_order_relaxed); }
int AFX_engine::get_gui_update_interval() { return gui_update_interval_ms.load(std::memory_order_relaxed); }

void AFX_engine::register_idle_callback(afx_idle_proc proc) {
  AfxLock cb(&callback_mutex);
  idle_callback = proc;
}

void AFX_engine::add_dirty_locked(int window, int x, int y, int w, int h) {
  windows[window].regions.add(AFXRect{y, x, y + h, x + w});
}

// ---- Dispatch ---------------------------------------------------------------

void AFX_engine::handle_key_press(int window, XEvent* xevent) {
  XKeyEvent* event = &xevent->xkey;
  KeySym keysym = 0;
  Status status = XLookupNone;
  afx_key_proc proc = callback_of(window, &afx_window_callbacks::key_press);
  {
    AfxLock lock(&display_mutex);
    XIC xic = slot_live(window) ? windows[window].xic : nullptr;
    if (!xic) return;
    XSetICFocus(xic);
    // The input method says which key it was; the text it would give
    // depends on the locale, so it is taken from the key symbol instead.
    char ignored[64];
    int n = XmbLookupString(xic, event, ignored, static_cast<int>(sizeof ignored), &keysym, &status);
    if (status == XBufferOverflow && n > 0) {
      if (char* longer = static_cast<char*>(std::malloc(static_cast<size_t>(n)))) {
        XmbLookupString(xic, event, longer, n, &keysym, &status);
        std::free(longer);
      }
    }
    if (status == XLookupKeySym || status == XLookupBoth) keysym = afx_key_compose(key_composer, keysym);
  }
  if (status != XLookupKeySym && status != XLookupBoth) return;
  afx_key_text(keysym, event->state, key_text, sizeof key_text);
  if (proc) proc(key_text, static_cast<unsigned>(keysym), event->state, window, windows[window].user_data);
}

namespace {

// Pasted text as the UTF-8 every entry keeps (typed text is UTF-8 whatever
// the locale): UTF8_STRING comes as it is, STRING is Latin-1 by definition.
// NUL-terminated, from malloc; nullptr for another type or no memory.
unsigned char* utf8_of_selection(const unsigned char* data, unsigned long items, bool latin1) {
  const std::size_t size = static_cast<std::size_t>(items) * (latin1 ? 2 : 1) + 1;
  unsigned char* out = static_cast<unsigned char*>(std::malloc(size));
  if (!out) return nullptr;
  std::size_t n = 0;
  for (unsigned long i = 0; i < items; ++i) {
    const unsigned char c = data[i];
    if (latin1 && c >= 0x80) {
      out[n++] = static_cast<unsigned char>(0xC0 | (c >> 6));
      out[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
      out[n++] = c;
    }
  }
  out[n] = 0;
  return out;
}

}  // namespace

void AFX_engine::handle_selection(XEvent* xevent) {
  XSelectionEvent* event = &xevent->xselection;
  int window;
  unsigned char* text = nullptr;
  {
    AfxLock lock(&display_mutex);
    window = slot_of_xwindow_locked(event->requestor);
    if (window < 0 || !display) return;
    const Atom utf8_string = XInternAtom(display, "UTF8_STRING", False);
    if (event->property == None) {
      // An owner that knows no UTF8_STRING is asked once more for STRING;
      // a refused STRING delivers nothing.
      if (event->target == utf8_string)
        XConvertSelection(display, event->selection, XA_STRING, XA_PRIMARY, event->requestor, CurrentTime);
      return;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, event->requestor, XA_PRIMARY, 0, 10000000L, True, AnyPropertyType, &type, &format,
                           &items, &after, &data) != Success)
      data = nullptr;
    if (data && format == 8 && (type == utf8_string || type == XA_STRING))
      text = utf8_of_selection(data, items, type == XA_STRING);
    if (data) {
      // It may be a password: no copy of it stays behind.
      explicit_bzero(data, static_cast<std::size_t>(items) * static_cast<std::size_t>(format / 8));
      XFree(data);
    }
  }
  if (!text) return;
  afx_selection_proc proc = callback_of(window, &afx_window_callbacks::selection);
  if (proc)
    proc(text, window, windows[window].user_data);
  else
    free_clipboard_data(text);
}

void AFX_engine::handle_client_message(int window, XEvent* xevent) {
  XClientMessageEvent* event = &xevent->xclient;
  Atom wm_delete;
  {
    AfxLock lock(&display_mutex);
    if (!slot_live(window)) return;
    wm_delete = windows[window].wm_delete_window;
  }
  if (static_cast<Atom>(event->data.l[0]) != wm_delete) {
    afx_client_message_proc proc = callback_of(window, &afx_window_callbacks::client_message);
    if (proc) proc(static_cast<unsigned long>(event->data.l[0]), windows[window].user_data);
    return;
  }
  int fx = 0, fy = 0;
  afx_get_AFX_window_position(&fx, &fy, window);
  afx_window_destroy_proc proc = callback_of(window, &afx_window_callbacks::window_destroy);
  void* user = nullptr;
  {
    AfxLock lock(&display_mutex);
    afx_window& w = windows[window];
    user = w.user_data;
    if (display && w.xwindow) {
      XFlush(display);
      XDestroyWindow(display, w.xwindow);
      if (w.icon) XFreePixmap(display, w.icon);
      if (w.xic) XDestroyIC(w.xic);
    }
    // The X id goes with the window: later requests for this slot send nothing.
    w.xwindow = 0;
    w.icon = 0;
    w.xic = nullptr;
  }
  if (proc) proc(fx, fy, window, user);
  AfxLock lock(&display_mutex);
  // Unless the callback already freed the slot (or a new window took it).
  if (windows[window].valid && windows[window].xwindow == 0) release_slot_locked(window, false);
}

void AFX_engine::dispatch_x_events(XEvent* event) {
  if (!event) return;
  AfxLock cb(&callback_mutex);
  int window;
  {
    AfxLock lock(&display_mutex);
    Window target = event->type == SelectionNotify ? event->xselection.requestor : event->xany.window;
    window = slot_of_xwindow_locked(target);
  }
  if (window < 0) return;
  void* user = windows[window].user_data;
  switch (event->type) {
    case KeyPress:
      handle_key_press(window, event);
      break;
    case KeyRelease: {
      afx_key_proc proc = callback_of(window, &afx_window_callbacks::key_release);
      KeySym keysym = 0;
      {
        AfxLock lock(&display_mutex);
        char buffer[16];
        XLookupString(&event->xkey, buffer, static_cast<int>(sizeof buffer), &keysym, nullptr);
      }
      if (proc) proc(nullptr, static_cast<unsigned>(keysym), event->xkey.state, window, user);
      break;
    }
    case ButtonPress: {
      const XButtonEvent& b = event->xbutton;
      timespec now = monotonic_now();
      float dt = diff_timef(last_button1_press, now);
      if (b.button == 1 && dt > 0.0f && dt < 0.3f) {
        afx_button_proc proc = callback_of(window, &afx_window_callbacks::double_click);
        if (proc) proc(b.x, b.y, 1, window, user);
        last_button1_press = now;
      } else {
        afx_button_proc proc = callback_of(window, &afx_window_callbacks::button_press);
        if (proc) proc(b.x, b.y, static_cast<int>(b.button), window, user);
        if (b.button == 1) last_button1_press = now;
      }
      break;
    }
    case ButtonRelease: {
      afx_button_proc proc = callback_of(window, &afx_window_callbacks::button_release);
      if (proc) proc(event->xbutton.x, event->xbutton.y, static_cast<int>(event->xbutton.button), window, user);
      break;
    }
    case MotionNotify: {
#if defined(KD19_INSTALLER_ENGINE)
      // Motion that another client sent is not the user's.
      if (event->xmotion.send_event) break;
#endif
      afx_motion_proc proc = callback_of(window, &afx_window_callbacks::motion);
      if (proc) proc(event->xmotion.x, event->xmotion.y, window, user);
      break;
    }
    case Expose: {
      AfxLock lock(&display_mutex);
      if (slot_live(window))
        add_dirty_locked(window, event->xexpose.x, event->xexpose.y, event->xexpose.width, event->xexpose.height);
      break;
    }
    case GraphicsExpose: {
      // Parts of a scrolled area that were obscured: redraw them.
      AfxLock lock(&display_mutex);
      if (slot_live(window))
        add_dirty_locked(window, event->xgraphicsexpose.x, event->xgraphicsexpose.y, event->xgraphicsexpose.width,
                         event->xgraphicsexpose.height);
      break;
    }
    case ConfigureNotify: {
      {
        AfxLock lock(&display_mutex);
        if (!slot_live(window)) break;
        windows[window].width = event->xconfigure.width;
        windows[window].height = event->xconfigure.height;
      }
      afx_configure_proc proc = callback_of(window, &afx_window_callbacks::configure);
      if (proc) proc(event->xconfigure.height, event->xconfigure.width, window, user);
      AfxLock lock(&display_mutex);
      if (slot_live(window)) add_dirty_locked(window, 0, 0, windows[window].width, windows[window].height);
      break;
    }
    case MapNotify:
    case UnmapNotify: {
      AfxLock lock(&display_mutex);
      if (slot_live(window)) windows[window].hidden = event->type == UnmapNotify;
      break;
    }
    case CreateNotify: {
      afx_create_proc proc = callback_of(window, &afx_window_callbacks::create);
      if (proc) proc(event->xcreatewindow.height, event->xcreatewindow.width, window, user);
      break;
    }
    case ReparentNotify: {
      afx_reparent_proc proc = callback_of(window, &afx_window_callbacks::reparent);
      if (proc) proc(event->xreparent.x, event->xreparent.y, user);
      break;
    }
    case DestroyNotify: {
      AfxLock lock(&display_mutex);
      if (slot_live(window)) release_slot_locked(window, false);
      break;
    }
    case SelectionNotify:
      handle_selection(event);
      break;
    case ClientMessage:
      handle_client_message(window, event);
      break;
    default:
      break;
  }
}

// ---- The loop -------------------------------------------------------------

void AFX_engine::drain_dirty_regions() {
  AfxLock cb(&callback_mutex);
  int list[AFX_MAX_WINDOWS];
  {
    AfxLock lock(&display_mutex);
    std::memcpy(list, active_windows, sizeof list);
  }
  for (int idx : list) {
    if (idx < 0) break;
    AfxLock lock(&display_mutex);
    afx_window& w = windows[idx];
    while (w.valid && w.regions.size() > 0) {
      AFXRect r = w.regions.pop_back();
      if (afx_rect_empty(r)) continue;
      afx_expose_proc proc = w.callbacks.expose;
      void* user = w.user_data;
      pthread_mutex_unlock(&display_mutex);
      if (proc) proc(r.left, r.top, r.right - r.left, r.bottom - r.top, idx, user);
      pthread_mutex_lock(&display_mutex);
    }
  }
}

void AFX_engine::run_timers(const timespec& now, timespec* last_global, timespec* last_window) {
  AfxLock cb(&callback_mutex);
  const int global_ms = sched_interval_ms.load(std::memory_order_relaxed);
  if (global_ms != 0 && diff_time(*last_global, now) > global_ms) {
    if (sched_callback && !sched_callback()) sched_callback = nullptr;
    *last_global = now;
  }
  const int window_ms = gui_update_interval_ms.load(std::memory_order_relaxed);
  if (window_ms != 0 && diff_time(*last_window, now) > window_ms) {
    int list[AFX_MAX_WINDOWS];
    {
      AfxLock lock(&display_mutex);
      std::memcpy(list, active_windows, sizeof list);
    }
    for (int idx : list) {
      if (idx < 0) break;
      afx_timer_proc proc = callback_of(idx, &afx_window_callbacks::timer);
      if (!proc) continue;
      if (!proc(windows[idx].user_data)) {
        AfxLock lock(&display_mutex);
        if (windows[idx].valid && windows[idx].callbacks.timer == proc) windows[idx].callbacks.timer = nullptr;
      }
    }
    *last_window = now;
  }
}

void AFX_engine::tear_down_windows() {
  AfxLock cb(&callback_mutex);
  AfxLock lock(&display_mutex);
  trap_errors();
  if (display) {
    for (int i = 0; i < AFX_MAX_WINDOWS; ++i)
      if (windows[i].valid) release_slot_locked(i, true);
    for (int& entry : active_windows) entry = -1;
    XSync(display, False);
  }
  untrap_errors();
}

// The loop's pause between rounds. A fixed 1 ms sleep woke the thread a
// thousand times a second, which on its own cost several percent of a core
// with nothing to do; instead wait until the X connection has input, the
// next timer is due, or the wake-up pipe is written: by stop_engine, by a
// redraw request from another thread, or by another thread that used the
// display and left events in Xlib's queue (afx_unlock_display). The cap is
// a backstop only.
void AFX_engine::wake_loop() {
  const char byte = 1;
  if (wake_pipe[1] >= 0 && write(wake_pipe[1], &byte, 1) < 0) {
    // Full: the loop has wake-ups pending already.
  }
}

void AFX_engine::wake_loop_for_queued_events_locked() {
  if (display && XEventsQueued(display, QueuedAlready) > 0) wake_loop();
}

bool AFX_engine::on_loop_thread() const {
  return loop_running.load(std::memory_order_acquire) && pthread_equal(loop_thread.load(), pthread_self());
}

void AFX_engine::stop_engine() {
  quit_flag.store(true, std::memory_order_relaxed);
  wake_loop();
}

void AFX_engine::wait_for_work(const timespec& last_global, const timespec& last_window) {
  // The backstop is the moment a 50 ms timer (the editors') falls due, so
  // that it never splits such a tick into two wake-ups.
  constexpr int kMaxWaitMs = 51;
  const timespec now = monotonic_now();
  int wait_ms = kMaxWaitMs;
  // A timer runs once more than its interval has passed (in whole
  // milliseconds). The wait is rounded up, so that the wake-up finds it due:
  // rounded down it woke a millisecond early, found nothing due and slept
  // once more, two wake-ups for every tick.
  auto due_in = [&](int interval, const timespec& last) {
    if (interval == 0) return;
    const long long elapsed_ns =
        (static_cast<long long>(now.tv_sec) - last.tv_sec) * 1000000000LL + (now.tv_nsec - last.tv_nsec);
    const long long left_ns = (interval + 1) * 1000000LL - elapsed_ns;
    const long long left_ms = left_ns <= 0 ? 0 : (left_ns + 999999) / 1000000;
    if (left_ms < wait_ms) wait_ms = static_cast<int>(left_ms);
  };
  due_in(sched_interval_ms.load(std::memory_order_relaxed), last_global);
  due_in(gui_update_interval_ms.load(std::memory_order_relaxed), last_window);
  if (wait_ms < 1) wait_ms = 1;
  int fd = -1;
  {
    AfxLock lock(&display_mutex);
    if (display) {
      XFlush(display);
      // Events that Xlib already read (during the callbacks) are not on the socket.
      if (XEventsQueued(display, QueuedAlready) > 0) return;
      fd = ConnectionNumber(display);
    }
  }
  // Without a display only the pipe is watched (a negative fd is skipped).
  pollfd p[2] = {{fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
  // A signal ends it early, which is what a stop wants.
  if (poll(p, 2, wait_ms) > 0 && (p[1].revents & POLLIN)) {
    char drain[64];
    while (read(wake_pipe[0], drain, sizeof drain) > 0) {
    }
  }
}

void AFX_engine::run_engine() {
  timespec last_global = monotonic_now();
  timespec last_window = last_global;
  AfxLock loop(&loop_mutex);
  loop_thread.store(pthread_self());
  loop_running.store(true, std::memory_order_release);
  while (!quit_flag.load(std::memory_order_relaxed)) {
    int pending = 0;
    {
      AfxLock lock(&display_mutex);
      if (display) pending = XPending(display);
    }
    for (int i = 0; i < pending; ++i) {
      XEvent event;
      bool taken;
      {
        AfxLock lock(&display_mutex);
        if (!display) break;
        XNextEvent(display, &event);
        // Where the engine composes keys itself, the input method must not
        // first take (and drop) sequences its Latin-1 table cannot finish.
        const bool key = event.type == KeyPress || event.type == KeyRelease;
        taken = !(key && key_composer) && XFilterEvent(&event, None);
      }
      if (!taken) dispatch_x_events(&event);
    }
    drain_dirty_regions();
    wait_for_work(last_global, last_window);
    run_timers(monotonic_now(), &last_global, &last_window);
  }
  tear_down_windows();
  loop_running.store(false, std::memory_order_release);
  quit_flag.store(false, std::memory_order_relaxed);
}
