// Bitmap font engine: measuring, drawing and editing text in the built-in font.
#include "AFX_font_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(KD19_OS_LINUX)
#include <langinfo.h>
#endif

#include "afx_font_gamma.h"
#include "afx_font_glyphs.h"

namespace {

constexpr unsigned kStar = 42;
constexpr unsigned kDot = 46;
// Each read counts, skipped bytes included, so a string longer than this is measured only up to
// here; drawing uses its own limit n instead.
constexpr int kMeasureLimit = 1024;  // characters read by the measuring calls
#if defined(KD19_OS_LINUX)
constexpr int kHeightLimit = kMeasureLimit;
#else
// Off Linux every read is one byte, so the height scan stops after this many bytes.
constexpr int kHeightLimit = 255;  // bytes
#endif

// A glyph record starts with a byte header of width, height and advance, then byte 3 (not read
// here) and the signed x and y offsets; coverage bytes follow from byte 6, row by row, width bytes
// per row.
int glyph_w(const unsigned char* g) { return g[0]; }
int glyph_h(const unsigned char* g) { return g[1]; }
int glyph_advance(const unsigned char* g) { return g[2]; }
int glyph_ox(const unsigned char* g) { return static_cast<signed char>(g[4]); }
int glyph_oy(const unsigned char* g) { return static_cast<signed char>(g[5]); }
// The y offset read as an unsigned byte, as the line metrics use it.
unsigned glyph_oy_unsigned(const unsigned char* g) { return g[5]; }

}  // namespace

// Fills 256 entries with int(255 * (i/255)^exponent), clamped to 0 ... 255. For exponent 2, entry
// 51 is int(0.04 * 255) = 10. Entry 0 is set directly, and entry 255 is 255 whatever the exponent.
void afx_font_build_gamma_table(int* table, float exponent) {
  table[0] = 0;
  for (int i = 1; i < 256; ++i) {
    const float y = std::pow(static_cast<float>(i) / 255.0f, exponent);
    table[i] = y > 1.0f ? 255 : y < 0.0f ? 0 : static_cast<int>(y * 255.0f) & 255;
  }
}

// Copies the glyph pointer table, builds the two gamma tables and derives the line metrics from
// every present glyph. Glyph pointers may be null; such indices are skipped here and draw nothing
// later.
AFX_font_engine::AFX_font_engine(AFX_engine* engine_) : packed_colour(0xFFFFFF), engine(engine_) {
  std::copy(afx_font_glyph_table, afx_font_glyph_table + 256, glyphs);
  afx_font_build_gamma_table(decode, AFX_FONT_GAMMA.decode);
  afx_font_build_gamma_table(encode, AFX_FONT_GAMMA.encode);

  unsigned top = 0;
  for (const unsigned char* g : glyphs) {
    if (g == nullptr) continue;
    // The widest glyph counts its bitmap width or its advance, whichever is larger, so this bounds
    // both ink and pen movement.
    max_glyph_width = std::max({max_glyph_width, unsigned(glyph_w(g)), unsigned(glyph_advance(g))});
    max_glyph_height = std::max(max_glyph_height, unsigned(glyph_h(g)));
    top = std::max(top, glyph_oy_unsigned(g));
  }
  // Example: a tallest glyph of 12 rows and a largest y offset of 10 give glyphs_top 10 and
  // line_height 2 * 12 - 10 = 14. An offset above the height is clamped to it, so the line height
  // is never less than the tallest glyph.
  glyphs_top = std::min(top, max_glyph_height);
  line_height = 2 * max_glyph_height - glyphs_top;

#if defined(KD19_OS_LINUX)
  // UTF-8 reading is on only when the codeset reported for the current locale is exactly "UTF-8";
  // otherwise each byte is one character.
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) {
    utf8 = 1;
    std::printf("\nTRUX-UI: UI text - Using UTF-8 encoding\n");
  }
#endif
}

AFX_font_engine::~AFX_font_engine() = default;

void AFX_font_engine::set_foreground_rgb(int r, int g, int b) {
  // The mask keeps any int inside the table, and the stored colour is linear, which is the form
  // blend_glyph expects.
  colour[0] = decode[r & 255];
  colour[1] = decode[g & 255];
  colour[2] = decode[b & 255];
}

// In byte mode each byte is one code. In UTF-8 mode the run of high one-bits in the lead byte
// gives the sequence length, and its remaining low bits start the code; each following byte adds
// its low six bits. Example: C3 A9 gives 3 * 64 + 41 = 233.
const char* AFX_font_engine::get_char(const char* s, int utf8_mode, unsigned* code) {
  auto byte = [](const char* p) { return static_cast<unsigned char>(*p); };
  if (!utf8_mode) {
    *code = byte(s);
    return s + 1;
  }
  while (byte(s) >= 0x80 && byte(s) <= 0xBF) ++s;  // stray continuation bytes
  const unsigned b = byte(s);
  if (b < 0x80) {
    *code = b;
    return s + 1;
  }
  int ones = 0;
  while (ones < 8 && (b & (0x80u >> ones))) ++ones;
  // Seven or eight leading ones leave no payload bits, so the code starts from 0.
  unsigned c = ones >= 7 ? 0 : b & ((1u << (7 - ones)) - 1);
  ++s;
  for (int i = 1; i < ones; ++i) {
    if (*s == '\0') break;  // a cut sequence ends at the terminator
    c = c * 64 + (byte(s) & 63);
    ++s;
  }
  *code = c;
  return s;
}

int AFX_font_engine::remove_char(char* text, int size) {
  if (text == nullptr || size < 1) return 0;
  // Searches at most size - 1 bytes, so an unterminated buffer is never read past that.
  const std::size_t len = strnlen(text, static_cast<std::size_t>(size - 1));
  if (len == static_cast<std::size_t>(size - 1)) return static_cast<int>(len);  // fills the buffer: left alone
  if (len == 0) return 0;
  std::size_t i = len;
  // In byte mode the last byte is cleared and the new length is returned.
  if (!utf8) {
    text[--i] = '\0';
    return static_cast<int>(i);
  }
  // Example: "a" followed by C3 A9 has length 3; A9 is cleared as a continuation byte, then C3 as
  // a lead byte, and 1 is returned. After continuation bytes have been cleared, a byte below 0x80
  // is kept; when none were cleared, the last byte is always cleared.
  bool removed_continuation = false;
  while (i > 0) {
    const unsigned char b = static_cast<unsigned char>(text[i - 1]);
    if (b >= 0x80 && b <= 0xBF) {
      text[--i] = '\0';
      removed_continuation = true;
      continue;
    }
    if (b >= 0xC0 || !removed_continuation) text[--i] = '\0';
    break;
  }
  return static_cast<int>(i);
}

int AFX_font_engine::next_glyph(const char** s) const {
#if defined(KD19_OS_LINUX)
  unsigned code;
  *s = get_char(*s, utf8, &code);
  // Only the low byte selects the glyph, so a code point above 255 shows the glyph of its low
  // byte.
  return static_cast<int>(code & 255);
#else
  // No UTF-8 reading: continuation bytes show nothing, lead bytes a dash.
  const unsigned char b = static_cast<unsigned char>(*(*s)++);
  if (b >= 0x80 && b <= 0xBF) return kSkip;
  return b >= 0xC0 ? '-' : b;
#endif
}

// Sums the advances of present glyphs; missing glyphs and skipped bytes add nothing.
int AFX_font_engine::get_string_length_in_pxls(const char* s) {
  int width = 0;
  for (int i = 0; i < kMeasureLimit; ++i) {
    const int index = next_glyph(&s);
    if (index == 0) break;
    if (index == kSkip) continue;
    if (const unsigned char* g = glyphs[index]) width += glyph_advance(g);
  }
  return width;
}

// Measures the whole text first, then moves the start forward while the rest stays at least span
// plus the widest glyph.
const char* AFX_font_engine::get_visible_tail(const char* s, int span, int* width) {
  auto advance_of = [this](int index) {
    // index > 0 keeps kSkip (-1) from indexing the table.
    const unsigned char* g = index > 0 ? glyphs[index] : nullptr;
    return g ? glyph_advance(g) : 0;
  };
  int total = 0;
  for (const char* p = s; p != nullptr;) {
    const int index = next_glyph(&p);
    if (index == 0) break;
    total += advance_of(index);
  }
  // Drop leading characters while what stays still reaches past the span.
  const int keep = span + static_cast<int>(max_glyph_width);
  const char* start = s;
  while (start != nullptr && total > keep) {
    const char* next = start;
    const int index = next_glyph(&next);
    if (index == 0) break;
    const int a = advance_of(index);
    if (total - a < keep) break;
    total -= a;
    start = next;
  }
  if (width != nullptr) *width = total;
  return start;
}

// Each drawn character is shown as the star glyph, so the width is the count times its advance;
// without that glyph the width is 0.
int AFX_font_engine::get_hid_string_length_in_pxls(const char* s) {
  int count = 0;
  for (int i = 0; i < kMeasureLimit; ++i) {
    const int index = next_glyph(&s);
    if (index == 0) break;
    if (index != kSkip) ++count;
  }
  return glyphs[kStar] ? count * glyph_advance(glyphs[kStar]) : 0;
}

// Same rule as the line height, but over this string's glyphs only: 2 * tallest - min(tallest,
// largest y offset). For example, 12 and 9 give 15, and an empty string gives 0.
int AFX_font_engine::get_string_height_in_pxls(const char* s) {
  int hmax = 0, tmax = 0;
  for (int i = 0; i < kHeightLimit; ++i) {
    const int index = next_glyph(&s);
    if (index == 0) break;
    if (index == kSkip) continue;
    if (const unsigned char* g = glyphs[index]) {
      hmax = std::max(hmax, glyph_h(g));
      tmax = std::max(tmax, static_cast<int>(glyph_oy_unsigned(g)));
    }
  }
  return 2 * hmax - std::min(hmax, tmax);
}

AFX_font_engine::Clip AFX_font_engine::image_clip(const afx_pixbuf* pixbuf) const {
  // Bounds are exclusive, so -1 and the size let every pixel from 0 to size - 1 through.
  return {-1, -1, pixbuf->width, pixbuf->height};
}

AFX_font_engine::Clip AFX_font_engine::clip_to_image(const afx_pixbuf* pixbuf, int top, int bottom, int left,
                                                     int right) const {
  // Intersects the caller's box with the image, so a clipped draw stays inside the image.
  const Clip image = image_clip(pixbuf);
  return {std::max(left, image.left), std::max(top, image.top), std::min(right, image.right),
          std::min(bottom, image.bottom)};
}

// Writes the colour unchanged and makes the pixel fully opaque; a null target or a point outside
// the image is ignored.
void AFX_font_engine::put_pixel(afx_pixbuf* pixbuf, int x, int y, int r, int g, int b) {
  if (pixbuf == nullptr || x < 0 || y < 0 || x >= pixbuf->width || y >= pixbuf->height) return;
  unsigned char* px = afx_pixbuf_pixel(pixbuf, x, y);
  px[0] = static_cast<unsigned char>(r);
  px[1] = static_cast<unsigned char>(g);
  px[2] = static_cast<unsigned char>(b);
  px[3] = 255;
}

// Moves each channel from its decoded value toward the linear target by coverage/256, then encodes
// it; alpha is left as it was. Example: decoded 100, target 200 and coverage 128 give 100 + 50 =
// 150 before encoding.
void AFX_font_engine::put_pixel(afx_pixbuf* pixbuf, int x, int y, int r, int g, int b, int coverage) {
  if (pixbuf == nullptr || x < 0 || y < 0 || x >= pixbuf->width || y >= pixbuf->height) return;
  unsigned char* px = afx_pixbuf_pixel(pixbuf, x, y);
  const int k[3] = {r, g, b};
  for (int c = 0; c < 3; ++c) {
    const int l = decode[px[c]];
    const int m = (l + ((coverage * (k[c] - l)) >> 8)) & 255;
    px[c] = static_cast<unsigned char>(encode[m]);
  }
}

void AFX_font_engine::blend_glyph(afx_pixbuf* pixbuf, unsigned code, int x, int y, const int* rgb, const Clip& clip) {
  const unsigned char* g = glyphs[code & 255];
  if (pixbuf == nullptr || g == nullptr) return;
  const int w = glyph_w(g), h = glyph_h(g);
  // The x offset moves the bitmap right; the y offset lifts it above the baseline y.
  const int x0 = x + glyph_ox(g), y0 = y - glyph_oy(g);
  // Only the part of the bitmap strictly inside the clip is visited.
  const int row_begin = std::max(0, clip.top + 1 - y0), row_end = std::min(h, clip.bottom - y0);
  const int col_begin = std::max(0, clip.left + 1 - x0), col_end = std::min(w, clip.right - x0);
  const unsigned char* coverage = g + 6;
  for (int row = row_begin; row < row_end; ++row)
    for (int col = col_begin; col < col_end; ++col) {
      const int cov = coverage[row * w + col];
      // Coverage 0 must leave the pixel exactly as it was; the gamma round
      // trip is not lossless.
      if (cov != 0) put_pixel(pixbuf, x0 + col, y0 + row, rgb[0], rgb[1], rgb[2], cov);
    }
}

void AFX_font_engine::blend_string(afx_pixbuf* pixbuf, const char* s, int x, int y, const int* rgb, const Clip& clip,
                                   bool hidden, int n) {
  // n is a character limit, not a byte count; an n of 0 or less draws nothing.
  if (pixbuf == nullptr || s == nullptr || n <= 0) return;
  for (int i = 0; i < n; ++i) {
    // A missing glyph neither draws nor moves the pen.
    const int next = next_glyph(&s);
    if (next == 0) return;
    if (next == kSkip) continue;  // still counts against the limit
    const unsigned index = hidden ? kStar : static_cast<unsigned>(next);
    if (const unsigned char* g = glyphs[index]) {
      blend_glyph(pixbuf, index, x, y, rgb, clip);
      x += glyph_advance(g);
    }
  }
  // The limit was reached: mark the cut with three dots.
  for (int i = 0; i < 3; ++i)
    if (const unsigned char* g = glyphs[kDot]) {
      blend_glyph(pixbuf, kDot, x, y, rgb, clip);
      x += glyph_advance(g);
    }
}

void AFX_font_engine::draw_glyph(afx_pixbuf* pixbuf, unsigned code, int x, int y) {
  // Draws in the colour stored by set_foreground_rgb, clipped only to the image.
  if (pixbuf != nullptr) blend_glyph(pixbuf, code, x, y, colour, image_clip(pixbuf));
}

void AFX_font_engine::draw_string(afx_pixbuf* pixbuf, const char* s, int x, int y, int n) {
  if (pixbuf != nullptr) blend_string(pixbuf, s, x, y, colour, image_clip(pixbuf), false, n);
}

// This colour bypasses the decode table, so callers pass linear values.
void AFX_font_engine::draw_glyph_to_pixbuf(afx_pixbuf* pixbuf, unsigned code, int x, int y, int r, int g, int b) {
  const int rgb[3] = {r, g, b};
  if (pixbuf != nullptr) blend_glyph(pixbuf, code, x, y, rgb, image_clip(pixbuf));
}

void AFX_font_engine::draw_string_to_pixbuf(afx_pixbuf* pixbuf, const char* s, int x, int y, int r, int g, int b,
                                            int n) {
  const int rgb[3] = {r, g, b};
  if (pixbuf != nullptr) blend_string(pixbuf, s, x, y, rgb, image_clip(pixbuf), false, n);
}

void AFX_font_engine::draw_clipped_glyph_to_pixbuf(afx_pixbuf* pixbuf, unsigned code, int x, int y, int top, int bottom,
                                                   int left, int right, int r, int g, int b) {
  const int rgb[3] = {r, g, b};
  if (pixbuf != nullptr) blend_glyph(pixbuf, code, x, y, rgb, clip_to_image(pixbuf, top, bottom, left, right));
}

void AFX_font_engine::draw_clipped_string_to_pixbufL(afx_pixbuf* pixbuf, const char* s, int x, int y, int top,
                                                     int bottom, int left, int right, int r, int g, int b, int n) {
  const int rgb[3] = {r, g, b};
  if (pixbuf != nullptr) blend_string(pixbuf, s, x, y, rgb, clip_to_image(pixbuf, top, bottom, left, right), false, n);
}

void AFX_font_engine::draw_hid_clipped_string_to_pixbufL(afx_pixbuf* pixbuf, const char* s, int x, int y, int top,
                                                         int bottom, int left, int right, int r, int g, int b, int n) {
  const int rgb[3] = {r, g, b};
  // The hidden flag draws the star glyph in place of each character.
  if (pixbuf != nullptr) blend_string(pixbuf, s, x, y, rgb, clip_to_image(pixbuf, top, bottom, left, right), true, n);
}

void AFX_font_engine::draw_clipped_string_to_pixbufR(afx_pixbuf* pixbuf, const char* s, int x, int y, int top,
                                                     int bottom, int left, int right, int r, int g, int b, int n) {
  if (s == nullptr) return;
  // Shifts the start left by the measured width so the text ends at x; the measure reads up to
  // kMeasureLimit characters whatever n is.
  draw_clipped_string_to_pixbufL(pixbuf, s, x - get_string_length_in_pxls(s), y, top, bottom, left, right, r, g, b, n);
}

void AFX_font_engine::draw_hid_clipped_string_to_pixbufR(afx_pixbuf* pixbuf, const char* s, int x, int y, int top,
                                                         int bottom, int left, int right, int r, int g, int b, int n) {
  if (s == nullptr) return;
  // The hidden width counts star glyphs, matching what the left-aligned hidden draw puts down.
  draw_hid_clipped_string_to_pixbufL(pixbuf, s, x - get_hid_string_length_in_pxls(s), y, top, bottom, left, right, r, g,
                                     b, n);
}
