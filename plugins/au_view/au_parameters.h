// The Audio Unit's fourteen parameters as the view exchanges them with the
// unit, in the unit's own units: which control each one drives, and the
// arithmetic both ways. Plain C++, so it can be checked without AppKit.
#pragma once

enum kd19_au_parameter {
  kd19_au_in_gain_left = 0,
  kd19_au_in_gain_right = 1,
  kd19_au_threshold_left = 2,
  kd19_au_threshold_right = 3,
  kd19_au_meter_sel_left = 4,
  kd19_au_meter_sel_right = 5,
  kd19_au_time_const_left = 6,
  kd19_au_time_const_right = 7,
  kd19_au_mode = 8,
  kd19_au_bypass = 9,
  kd19_au_power = 10,
  kd19_au_meter_left = 11,
  kd19_au_meter_right = 12,
  kd19_au_ui_size = 13,
  kd19_au_parameter_count = 14,
};

// The knobs and switches are ids 0 ... 8.
inline constexpr int kd19_au_rotary_count = 9;

// The control value (0 ... 99) of knob or switch 0 ... 8 for a unit value.
float kd19_au_control_value(int id, float unit_value);

// The unit value for a control fraction f (control value / 99), or for id 13
// the size fraction 0 ... 1. False where nothing is sent (the meters, ids
// outside 0 ... 13).
bool kd19_au_unit_value(int id, float fraction, float* unit_value);

// A meter's needle value for a unit value in dB.
float kd19_au_meter_value(float db);

// The size fraction 0 ... 1 for a unit value of parameter 13 (1 ... 2).
float kd19_au_size_fraction(float unit_value);

// The view's size in points at scale s (never below 1): the panel at that
// scale plus 20 points either side, and its height.
struct kd19_au_view_size {
  int w, h;
};
kd19_au_view_size kd19_au_view_frame(float s);

// Where the panel at magnification m starts inside a view w points wide.
int kd19_au_panel_x(int w, float m);

// The control value a double click gives knob or switch 0 ... 8.
float kd19_au_double_click_value(int id);
