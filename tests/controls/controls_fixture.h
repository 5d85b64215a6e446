// Shared pieces of the controls tests: one stand-in engine, a panel image and
// a filmstrip whose frame k is filled with a colour that names k, and the
// three filmstrip control classes behind one small adapter each so that a
// table runs over all of them.
#pragma once

#include <gtest/gtest.h>

#include "AFX_engine.h"
#include "CLampObject.h"
#include "CPushButtonLatchingObject.h"
#include "CRotaryControlObject.h"
#include "image_fixture.h"

// Pixel (x, y) of frame k of a test filmstrip is opaque (k + 1, x + 1, y + 1).
// Blended over a black pixel (the toolkit's blend at alpha 255 falls one
// short) its colour reads (k, x, y): which frame, which column, which row.
inline void fill_filmstrip(TestImage& strip, int frame_h) {
  for (int y = 0; y < strip.p->height; ++y)
    for (int x = 0; x < strip.p->width; ++x) strip.set(x, y, {y / frame_h + 1, x + 1, y % frame_h + 1, 255});
}
using Rgb = std::array<int, 3>;
inline Rgb drawn(int frame, int col, int row) { return {frame, col, row}; }
inline Rgb rgb(Rgba c) { return {c[0], c[1], c[2]}; }

// The bare panel of the tests: black, so that drawn frames read exactly, and
// told apart from the black target by its alpha (erasing copies it).
inline constexpr Rgba kPanel = {0, 0, 0, 77};

struct Geometry {
  int pos_x, pos_y, size_x, size_y, focus_x, focus_y, pad_left, pad_top, nframes, offset_x, offset_y;
};

struct RotaryAdapter {
  using Control = CRotaryControlObject;
  static void set_value(Control& c, float v) { c.set_rotary_control_value(v); }
  static float get_value(Control& c) { return c.get_rotary_control_value(); }
  static void set_geometry(Control& c, const Geometry& g) {
    c.set_rotary_control_pos_x(g.pos_x);
    c.set_rotary_control_pos_y(g.pos_y);
    c.set_rotary_control_size_x(g.size_x);
    c.set_rotary_control_size_y(g.size_y);
    c.set_rotary_control_focus_x(g.focus_x);
    c.set_rotary_control_focus_y(g.focus_y);
    c.set_rotary_control_pad_left(g.pad_left);
    c.set_rotary_control_pad_top(g.pad_top);
    c.set_rotary_control_nframes(g.nframes);
    c.set_offset_x(g.offset_x);
    c.set_offset_y(g.offset_y);
  }
  static void set_images(Control& c, afx_pixbuf* strip, afx_pixbuf* panel) {
    c.set_rotary_control_pixbuf(strip);
    c.set_front_panel_pixbuf(panel);
  }
  static bool hit(Control& c, int x, int y) { return c.test_rotary_control_clicked(x, y); }
  static void draw(Control& c, afx_pixbuf* t) { c.draw_rotary_control(t); }
  static void undraw(Control& c, afx_pixbuf* t) { c.undraw_rotary_control(t); }
  static bool redraw(Control& c, afx_pixbuf* t) { return c.redraw_rotary_control(t); }
  static void queue(Control& c, int window) { c.queue_rotary_control(window); }
  static int update_x(Control& c) { return c.get_rotary_control_update_x(); }
  static int update_y(Control& c) { return c.get_rotary_control_update_y(); }
};

struct ButtonAdapter {
  using Control = CPushButtonLatchingObject;
  static void set_value(Control& c, float v) { c.set_pushbutton_latching_value(v); }
  static float get_value(Control& c) { return c.get_pushbutton_latching_value(); }
  static void set_geometry(Control& c, const Geometry& g) {
    c.set_pushbutton_latching_pos_x(g.pos_x);
    c.set_pushbutton_latching_pos_y(g.pos_y);
    c.set_pushbutton_latching_size_x(g.size_x);
    c.set_pushbutton_latching_size_y(g.size_y);
    c.set_pushbutton_latching_focus_x(g.focus_x);
    c.set_pushbutton_latching_focus_y(g.focus_y);
    c.set_pushbutton_latching_pad_left(g.pad_left);
    c.set_pushbutton_latching_pad_top(g.pad_top);
    c.set_pushbutton_latching_nframes(g.nframes);
    c.set_offset_x(g.offset_x);
    c.set_offset_y(g.offset_y);
  }
  static void set_images(Control& c, afx_pixbuf* strip, afx_pixbuf* panel) {
    c.set_pushbutton_latching_pixbuf(strip);
    c.set_front_panel_pixbuf(panel);
  }
  static bool hit(Control& c, int x, int y) { return c.test_pushbutton_latching_clicked(x, y); }
  static void draw(Control& c, afx_pixbuf* t) { c.draw_pushbutton_latching(t); }
  static void undraw(Control& c, afx_pixbuf* t) { c.undraw_pushbutton_latching(t); }
  static bool redraw(Control& c, afx_pixbuf* t) { return c.redraw_pushbutton_latching(t); }
  static void queue(Control& c, int window) { c.queue_pushbutton_latching(window); }
  static int update_x(Control& c) { return c.get_pushbutton_latching_update_x(); }
  static int update_y(Control& c) { return c.get_pushbutton_latching_update_y(); }
  static void toggle(Control& c) { c.update_pushbutton_latching_value(); }
};

struct LampAdapter {
  using Control = CLampObject;
  static void set_value(Control& c, float v) { c.set_lamp_value(v); }
  static float get_value(Control& c) { return c.get_lamp_value(); }
  static void set_geometry(Control& c, const Geometry& g) {
    c.set_lamp_pos_x(g.pos_x);
    c.set_lamp_pos_y(g.pos_y);
    c.set_lamp_size_x(g.size_x);
    c.set_lamp_size_y(g.size_y);
    c.set_lamp_focus_x(g.focus_x);
    c.set_lamp_focus_y(g.focus_y);
    c.set_lamp_pad_left(g.pad_left);
    c.set_lamp_pad_top(g.pad_top);
    c.set_lamp_nframes(g.nframes);
    c.set_offset_x(g.offset_x);
    c.set_offset_y(g.offset_y);
  }
  static void set_images(Control& c, afx_pixbuf* strip, afx_pixbuf* panel) {
    c.set_lamp_pixbuf(strip);
    c.set_front_panel_pixbuf(panel);
  }
  static bool hit(Control& c, int x, int y) { return c.test_lamp_clicked(x, y); }
  static void draw(Control& c, afx_pixbuf* t) { c.draw_lamp(t); }
  static void undraw(Control& c, afx_pixbuf* t) { c.undraw_lamp(t); }
  static bool redraw(Control& c, afx_pixbuf* t) { return c.redraw_lamp(t); }
  static void queue(Control& c, int window) { c.queue_lamp(window); }
  static int update_x(Control& c) { return c.get_lamp_update_x(); }
  static int update_y(Control& c) { return c.get_lamp_update_y(); }
  static void toggle(Control& c) { c.update_lamp_value(); }
};

// ---- Panel pieces from the layout table and the embedded images -----------
// The controls themselves are placed by kd19_apply_layout (panel_controls.h),
// exactly as the editors place them.

#include "kd19_resources.h"
#include "panel_controls.h"
#include "panel_layout.h"

// An embedded image, decoded in place (null when the stream is refused).
inline afx_pixbuf* embedded_image(const unsigned char* stream, unsigned len) {
  return afx_pixbuf_new_from_inline(stream, len, 0);
}

struct EmbeddedImage {
  afx_pixbuf* p;
  EmbeddedImage(const unsigned char* stream, unsigned len) : p(embedded_image(stream, len)) {}
  ~EmbeddedImage() { afx_pixbuf_destroy(p); }
  EmbeddedImage(const EmbeddedImage&) = delete;
  EmbeddedImage& operator=(const EmbeddedImage&) = delete;
};
