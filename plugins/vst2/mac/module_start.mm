// The bundle's start, run by the system loader when the host loads the
// bundle, before the host calls VSTPluginMain. AppKit is made usable for
// hosts that are not Cocoa applications, and the bundle's executable is
// opened once more and never closed: the Objective-C classes it registers
// cannot be unregistered, so the image must stay mapped after the host
// releases the plug-in, until the process ends.
#include "kd19_objc_mrr.h"

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>
#include <dlfcn.h>

#include <CoreFoundation/CoreFoundation.h>

#ifndef KD19_VST_BUNDLE_ID
#error "KD19_VST_BUNDLE_ID: the bundle identifier its Info.plist carries"
#endif

#if !defined(__APPLE__)
// GNUstep has no NSApplicationLoad: making the shared application object is
// what makes AppKit usable in a host that made none.
static BOOL NSApplicationLoad(void) {
  [NSApplication sharedApplication];
  return YES;
}
#endif

namespace {

#if defined(__APPLE__)
constexpr int kNoLoad = RTLD_NOLOAD;
#else
// glibc wants a binding mode beside RTLD_NOLOAD; the image is bound already.
constexpr int kNoLoad = RTLD_NOLOAD | RTLD_LAZY;
#endif

// The path of this bundle's executable, or false when no loaded bundle
// carries the identifier.
bool own_executable_path(char* path, CFIndex size) {
  CFBundleRef bundle = CFBundleGetBundleWithIdentifier(CFSTR(KD19_VST_BUNDLE_ID));
  if (bundle == nullptr) return false;
  CFURLRef url = CFBundleCopyExecutableURL(bundle);
  if (url == nullptr) return false;
  CFStringRef text = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
  bool ok = false;
  if (text != nullptr) {
    ok = CFStringGetCString(text, path, size, kCFStringEncodingUTF8);
    CFRelease(text);
  }
  CFRelease(url);
  return ok;
}

void module_initialiser() {
  NSApplicationLoad();
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  char path[1024];
  if (own_executable_path(path, sizeof path)) dlopen(path, kNoLoad);
  [pool release];
}

}  // namespace

#if defined(__APPLE__)
__attribute__((constructor)) static void module_start() { module_initialiser(); }
#else
// The GNU runtime fixes up a library's class and selector references when it
// registers the library's classes, which the loader does among the static
// initialisers; a class's +load runs once this file's references are fixed,
// still while the loader loads the bundle, before VSTPluginMain.
@interface KD19VSTModuleStart : NSObject
@end

@implementation KD19VSTModuleStart
+ (void)load {
  module_initialiser();
}
@end
#endif
