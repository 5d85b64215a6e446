// Decoding of embedded GdkPixdata streams: only complete, self-consistent raw
// RGBA streams are accepted; pixels are used in place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "afx_pixbuf.h"
#include "pixdata_builder.h"

namespace {

// Lets a case hand the decoder only a prefix of a stream, so every truncation reuses one valid
// stream.
struct RejectCase {
  const char* name;
  std::vector<unsigned char> stream;
  std::size_t length;  // bytes handed to the decoder (<= stream.size())
};

std::vector<unsigned char> header_only(PixdataHeader h) { return make_pixdata(h, 0); }

std::vector<RejectCase> reject_cases() {
  // 3 × 2 pixels at stride 12 give a 24-byte header and 24 pixel bytes, 48 in all, so length 47 is
  // one byte short.
  const auto ok = make_valid_pixdata(3, 2);  // 24 + 24 bytes
  auto bad_magic = ok;
  bad_magic[3] = 'X';
  // T is the type word make_valid_pixdata writes, the one accepted here. The rle, rgb and 16-bit
  // cases each change one byte of it.
  const uint32_t T = 0x01010002u;
  // The wrap cases are built so that a check done in 32 bits would pass. Width 0x40000001 gives 4
  // × w = 0x100000004, which wraps to 4, the stated rowstride. Rowstride 0x10000 × height 0x10000
  // wraps to 0, which matches a length of 24 + 0.
  return {
      {"empty", ok, 0},
      {"3 bytes", ok, 3},
      {"4 bytes", ok, 4},
      {"23 bytes", ok, 23},
      {"header only", ok, 24},
      {"one byte short", ok, ok.size() - 1},
      {"bad magic", bad_magic, bad_magic.size()},
      {"rle type", make_pixdata({48, 0x02010002u, 12, 3, 2}, 24), 48},
      {"rgb type", make_pixdata({42, 0x01010001u, 9, 3, 2}, 18), 42},
      {"16-bit samples", make_pixdata({48, 0x01020002u, 12, 3, 2}, 24), 48},
      {"zero type", make_pixdata({48, 0, 12, 3, 2}, 24), 48},
      {"zero width", header_only({24, T, 0, 0, 2}), 24},
      {"zero height", header_only({24, T, 12, 3, 0}), 24},
      {"huge width", header_only({24, T, 0xFFFFFFFCu, 0x80000000u, 1}), 24},
      {"huge height", header_only({24, T, 4, 1, 0x80000000u}), 24},
      {"rowstride below 4w", make_pixdata({46, T, 11, 3, 2}, 22), 46},
      {"4w wraps 32 bits", header_only({24 + 4, T, 4, 0x40000001u, 1}), 28},
      {"rowstride x height wraps 32 bits", header_only({24, T, 0x10000u, 0x4000u, 0x10000u}), 24},
      {"rowstride over int", header_only({24, T, 0x80000000u, 1, 1}), 24},
      {"length field short", make_pixdata({47, T, 12, 3, 2}, 24), 48},
      {"length field long", make_pixdata({49, T, 12, 3, 2}, 25), 49},
      {"length field zero", make_pixdata({0, T, 12, 3, 2}, 24), 48},
  };
}

TEST(PixbufDecode, RejectsEverythingButACompleteRawRgbaStream) {
  // Every rejection must return null and print a line that starts with the function name; rfind at
  // position 0 is a starts-with test.
  for (const auto& c : reject_cases()) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    afx_pixbuf* p = afx_pixbuf_new_from_inline(c.stream.data(), c.length, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(out.rfind("afx_pixbuf_new_from_inline - ", 0), 0u) << out;
    // If a stream were wrongly accepted, it is still freed here.
    afx_pixbuf_destroy(p);
  }
}

TEST(PixbufDecode, NullStreamIsRejected) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(afx_pixbuf_new_from_inline(nullptr, 100, 0), nullptr);
  EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
}

TEST(PixbufDecode, BadMagicPrintsTheKnownLine) {
  auto s = make_valid_pixdata(1, 1);
  // Changing only the first magic byte must print exactly this line, newline included.
  s[0] = 'g';
  testing::internal::CaptureStdout();
  EXPECT_EQ(afx_pixbuf_new_from_inline(s.data(), s.size(), 0), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "afx_pixbuf_new_from_inline - pixbuf is not a pixbuf test failed\n");
}

struct AcceptCase {
  const char* name;
  uint32_t w, h, rowstride;
  std::size_t extra_bytes;  // buffer longer than the stream
  std::size_t offset;       // start at an odd address inside a larger buffer
};

TEST(PixbufDecode, AcceptsConsistentStreamsInPlace) {
  const AcceptCase cases[] = {
      {"1x1", 1, 1, 4, 0, 0},          {"exact 3x2", 3, 2, 12, 0, 0},          {"one byte over", 3, 2, 12, 1, 0},
      {"odd address", 5, 3, 20, 0, 1}, {"rowstride above 4w", 3, 2, 16, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = make_valid_pixdata(c.w, c.h, c.rowstride);
    // The stream sits after offset filler bytes and before extra_bytes more, so the decoder sees a
    // start at any address and data past the stream's end.
    std::vector<unsigned char> buf(c.offset, 0xEE);
    buf.insert(buf.end(), s.begin(), s.end());
    buf.resize(buf.size() + c.extra_bytes, 0xEE);
    const unsigned char* stream = buf.data() + c.offset;
    // The length passed also covers the trailing filler, so accepting it shows the decoder takes a
    // buffer longer than the stream's length field.
    afx_pixbuf* p = afx_pixbuf_new_from_inline(stream, buf.size() - c.offset, 7);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, static_cast<int>(c.w));
    EXPECT_EQ(p->height, static_cast<int>(c.h));
    EXPECT_EQ(p->rowstride, static_cast<int>(c.rowstride));
    EXPECT_EQ(p->data, stream + 24);  // used in place, not copied
    EXPECT_EQ(p->extra, nullptr);
    EXPECT_EQ(p->window, 7);
    // For the stride-16 case, the last alpha below is byte 24 + 16 + 8 + 3 = 51, four bytes past
    // the 47 that packed rows would give.
    EXPECT_FALSE(p->owns_data);
    // The last pixel's alpha sits where the header's rowstride puts it.
    EXPECT_EQ(afx_pixbuf_pixel(p, c.w - 1, c.h - 1)[3], s[24 + (c.h - 1) * c.rowstride + 4 * (c.w - 1) + 3]);
    afx_pixbuf_destroy(p);
  }
}

}  // namespace
