// Our CoreGraphics: bitmap contexts, images taken from them, the transform
// and CGContextDrawImage over memory, and the sink of a view's surface.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "kd19_CoreGraphics.h"
#include "kd19_cg_sink.h"

namespace {

using Px = std::array<int, 4>;

struct Bitmap {
  int w, h;
  std::vector<unsigned char> mem;
  CGContextRef ctx = nullptr;
  Bitmap(int width, int height, unsigned char fill = 0) : w(width), h(height), mem(width * height * 4, fill) {
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    ctx = CGBitmapContextCreate(mem.data(), w, h, 8, w * 4, space, kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(space);
  }
  ~Bitmap() { CGContextRelease(ctx); }
  Px at(int x, int y) const {
    const unsigned char* p = &mem[(y * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  void set(int x, int y, Px c) {
    for (int i = 0; i < 4; ++i) mem[(y * w + x) * 4 + i] = static_cast<unsigned char>(c[i]);
  }
};

TEST(CoreGraphics, ColourSpacesAndBitmapContextsRefuseWhatTheyCannotDraw) {
  EXPECT_NE(kCGColorSpaceGenericRGB, nullptr);
  CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(CGColorSpaceCreateWithName(nullptr), nullptr);
  unsigned char mem[64];
  struct {
    size_t w, h, bpc, bpr;
    uint32_t info;
    bool ok;
  } cases[] = {
      {4, 4, 8, 16, kCGImageAlphaPremultipliedLast, true},   {4, 4, 8, 16, kCGImageAlphaNoneSkipLast, true},
      {4, 4, 8, 12, kCGImageAlphaPremultipliedLast, false},  // row too short
      {4, 4, 16, 32, kCGImageAlphaPremultipliedLast, false}, {4, 4, 8, 16, kCGImageAlphaPremultipliedFirst, false},
      {0, 4, 8, 16, kCGImageAlphaPremultipliedLast, false}};
  for (const auto& c : cases) {
    CGContextRef ctx = CGBitmapContextCreate(mem, c.w, c.h, c.bpc, c.bpr, space, c.info);
    EXPECT_EQ(ctx != nullptr, c.ok) << c.w << " " << c.bpr << " " << c.info;
    if (ctx != nullptr) {
      EXPECT_EQ(CGBitmapContextGetData(ctx), mem);
      EXPECT_EQ(CGBitmapContextGetBytesPerRow(ctx), c.bpr);
    }
    CGContextRelease(ctx);
  }
  EXPECT_EQ(CGBitmapContextCreate(mem, 4, 4, 8, 16, nullptr, kCGImageAlphaPremultipliedLast), nullptr);
  CGColorSpaceRelease(space);
}

// The image is a copy: drawing into the context afterwards does not change it.
TEST(CoreGraphics, ImageCopiesTheContextsPixels) {
  Bitmap src(2, 2);
  src.set(0, 0, {10, 20, 30, 255});
  CGImageRef image = CGBitmapContextCreateImage(src.ctx);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CGImageGetWidth(image), 2u);
  src.set(0, 0, {99, 99, 99, 255});
  Bitmap dst(2, 2);
  CGContextDrawImage(dst.ctx, CGRectMake(0, 0, 2, 2), image);
  EXPECT_EQ(dst.at(0, 0), (Px{10, 20, 30, 255}));
  CGImageRelease(image);
}

// Device space has y upwards: the image's first row lands in the highest
// device row, which is memory row 0. A flip turns it over; restoring the
// state undoes the transform; scaling repeats pixels.
TEST(CoreGraphics, DrawImageFollowsTheTransform) {
  Bitmap src(2, 2);
  src.set(0, 0, {1, 0, 0, 255});
  src.set(1, 0, {2, 0, 0, 255});
  src.set(0, 1, {3, 0, 0, 255});
  src.set(1, 1, {4, 0, 0, 255});
  CGImageRef image = CGBitmapContextCreateImage(src.ctx);

  Bitmap plain(4, 4);
  CGContextDrawImage(plain.ctx, CGRectMake(0, 0, 4, 4), image);
  const int want_plain[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(plain.at(x, y)[0], want_plain[y][x]) << x << "," << y;

  Bitmap flipped(4, 4);
  CGContextSaveGState(flipped.ctx);
  CGContextTranslateCTM(flipped.ctx, 0, 4);
  CGContextScaleCTM(flipped.ctx, 1, -1);
  CGContextDrawImage(flipped.ctx, CGRectMake(1, 0, 2, 2), image);  // user y down from the top
  CGContextRestoreGState(flipped.ctx);
  // The first row stays at the largest user y, the lower edge of the
  // rectangle in this y-down space: the image shows upside down.
  EXPECT_EQ(flipped.at(1, 1)[0], 1);
  EXPECT_EQ(flipped.at(2, 1)[0], 2);
  EXPECT_EQ(flipped.at(1, 0)[0], 3);
  EXPECT_EQ(flipped.at(0, 0)[0], 0);
  EXPECT_EQ(flipped.at(1, 2)[0], 0);
  const CGAffineTransform t = CGContextGetCTM(flipped.ctx);
  EXPECT_EQ(t.d, 1.0);
  EXPECT_EQ(t.ty, 0.0);
  CGImageRelease(image);
}

TEST(CoreGraphics, PremultipliedSourceOverAndClippingAtTheEdges) {
  Bitmap src(1, 1);
  src.set(0, 0, {50, 0, 0, 128});  // premultiplied
  CGImageRef image = CGBitmapContextCreateImage(src.ctx);
  Bitmap dst(2, 2, 200);
  CGContextDrawImage(dst.ctx, CGRectMake(-1, -1, 2, 2), image);  // only the lower-left pixel
  EXPECT_EQ(dst.at(0, 1), (Px{150, 100, 100, 228}));             // 200 x 127 / 255 = 100 under it
  EXPECT_EQ(dst.at(1, 1), (Px{200, 200, 200, 200}));
  EXPECT_EQ(dst.at(0, 0), (Px{200, 200, 200, 200}));
  CGImageRelease(image);
}

struct SinkRecord {
  int calls = 0;
  int width = 0, height = 0;
  CGRect rect{};
  bool first_row_at_max_y = false;
  unsigned char first[4] = {};
};

TEST(CoreGraphics, SinkGetsTheImageAndItsRectangleInSinkSpace) {
  SinkRecord rec;
  kd19_cg_sink sink{[](void* user, const unsigned char* rgba, int w, int h, int, CGRect rect, bool top) {
                      auto* r = static_cast<SinkRecord*>(user);
                      ++r->calls;
                      r->width = w;
                      r->height = h;
                      r->rect = rect;
                      r->first_row_at_max_y = top;
                      for (int i = 0; i < 4; ++i) r->first[i] = rgba[i];
                    },
                    &rec};
  CGContextRef ctx = kd19_cg_context_create_with_sink(sink);
  ASSERT_NE(ctx, nullptr);
  Bitmap src(3, 2);
  src.set(0, 0, {7, 8, 9, 255});
  CGImageRef image = CGBitmapContextCreateImage(src.ctx);
  CGContextTranslateCTM(ctx, 0, 2 * 10 + 20);
  CGContextScaleCTM(ctx, 1, -1);
  CGContextDrawImage(ctx, CGRectMake(5, 10, 30, 20), image);
  EXPECT_EQ(rec.calls, 1);
  EXPECT_EQ(rec.width, 3);
  EXPECT_EQ(rec.height, 2);
  EXPECT_EQ(rec.rect.origin.x, 5);
  EXPECT_EQ(rec.rect.origin.y, 10);
  EXPECT_EQ(rec.rect.size.width, 30);
  EXPECT_EQ(rec.rect.size.height, 20);
  EXPECT_FALSE(rec.first_row_at_max_y);  // flipped: the first row at y = 10
  EXPECT_EQ(rec.first[0], 7);
  CGImageRelease(image);
  CGContextRelease(ctx);
}

}  // namespace
