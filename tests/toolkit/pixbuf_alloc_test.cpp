// Allocated images, clearing and destruction.
#include <gtest/gtest.h>

#include <climits>

#include "afx_pixbuf.h"
#include "pixdata_builder.h"

namespace {

// Reads every pixel through afx_pixbuf_pixel, so only the 4 × width bytes of each row are checked
// and any row padding is not; an ASSERT failure returns from this helper at the first wrong pixel,
// not from the test.
void expect_opaque_black(afx_pixbuf* p) {
  for (int y = 0; y < p->height; ++y)
    for (int x = 0; x < p->width; ++x) {
      const unsigned char* px = afx_pixbuf_pixel(p, x, y);
      ASSERT_EQ(px[0] | px[1] | px[2], 0) << x << "," << y;
      ASSERT_EQ(px[3], 255) << x << "," << y;
    }
}

TEST(PixbufAlloc, AllocatesOpaqueBlackWithRowstride4w) {
  afx_pixbuf* p = afx_pixbuf_new_with_allocation(3, 2, 5);
  ASSERT_NE(p, nullptr);
  // Rows are packed at 4 bytes a pixel × width 3 = 12, so the pixels take 12 × 2 = 24 bytes.
  EXPECT_EQ(p->rowstride, 12);
  EXPECT_EQ(p->window, 5);
  EXPECT_EQ(p->extra, nullptr);
  EXPECT_TRUE(p->owns_data);
  expect_opaque_black(p);
  afx_pixbuf_reparent(p, 9);
  EXPECT_EQ(p->window, 9);
  afx_pixbuf_destroy_with_allocation(p);
}

TEST(PixbufAlloc, RefusesEmptyNegativeAndOverflowingSizes) {
  // Zero and negative sizes are refused. So are sizes whose row bytes leave int: 4 × INT_MAX, and
  // 4 × 0x20000000 = 0x80000000, one past INT_MAX.
  const int sizes[][2] = {{0, 1}, {1, 0}, {-1, 5}, {5, -1}, {INT_MIN, 1}, {INT_MAX, 1}, {0x20000000, 2}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1]);
    EXPECT_EQ(afx_pixbuf_new_with_allocation(s[0], s[1], 0), nullptr);
  }
}

TEST(PixbufAlloc, InitClearsOwnedImagesByRowstride) {
  // An owned image whose rows are further apart than 4 x width: the padding
  // between rows must stay untouched and every pixel must be cleared.
  afx_pixbuf* p = afx_pixbuf_new_with_allocation(4, 3, 0);  // 48 bytes: room for 2 x 3 at stride 16
  ASSERT_NE(p, nullptr);
  // 0x55 marks every byte, so cleared pixels and untouched padding can be told apart afterwards.
  for (int i = 0; i < 48; ++i) p->data[i] = 0x55;
  // Narrowing to 2 pixels at stride 16 leaves bytes 8 to 15 of each row as padding that init must
  // skip.
  p->width = 2;
  p->rowstride = 16;
  ASSERT_TRUE(afx_pixbuf_init(p));
  expect_opaque_black(p);
  for (int y = 0; y < 3; ++y)
    for (int b = 8; b < 16; ++b) EXPECT_EQ(p->data[y * 16 + b], 0x55) << y << "," << b;
  afx_pixbuf_destroy_with_allocation(p);
}

TEST(PixbufAlloc, InitAllocatesMissingPixels) {
  afx_pixbuf* p = afx_pixbuf_new_with_allocation(1, 1, 0);
  ASSERT_NE(p, nullptr);
  afx_pixbuf_destroy_with_allocation(p);
  // A zeroed record has null data, so init allocates the pixels itself and derives the rowstride,
  // 4 × 5 = 20.
  auto* q = static_cast<afx_pixbuf*>(calloc(1, sizeof(afx_pixbuf)));
  q->width = 5;
  q->height = 4;
  ASSERT_TRUE(afx_pixbuf_init(q));
  EXPECT_EQ(q->rowstride, 20);
  expect_opaque_black(q);
  afx_pixbuf_destroy_with_allocation(q);

  auto* empty = static_cast<afx_pixbuf*>(calloc(1, sizeof(afx_pixbuf)));
  EXPECT_FALSE(afx_pixbuf_init(empty));  // 0 x 0: nothing to allocate
  EXPECT_EQ(empty->data, nullptr);
  afx_pixbuf_destroy(empty);
  EXPECT_FALSE(afx_pixbuf_init(nullptr));
}

TEST(PixbufAlloc, DecodedImagesAreNeverWrittenOrFreed) {
  const auto s = make_valid_pixdata(2, 2);
  const auto before = s;
  afx_pixbuf* p = afx_pixbuf_new_from_inline(s.data(), s.size(), 0);
  ASSERT_NE(p, nullptr);
  // A decoded image's pixels point into the caller's stream, so init refuses to clear them. The
  // copy taken before lets both checks prove the stream bytes never change.
  EXPECT_FALSE(afx_pixbuf_init(p));
  EXPECT_EQ(s, before);
  afx_pixbuf_destroy_with_allocation(p);  // frees only the record
  EXPECT_EQ(s, before);
}

TEST(PixbufAlloc, DestroyFreesExtraAndAcceptsNull) {
  afx_pixbuf* p = afx_pixbuf_new_with_allocation(2, 2, 0);
  ASSERT_NE(p, nullptr);
  p->extra = malloc(16);  // leak checkers catch a missed free
  afx_pixbuf_destroy_with_allocation(p);
  // Both destroy functions accept a null pointer.
  afx_pixbuf_destroy(nullptr);
  afx_pixbuf_destroy_with_allocation(nullptr);
}

}  // namespace
