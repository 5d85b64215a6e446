// The Objective-C++ of the macOS plug-ins manages retain and release by hand
// (timers that must not keep their view alive, views owned by their
// superview, factories released by the plug-in). Under automatic reference
// counting the same source means something else, so such a build stops here
// instead of running with changed lifetimes.
#pragma once

#if defined(__has_feature)
#if __has_feature(objc_arc)
#error "KD19 manages retain and release by hand: build its Objective-C++ without -fobjc-arc"
#endif
#endif
