// The CoreGraphics port of the view being drawn. AppKit hands the real one
// out; on GNUstep our own CoreGraphics stands in, with a sink that shows each
// image through an NSBitmapImageRep drawn into the focused view, so that the
// panel really appears in the window.
#include "front_panel_view.h"

#if defined(__APPLE__)

CGContextRef kd19_view_port_begin(void) {
  return static_cast<CGContextRef>([[NSGraphicsContext currentContext] graphicsPort]);
}

void kd19_view_port_end(CGContextRef) {}

#else

#include <cstring>

#include "kd19_cg_sink.h"

namespace {

void draw_into_focused_view(void*, const unsigned char* rgba, int width, int height, int rowstride, CGRect rect,
                            bool first_row_at_max_y) {
  NSBitmapImageRep* rep = [[NSBitmapImageRep alloc] initWithBitmapDataPlanes:NULL
                                                                  pixelsWide:width
                                                                  pixelsHigh:height
                                                               bitsPerSample:8
                                                             samplesPerPixel:4
                                                                    hasAlpha:YES
                                                                    isPlanar:NO
                                                              colorSpaceName:NSDeviceRGBColorSpace
                                                                 bytesPerRow:width * 4
                                                                bitsPerPixel:32];
  if (rep == nil) return;
  // The image's first row belongs at the top of the rectangle on screen: the
  // smallest y of a flipped view, the largest of an unflipped one.
  const BOOL flipped = [[NSView focusView] isFlipped];
  const bool upside_down = first_row_at_max_y == static_cast<bool>(flipped);
  unsigned char* out = [rep bitmapData];
  for (int y = 0; y < height; ++y)
    std::memcpy(out + static_cast<size_t>(y) * width * 4,
                rgba + static_cast<size_t>(upside_down ? height - 1 - y : y) * rowstride,
                static_cast<size_t>(width) * 4);
  [rep drawInRect:NSMakeRect(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height)
            fromRect:NSZeroRect
           operation:NSCompositeCopy
            fraction:1.0
      respectFlipped:YES
               hints:nil];
  [rep release];
}

}  // namespace

CGContextRef kd19_view_port_begin(void) {
  return kd19_cg_context_create_with_sink(kd19_cg_sink{draw_into_focused_view, nullptr});
}

void kd19_view_port_end(CGContextRef port) { CGContextRelease(port); }

#endif
