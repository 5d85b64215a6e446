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

// What a window's user lends the window: the objects its callbacks use
// (the editor, and the effect or view that owns it).
//
// The rule for every window of the engine, and so for every path that can
// reach the host from one (input, timer, meter poll, paint, program display
// update, size):
// - From its creation until it is destroyed, the window is itself a holder
//   of its user's objects (one hold) and of the module (one reference), and
//   every callback of it holds the objects once more until it returns: a
//   host that closes, deletes or unloads from anywhere, inside one of our
//   calls or beside it, only lets go of its own hold.
// - Callbacks run only on the window's own thread. A close from that thread
//   destroys the window at once; a close from any other thread marks the
//   window closing (no callback starts any more), hides it, posts its
//   destruction to its thread and returns at once: nothing waits for a
//   callback, which may itself be waiting for the closer.
// - The window's thread destroys it when no callback of it is running any
//   more; the window's hold goes last, and the last hold let go deletes what
//   the host deleted meanwhile (on that thread). Before it lets go, the
//   window's user ends every gesture it began with the host and did not end
//   (end_gestures): a knob held while the host closes, from anywhere, still
//   gets its end while the host's objects live. The module reference goes
//   to a thread of the engine's own, which frees the module only once no
//   thread is inside a window procedure of it, and never returns into it.
class afx_holder {
public:
  virtual void hold() = 0;
  // May delete the objects (the holder with them): the last thing its
  // caller does with them.
  virtual void let_go() = 0;
  // The window goes (on its own thread, its hold still held, its slot free):
  // what its user began with the host and has not ended ends now, unless the
  // host took the objects those calls would reach away itself.
  virtual void end_gestures() {}

protected:
  ~afx_holder() = default;
};

// One slot of the window table. Only the window's own thread changes it (a
// close from another thread only reads it: see AFX_engine::slot_closing).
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
  // The window holds a reference on the module (taken at creation).
  unsigned char module_held;
  afx_holder* holder;          // null: the window's callbacks use nothing that can go
  unsigned long owner_thread;  // the thread that made the window (its callbacks run there)
};

constexpr int AFX_MAX_WINDOWS = 255;

// The plug-in module's handle, set by its DllMain; window classes, windows
// and resources belong to it.
extern HINSTANCE__* module_instance;
