// CoreGraphics for the macOS drawing back end: the framework on macOS, our
// own stand-in (standin/CoreGraphics.h) everywhere else. Code includes this
// header, never the stand-in, so that a macOS build sees only the real
// declarations and links only the real functions.
#pragma once

#if defined(__APPLE__)
#include <CoreGraphics/CoreGraphics.h>
#else
#include "standin/CoreGraphics.h"
#endif
