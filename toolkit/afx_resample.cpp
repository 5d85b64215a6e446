/*
 * Scales an image by a factor and passes the part of the scaled image that lies inside a
 * destination request to a row sink, one row at a time. Channels 0, 1 and 2 are packed low to
 * high, and the top byte is zero. plan clips the request and turns the scale into a 16.16 step.
 * Scaled column j and row i then sample source position step * j, step * i: the integer part picks
 * the base pixel and bits 8 ... 15 give an 8-bit fraction. afx_resample_catrom filters with
 * Catmull-Rom taps in two passes (source rows into a scratch line, then columns), using SSE2 where
 * present. The reference, one-pass and bilinear variants share plan and the positions but compute
 * each pixel more directly.
 */
#include "afx_resample.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// SSE2 where the processor has it: GCC and clang say so with __SSE2__, MSVC
// (which never defines that) with _M_X64 or _M_IX86_FP >= 2.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define AFX_RESAMPLE_SSE2 1
#include <emmintrin.h>
#endif

// Weight for distance d in 1/256 pixel, scaled by 256, with t = d / 256 and its powers truncated:
// 384t^3 - 640t^2 + 256 below one pixel, -128t^3 + 640t^2 - 1024t + 512 below two, else 0.
// Examples: d = 0 gives 256, d = 128 gives 48 - 160 + 256 = 144, and d = 256 gives -128 - 1024 +
// 640 + 512 = 0.
int afx_catrom_weight(int d) {
  if (d < 0) d = -d;
  unsigned t2 = (static_cast<unsigned>(d) * static_cast<unsigned>(d)) >> 8;
  int t3 = static_cast<int>((t2 * static_cast<unsigned>(d)) >> 8);
  if (d <= 255) return ((384 * t3) >> 8) + ((-640 * static_cast<int>(t2)) >> 8) + 256;
  if (d <= 511) return ((-128 * t3) >> 8) + ((-1024 * d) >> 8) + static_cast<int>((640u * t2) >> 8) + 512;
  return 0;
}

namespace {

// q = (256 * acc) / sum, then 0 below 0, 255 above 65280, else q >> 8. With a
// positive sum that is the same as clamping acc / sum into 0 ... 255.
inline int normalise(int acc, int sum) {
  if (sum == 0) return 0;
  // 256LL keeps 256 * acc from overflowing int. Example: four taps on value 100 with sum 256 give
  // acc 25600, q 25600 and a result of 100.
  int q = static_cast<int>((256LL * acc) / sum);
  if (q < 0) return 0;
  if (q > 65280) return 255;
  return q >> 8;
}

struct Taps {
  int index[4];  // clamped source (or buffer) index of taps k = -1 ... 2
  int weight[4];
  int sum;
  bool copy;        // weights 0, 256, 0, 0: the tap at k = 0 unchanged
  bool contiguous;  // the four indices follow one another
};

// Builds the four taps around base index n with fraction f (0 ... 255). Tap k weighs distance 256k
// - f and reads index n + k clamped into lo ... hi. Example: f = 128 gives distances -384, -128,
// 128, 384 and weights -16, 144, 144, -16, which sum to 256; f = 0 gives 0, 256, 0, 0, which sets
// copy.
void make_taps(Taps* t, int n, int f, int lo, int hi) {
  t->sum = 0;
  for (int k = -1; k <= 2; ++k) {
    int i = n + k;
    t->index[k + 1] = i < lo ? lo : (i > hi ? hi : i);
    t->weight[k + 1] = afx_catrom_weight(256 * k - f);
    t->sum += t->weight[k + 1];
  }
  t->copy = t->weight[0] == 0 && t->weight[1] == 256 && t->weight[2] == 0 && t->weight[3] == 0;
  // The SSE2 horizontal pass uses this to read four pixels in one 16-byte load; clamping at an
  // edge repeats an index and breaks contiguity.
  t->contiguous = t->index[1] == t->index[0] + 1 && t->index[2] == t->index[0] + 2 && t->index[3] == t->index[0] + 3;
}

// The part of the request that is really written, in scaled-image coordinates.
struct Span {
  long long step;  // P, 16.16 source pixels per destination pixel
  int j0, j1;      // columns, inclusive
  int i0, i1;      // rows, inclusive
  int ox, oy;
  int m0, m1;  // source columns gathered by the vertical pass
};

bool plan(const AfxSourceImage& src, int dw, int dh, int x, int y, int w, int h, int ox, int oy, float scale, Span* s) {
  if (!(scale > 0.0f) || !std::isfinite(scale) || !src.data || src.width <= 0 || src.height <= 0) return false;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (x > dw - 1 || y > dh - 1 || ox > dw - 1 || oy > dh - 1) return false;
  long long ww = w, hh = h;
  if (x + ww > dw - 1) ww = dw - 1 - x;
  if (y + hh > dh - 1) hh = dh - 1 - y;
  if (ww <= 0 || hh <= 0) return false;
  float p = 65536.0f / scale;
  // p is the source distance per destination pixel in 16.16, so scale 2 gives 32768. p below 1
  // means a scale above 65536, and the negated test also rejects NaN.
  if (!(p >= 1.0f) || p > 2147483647.0f) return false;
  s->step = static_cast<long long>(p);
  s->ox = ox;
  s->oy = oy;
  // These are the scaled-image column and row of the request's first pixel; a request that starts
  // left of or above the origin starts at 0.
  long long j0 = x - ox > 0 ? x - ox : 0;
  long long i0 = y - oy > 0 ? y - oy : 0;
  long long j1 = j0 + ww - 1, i1 = i0 + hh - 1;
  // Never the last column or row, also when the request starts before the origin.
  if (j1 > dw - 2 - static_cast<long long>(ox)) j1 = dw - 2 - static_cast<long long>(ox);
  if (i1 > dh - 2 - static_cast<long long>(oy)) i1 = dh - 2 - static_cast<long long>(oy);
  // Columns and rows that sample beyond the source are not written.
  long long last_j = ((static_cast<long long>(src.width - 1) << 16) + 65535) / s->step;
  long long last_i = ((static_cast<long long>(src.height - 1) << 16) + 65535) / s->step;
  if (j1 > last_j) j1 = last_j;
  if (i1 > last_i) i1 = last_i;
  if (j1 < j0 || i1 < i0) return false;
  s->j0 = static_cast<int>(j0);
  s->j1 = static_cast<int>(j1);
  s->i0 = static_cast<int>(i0);
  s->i1 = static_cast<int>(i1);
  // These are the source columns the vertical pass gathers: from one left of the first column's
  // base to past the last column's rightmost tap, clamped to the source.
  long long m0 = ((s->step * j0) >> 16) - 1;
  long long m1 = ((s->step * j1) >> 16) + 3;
  s->m0 = m0 < 0 ? 0 : static_cast<int>(m0);
  s->m1 = m1 > src.width - 1 ? src.width - 1 : static_cast<int>(m1);
  return true;
}

// The scratch of one call (the column taps, one row's taps and the vertical
// pass's output for one destination row) is allocated per call and freed
// before it returns. Nothing is kept per thread: a thread-local object with
// a destructor makes the runtime register a thread-exit destructor, which in
// a Windows plug-in keeps the module loaded until the painting thread (a
// host's user-interface thread) ends, so FreeLibrary would never unload it.

void vertical_pass(const AfxSourceImage& src, const Taps& rt, int m0, int cols, uint8_t* out) {
  const uint8_t* r[4];
  for (int k = 0; k < 4; ++k) r[k] = src.data + static_cast<long>(rt.index[k]) * src.rowstride + 4L * m0;
  const int bytes = 4 * cols;
  if (rt.copy) {
    std::memcpy(out, r[1], static_cast<size_t>(bytes));
    return;
  }
  int b = 0;
#if defined(AFX_RESAMPLE_SSE2)
  const __m128i zero = _mm_setzero_si128();
  // Each 32-bit lane holds two 16-bit weights, so madd on rows interleaved as (a, c) and (d, e)
  // yields w0 * a + w1 * c and w2 * d + w3 * e per byte. The weights are at most 256 in size, so
  // they fit signed 16-bit lanes.
  const __m128i w01 = _mm_set1_epi32((rt.weight[1] << 16) | (rt.weight[0] & 0xFFFF));
  const __m128i w23 = _mm_set1_epi32((rt.weight[3] << 16) | (rt.weight[2] & 0xFFFF));
  const __m128 fsum = _mm_set1_ps(static_cast<float>(rt.sum));
  // When the weights sum to 256, a shift divides exactly; otherwise a float division is used,
  // truncated toward zero.
  const bool by_shift = rt.sum == 256;
  for (; b + 8 <= bytes; b += 8) {
    __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r[0] + b)), zero);
    __m128i c = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r[1] + b)), zero);
    __m128i d = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r[2] + b)), zero);
    __m128i e = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r[3] + b)), zero);
    __m128i lo =
        _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, c), w01), _mm_madd_epi16(_mm_unpacklo_epi16(d, e), w23));
    __m128i hi =
        _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, c), w01), _mm_madd_epi16(_mm_unpackhi_epi16(d, e), w23));
    if (by_shift) {
      lo = _mm_srai_epi32(lo, 8);
      hi = _mm_srai_epi32(hi, 8);
    } else {
      // Exact: |acc| < 2^17, so the correctly rounded quotient truncates to acc / sum.
      lo = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(lo), fsum));
      hi = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(hi), fsum));
    }
    // The saturating packs clamp negative results to 0 and large ones to 255, as normalise does.
    __m128i packed = _mm_packus_epi16(_mm_packs_epi32(lo, hi), zero);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + b), packed);
  }
#endif
  for (; b < bytes; ++b) {
    int acc = rt.weight[0] * r[0][b] + rt.weight[1] * r[1][b] + rt.weight[2] * r[2][b] + rt.weight[3] * r[3][b];
    out[b] = static_cast<uint8_t>(normalise(acc, rt.sum));
  }
}

inline uint32_t horizontal_pixel(const uint8_t* line, const Taps& ct) {
  if (ct.copy) {
    uint32_t v;
    std::memcpy(&v, line + 4 * ct.index[1], 4);
    return v;
  }
#if defined(AFX_RESAMPLE_SSE2)
  const __m128i zero = _mm_setzero_si128();
  __m128i px;
  if (ct.contiguous) {
    px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 4 * ct.index[0]));
  } else {
    uint32_t v[4];
    for (int k = 0; k < 4; ++k) std::memcpy(&v[k], line + 4 * ct.index[k], 4);
    px = _mm_set_epi32(static_cast<int>(v[3]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[0]));
  }
  __m128i p01 = _mm_unpacklo_epi8(px, zero);  // taps 0 and 1, 16-bit lanes
  __m128i p23 = _mm_unpackhi_epi8(px, zero);
  // Interleaves tap 0 and tap 1 channel by channel (R0, R1, G0, G1, ...), so madd with w01 leaves
  // each channel's weighted pair in its own 32-bit lane.
  __m128i i01 = _mm_unpacklo_epi16(p01, _mm_unpackhi_epi64(p01, p01));
  __m128i i23 = _mm_unpacklo_epi16(p23, _mm_unpackhi_epi64(p23, p23));
  __m128i w01 = _mm_set1_epi32((ct.weight[1] << 16) | (ct.weight[0] & 0xFFFF));
  __m128i w23 = _mm_set1_epi32((ct.weight[3] << 16) | (ct.weight[2] & 0xFFFF));
  __m128i acc = _mm_add_epi32(_mm_madd_epi16(i01, w01), _mm_madd_epi16(i23, w23));
  if (ct.sum == 256)
    acc = _mm_srai_epi32(acc, 8);
  else
    acc = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(acc), _mm_set1_ps(static_cast<float>(ct.sum))));
  __m128i packed = _mm_packus_epi16(_mm_packs_epi32(acc, zero), zero);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
#else
  // Without SSE2 only the first three channels are computed, and the top byte stays zero.
  uint32_t out = 0;
  for (int ch = 0; ch < 3; ++ch) {
    int acc = 0;
    for (int k = 0; k < 4; ++k) acc += ct.weight[k] * line[4 * ct.index[k] + ch];
    out |= static_cast<uint32_t>(normalise(acc, ct.sum)) << (8 * ch);
  }
  return out;
#endif
}

}  // namespace

void afx_resample_catrom(const AfxSourceImage& src, int dst_width, int dst_height, int x, int y, int w, int h, int ox,
                         int oy, float scale, afx_resample_row_sink sink, void* context) {
  Span s;
  if (!sink || !plan(src, dst_width, dst_height, x, y, w, h, ox, oy, scale, &s)) return;
  const int ncols = s.j1 - s.j0 + 1;
  const int bufcols = s.m1 - s.m0 + 1;
  size_t taps_bytes = sizeof(Taps) * static_cast<size_t>(ncols);
  size_t line_bytes = 4 * static_cast<size_t>(bufcols) + 16;
  size_t out_bytes = sizeof(uint32_t) * static_cast<size_t>(ncols);
  // One block holds the column taps, the output row and the vertical pass's line, in that order,
  // and is freed before returning. If allocation fails, nothing is written.
  auto* mem = static_cast<uint8_t*>(std::malloc(taps_bytes + out_bytes + line_bytes));
  if (!mem) return;
  auto* col = reinterpret_cast<Taps*>(mem);
  auto* out = reinterpret_cast<uint32_t*>(mem + taps_bytes);
  uint8_t* line = mem + taps_bytes + out_bytes;
  for (int j = s.j0; j <= s.j1; ++j) {
    long long pos = s.step * j;
    // Column taps are computed once per call. Their indices are relative to m0, so they address
    // the line buffer and are clamped to its columns.
    make_taps(&col[j - s.j0], static_cast<int>(pos >> 16) - s.m0, static_cast<int>((pos >> 8) & 255), 0, bufcols - 1);
  }
  for (int i = s.i0; i <= s.i1; ++i) {
    long long pos = s.step * i;
    Taps rt;
    // Row taps address source rows directly and are clamped to 0 ... height - 1.
    make_taps(&rt, static_cast<int>(pos >> 16), static_cast<int>((pos >> 8) & 255), 0, src.height - 1);
    vertical_pass(src, rt, s.m0, bufcols, line);
    for (int j = s.j0; j <= s.j1; ++j) out[j - s.j0] = horizontal_pixel(line, col[j - s.j0]) & 0xFFFFFFu;
    // The sink gets destination row oy + i, starting column ox + j0 and ncols packed pixels. out
    // is overwritten for the next row, so the sink must copy whatever it keeps.
    sink(context, s.oy + i, s.ox + s.j0, out, ncols);
  }
  std::free(mem);
}

// Uses the same positions and clamping as afx_resample_catrom, but computes tap by tap in plain
// integers with a division per channel in both passes. The vertical results are stored already
// normalised to 0 ... 255, as the fast path's bytes are.
void afx_resample_catrom_reference(const AfxSourceImage& src, int dst_width, int dst_height, int x, int y, int w, int h,
                                   int ox, int oy, float scale, afx_resample_row_sink sink, void* context) {
  Span s;
  if (!sink || !plan(src, dst_width, dst_height, x, y, w, h, ox, oy, scale, &s)) return;
  const int bufcols = s.m1 - s.m0 + 1;
  const int ncols = s.j1 - s.j0 + 1;
  auto* line = static_cast<int*>(std::malloc(sizeof(int) * 3 * static_cast<size_t>(bufcols)));
  auto* out = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * static_cast<size_t>(ncols)));
  if (!line || !out) {
    std::free(line);
    std::free(out);
    return;
  }
  for (int i = s.i0; i <= s.i1; ++i) {
    long long pi = s.step * i;
    int n = static_cast<int>(pi >> 16), f = static_cast<int>((pi >> 8) & 255);
    for (int m = s.m0; m <= s.m1; ++m) {
      for (int ch = 0; ch < 3; ++ch) {
        int acc = 0, sum = 0;
        for (int k = -1; k <= 2; ++k) {
          int r = n + k < 0 ? 0 : (n + k > src.height - 1 ? src.height - 1 : n + k);
          int wgt = afx_catrom_weight(256 * k - f);
          acc += wgt * src.data[static_cast<long>(r) * src.rowstride + 4 * m + ch];
          sum += wgt;
        }
        line[3 * (m - s.m0) + ch] = normalise(acc, sum);
      }
    }
    for (int j = s.j0; j <= s.j1; ++j) {
      long long pj = s.step * j;
      int nj = static_cast<int>(pj >> 16), fj = static_cast<int>((pj >> 8) & 255);
      uint32_t rgb = 0;
      for (int ch = 0; ch < 3; ++ch) {
        int acc = 0, sum = 0;
        for (int k = -1; k <= 2; ++k) {
          // Clamping to m0 ... m1 matches the fast path's clamp to the line buffer's columns.
          int c = nj + k < s.m0 ? s.m0 : (nj + k > s.m1 ? s.m1 : nj + k);
          int wgt = afx_catrom_weight(256 * k - fj);
          acc += wgt * line[3 * (c - s.m0) + ch];
          sum += wgt;
        }
        rgb |= static_cast<uint32_t>(normalise(acc, sum)) << (8 * ch);
      }
      out[j - s.j0] = rgb;
    }
    sink(context, s.oy + i, s.ox + s.j0, out, ncols);
  }
  std::free(line);
  std::free(out);
}

namespace {

// One destination row at a time through the sink; pixel(j, i) gives the
// packed colour of scaled-image column j, row i.
template <class Pixel>
void for_each_row(const Span& s, afx_resample_row_sink sink, void* context, Pixel pixel) {
  // The output row is allocated once and reused for every row; if allocation fails, nothing is
  // written.
  const int ncols = s.j1 - s.j0 + 1;
  auto* out = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * static_cast<size_t>(ncols)));
  if (out == nullptr) return;
  for (int i = s.i0; i <= s.i1; ++i) {
    for (int j = s.j0; j <= s.j1; ++j) out[j - s.j0] = pixel(j, i);
    sink(context, s.oy + i, s.ox + s.j0, out, ncols);
  }
  std::free(out);
}

inline int clamp_index(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

}  // namespace

// Filters both directions at once, with 16 products per pixel and a single division, instead of
// storing a rounded vertical result.
void afx_resample_catrom_one_pass(const AfxSourceImage& src, int dst_width, int dst_height, int x, int y, int w, int h,
                                  int ox, int oy, float scale, afx_resample_row_sink sink, void* context) {
  Span s;
  if (!sink || !plan(src, dst_width, dst_height, x, y, w, h, ox, oy, scale, &s)) return;
  for_each_row(s, sink, context, [&](int j, int i) {
    const long long pi = s.step * i, pj = s.step * j;
    const int n = static_cast<int>(pi >> 16), f = static_cast<int>((pi >> 8) & 255);
    const int nj = static_cast<int>(pj >> 16), fj = static_cast<int>((pj >> 8) & 255);
    int acc[3] = {0, 0, 0}, sum = 0;
    for (int k = -1; k <= 2; ++k) {
      const unsigned char* row = src.data + static_cast<long>(clamp_index(n + k, src.height - 1)) * src.rowstride;
      const int wr = afx_catrom_weight(256 * k - f);
      for (int l = -1; l <= 2; ++l) {
        // wgt is a product of two weights in units of 1/65536. sum adds wgt >> 8, so it is in
        // units of 1/256 and acc / sum is 256 times the channel value. Example: with f = fj = 0
        // only k = l = 0 weighs 65536, sum is 256, and acc / sum is 256 * v.
        const int wgt = wr * afx_catrom_weight(256 * l - fj);
        const unsigned char* p = row + 4 * clamp_index(nj + l, src.width - 1);
        for (int ch = 0; ch < 3; ++ch) acc[ch] += wgt * p[ch];
        sum += wgt >> 8;
      }
    }
    uint32_t rgb = 0;
    for (int ch = 0; ch < 3; ++ch) {
      // N(s, n) with the 16.16 product: q = s / n is already 256 times the value.
      const int q = sum == 0 ? 0 : acc[ch] / sum;
      const int v = q < 0 ? 0 : (q > 65280 ? 255 : q >> 8);
      rgb |= static_cast<uint32_t>(v) << (8 * ch);
    }
    return rgb;
  });
}

// The bilinear weights are products of 8-bit fractions and always sum to 65536, so the >> 16 needs
// no clamp. Example: p = q = 128 gives each weight 16384, and the result is the truncated mean of
// the four pixels.
void afx_resample_bilinear(const AfxSourceImage& src, int dst_width, int dst_height, int x, int y, int w, int h, int ox,
                           int oy, float scale, afx_resample_row_sink sink, void* context) {
  Span s;
  if (!sink || !plan(src, dst_width, dst_height, x, y, w, h, ox, oy, scale, &s)) return;
  for_each_row(s, sink, context, [&](int j, int i) {
    const long long pi = s.step * i, pj = s.step * j;
    const int r = static_cast<int>(pi >> 16), m = static_cast<int>(pj >> 16);
    const int p = static_cast<int>((pi >> 8) & 255), q = static_cast<int>((pj >> 8) & 255);
    // At the last row or column, the neighbour is the pixel itself.
    const int r1 = r < src.height - 1 ? r + 1 : r, m1 = m < src.width - 1 ? m + 1 : m;
    const unsigned char* a = src.data + static_cast<long>(r) * src.rowstride;
    const unsigned char* b = src.data + static_cast<long>(r1) * src.rowstride;
    const int w00 = (256 - p) * (256 - q), w01 = q * (256 - p), w10 = p * (256 - q), w11 = p * q;
    uint32_t rgb = 0;
    for (int ch = 0; ch < 3; ++ch) {
      const int v = (w00 * a[4 * m + ch] + w01 * a[4 * m1 + ch] + w10 * b[4 * m + ch] + w11 * b[4 * m1 + ch]) >> 16;
      rgb |= static_cast<uint32_t>(v) << (8 * ch);
    }
    return rgb;
  });
}
