// A scrolling view onto a tall display image (the file list). All positions
// and sizes are window pixels, already scaled by the owner. Scrolling moves
// the window's pixels and puts only the strip that came free.
#pragma once

#include "AFX_engine.h"

class CViewPort {
public:
  explicit CViewPort(AFX_engine* engine) : engine(engine) {}
  ~CViewPort() {}

  void set_x_size(int v) { x_size = v; }
  void set_y_size(int v) { y_size = v; }
  void set_x_pos(int v) { x_pos = v; }
  void set_y_pos(int v) { y_pos = v; }
  void set_port_x_size(int v) { port_x_size = v; }
  void set_port_y_size(int v) { port_y_size = v; }
  void set_port_x_pos(int v) { port_x_pos = v; }
  void set_port_y_pos(int v) {
    port_y_pos = v;
    shown_offset = v;
  }
  void set_x_value(float v) { x_value = v; }
  void set_magnification(float m) { magnification = m; }
  void set_port_drawable(afx_pixmap* image) { port_drawable = image; }
  void set_control_has_focus(bool f) { control_has_focus = f ? 1 : 0; }
  float get_viewport_y_value() const { return y_value; }
  bool get_focus() const { return control_has_focus != 0; }
  int get_port_y_pos() const { return port_y_pos; }
  int get_shown_offset() const { return shown_offset; }
  int get_y_size() const { return y_size; }
  // Called with (first content row, rows, user) before content rows are
  // put, so that the owner can fill a tall content image only where shown.
  typedef void (*prepare_proc)(int row, int rows, void* user);
  void set_port_prepare(prepare_proc proc, void* user) {
    prepare = proc;
    prepare_user = user;
  }

  void set_y_value(float v);
  void update_y_value(int window, float v);
  void move_port_chunk_down(int n, int window);
  void move_port_chunk_up(int n, int window);
  void move_port_pagedown(int window);
  void move_port_pageup(int window);

  void redraw_viewport(int window);
  void expose_viewport(int window, int x, int y, int w, int h);
  void queue_viewport(int window);
  bool test_control_clicked(int x, int y) const;
  int get_translated_x_coord(int x) const { return x + port_x_pos - x_pos; }
  int get_translated_y_coord(int y) const { return y + port_y_pos - y_pos; }

private:
  void recompute_y_value();
  void scroll(int window);
  // Puts content rows [row, row + rows) at window row y_pos + (row - port_y_pos).
  void put_rows(int window, int content_row, int window_row, int rows);

  int x_size = 0, y_size = 0;
  int x_pos = 0, y_pos = 0;
  int port_x_size = 0, port_y_size = 0;
  int port_x_pos = 0, port_y_pos = 0;
  int shown_offset = 0;
  float x_value = 0.0f, y_value = 0.0f;
  float magnification = 1.0f;
  unsigned char control_has_focus = 0;
  afx_pixmap* port_drawable = nullptr;
  prepare_proc prepare = nullptr;
  void* prepare_user = nullptr;
  AFX_engine* engine;
};
