// AFX_font_engine: draws text from the built-in anti-aliased bitmap font
// into afx_pixbuf images with gamma-correct blending of glyph coverage.
// One per drawing engine; not thread-safe (the text colour is shared state).
#pragma once

#include <cstdint>

#include "afx_pixbuf.h"

class AFX_engine;

class AFX_font_engine {
public:
  explicit AFX_font_engine(AFX_engine* engine);
  ~AFX_font_engine();

  unsigned get_glyph_max_width() const { return max_glyph_width; }
  unsigned get_glyph_max_height() const { return max_glyph_height; }
  unsigned get_glyphs_top() const { return glyphs_top; }
  unsigned get_line_height() const { return line_height; }
  int get_utf8_mode() const { return utf8; }
  AFX_engine* get_engine() const { return engine; }

  // Text colour for draw_glyph / draw_string, converted to linear light.
  void set_foreground_rgb(int r, int g, int b);

  // Reads one character at s; returns the position after it.
  static const char* get_char(const char* s, int utf8, unsigned* code);
  // Removes the last character of the text held in a buffer of size bytes.
  int remove_char(char* text, int size);

  int get_string_length_in_pxls(const char* s);
  int get_hid_string_length_in_pxls(const char* s);
  int get_string_height_in_pxls(const char* s);
  // What a line that ends at some x shows when everything more than span
  // pixels left of x is clipped away: the end of s from the returned
  // position on, *width pixels wide (a glyph's width to spare for overhang).
  // Unlike the measuring calls above it reads the whole text, however long,
  // so that a long entry or path shows its real end.
  const char* get_visible_tail(const char* s, int span, int* width);

  void put_pixel(afx_pixbuf* pixbuf, int x, int y, int r, int g, int b);
  // Gamma-correct coverage blend; r, g, b already linear.
  void put_pixel(afx_pixbuf* pixbuf, int x, int y, int r, int g, int b, int coverage);

  void draw_glyph(afx_pixbuf* pixbuf, unsigned code, int x, int y);
  void draw_string(afx_pixbuf* pixbuf, const char* s, int x, int y, int n);
  // Explicit colour, used directly as linear values.
  void draw_glyph_to_pixbuf(afx_pixbuf* pixbuf, unsigned code, int x, int y, int r, int g, int b);
  void draw_string_to_pixbuf(afx_pixbuf* pixbuf, const char* s, int x, int y, int r, int g, int b, int n);
  // Clipped forms draw only pixels with top < py < bottom and left < px < right.
  void draw_clipped_glyph_to_pixbuf(afx_pixbuf* pixbuf, unsigned code, int x, int y, int top, int bottom, int left,
                                    int right, int r, int g, int b);
  void draw_clipped_string_to_pixbufL(afx_pixbuf* pixbuf, const char* s, int x, int y, int top, int bottom, int left,
                                      int right, int r, int g, int b, int n);
  void draw_hid_clipped_string_to_pixbufL(afx_pixbuf* pixbuf, const char* s, int x, int y, int top, int bottom,
                                          int left, int right, int r, int g, int b, int n);
  // Right-aligned: the text ends at x.
  void draw_clipped_string_to_pixbufR(afx_pixbuf* pixbuf, const char* s, int x, int y, int top, int bottom, int left,
                                      int right, int r, int g, int b, int n);
  void draw_hid_clipped_string_to_pixbufR(afx_pixbuf* pixbuf, const char* s, int x, int y, int top, int bottom,
                                          int left, int right, int r, int g, int b, int n);

private:
  // Exclusive bounds: a pixel is drawn when left < px < right and top < py < bottom.
  struct Clip {
    int left, top, right, bottom;
  };
  // Reads the next character of a string and returns its glyph index, 0 at
  // the end, or kSkip for a byte this build shows as nothing.
  static constexpr int kSkip = -1;
  int next_glyph(const char** s) const;
  Clip image_clip(const afx_pixbuf* pixbuf) const;
  Clip clip_to_image(const afx_pixbuf* pixbuf, int top, int bottom, int left, int right) const;
  void blend_glyph(afx_pixbuf* pixbuf, unsigned code, int x, int y, const int* rgb, const Clip& clip);
  void blend_string(afx_pixbuf* pixbuf, const char* s, int x, int y, const int* rgb, const Clip& clip, bool hidden,
                    int n);

  const unsigned char* glyphs[256];
  int decode[256];
  int encode[256];
  uint64_t packed_colour;
  int colour[3] = {0, 0, 0};
  unsigned max_glyph_height = 0;
  unsigned max_glyph_width = 0;
  unsigned glyphs_top = 0;
  unsigned line_height = 0;
#if defined(KD19_OS_LINUX)
  int utf8 = 0;
#else
  static constexpr int utf8 = 0;
#endif
  AFX_engine* engine;
};
