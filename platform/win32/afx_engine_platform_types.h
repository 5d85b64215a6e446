// Types of AFX_engine's Win32 section: the callbacks and the window-table
// slot. Included by AFX_engine.h before the class body. Win32 handles are
// named by their tags, so that sources which include AFX_engine.h do not get
// all of windows.h; the back end's own sources include it.
#pragma once

#include <atomic>

struct HWND__;
struct HDC__;
struct HINSTANCE__;

// The back buffer: a top-down 24-bit DIB section (afx_pixmap_win32.h).
struct afx_pixmap;

#include "afx_window_callbacks.h"

// One slot of the window table. Only the host's user-interface thread
// touches it (a close from another thread only reads it: see
// AFX_engine::slot_closing).
struct afx_window_slot {
  HWND__* hwnd;                    // null when the slot is free
  HDC__* window_dc;                // the class's own device context
  HDC__* memory_dc;                // the back buffer is selected into it to present
  HDC__* memory_dc2;               // created and deleted with the slot
  afx_window_callbacks callbacks;  // the GUI update callback is `timer`
  void* user_data;
  void* data_pointer;
  float scale;
  int inverse_scale;  // 16.16: int(65536 / scale)
  int width;
  int height;
  int x;
  int y;
  int splash;
  unsigned char in_use;
  unsigned char erase_once;  // the first WM_ERASEBKGND still fills the window black
  // The left button went down in the window and no release has been
  // delivered yet: losing the mouse capture then ends the gesture.
  unsigned char button_held;
  // The window timer runs (it is killed with the window on its own thread).
  unsigned char timer_running;
};

constexpr int AFX_MAX_WINDOWS = 255;

// The plug-in module's handle, set by its DllMain; window classes, windows
// and resources belong to it.
extern HINSTANCE__* module_instance;
