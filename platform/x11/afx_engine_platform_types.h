// Types of AFX_engine's X11 section: the display image, the per-window
// callbacks and the window-table record. Included by AFX_engine.h before the
// class body.
#pragma once

#include <pthread.h>

#include <atomic>
#include <ctime>

#include "afx_region.h"

// Xlib's types by their tags only: including Xlib here would put its many
// global names (None, Bool, Status, Mask, Window, ...) into every source that
// includes AFX_engine.h. The X ids (windows, pixmaps, atoms, cursors) are
// unsigned long, as Xlib declares them; the sources include Xlib themselves.
struct _XDisplay;
struct _XImage;
union _XEvent;
struct _XIM;
struct _XIC;

// The back buffer as the display sees it: an XImage of the display's visual.
typedef struct _XImage afx_pixmap;

#include "afx_window_callbacks.h"

// One slot of the window table. Guarded by the engine's display mutex,
// except the callbacks, which the callback mutex guards.
struct afx_window {
  unsigned long xwindow;  // 0 when the slot is free (or its window already destroyed)
  unsigned long icon;     // pixmap
  afx_window_callbacks callbacks;
  void* user_data;
  void* data_pointer;
  struct _XIC* xic;
  float scale;
  int inverse_scale;  // 16.16: int(65536 / scale)
  int width;
  int height;
  int x;
  int y;
  unsigned char valid;
  unsigned char hidden;            // unmapped (minimised, withdrawn) since it was last shown
  unsigned long wm_delete_window;  // atom
  AFXRegionContainer regions;      // dirty rectangles in window pixels
};

constexpr int AFX_MAX_WINDOWS = 255;
