// The embedded images: every stream is a raw RGBA GdkPixdata stream of the
// listed size whose pixels keep the rules the drawing code relies on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "afx_pixbuf.h"
#include "kd19_resources.h"

namespace {

uint32_t be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct View {
  int width = 0, height = 0, stride = 0;
  const unsigned char* pixels = nullptr;
  const unsigned char* at(int x, int y) const { return pixels + y * stride + x * 4; }
  int alpha(int x, int y) const { return at(x, y)[3]; }
};

// Decodes the stream with the toolkit's decoder (which rejects anything but a
// complete raw RGBA stream) and checks what the drawing code assumes on top:
// rows of exactly 4 x width bytes and no bytes beyond the last row.
::testing::AssertionResult decode(const kd19_image_entry& e, View* v) {
  afx_pixbuf* p = afx_pixbuf_new_from_inline(e.data, *e.len, 0);
  if (!p) return ::testing::AssertionFailure() << e.name << ": the decoder refuses the stream";
  v->width = p->width;
  v->height = p->height;
  v->stride = p->rowstride;
  v->pixels = p->data;
  const bool points_in_place = p->data == e.data + AFX_PIXDATA_HEADER_LENGTH;
  afx_pixbuf_destroy(p);
  if (!points_in_place) return ::testing::AssertionFailure() << e.name << ": pixels were copied";
  if (v->stride != 4 * v->width) return ::testing::AssertionFailure() << e.name << ": stride " << v->stride;
  if (*e.len != AFX_PIXDATA_HEADER_LENGTH + size_t(v->stride) * v->height)
    return ::testing::AssertionFailure() << e.name << ": " << *e.len << " bytes";
  return ::testing::AssertionSuccess();
}

const kd19_image_entry* find(const char* name) {
  for (int i = 0; i < kd19_image_count; i++)
    if (std::strcmp(kd19_image_table[i].name, name) == 0) return &kd19_image_table[i];
  return nullptr;
}

TEST(Resources, EveryStreamIsRawRgbaOfTheListedSize) {
  ASSERT_GT(kd19_image_count, 0);
  for (int i = 0; i < kd19_image_count; i++) {
    const kd19_image_entry& e = kd19_image_table[i];
    SCOPED_TRACE(e.name);
    ASSERT_GT(e.frames, 0);
    EXPECT_EQ(e.height % e.frames, 0);
    if (e.rule == kd19_image_rule::png) {
      static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
      ASSERT_GE(*e.len, 24u);
      EXPECT_EQ(std::memcmp(e.data, sig, 8), 0);
      EXPECT_EQ(std::memcmp(e.data + 12, "IHDR", 4), 0);
      EXPECT_EQ(int(be32(e.data + 16)), e.width);
      EXPECT_EQ(int(be32(e.data + 20)), e.height);
      continue;
    }
    View v;
    ASSERT_TRUE(decode(e, &v));
    EXPECT_EQ(v.width, e.width);
    EXPECT_EQ(v.height, e.height);
  }
}

// The sizes and frame stacking the editors' layout draws with. The three
// position switch is as wide as the 86-pixel controls that show it, so that
// no control reads past its image.
TEST(Resources, ListMatchesThePanelLayout) {
  const struct {
    const char* name;
    int width, height, frames;
  } want[] = {
      {"front_panel", 662, 346, 1},         {"bypass_switch", 25, 52, 2},
      {"meter_sel_switch", 86, 255, 3},     {"in_gain_control", 112, 2352, 21},
      {"threshold_control", 112, 4368, 39}, {"time_const_control", 86, 510, 6},
      {"meter_background", 158, 158, 1},    {"power_lamp", 36, 72, 2},
      {"preset_button_status", 32, 32, 2},  {"preset_button_save", 32, 32, 2},
      {"preset_button_load", 32, 32, 2},    {"preset_button_left", 32, 32, 2},
      {"preset_button_right", 32, 32, 2},   {"power_button", 32, 32, 2},
      {"status_button_wide", 64, 32, 2},    {"logo", 64, 64, 1},
      {"editor_icon", 32, 32, 1},           {"browser_icon", 32, 32, 1},
      {"installer_icon", 64, 64, 1},        {"installer_background", 600, 336, 1},
      {"installer_splash", 600, 400, 1},    {"desktop_icon", 48, 48, 1},
  };
  for (const auto& w : want) {
    SCOPED_TRACE(w.name);
    const kd19_image_entry* e = find(w.name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->width, w.width);
    EXPECT_EQ(e->height, w.height);
    EXPECT_EQ(e->frames, w.frames);
  }
}

bool all_opaque(const View& v) {
  for (int y = 0; y < v.height; y++)
    for (int x = 0; x < v.width; x++)
      if (v.alpha(x, y) != 255) return false;
  return true;
}

TEST(Resources, PanelAndBackgroundsAreOpaque) {
  for (int i = 0; i < kd19_image_count; i++) {
    const kd19_image_entry& e = kd19_image_table[i];
    if (e.rule != kd19_image_rule::panel && e.rule != kd19_image_rule::opaque) continue;
    SCOPED_TRACE(e.name);
    View v;
    ASSERT_TRUE(decode(e, &v));
    EXPECT_TRUE(all_opaque(v));
    if (e.rule == kd19_image_rule::panel) {
      // The banner's lower edge covers row 0: nothing may be drawn there.
      for (int x = 1; x < v.width; x++) ASSERT_EQ(std::memcmp(v.at(x, 0), v.at(0, 0), 4), 0) << "x " << x;
    }
  }
}

// Controls are blended onto the panel frame by frame: each frame needs a clear
// surround, something drawn, and must differ from its neighbour.
TEST(Resources, ControlFramesHaveTransparentSurroundings) {
  for (int i = 0; i < kd19_image_count; i++) {
    const kd19_image_entry& e = kd19_image_table[i];
    if (e.rule != kd19_image_rule::control) continue;
    SCOPED_TRACE(e.name);
    View v;
    ASSERT_TRUE(decode(e, &v));
    const int fh = v.height / e.frames;
    for (int k = 0; k < e.frames; k++) {
      SCOPED_TRACE("frame " + std::to_string(k));
      const int top = k * fh, bottom = top + fh - 1;
      int border = 0, solid = 0;
      for (int x = 0; x < v.width; x++) border += v.alpha(x, top) + v.alpha(x, bottom);
      for (int y = top; y <= bottom; y++) border += v.alpha(0, y) + v.alpha(v.width - 1, y);
      for (int y = top; y <= bottom; y++)
        for (int x = 0; x < v.width; x++) solid += v.alpha(x, y) == 255;
      EXPECT_EQ(border, 0);
      EXPECT_GT(solid, v.width * fh / 10);
      if (k > 0) {
        EXPECT_NE(std::memcmp(v.at(0, top - fh), v.at(0, top), size_t(fh) * v.stride), 0);
      }
    }
  }
}

// The meter draws its needle over the face and repaints the needle's box from
// the face image by plain copy: that box must be opaque. The faces of the two
// meters overlap by four rows, so those rows are see-through, and the cover
// plate hides the needle's foot from row 94 down, pivot (77, 109) included.
TEST(Resources, MeterFaceKeepsTheNeedleRules) {
  const kd19_image_entry* e = find("meter_background");
  ASSERT_NE(e, nullptr);
  View v;
  ASSERT_TRUE(decode(*e, &v));
  ASSERT_EQ(v.width, 158);
  ASSERT_EQ(v.height, 158);
  for (int x = 0; x < 158; x++)
    for (int y : {0, 1, 2, 3, 154, 155, 156, 157}) ASSERT_EQ(v.alpha(x, y), 0) << x << "," << y;
  for (int y = 4; y < 98; y++)
    for (int x = 8; x < 150; x++) ASSERT_EQ(v.alpha(x, y), 255) << x << "," << y;
  // Plate: opaque and dark around the pivot, and unlike the face just above.
  for (int y = 94; y < 124; y++)
    for (int x = 40; x < 115; x++) ASSERT_EQ(v.alpha(x, y), 255) << x << "," << y;
  const unsigned char* pivot = v.at(77, 109);
  EXPECT_LT(pivot[0] + pivot[1] + pivot[2], 3 * 80);
  const unsigned char* face = v.at(77, 60);
  EXPECT_GT(face[0] + face[1] + face[2], 3 * 160);
}

}  // namespace
