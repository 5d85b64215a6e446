/*
 * Clamps control values and carries out the clipped rectangle transfers that every control uses.
 * Each transfer first clips the source and destination rectangle against both images, then hands
 * the remainder to the engine's copy or blend; on macOS these are the blit and draw calls, which
 * take the destination first. Erasing is a blend on macOS and an opaque copy elsewhere.
 */
#include "afx_control_blit.h"

#include <algorithm>
#include <cmath>

float afx_control_value(float value) {
  // NaN is tested first because every comparison with NaN is false, so it would otherwise pass the
  // clamps unchanged.
  if (std::isnan(value) || value < 0.0f) return 0.0f;
  return value > 99.0f ? 99.0f : value;
}

namespace {

// One axis of the clip: both starts moved past any negative coordinate, the
// length cut at both images' far edges.
void clip_axis(int src_len, int dst_len, int* s, int* d, int* len) {
  // Example: s -3, d 10, len 20 becomes s 0, d 13, len 17, so both images move by the same amount.
  if (*s < 0) {
    *d -= *s;
    *len += *s;
    *s = 0;
  }
  if (*d < 0) {
    *s -= *d;
    *len += *d;
    *d = 0;
  }
  *len = std::min({*len, src_len - *s, dst_len - *d});
}

int target_width(const afx_control_target* t) { return static_cast<int>(t->width); }
int target_height(const afx_control_target* t) { return static_cast<int>(t->height); }

// Clips against both images; false when there is nothing to do.
bool clip(const afx_pixbuf* src, const afx_control_target* dst, int* sx, int* sy, int* dx, int* dy, int* w, int* h) {
  // A missing image or pixel buffer makes the transfer a no-op.
  if (src == nullptr || dst == nullptr || src->data == nullptr || dst->data == nullptr) return false;
  return afx_clip_blit(src->width, src->height, target_width(dst), target_height(dst), sx, sy, dx, dy, w, h);
}

}  // namespace

bool afx_clip_blit(int src_w, int src_h, int dst_w, int dst_h, int* sx, int* sy, int* dx, int* dy, int* w, int* h) {
  // Empty or negative rectangles are rejected before any clipping arithmetic.
  if (*w <= 0 || *h <= 0) return false;
  clip_axis(src_w, dst_w, sx, dx, w);
  clip_axis(src_h, dst_h, sy, dy, h);
  return *w > 0 && *h > 0;
}

void afx_control_copy(AFX_engine* engine, afx_pixbuf* src, afx_control_target* dst, int sx, int sy, int dx, int dy,
                      int w, int h) {
  if (!clip(src, dst, &sx, &sy, &dx, &dy, &w, &h)) return;
#if defined(KD19_OS_MACOS)
  engine->afx_blit_pixbuf_fixed(dst, src, sx, sy, dx, dy, w, h);
#else
  engine->afx_pixbuf_copy(src, dst, sx, sy, dx, dy, w, h);
#endif
}

void afx_control_blend(AFX_engine* engine, afx_pixbuf* src, afx_control_target* dst, int sx, int sy, int dx, int dy,
                       int w, int h) {
  if (!clip(src, dst, &sx, &sy, &dx, &dy, &w, &h)) return;
#if defined(KD19_OS_MACOS)
  engine->afx_draw_pixbuf_fixed(dst, src, sx, sy, dx, dy, w, h);
#else
  engine->afx_combine_pixbuf_fixed(src, dst, sx, sy, dx, dy, w, h);
#endif
}

void afx_control_erase(AFX_engine* engine, afx_pixbuf* panel, afx_control_target* dst, int sx, int sy, int dx, int dy,
                       int w, int h) {
#if defined(KD19_OS_MACOS)
  afx_control_blend(engine, panel, dst, sx, sy, dx, dy, w, h);
#else
  afx_control_copy(engine, panel, dst, sx, sy, dx, dy, w, h);
#endif
}
