#include "afx_x11_errors.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {
std::atomic<int> g_trapped_code{0};
std::mutex g_handler_mutex;
int g_open_displays = 0;
XErrorHandler g_previous_handler = nullptr;
}  // namespace

int AFXErrorHandler(Display*, XErrorEvent* event) {
  g_trapped_code.store(event ? event->error_code : 0, std::memory_order_relaxed);
  std::printf("TRUX-UI Engine: XErrorHandler trapped non-fatal X11 problem :(\n");
  std::fflush(stdout);
  return 0;
}

void afx_x11_errors_display_opened() {
  std::lock_guard<std::mutex> lock(g_handler_mutex);
  if (g_open_displays++ == 0) g_previous_handler = XSetErrorHandler(AFXErrorHandler);
}

void afx_x11_errors_display_closed() {
  std::lock_guard<std::mutex> lock(g_handler_mutex);
  if (g_open_displays > 0 && --g_open_displays == 0) {
    XSetErrorHandler(g_previous_handler);
    g_previous_handler = nullptr;
  }
}

void afx_x11_errors_clear() { g_trapped_code.store(0, std::memory_order_relaxed); }

int afx_x11_errors_last() { return g_trapped_code.load(std::memory_order_relaxed); }
