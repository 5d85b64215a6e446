// A small CoreGraphics of our own for the platforms that have none: exactly
// the calls the macOS drawing back end makes (colour spaces, bitmap contexts
// and the images made from them, the graphics state's transform and
// CGContextDrawImage), with the public names, signatures and constant values,
// implemented over plain memory so that what the back end draws can be read
// back and checked. A context can also stand for a window system's drawing
// surface: a sink (kd19_cg_sink.h) then receives each image with the device
// rectangle it covers.
#pragma once

#include <cstddef>
#include <cstdint>

typedef double CGFloat;

struct CGPoint {
  CGFloat x, y;
};
struct CGSize {
  CGFloat width, height;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
};
struct CGAffineTransform {
  CGFloat a, b, c, d, tx, ty;
};

inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
  return CGRect{{x, y}, {width, height}};
}

typedef struct CGContext* CGContextRef;
typedef struct CGImage* CGImageRef;
typedef struct CGColorSpace* CGColorSpaceRef;
typedef const struct __CFString* CFStringRef;

typedef uint32_t CGBitmapInfo;
enum : uint32_t {
  kCGImageAlphaNone = 0,
  kCGImageAlphaPremultipliedLast = 1,
  kCGImageAlphaPremultipliedFirst = 2,
  kCGImageAlphaLast = 3,
  kCGImageAlphaFirst = 4,
  kCGImageAlphaNoneSkipLast = 5,
  kCGImageAlphaNoneSkipFirst = 6,
  kCGImageAlphaOnly = 7,
};

typedef int32_t CGInterpolationQuality;
enum : int32_t {
  kCGInterpolationDefault = 0,
  kCGInterpolationNone = 1,
  kCGInterpolationLow = 2,
  kCGInterpolationHigh = 3,
  kCGInterpolationMedium = 4,
};

extern "C" {

// The only named colour space the back end asks for.
extern const CFStringRef kCGColorSpaceGenericRGB;

// Null for any other name.
CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name);
CGColorSpaceRef CGColorSpaceCreateDeviceRGB(void);
void CGColorSpaceRelease(CGColorSpaceRef space);

// Only 8-bit RGBA layouts (alpha last, premultiplied or skipped) are drawn;
// null for anything else, a null colour space, a zero size or a row shorter
// than width x 4. The context draws into data (not copied, not owned).
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent, size_t bytesPerRow,
                                   CGColorSpaceRef space, uint32_t bitmapInfo);
void* CGBitmapContextGetData(CGContextRef c);
size_t CGBitmapContextGetWidth(CGContextRef c);
size_t CGBitmapContextGetHeight(CGContextRef c);
size_t CGBitmapContextGetBytesPerRow(CGContextRef c);
// A copy of the context's pixels as they are now; null for a context that
// is not a bitmap context.
CGImageRef CGBitmapContextCreateImage(CGContextRef c);
void CGContextRelease(CGContextRef c);

size_t CGImageGetWidth(CGImageRef image);
size_t CGImageGetHeight(CGImageRef image);
void CGImageRelease(CGImageRef image);

void CGContextSaveGState(CGContextRef c);
void CGContextRestoreGState(CGContextRef c);
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy);
CGAffineTransform CGContextGetCTM(CGContextRef c);
void CGContextSetInterpolationQuality(CGContextRef c, CGInterpolationQuality quality);
CGInterpolationQuality CGContextGetInterpolationQuality(CGContextRef c);

// Draws the image into rect of the user space: its first row along the
// rectangle's upper edge (largest y), scaled to fill it. A bitmap context's
// device space has its origin at the lower-left corner, y upwards; each
// device pixel whose centre falls inside the mapped rectangle takes the
// nearest image pixel, composited source-over with premultiplied alpha.
void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image);

}  // extern "C"
