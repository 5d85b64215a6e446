// Where things are and how far they turn. The panel's printed scales and the
// filmstrips are drawn from the same numbers, so that frame k of a knob points
// exactly at mark k of its scale.
#pragma once
#include <cmath>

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

// Control centres on the panel image.
struct Pos {
  int x, y;
};
constexpr Pos kMeterSel[2] = {{275, 100}, {275, 254}};
constexpr Pos kInGain[2] = {{375, 100}, {375, 254}};
constexpr Pos kThreshold[2] = {{500, 100}, {500, 254}};
constexpr Pos kTimeConst[2] = {{600, 72}, {600, 274}};
constexpr Pos kMode = {600, 180};
constexpr Pos kMeter[2] = {{150, 100}, {150, 254}};
constexpr Pos kLamp = {41, 180};
// The toggle's image is placed with left and top pads of 5 around (44, 100):
// its 25 x 26 frame covers x 27 ... 51, y 82 ... 107.
constexpr double kToggleX = 27 + 12.5, kToggleY = 82 + 13.0;

// Knob sizes inside their frames.
constexpr int kKnobFrame = 112;       // input gain, threshold
constexpr double kSkirtR = 43.0;      // bakelite skirt
constexpr double kCapR = 29.0;        // fluted cap
constexpr double kScaleDotR = 49.5;   // ring of dots printed on the panel
constexpr double kScaleNumR = 58.5;   // their numbers
constexpr int kSwitchW = 86, kSwitchH = 85;
constexpr double kSwitchCx = 43.5, kSwitchCy = 42.5;
constexpr double kSwitchDotR = 32.0;
constexpr double kSwitchLabelR = 40.0;

// Meter face (158 x 158, centred on kMeter): pivot, needle and the law that
// turns dB into a needle angle. The editor sets the control value to
// (dB + 20) / 20 * 65 + 1 and the needle angle is -52 + 104 * value / 99.
constexpr int kFace = 158;
constexpr double kPivotX = 77, kPivotY = 109, kNeedleLen = 72;
constexpr int kBezelRow = 94;  // rows from here down hide the needle's foot
inline double meter_angle(double db) {
  double value = (db + 20.0) / 20.0 * 65.0 + 1.0;
  return -52.0 + 104.0 * value / 99.0;
}

// Panel inks: white lettering, amber for the words Lat and Vert.
constexpr Rgb kWhite = {0.93, 0.92, 0.88};
constexpr Rgb kAmber = {0.98, 0.62, 0.14};
