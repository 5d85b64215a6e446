// Where things are and how far they turn. Positions and the meter's needle come
// from the editors' layout table; the turning laws below are the artwork's own.
// The panel's printed scales and the filmstrips are drawn from the same
// numbers, so that frame k of a knob points exactly at mark k of its scale.
#pragma once
#include <cmath>

#include "control_texts.h"
#include "panel_layout.h"
#include "raster.h"

constexpr double kPi = 3.14159265358979323846;
inline double rad(double deg) { return deg * kPi / 180.0; }

// Angles are degrees clockwise from twelve o'clock.
// Input gain: 21 detented steps over 300 degrees, frame 0 = -20 dB at the left.
inline double in_gain_angle(int frame) { return -150.0 + 15.0 * frame; }
// Threshold: 39 frames over the same 300 degrees, 0 ... 10.
inline double threshold_angle(int frame) { return -150.0 + 300.0 * frame / 38.0; }
inline double threshold_scale_angle(double value) { return -150.0 + 30.0 * value; }
// Time constant: six positions 30 degrees apart.
inline double time_const_angle(int frame) { return -75.0 + 30.0 * frame; }
// Three-position switches (meter selection, mode).
inline double three_pos_angle(int frame) { return -40.0 + 40.0 * frame; }

// Control centres on the panel image, from the editors' layout table.
struct Pos {
  int x, y;
};
inline Pos control_pos(const char* name) {
  const kd19_control_layout* c = kd19_find_control_layout(name);
  return c ? Pos{c->pos_x, c->pos_y} : Pos{-1000, -1000};
}
inline const Pos kMeterSel[2] = {control_pos("TheMeterSelSwitchL"), control_pos("TheMeterSelSwitchR")};
inline const Pos kInGain[2] = {control_pos("TheInGainControlKnobL"), control_pos("TheInGainControlKnobR")};
inline const Pos kThreshold[2] = {control_pos("TheThresholdControlKnobL"), control_pos("TheThresholdControlKnobR")};
inline const Pos kTimeConst[2] = {control_pos("TheTimeConstControlKnobL"), control_pos("TheTimeConstControlKnobR")};
inline const Pos kMode = control_pos("TheModeSwitch");
inline const Pos kMeter[2] = {control_pos("TheVUMeterL"), control_pos("TheVUMeterR")};
inline const Pos kLamp = control_pos("ThePowerLamp");
// The toggle's image is placed with its left and top pads: the centre of its
// frame lies at pos - pad (the frame reaches size / 2 either side of that).
inline double toggle_centre(bool x_axis) {
  const kd19_control_layout* c = kd19_find_control_layout("TheBypassSwitch");
  if (!c) return -1000;
  return x_axis ? c->pos_x - c->size_x / 2 - c->pad_left + c->size_x / 2.0
                : c->pos_y - c->size_y / 2 - c->pad_top + c->size_y / 2.0;
}
inline const double kToggleX = toggle_centre(true), kToggleY = toggle_centre(false);

// Knob sizes inside their frames.
constexpr int kKnobFrame = 112;      // input gain, threshold
constexpr double kSkirtR = 43.0;     // bakelite skirt
constexpr double kCapR = 29.0;       // fluted cap
constexpr double kScaleDotR = 49.5;  // ring of dots printed on the panel
constexpr double kScaleNumR = 58.5;  // their numbers
constexpr int kSwitchW = 86, kSwitchH = 85;
constexpr double kSwitchCx = 43.5, kSwitchCy = 42.5;
constexpr double kSwitchDotR = 32.0;
constexpr double kSwitchLabelR = 40.0;

// Meter face (158 x 158, centred on kMeter): pivot, needle and the law that
// turns dB into a needle angle, as the editors draw the needle: the host value
// (dB + 20) / 20 becomes a control value, and the needle turns from the
// table's minimum to its maximum angle over control values 0 ... 99.
constexpr int kFace = 158;
inline const double kPivotX = kd19_meter_settings.needle_centre_x;
inline const double kPivotY = kd19_meter_settings.needle_centre_y;
inline const double kNeedleLen = kd19_meter_settings.needle_length;
// Rows from here down hide the needle's foot (the needle is clipped there).
inline const int kBezelRow = kd19_meter_settings.needle_centre_y - kd19_meter_settings.bezel_height;
inline double needle_angle(double control_value) {
  const kd19_meter_layout& m = kd19_meter_settings;
  return m.needle_angle_min + (m.needle_angle_max - m.needle_angle_min) * control_value / 99.0;
}
inline double meter_angle(double db) { return needle_angle(kd19_meter_control_value(float((db + 20.0) / 20.0))); }

// True when the layout table names every control the artwork is drawn for.
inline bool layout_complete() {
  for (const char* n :
       {"TheMeterSelSwitchL", "TheMeterSelSwitchR", "TheInGainControlKnobL", "TheInGainControlKnobR",
        "TheThresholdControlKnobL", "TheThresholdControlKnobR", "TheTimeConstControlKnobL", "TheTimeConstControlKnobR",
        "TheModeSwitch", "TheVUMeterL", "TheVUMeterR", "ThePowerLamp", "TheBypassSwitch"})
    if (!kd19_find_control_layout(n)) return false;
  return true;
}

// Panel inks: white lettering, amber for the words Lat and Vert.
constexpr Rgb kWhite = {0.93, 0.92, 0.88};
constexpr Rgb kAmber = {0.98, 0.62, 0.14};
