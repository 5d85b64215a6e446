// Stand-in platform members of AFX_engine for toolkit tests.
#include "AFX_engine.h"

AFX_engine::AFX_engine() {
  // Every window starts at scale 1 until a test sets another.
  for (float& s : standin_scale) s = 1.0f;
  // The gamma table is built here, so get_gamma_table returns the values the raster tests expect
  // as soon as the engine exists.
  afx_build_gamma_table();
}

AFX_engine::~AFX_engine() = default;

float AFX_engine::afx_get_scale_factor(int window) {
  ++standin_scale_queries;
  // The query is counted before the range check, so out-of-range windows count too and get 1.0
  // without touching the array.
  if (window < 0 || window >= 255) return 1.0f;
  return standin_scale[window];
}

void AFX_engine::standin_set_scale_factor(int window, float scale) {
  // Out-of-range windows are ignored.
  if (window >= 0 && window < 255) standin_scale[window] = scale;
}

void AFX_engine::afx_queue_afx_draw_area_fixed(int window, int x, int y, int width, int height) {
  // Only the first 64 requests are kept, but the count keeps rising, so a test can see that
  // requests were dropped.
  if (standin_queue_count < 64) standin_queued[standin_queue_count] = {window, x, y, width, height};
  ++standin_queue_count;
}

#if defined(KD19_OS_MACOS)
#include "afx_pixmap.h"

namespace {
// The pixmap seen as a pixbuf: the same leading fields, 4 bytes a pixel.
afx_pixbuf as_pixbuf(afx_pixmap* p) {
  // Zero-initialised, so extra stays null and every field not set below is zero. The data pointer
  // is shared, so operations on the result write straight into the pixmap's buffer.
  afx_pixbuf b{};
  b.width = static_cast<int32_t>(p->width);
  b.height = static_cast<int32_t>(p->height);
  b.rowstride = static_cast<int32_t>(p->rowstride);
  b.data = p->data;
  return b;
}
}  // namespace

void AFX_engine::afx_draw_pixbuf_fixed(afx_pixmap* dst, afx_pixbuf* src, int sx, int sy, int dx, int dy, int w, int h) {
  afx_pixbuf d = as_pixbuf(dst);
  afx_combine_pixbuf_fixed(src, &d, sx, sy, dx, dy, w, h);
}

void AFX_engine::afx_blit_pixbuf_fixed(afx_pixmap* dst, afx_pixbuf* src, int sx, int sy, int dx, int dy, int w, int h) {
  afx_pixbuf d = as_pixbuf(dst);
  afx_pixbuf_copy(src, &d, sx, sy, dx, dy, w, h);
}

void AFX_engine::draw_masked_thin_wu_line_to_drawable(afx_pixmap* dst, float x0, float y0, float x1, float y1,
                                                      float clip_x, float clip_y, float clip_w, float clip_h, int r,
                                                      int g, int b, int alpha) {
  afx_pixbuf d = as_pixbuf(dst);
  draw_masked_thin_wu_line_to_pixbuf(&d, x0, y0, x1, y1, clip_x, clip_y, clip_w, clip_h, r, g, b, alpha);
}
#endif
