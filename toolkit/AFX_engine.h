// AFX_engine: the drawing engine. One class whose portable members (images,
// raster operations, the gamma table, the mouse reference) are declared and
// implemented in toolkit/, and whose platform members (windows, events,
// presentation, the constructor and destructor) come from the back end.
//
// The platform section is pulled in from "afx_engine_platform.h", found on
// the include path of the library that compiles the engine: each back end
// keeps its own copy beside its sources (platform/<os>/afx_engine_platform.h)
// and builds the portable sources into its library with
// kd19_toolkit_engine() (toolkit/CMakeLists.txt). Toolkit tests use a
// recording stand-in.
//
// Every back end must define, in its platform section and sources:
//   - the constructor, which calls afx_build_gamma_table(), and destructor;
//   - float afx_get_scale_factor(int window): the scale stored for a window.
#pragma once

#include "afx_pixbuf.h"

// Types the platform section names (display handles, window records) cannot
// be declared inside the class body; a back end that needs them supplies
// afx_engine_platform_types.h beside its afx_engine_platform.h.
#if __has_include("afx_engine_platform_types.h")
#include "afx_engine_platform_types.h"
#endif

class AFX_engine {
public:
  // ---- Image life cycle (no engine state; also callable as AFX_engine::...)
  static afx_pixbuf* afx_pixbuf_new_from_inline(const unsigned char* stream, std::size_t length, int window) {
    return ::afx_pixbuf_new_from_inline(stream, length, window);
  }
  static afx_pixbuf* afx_pixbuf_new_with_allocation(int width, int height, int window) {
    return ::afx_pixbuf_new_with_allocation(width, height, window);
  }
  static bool afx_pixbuf_init(afx_pixbuf* pixbuf) { return ::afx_pixbuf_init(pixbuf); }
  static void afx_pixbuf_destroy(afx_pixbuf* pixbuf) { ::afx_pixbuf_destroy(pixbuf); }
  static void afx_pixbuf_destroy_with_allocation(afx_pixbuf* pixbuf) { ::afx_pixbuf_destroy_with_allocation(pixbuf); }
  static void afx_pixbuf_reparent(afx_pixbuf* pixbuf, int window) { ::afx_pixbuf_reparent(pixbuf, window); }

  // ---- Rectangle copy and blend (no clipping: callers stay inside both images)
  void afx_pixbuf_copy(afx_pixbuf* src, afx_pixbuf* dst, int sx, int sy, int dx, int dy, int w, int h);
  void afx_combine_pixbuf_fixed(afx_pixbuf* src, afx_pixbuf* dst, int sx, int sy, int dx, int dy, int w, int h);

  // ---- Fills, pixels and straight lines (colour and alpha 0 ... 255)
  void afxline_block_fill_to_pixbuf(afx_pixbuf* pixbuf, int x, int y, int w, int h, int r, int g, int b);
  void plot_pixel_to_pixbuf(afx_pixbuf* pixbuf, int x, int y, int r, int g, int b, int alpha, bool unused);
  void draw_horiz_line_to_pixbuf(afx_pixbuf* pixbuf, int x0, int y0, int x1, int y1, int r, int g, int b, int alpha);
  void draw_vert_line_to_pixbuf(afx_pixbuf* pixbuf, int x0, int y0, int x1, int y1, int r, int g, int b, int alpha);
  void afxline_plot_pixel_to_pixbuf(afx_pixbuf* pixbuf, int x, int y, int r, int g, int b, int alpha);

  // ---- Anti-aliased lines
  // The meter needle: 16.16 Wu line, gamma-weighted, quarter-weight halo,
  // drawn only strictly inside the clip rectangle.
  void draw_masked_thin_wu_line_to_pixbuf(afx_pixbuf* pixbuf, float x0, float y0, float x1, float y1, float clip_x,
                                          float clip_y, float clip_w, float clip_h, int r, int g, int b, int alpha);
  void draw_masked_thin_wu_line_to_pixbuf(afx_pixbuf* pixbuf, int x0, int y0, int x1, int y1, int clip_x, int clip_y,
                                          int clip_w, int clip_h, int r, int g, int b, int alpha);
  // Unclipped line for frames, arrows, carets; drawn pixels become opaque.
  void afxline_draw_line_on_pixbuf(afx_pixbuf* pixbuf, int x0, int y0, int x1, int y1, int r, int g, int b, int alpha);

  // ---- Mouse reference (the macOS back end keeps its own, in view points)
#if !defined(KD19_OS_MACOS)
  void init_mouse(double x, double y);
  int get_mouse_delta_x(double x);
  int get_mouse_delta_y(double y);
  void get_last_mouse_pos(double* x, double* y);
#endif

  // ---- Gamma table (read by the needle line)
  const int* get_gamma_table() const { return gamma_table; }

protected:
  // Entry i = int(min(255, 255 * (i / 255)^0.8)), single precision. Each back
  // end's constructor calls this.
  void afx_build_gamma_table();

  int gamma_table[256] = {};
#if !defined(KD19_OS_MACOS)
  double mouse_ref_x = 0.0;
  double mouse_ref_y = 0.0;
#endif

  // ---- Platform members ------------------------------------------------
  // Everything below comes from the back end (or the toolkit tests' stand-in).
  // It must declare the constructor, the destructor and
  //   float afx_get_scale_factor(int window);
#include "afx_engine_platform.h"
};
