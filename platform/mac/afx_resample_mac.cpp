// The three scaled copies of one pixmap into another: two-pass Catmull-Rom
// (what the views use), the same in one pass, and bilinear. All integer
// fixed point: positions in 16.16, fractions and weights in 8.8.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "AFX_engine.h"

namespace {

// Catmull-Rom (a = -0.5) weight for a distance of d / 256 pixels, d >= 0.
int kernel(int d) {
  // t2 is d²/256 and t3 is d³/65536, both in 8.8 like d. For d = 128 the first branch gives 48 -
  // 160 + 256 = 144, which is 0.5625.
  const unsigned t2 = (static_cast<unsigned>(d) * static_cast<unsigned>(d)) >> 8;
  const int t3 = static_cast<int>((t2 * static_cast<unsigned>(d)) >> 8);
  if (d <= 255) return ((384 * t3) >> 8) + ((-640 * static_cast<int>(t2)) >> 8) + 256;
  // At d = 256 both branches give 0, so the two pieces meet; distances of 512 and above weigh
  // nothing.
  if (d <= 511) return ((-128 * t3) >> 8) + ((-1024 * d) >> 8) + static_cast<int>((640u * t2) >> 8) + 512;
  return 0;
}

// The distance from tap t to the sample point t·256 - f. With f = 128 the four taps weigh -16,
// 144, 144 and -16, which sum to 256.
int tap_weight(int t, int f) { return kernel(std::abs(256 * t - f)); }

// s is a sum of weight x 256 x value, so s / n is a value in 8.8. The negative lobes can
// overshoot, so the result is clamped to 0..255, and 65280 is 255 << 8.
int normalise(int64_t s, int64_t n) {
  if (n == 0) return 0;
  const int64_t q = s / n;
  if (q < 0) return 0;
  if (q > 65280) return 255;
  return static_cast<int>(q >> 8);
}

// No bounds check: callers clamp their coordinates first.
unsigned char* pixel(afx_pixmap* p, int x, int y) {
  return p->data + static_cast<size_t>(y) * p->rowstride + static_cast<size_t>(x) * 4;
}

// The destination pixels written, relative to (ox, oy): columns u0 ... u1 - 1,
// rows v0 ... v1 - 1; destination pixel (ox + u, oy + v) samples the source
// at ((step x u) >> 16, (step x v) >> 16).
struct Span {
  int64_t step;
  int u0, u1, v0, v1;
};

bool plan(const afx_pixmap* src, const afx_pixmap* dst, int x, int y, int w, int h, int ox, int oy, float scale,
          Span* s) {
  if (src == nullptr || dst == nullptr || src->data == nullptr || dst->data == nullptr) return false;
  if (!(scale > 0.0f)) return false;
  const float inverse = 1.0f / scale;
  // Caps step so that it fits in a 16.16 int; a scale of 2 gives step 32768, which samples the
  // source at u / 2.
  if (!(inverse * 65536.0f < 2147483647.0f)) return false;
  s->step = static_cast<int64_t>(inverse * 65536.0f);
  if (s->step <= 0) return false;
  const int last_col = static_cast<int>(dst->width) - 1, last_row = static_cast<int>(dst->height) - 1;
  x = std::max(x, 0);
  y = std::max(y, 0);
  if (x > last_col || y > last_row || ox > last_col || oy > last_row) return false;
  // Up to, not including, the destination's last column and row; nothing
  // left of or above the origin; nothing sampled beyond the source.
  int64_t u0 = std::max(x - ox, 0), v0 = std::max(y - oy, 0);
  int64_t u1 = std::min<int64_t>(static_cast<int64_t>(x) + w, last_col) - ox;
  int64_t v1 = std::min<int64_t>(static_cast<int64_t>(y) + h, last_row) - oy;
  // Keeps each sample base inside the source: with width 100 and step 32768, u1 is at most 200,
  // and u = 199 samples column 99.
  u1 = std::min<int64_t>(u1, ((static_cast<int64_t>(src->width) << 16) - 1) / s->step + 1);
  v1 = std::min<int64_t>(v1, ((static_cast<int64_t>(src->height) << 16) - 1) / s->step + 1);
  // An empty span writes nothing.
  if (u1 <= u0 || v1 <= v0) return false;
  s->u0 = static_cast<int>(u0);
  s->u1 = static_cast<int>(u1);
  s->v0 = static_cast<int>(v0);
  s->v1 = static_cast<int>(v1);
  return true;
}

int base_of(int64_t step, int u) { return static_cast<int>((step * u) >> 16); }
// The top 8 bits of the 16-bit fraction: with step 32768 and u = 3, the base is 1 and the fraction
// is 128.
int fraction_of(int64_t step, int u) { return static_cast<int>(((step * u) & 65535) >> 8); }

}  // namespace

void AFX_engine::afx_stretch_copy_pixmap_CATROM2(afx_pixmap* src, afx_pixmap* dst, int x, int y, int w, int h, int ox,
                                                 int oy, float scale) {
  Span s;
  if (!plan(src, dst, x, y, w, h, ox, oy, scale, &s)) return;
  const int src_w = static_cast<int>(src->width), src_h = static_cast<int>(src->height);
  // Only the source columns that the horizontal taps reach.
  const int m0 = std::max(base_of(s.step, s.u0) - 1, 0);
  const int m1 = std::min(src_w - 1, base_of(s.step, s.u1 - 1) + 3);
  const int cols = m1 - m0 + 4, rows = s.v1 - s.v0;
  unsigned char* buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(rows + 8) * cols * 3));
  if (buffer == nullptr) return;

  // First pass, vertical: each destination row filters four source rows into one RGB line of the
  // buffer.
  for (int v = s.v0; v < s.v1; ++v) {
    const int b = base_of(s.step, v), f = fraction_of(s.step, v);
    int row[4], weight[4], sum = 0;
    for (int t = -1; t <= 2; ++t) {
      // Rows beyond the edges repeat the edge row.
      row[t + 1] = std::clamp(b + t, 0, src_h - 1);
      weight[t + 1] = tap_weight(t, f);
      // Weights are divided by their own sum, so clamped or unusual fractions still keep the
      // level; with f = 0 they are 0, 256, 0 and 0.
      sum += weight[t + 1];
    }
    unsigned char* out = buffer + static_cast<size_t>(v - s.v0) * cols * 3;
    for (int m = m0; m <= m1; ++m) {
      for (int ch = 0; ch < 3; ++ch) {
        int64_t acc = 0;
        for (int k = 0; k < 4; ++k) acc += static_cast<int64_t>(weight[k]) * 256 * pixel(src, m, row[k])[ch];
        out[(m - m0) * 3 + ch] = static_cast<unsigned char>(normalise(acc, sum));
      }
    }
  }

  // Second pass, horizontal, reads only the buffer lines built above.
  for (int v = s.v0; v < s.v1; ++v) {
    const unsigned char* line = buffer + static_cast<size_t>(v - s.v0) * cols * 3;
    for (int u = s.u0; u < s.u1; ++u) {
      const int b = base_of(s.step, u), f = fraction_of(s.step, u);
      int64_t acc[3] = {0, 0, 0};
      int sum = 0;
      for (int t = -1; t <= 2; ++t) {
        // Column index relative to m0, clamped to the columns stored.
        const int col = std::clamp(b - m0 + t, 0, m1 - m0), wt = tap_weight(t, f);
        sum += wt;
        for (int ch = 0; ch < 3; ++ch) acc[ch] += static_cast<int64_t>(wt) * 256 * line[col * 3 + ch];
      }
      unsigned char* d = pixel(dst, ox + u, oy + v);
      for (int ch = 0; ch < 3; ++ch) d[ch] = static_cast<unsigned char>(normalise(acc[ch], sum));
      // The output is opaque whatever the source alpha.
      d[3] = 255;
    }
  }
  std::free(buffer);
}

void AFX_engine::afx_stretch_copy_pixmap_CATROM(afx_pixmap* src, afx_pixmap* dst, int x, int y, int w, int h, int ox,
                                                int oy, float scale) {
  Span s;
  if (!plan(src, dst, x, y, w, h, ox, oy, scale, &s)) return;
  const int src_w = static_cast<int>(src->width), src_h = static_cast<int>(src->height);
  for (int v = s.v0; v < s.v1; ++v) {
    const int by = base_of(s.step, v), fy = fraction_of(s.step, v);
    for (int u = s.u0; u < s.u1; ++u) {
      const int bx = base_of(s.step, u), fx = fraction_of(s.step, u);
      int64_t acc[3] = {0, 0, 0}, n = 0;
      for (int ty = -1; ty <= 2; ++ty) {
        const int row = std::clamp(by + ty, 0, src_h - 1), wy = tap_weight(ty, fy);
        for (int tx = -1; tx <= 2; ++tx) {
          // wt is the product of two 8.8 weights, so n sums wt >> 8 to match the scale normalise
          // expects.
          const int col = std::clamp(bx + tx, 0, src_w - 1), wt = wy * tap_weight(tx, fx);
          const unsigned char* p = pixel(src, col, row);
          for (int ch = 0; ch < 3; ++ch) acc[ch] += static_cast<int64_t>(wt) * p[ch];
          n += wt >> 8;
        }
      }
      unsigned char* d = pixel(dst, ox + u, oy + v);
      for (int ch = 0; ch < 3; ++ch) d[ch] = static_cast<unsigned char>(normalise(acc[ch], n));
      d[3] = 255;
    }
  }
}

// Bilinear filtering: p and q below are the 8-bit fractions of v and u.
void AFX_engine::afx_stretch_copy_pixmap(afx_pixmap* src, afx_pixmap* dst, int x, int y, int w, int h, int ox, int oy,
                                         float scale) {
  Span s;
  if (!plan(src, dst, x, y, w, h, ox, oy, scale, &s)) return;
  const int last_col = static_cast<int>(src->width) - 1, last_row = static_cast<int>(src->height) - 1;
  for (int v = s.v0; v < s.v1; ++v) {
    // At the last source row, r1 repeats it.
    const int r = base_of(s.step, v), r1 = std::min(r + 1, last_row);
    const int p = static_cast<int>(((s.step * v) >> 8) & 255);
    for (int u = s.u0; u < s.u1; ++u) {
      const int m = base_of(s.step, u), m1 = std::min(m + 1, last_col);
      const int q = static_cast<int>(((s.step * u) >> 8) & 255);
      const unsigned char* a = pixel(src, m, r);
      const unsigned char* b = pixel(src, m1, r);
      const unsigned char* c = pixel(src, m, r1);
      const unsigned char* e = pixel(src, m1, r1);
      // The four weights sum to 65536; p = q = 128 gives 16384 each, a plain average.
      const int wa = (256 - p) * (256 - q), wb = q * (256 - p), wc = p * (256 - q), we = p * q;
      unsigned char* d = pixel(dst, ox + u, oy + v);
      for (int ch = 0; ch < 3; ++ch)
        d[ch] = static_cast<unsigned char>((wa * a[ch] + wb * b[ch] + wc * c[ch] + we * e[ch]) >> 16);
      d[3] = 255;
    }
  }
}
