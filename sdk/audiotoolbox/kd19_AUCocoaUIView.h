// The protocol of an Audio Unit's Cocoa view factory: the AudioUnit
// framework's on macOS, our own stand-in (standin/AUCocoaUIView.h) elsewhere.
#pragma once

#if defined(__APPLE__)
#import <AudioUnit/AUCocoaUIView.h>
#else
#import "standin/AUCocoaUIView.h"
#endif
