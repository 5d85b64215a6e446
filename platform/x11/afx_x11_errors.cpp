#include "afx_x11_errors.h"

#include <atomic>
#include <cstdio>

// Xlib's interface for per-connection error conversion; last, because it
// defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {
std::atomic<int> g_trapped_code{0};

// Xlib calls this for an error on a watched connection, before any handler;
// False means the error has been dealt with and no handler is called.
Bool watched_connection_error(Display* display, XErrorEvent* event, xError*) {
  AFXErrorHandler(display, event);
  return False;
}
}  // namespace

int AFXErrorHandler(Display*, XErrorEvent* event) {
  g_trapped_code.store(event ? event->error_code : 0, std::memory_order_relaxed);
  std::printf("TRUX-UI Engine: XErrorHandler trapped non-fatal X11 problem :(\n");
  std::fflush(stdout);
  return 0;
}

void afx_x11_errors_watch(Display* display) {
  if (display == nullptr) return;
  for (int code = BadRequest; code <= LastExtensionError; ++code)
    XESetWireToError(display, code, watched_connection_error);
}

void afx_x11_errors_clear() { g_trapped_code.store(0, std::memory_order_relaxed); }

int afx_x11_errors_last() { return g_trapped_code.load(std::memory_order_relaxed); }
