// For the GNUstep view tests: a window that reports a backing scale of the
// test's choosing (GNUstep's windows always have 1), and the comparison of
// a window shot with a back buffer drawn at backing scale 2.
#pragma once

#import <AppKit/AppKit.h>

#include <cstddef>
#include <cstdint>

#include "afx_pixmap.h"
#include "xvfb_server.h"

@interface KD19ScaledWindow : NSWindow {
@public
  CGFloat backing_scale;
}
@end

@implementation KD19ScaledWindow
- (CGFloat)backingScaleFactor {
  return backing_scale;
}
@end

// A borderless window of w x h points on a screen of the given backing scale.
inline NSWindow* kd19_scaled_window(int w, int h, CGFloat backing_scale) {
  KD19ScaledWindow* window = [[KD19ScaledWindow alloc] initWithContentRect:NSMakeRect(0, 0, w, h)
                                                                 styleMask:NSBorderlessWindowMask
                                                                   backing:NSBackingStoreBuffered
                                                                     defer:NO];
  window->backing_scale = backing_scale;
  return window;
}

// The window has one pixel per point, the back buffer two per point each
// way: pixels of the shot that are none of the four device pixels under them.
inline int differences_at_scale_2(const XProbeImage& shot, const afx_pixmap* device, int w, int h) {
  int differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool covered = false;
      for (int dy = 0; dy < 2 && !covered; ++dy)
        for (int dx = 0; dx < 2 && !covered; ++dx) {
          const unsigned char* q =
              device->data + static_cast<size_t>(2 * y + dy) * device->rowstride + (2 * x + dx) * 4;
          covered = shot.at(x, y) == ((uint32_t(q[0]) << 16) | (uint32_t(q[1]) << 8) | q[2]);
        }
      differing += !covered;
    }
  return differing;
}
