#pragma once
// The engine's X error handling. Errors on the engine's own connection are
// the engine's: they are logged, never end the program (Xlib's default
// handler would, for instance for a redraw request that reaches a window
// another client has just destroyed), and the trapping operations read the
// code of the last one. This is set up on that connection alone, through
// Xlib's per-connection error conversion: the process-wide handler stays
// whatever the program or its host installs, whenever it does so, and
// errors on every other connection (a host's own) reach it.
#include <X11/Xlib.h>

int AFXErrorHandler(Display* display, XErrorEvent* event);
// Routes the core protocol errors of a freshly opened connection to
// AFXErrorHandler; they go with the connection when it closes.
void afx_x11_errors_watch(Display* display);
void afx_x11_errors_clear();
int afx_x11_errors_last();
