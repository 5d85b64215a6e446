// The arithmetic of the Cocoa front-panel view, kept apart from AppKit so
// that it can be checked on its own: where the 662 x 364 panel sits in a
// view of any size, how view points map to panel pixels and back, how the
// rectangles being drawn become device pixels, and the switch conversions.
#pragma once

// A view of w x h points: magnification never below 1, limited by both the
// width (panel plus 40 points of margin) and the height; the panel centred
// horizontally (a view narrower than the panel overhangs both sides) and at
// the top.
struct kd19_view_placement {
  float magnification;
  int size_x, size_y;  // the view size rounded to whole points
  int x_pos, y_pos;
};
kd19_view_placement kd19_view_place(double w, double h);

// The screen's backing scale as the views use it: 1 ... 2; anything above 2
// (or below 1) counts as 1.
float kd19_view_backing_scale(double reported);

// Arguments of afx_pixmap_create_fixed for the back buffer of a view of
// size_x x size_y points at backing scale s.
struct kd19_view_buffer_args {
  int w, h, grip, margin, period, dot;
};
kd19_view_buffer_args kd19_view_buffer(int size_x, int size_y, float s);

// A point in view coordinates (already truncated) to panel-surface pixels.
void kd19_view_panel_point(int x, int y, const kd19_view_placement& p, int* px, int* py);

// A control's rectangle in panel-surface pixels to the view rectangle to invalidate.
struct kd19_view_rect {
  int x, y, w, h;
};
kd19_view_rect kd19_view_invalid_rect(int x, int y, int w, int h, const kd19_view_placement& p);

// A rectangle being drawn (points) to the device-pixel rectangle to resample:
// width and height first cut to the view's, then scaled by s and rounded.
kd19_view_rect kd19_view_device_rect(double x, double y, double w, double h, const kd19_view_placement& p, float s);

// Switch position of a fraction 0 ... 1 for an n-position switch, and back.
int kd19_view_fract_to_switch_value(int n, float fraction);
float kd19_view_switch_position_to_fract(int n, int position);
