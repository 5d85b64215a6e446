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

typedef void (*afx_configure_proc)(int height, int width, int window, void* user_data);
typedef void (*afx_expose_proc)(int x, int y, int width, int height, int window, void* user_data);
typedef void (*afx_button_proc)(int x, int y, int button, int window, void* user_data);
typedef void (*afx_motion_proc)(int x, int y, int window, void* user_data);
typedef void (*afx_reparent_proc)(int x, int y, void* user_data);
typedef void (*afx_client_message_proc)(unsigned long data, void* user_data);
typedef void (*afx_create_proc)(int height, int width, int window, void* user_data);
typedef void (*afx_window_destroy_proc)(int x, int y, int window, void* user_data);
typedef void (*afx_key_proc)(char* text, unsigned int keysym, unsigned int state, int window, void* user_data);
typedef void (*afx_selection_proc)(unsigned char* data, int window, void* user_data);
typedef bool (*afx_timer_proc)(void* user_data);
typedef bool (*afx_sched_proc)();
typedef void (*afx_idle_proc)(void*);

// One window's callbacks; each null when not set.
struct afx_window_callbacks {
  afx_configure_proc configure;
  afx_expose_proc expose;
  afx_button_proc button_press;
  afx_button_proc button_release;
  afx_motion_proc motion;
  afx_reparent_proc reparent;
  afx_client_message_proc client_message;
  afx_create_proc create;
  afx_expose_proc redraw;
  afx_button_proc double_click;
  afx_window_destroy_proc window_destroy;
  afx_key_proc key_press;
  afx_key_proc key_release;
  afx_selection_proc selection;
  afx_timer_proc timer;
};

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
  unsigned long wm_delete_window;  // atom
  AFXRegionContainer regions;  // dirty rectangles in window pixels
};

constexpr int AFX_MAX_WINDOWS = 255;
