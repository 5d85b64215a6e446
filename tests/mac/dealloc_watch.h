// Tells whether one view has been freed, for the tables of hosts that close
// a Cocoa panel inside a call it makes: the view class's dealloc is wrapped
// once. A view freed while one of its own entries still runs is a use of
// freed memory in any build, not only where the sanitizer sees it.
#pragma once

#import <Foundation/Foundation.h>
#import <objc/runtime.h>

struct DeallocWatch {
  static inline void (*original)(id, SEL) = nullptr;
  static inline id watched = nil;
  static inline bool freed = false;
  static void dealloc(id self, SEL sel) {
    if (self == watched) freed = true;
    original(self, sel);
  }
  static void watch(id view) {
    if (original == nullptr) {
      Method m = class_getInstanceMethod([view class], @selector(dealloc));
      original = reinterpret_cast<void (*)(id, SEL)>(reinterpret_cast<void*>(method_getImplementation(m)));
      class_replaceMethod([view class], @selector(dealloc),
                          reinterpret_cast<IMP>(reinterpret_cast<void*>(&DeallocWatch::dealloc)),
                          method_getTypeEncoding(m));
    }
    watched = view;
    freed = false;
  }
};
