// The Audio Unit parameter and listener calls of the Audio Unit view: the
// AudioUnit and AudioToolbox frameworks on macOS, our own stand-in
// (standin/AudioToolbox.h) everywhere else. Code includes this header, never
// the stand-in.
#pragma once

#if defined(__APPLE__)
#include <AudioToolbox/AudioToolbox.h>
#include <AudioUnit/AudioUnit.h>
#else
#include "standin/AudioToolbox.h"
#endif
