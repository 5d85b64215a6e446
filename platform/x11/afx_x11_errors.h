#pragma once
// The engine's X error handler. While any engine has a display open it stays
// installed: X errors are logged and never end the program (the default
// handler exits, for instance on a redraw request that reaches a window the
// window manager has just destroyed). Trapping reads the code of the last
// error between trap and untrap.
#include <X11/Xlib.h>

int AFXErrorHandler(Display* display, XErrorEvent* event);
// Install on the first open display, restore the previous handler after the last one closes.
void afx_x11_errors_display_opened();
void afx_x11_errors_display_closed();
void afx_x11_errors_clear();
int afx_x11_errors_last();
