// Contexts, images and colour spaces over plain memory.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "standin/CoreGraphics.h"
#include "kd19_cg_sink.h"

// Holds only a name; CGColorSpaceCreateWithName compares names by address, so only
// kCGColorSpaceGenericRGB itself is accepted, not another string with the same text.
struct __CFString {
  const char* text;
};
static const __CFString generic_rgb_name{"kCGColorSpaceGenericRGB"};
extern "C" const CFStringRef kCGColorSpaceGenericRGB = &generic_rgb_name;

struct CGColorSpace {
  int references;
};

// Owns its pixel copy, so it stays valid after the context's memory changes or the context is
// released.
struct CGImage {
  size_t width, height;
  bool premultiplied;               // else the alpha byte is ignored (opaque)
  std::vector<unsigned char> rgba;  // rows of 4 x width bytes, top row first
};

namespace {

struct GState {
  CGAffineTransform ctm{1, 0, 0, 1, 0, 0};
  CGInterpolationQuality quality = kCGInterpolationDefault;
};

// Accepts only the two alpha-last layouts with no other bits set: 1 (premultiplied) and 5 (skip)
// pass, while 0x2001, which sets a higher bit, fails.
bool alpha_layout_ok(uint32_t info) {
  const uint32_t alpha = info & 0x1f;
  return (info & ~0x1fu) == 0 && (alpha == kCGImageAlphaPremultipliedLast || alpha == kCGImageAlphaNoneSkipLast);
}

// Device rectangle of a user rectangle under an axis-aligned transform.
struct DeviceRect {
  double x0, y0, x1, y1;  // x0 < x1, y0 < y1
  bool mirror_x;          // the rectangle's left edge lands on the right
  bool first_row_at_max_y;
};

// Maps both corners and sorts them. Example: a=2, d=-2, ty=200 with rect (10,10,20,30) gives
// xa=20, xb=60, ya=180, yb=120, so x spans 20..60, y spans 120..180, and the image's first row
// lands at device y 120. An empty result returns false.
bool map_rect(const CGAffineTransform& t, CGRect r, DeviceRect* out) {
  if (t.b != 0.0 || t.c != 0.0) return false;  // rotations and shears are never asked for
  const double xa = t.a * r.origin.x + t.tx, xb = t.a * (r.origin.x + r.size.width) + t.tx;
  const double ya = t.d * r.origin.y + t.ty, yb = t.d * (r.origin.y + r.size.height) + t.ty;
  out->x0 = std::fmin(xa, xb);
  out->x1 = std::fmax(xa, xb);
  out->y0 = std::fmin(ya, yb);
  out->y1 = std::fmax(ya, yb);
  // The image's first row lies at the user rectangle's largest y (yb).
  out->first_row_at_max_y = yb >= ya;
  out->mirror_x = xb < xa;
  return out->x1 > out->x0 && out->y1 > out->y0;
}

}  // namespace

// Either a bitmap context over caller memory or a sink context; a sink context keeps data null, so
// CGBitmapContextCreateImage returns null for it.
struct CGContext {
  // Bitmap contexts.
  unsigned char* data = nullptr;
  size_t width = 0, height = 0, rowstride = 0;
  bool premultiplied = true;
  // Sink contexts.
  bool has_sink = false;
  kd19_cg_sink sink{};

  GState state;
  // Stack for Save/RestoreGState; a restore with nothing saved is ignored.
  std::vector<GState> saved;

  void draw_into_memory(const CGImage& image, const DeviceRect& d);
};

extern "C" {

CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name) {
  if (name != kCGColorSpaceGenericRGB) return nullptr;
  return new (std::nothrow) CGColorSpace{1};
}

CGColorSpaceRef CGColorSpaceCreateDeviceRGB(void) { return new (std::nothrow) CGColorSpace{1}; }

void CGColorSpaceRelease(CGColorSpaceRef space) {
  if (space != nullptr && --space->references == 0) delete space;
}

CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent, size_t bytesPerRow,
                                   CGColorSpaceRef space, uint32_t bitmapInfo) {
  // Example: width 100 needs bytesPerRow of at least 400; bytes beyond width x 4 in each row are
  // left untouched.
  if (data == nullptr || space == nullptr || width == 0 || height == 0 || bitsPerComponent != 8 ||
      bytesPerRow < width * 4 || !alpha_layout_ok(bitmapInfo))
    return nullptr;
  CGContext* c = new (std::nothrow) CGContext;
  if (c == nullptr) return nullptr;
  c->data = static_cast<unsigned char*>(data);
  c->width = width;
  c->height = height;
  c->rowstride = bytesPerRow;
  c->premultiplied = (bitmapInfo & 0x1f) == kCGImageAlphaPremultipliedLast;
  return c;
}

void* CGBitmapContextGetData(CGContextRef c) { return c != nullptr ? c->data : nullptr; }
size_t CGBitmapContextGetWidth(CGContextRef c) { return c != nullptr ? c->width : 0; }
size_t CGBitmapContextGetHeight(CGContextRef c) { return c != nullptr ? c->height : 0; }
size_t CGBitmapContextGetBytesPerRow(CGContextRef c) { return c != nullptr ? c->rowstride : 0; }

CGImageRef CGBitmapContextCreateImage(CGContextRef c) {
  if (c == nullptr || c->data == nullptr) return nullptr;
  CGImage* image = new (std::nothrow) CGImage;
  if (image == nullptr) return nullptr;
  image->width = c->width;
  image->height = c->height;
  image->premultiplied = c->premultiplied;
  image->rgba.resize(c->width * c->height * 4);
  for (size_t row = 0; row < c->height; ++row)
    std::memcpy(&image->rgba[row * c->width * 4], c->data + row * c->rowstride, c->width * 4);
  return image;
}

void CGContextRelease(CGContextRef c) { delete c; }

size_t CGImageGetWidth(CGImageRef image) { return image != nullptr ? image->width : 0; }
size_t CGImageGetHeight(CGImageRef image) { return image != nullptr ? image->height : 0; }
void CGImageRelease(CGImageRef image) { delete image; }

void CGContextSaveGState(CGContextRef c) {
  if (c != nullptr) c->saved.push_back(c->state);
}

void CGContextRestoreGState(CGContextRef c) {
  if (c == nullptr || c->saved.empty()) return;
  c->state = c->saved.back();
  c->saved.pop_back();
}

// Both prepend to the transform: the new operation acts on user space first.
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty) {
  if (c == nullptr) return;
  CGAffineTransform& t = c->state.ctm;
  // Folds the translation through the current matrix: after ScaleCTM(2,2), TranslateCTM(5,0) adds
  // 10 to tx, so the order of calls matters.
  t.tx += t.a * tx + t.c * ty;
  t.ty += t.b * tx + t.d * ty;
}

void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy) {
  if (c == nullptr) return;
  CGAffineTransform& t = c->state.ctm;
  // Scales the matrix columns and leaves tx and ty alone. Example: TranslateCTM(0,100) then
  // ScaleCTM(1,-1) maps user y=0 to device 100 and y=10 to 90.
  t.a *= sx;
  t.b *= sx;
  t.c *= sy;
  t.d *= sy;
}

CGAffineTransform CGContextGetCTM(CGContextRef c) {
  return c != nullptr ? c->state.ctm : CGAffineTransform{1, 0, 0, 1, 0, 0};
}

void CGContextSetInterpolationQuality(CGContextRef c, CGInterpolationQuality quality) {
  if (c != nullptr) c->state.quality = quality;
}

CGInterpolationQuality CGContextGetInterpolationQuality(CGContextRef c) {
  return c != nullptr ? c->state.quality : kCGInterpolationDefault;
}

void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image) {
  if (c == nullptr || image == nullptr || image->width == 0 || image->height == 0) return;
  DeviceRect d;
  if (!map_rect(c->state.ctm, rect, &d)) return;
  if (!c->has_sink) {
    c->draw_into_memory(*image, d);
    return;
  }
  const int w = static_cast<int>(image->width), h = static_cast<int>(image->height);
  const unsigned char* pixels = image->rgba.data();
  std::vector<unsigned char> mirrored;
  // The sink takes only a row-order flag, so a horizontal mirror is made here by reversing each
  // row into a copy: with w=3, copy column 0 takes source column 2.
  if (d.mirror_x) {
    mirrored.resize(image->rgba.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        std::memcpy(&mirrored[(static_cast<size_t>(y) * w + x) * 4],
                    &pixels[(static_cast<size_t>(y) * w + (w - 1 - x)) * 4], 4);
    pixels = mirrored.data();
  }
  c->sink.draw_image(c->sink.user, pixels, w, h, w * 4, CGRectMake(d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0),
                     d.first_row_at_max_y);
}

}  // extern "C"

// Nearest image pixel for every device pixel whose centre lies in the
// rectangle; memory row 0 is the device's top (largest y).
void CGContext::draw_into_memory(const CGImage& image, const DeviceRect& d) {
  const double dw = d.x1 - d.x0, dh = d.y1 - d.y0;
  // A pixel is drawn when its centre lies in [x0, x1): with x0=20 and x1=60, col0=ceil(19.5)=20
  // and col1=ceil(59.5)=60, covering columns 20 to 59.
  const long col0 = std::lround(std::ceil(d.x0 - 0.5)), col1 = std::lround(std::ceil(d.x1 - 0.5));
  const long up0 = std::lround(std::ceil(d.y0 - 0.5)), up1 = std::lround(std::ceil(d.y1 - 0.5));
  for (long up = up0 < 0 ? 0 : up0; up < up1 && up < static_cast<long>(height); ++up) {
    const double fy = (up + 0.5 - d.y0) / dh;  // 0 at the bottom edge
    // Flipped when the first row is at the top. Example: dh=60, image height 3, bottom device row:
    // fy is about 0.008, and 1-fy times 3 is 2.97, so row 2, the image's last.
    long iy = static_cast<long>(std::floor((d.first_row_at_max_y ? 1.0 - fy : fy) * image.height));
    if (iy < 0) iy = 0;
    if (iy >= static_cast<long>(image.height)) iy = static_cast<long>(image.height) - 1;
    // Device rows count up from the bottom while memory row 0 is the top, hence the flip.
    unsigned char* row = data + (height - 1 - static_cast<size_t>(up)) * rowstride;
    for (long col = col0 < 0 ? 0 : col0; col < col1 && col < static_cast<long>(width); ++col) {
      const double fx = (col + 0.5 - d.x0) / dw;
      long ix = static_cast<long>(std::floor((d.mirror_x ? 1.0 - fx : fx) * image.width));
      if (ix < 0) ix = 0;
      if (ix >= static_cast<long>(image.width)) ix = static_cast<long>(image.width) - 1;
      const unsigned char* s = &image.rgba[(static_cast<size_t>(iy) * image.width + ix) * 4];
      unsigned char* p = row + col * 4;
      const int a = image.premultiplied ? s[3] : 255;
      // Source-over with a premultiplied source: p = s + p x (255 - a) / 255, rounded. With a=128,
      // s=100, p=200: (200 x 127 + 127) / 255 = 100, so p becomes 200. Opaque images (a=255)
      // replace the pixel.
      for (int k = 0; k < 3; ++k) p[k] = static_cast<unsigned char>(s[k] + (p[k] * (255 - a) + 127) / 255);
      p[3] = static_cast<unsigned char>(a + (p[3] * (255 - a) + 127) / 255);
    }
  }
}

CGContextRef kd19_cg_context_create_with_sink(const kd19_cg_sink& sink) {
  // A sink without draw_image has nowhere to send images, so it is refused.
  if (sink.draw_image == nullptr) return nullptr;
  CGContext* c = new (std::nothrow) CGContext;
  if (c == nullptr) return nullptr;
  c->has_sink = true;
  c->sink = sink;
  return c;
}
