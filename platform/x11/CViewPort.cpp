/*
 * Keeps a scroll offset into a tall content image (port_y_pos) and, in shown_offset, the offset
 * the window's pixels show now. The move and update methods change port_y_pos, refresh y_value
 * (the share of the scroll range, 0 to 1) and call scroll(). scroll() shifts the window's pixels
 * by the gap between the two offsets and puts only the strip that came free, through put_rows,
 * which calls the owner's prepare callback first. set_y_value moves without drawing and marks the
 * new offset as shown, so the owner must call redraw_viewport after it.
 */
#include "CViewPort.h"

#include <algorithm>

// y_value is port_y_pos over the range y_size - port_y_size, clamped to [0, 1]; e.g. a 1000-row
// image in a 200-row port at 400 gives 400 / 800 = 0.5. Equal sizes would divide by zero, so they
// give 0.
void CViewPort::recompute_y_value() {
  if (y_size == port_y_size)
    y_value = 0.0f;
  else
    y_value = std::clamp(static_cast<float>(port_y_pos) / static_cast<float>(y_size - port_y_size), 0.0f, 1.0f);
}

void CViewPort::set_y_value(float v) {
  y_value = v;
  // Rounded to the nearest row: v 0.25 over a range of 800 gives 200.5, truncated to 200.
  // shown_offset follows, so no scroll is pending.
  port_y_pos = static_cast<int>(static_cast<float>(y_size - port_y_size) * v + 0.5f);
  shown_offset = port_y_pos;
}

void CViewPort::update_y_value(int window, float v) {
  y_value = v;
  // shown_offset is left as it was, so scroll() moves the pixels by the change.
  port_y_pos = static_cast<int>(static_cast<float>(y_size - port_y_size) * v + 0.5f);
  scroll(window);
}

void CViewPort::move_port_chunk_down(int n, int window) {
  // Stops at the last full page.
  port_y_pos = std::min(port_y_pos + n, y_size - port_y_size);
  // A list shorter than the view cannot scroll at all.
  port_y_pos = std::max(port_y_pos, 0);
  recompute_y_value();
  scroll(window);
}

void CViewPort::move_port_chunk_up(int n, int window) {
  // Stops at the top row.
  port_y_pos = std::max(port_y_pos - n, 0);
  recompute_y_value();
  scroll(window);
}

void CViewPort::move_port_pagedown(int window) { move_port_chunk_down(port_y_size, window); }
void CViewPort::move_port_pageup(int window) { move_port_chunk_up(port_y_size, window); }

void CViewPort::put_rows(int window, int content_row, int window_row, int rows) {
  // The prepare callback sees exactly the content rows about to be put, so the owner fills only
  // those.
  if (!port_drawable || rows <= 0) return;
  if (prepare) prepare(content_row, rows, prepare_user);
  engine->afx_draw_afx_drawable(window, port_drawable, port_x_pos, content_row, x_pos, window_row, port_x_size, rows);
}

void CViewPort::scroll(int window) {
  // A positive d shows earlier rows, so the top d rows come free; a negative d frees the bottom -d
  // rows. E.g. port 200, shown 100, now 130: d = -30, and content rows 300 to 329 go to window row
  // y_pos + 170. A jump larger than the port is clamped, so the whole port is put.
  const int d = std::clamp(shown_offset - port_y_pos, -port_y_size, port_y_size);
  if (d != 0) {
    engine->afx_vertical_scroll(window, x_pos, y_pos, port_x_size, port_y_size, d);
    if (d < 0)
      put_rows(window, port_y_pos + port_y_size + d, y_pos + port_y_size + d, -d);
    else
      put_rows(window, port_y_pos, y_pos, d);
  }
  // Later scrolls measure from here.
  shown_offset = port_y_pos;
}

void CViewPort::redraw_viewport(int window) { put_rows(window, port_y_pos, y_pos, port_y_size); }

void CViewPort::expose_viewport(int window, int x, int y, int w, int h) {
  // Exposes that miss the port are ignored; touching edges count.
  if (x + w < x_pos || x > x_pos + port_x_size || y + h < y_pos || y > y_pos + port_y_size) return;
  redraw_viewport(window);
}

void CViewPort::queue_viewport(int window) {
  engine->afx_queue_afx_draw_area_fixed(window, x_pos, y_pos, port_x_size, port_y_size);
}

bool CViewPort::test_control_clicked(int x, int y) const {
  // Edges are inclusive, so the right and bottom edge rows hit.
  return x >= x_pos && x <= x_pos + port_x_size && y >= y_pos && y <= y_pos + port_y_size;
}
