// What the bundle's start calls from AppKit and the Objective-C runtime and
// GNUstep lacks: NSApplicationLoad (makes sure the application object exists,
// so that views can be created in a host that is no AppKit program) and the
// runtime's plain autorelease-pool calls, over NSAutoreleasePool.
#import <AppKit/AppKit.h>

extern "C" bool NSApplicationLoad(void) {
  [NSApplication sharedApplication];
  return true;
}

extern "C" void* objc_autoreleasePoolPush(void) { return [[NSAutoreleasePool alloc] init]; }

extern "C" void objc_autoreleasePoolPop(void* pool) { [static_cast<NSAutoreleasePool*>(pool) release]; }
