// The protocol of the factory class that an Audio Unit names for its Cocoa
// view: the host instantiates the class and asks it for a view.
#pragma once

#import <AppKit/AppKit.h>

#include "AudioToolbox.h"

@protocol AUCocoaUIBase
- (unsigned)interfaceVersion;
- (NSView*)uiViewForAudioUnit:(AudioUnit)inAudioUnit withSize:(NSSize)inPreferredSize;
@end
