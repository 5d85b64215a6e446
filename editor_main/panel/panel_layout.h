// The front panel as plain data: images, control geometry and settings,
// defaults, meter and banner settings. Every editor (X11, Cocoa, Windows)
// builds its controls from these tables; positions are control centres in the
// coordinates of the image they belong to (the panel image or the strip above it).
#pragma once

#include <cstddef>

// Back buffer: the strip of rows 0 ... 17 holds the banner and the small
// buttons, the panel image is drawn below it at (0, 18).
inline constexpr int kd19_back_buffer_width = 662;
inline constexpr int kd19_back_buffer_height = 364;
inline constexpr int kd19_panel_width = 662;
inline constexpr int kd19_panel_height = 346;
inline constexpr int kd19_panel_offset_x = 0;
inline constexpr int kd19_panel_offset_y = 18;

enum class kd19_image {
  front_panel,
  bypass_switch,
  meter_sel_switch,  // also the mode switch
  in_gain_control,
  threshold_control,
  time_const_control,
  meter_background,
  power_lamp,
  preset_button_status,
  preset_button_save,
  preset_button_load,
  editor_icon,
  count
};

struct kd19_image_layout {
  kd19_image image;
  const char* name;  // resource name of the embedded image
  int width;
  int height;
  int nframes;  // filmstrip frames stacked vertically; 1 for a still image
  int frame_width;
  int frame_height;
};

enum class kd19_control_class {
  rotary,               // CRotaryControlObject
  pushbutton_latching,  // CPushButtonLatchingObject
  lamp,                 // CLampObject
  analogue_meter        // CAnalogueMeterObject
};

struct kd19_control_layout {
  const char* name;  // the editors' member name, e.g. "TheInGainControlKnobL"
  kd19_control_class kind;
  int parameter;  // X11 editor numbering (0 ... 11), -1 for none
  kd19_image image;
  const char* pixbuf_name;  // the editors' pointer to the image, e.g. "in_gain_controlL_pixbuf"
  int pos_x, pos_y;
  int size_x, size_y;
  int focus_x, focus_y;  // hit box, centred like the image
  int pad_left, pad_right, pad_top, pad_bottom;
  int nframes;  // 0 for the meters
  int offset_x, offset_y;
  bool set_detent;     // false: the editors leave detent and spring untouched
  float detent_value;  // 0 = no detent
  int detent_spring_value;
  bool disable_inertia;  // true: enable_inertia(false); otherwise the constructor's inertia stays
  float default_value;   // control value 0 ... 99 of a new program and of a double click
  bool jack_only;        // only the JACK application's editor has this control
};

struct kd19_meter_layout {
  int bezel_height;
  int needle_centre_x, needle_centre_y;  // in the face image
  int needle_length;
  unsigned char needle_r, needle_g, needle_b;
  float needle_angle_min, needle_angle_max;  // degrees
};

struct kd19_banner_layout {
  const char* name;
  int pos_x, pos_y;  // top-left in the back buffer, no offset
  int size_x, size_y;
  int max_chars;
  bool bold;
  unsigned char r, g, b;
  float value;
};

struct kd19_front_panel_layout {
  const char* name;
  kd19_image image;
  int width, height;
  int offset_x, offset_y;
};

// Parameters 0 ... 8 in parameter order.
inline constexpr int kd19_rotary_count = 9;
extern const kd19_control_layout kd19_rotary_layouts[kd19_rotary_count];
// Bypass switch, power lamp, both meters, status, save and load buttons.
inline constexpr int kd19_other_control_count = 7;
extern const kd19_control_layout kd19_other_control_layouts[kd19_other_control_count];
extern const kd19_image_layout kd19_image_layouts[static_cast<int>(kd19_image::count)];
extern const kd19_meter_layout kd19_meter_settings;
extern const kd19_banner_layout kd19_banner_settings;
extern const kd19_front_panel_layout kd19_front_panel_settings;

const kd19_image_layout& kd19_image_info(kd19_image image);
// The layout of a named control (any table), or null.
const kd19_control_layout* kd19_find_control_layout(const char* name);
// The default control value (0 ... 99) of rotary parameter 0 ... 8, 0 for others.
float kd19_rotary_default_value(int parameter);
