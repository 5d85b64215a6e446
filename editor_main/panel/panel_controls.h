// Puts a toolkit control where the layout table says: geometry, hit box,
// pads, frames, images, offsets and the table's default value. Every editor
// builds its panel with these, so one place decides how a table row becomes a
// control. Header only: the control classes are compiled into each back end's
// library, so this links against whichever back end the includer uses.
#pragma once

#include "CAnalogueMeterObject.h"
#include "CBannerObject.h"
#include "CFrontPanelObject.h"
#include "CLampObject.h"
#include "CPushButtonLatchingObject.h"
#include "CRotaryControlObject.h"
#include "panel_layout.h"

// The panel image below the strip of the banner and the small buttons.
inline void kd19_apply_front_panel_layout(CFrontPanelObject& front, afx_pixbuf* panel) {
  const kd19_front_panel_layout& f = kd19_front_panel_settings;
  front.set_front_panel_width(f.width);
  front.set_front_panel_height(f.height);
  front.set_front_panel_offset_x(f.offset_x);
  front.set_front_panel_offset_y(f.offset_y);
  front.set_front_panel_pixbuf(panel);
}

// A knob or switch: also its detent and inertia where the row asks for them.
// Its value is left to the caller (it comes from the current program).
inline void kd19_apply_layout(CRotaryControlObject& c, const kd19_control_layout& l, afx_pixbuf* strip,
                              afx_pixbuf* panel) {
  c.set_rotary_control_pos_x(l.pos_x);
  c.set_rotary_control_pos_y(l.pos_y);
  c.set_rotary_control_size_x(l.size_x);
  c.set_rotary_control_size_y(l.size_y);
  c.set_rotary_control_focus_x(l.focus_x);
  c.set_rotary_control_focus_y(l.focus_y);
  c.set_rotary_control_pad_left(l.pad_left);
  c.set_rotary_control_pad_right(l.pad_right);
  c.set_rotary_control_pad_top(l.pad_top);
  c.set_rotary_control_pad_bottom(l.pad_bottom);
  c.set_rotary_control_nframes(l.nframes);
  c.set_rotary_control_pixbuf(strip);
  c.set_rotary_control_has_focus(false);
  c.set_front_panel_pixbuf(panel);
  c.set_offset_x(l.offset_x);
  c.set_offset_y(l.offset_y);
  if (l.set_detent) {
    c.set_detent_value(l.detent_value);
    c.set_detent_spring_value(l.detent_spring_value);
  }
  if (l.disable_inertia) c.enable_inertia(false);
}

inline void kd19_apply_layout(CLampObject& c, const kd19_control_layout& l, afx_pixbuf* strip, afx_pixbuf* panel) {
  c.set_lamp_pos_x(l.pos_x);
  c.set_lamp_pos_y(l.pos_y);
  c.set_lamp_size_x(l.size_x);
  c.set_lamp_size_y(l.size_y);
  c.set_lamp_focus_x(l.focus_x);
  c.set_lamp_focus_y(l.focus_y);
  c.set_lamp_pad_left(l.pad_left);
  c.set_lamp_pad_right(l.pad_right);
  c.set_lamp_pad_top(l.pad_top);
  c.set_lamp_pad_bottom(l.pad_bottom);
  c.set_lamp_nframes(l.nframes);
  c.set_lamp_pixbuf(strip);
  c.set_lamp_value(l.default_value);
  c.set_front_panel_pixbuf(panel);
  c.set_offset_x(l.offset_x);
  c.set_offset_y(l.offset_y);
}

inline void kd19_apply_layout(CPushButtonLatchingObject& c, const kd19_control_layout& l, afx_pixbuf* strip,
                              afx_pixbuf* panel) {
  c.set_pushbutton_latching_pos_x(l.pos_x);
  c.set_pushbutton_latching_pos_y(l.pos_y);
  c.set_pushbutton_latching_size_x(l.size_x);
  c.set_pushbutton_latching_size_y(l.size_y);
  c.set_pushbutton_latching_focus_x(l.focus_x);
  c.set_pushbutton_latching_focus_y(l.focus_y);
  c.set_pushbutton_latching_pad_left(l.pad_left);
  c.set_pushbutton_latching_pad_right(l.pad_right);
  c.set_pushbutton_latching_pad_top(l.pad_top);
  c.set_pushbutton_latching_pad_bottom(l.pad_bottom);
  c.set_pushbutton_latching_nframes(l.nframes);
  c.set_pushbutton_latching_pixbuf(strip);
  c.set_pushbutton_latching_value(l.default_value);
  c.set_pushbutton_latching_has_focus(false);
  c.set_front_panel_pixbuf(panel);
  c.set_offset_x(l.offset_x);
  c.set_offset_y(l.offset_y);
}

// A meter: the row's box and the shared needle settings, `face` being the
// meter's background image.
inline void kd19_apply_layout(CAnalogueMeterObject& m, const kd19_control_layout& l, afx_pixbuf* face,
                              afx_pixbuf* panel) {
  const kd19_meter_layout& s = kd19_meter_settings;
  m.set_background_x_size(l.size_x);
  m.set_background_y_size(l.size_y);
  m.set_background_x_pos(l.pos_x);
  m.set_background_y_pos(l.pos_y);
  m.set_analogue_meter_focus_x(l.focus_x);
  m.set_analogue_meter_focus_y(l.focus_y);
  m.set_pad_left(l.pad_left);
  m.set_pad_right(l.pad_right);
  m.set_pad_top(l.pad_top);
  m.set_pad_bottom(l.pad_bottom);
  m.set_offset_x(l.offset_x);
  m.set_offset_y(l.offset_y);
  m.set_bezel_height(s.bezel_height);
  m.set_needle_cntr_x(s.needle_centre_x);
  m.set_needle_cntr_y(s.needle_centre_y);
  m.set_needle_length(s.needle_length);
  m.set_needle_colour(s.needle_r, s.needle_g, s.needle_b);
  m.set_needle_min_deg(s.needle_angle_min);
  m.set_needle_max_deg(s.needle_angle_max);
  m.set_background_pixbuf(face);
  m.set_front_panel_pixbuf(panel);
  m.set_analogue_meter_value(l.default_value);
}

// The banner, sized for `window` (its text image is made here). Width and
// character limit may differ from the table's (the tests try others).
inline void kd19_apply_banner_layout(CBannerObject& banner, afx_pixbuf* panel, int window,
                                     int x_size = kd19_banner_settings.size_x,
                                     int max_chars = kd19_banner_settings.max_chars) {
  const kd19_banner_layout& l = kd19_banner_settings;
  banner.set_x_pos(l.pos_x);
  banner.set_y_pos(l.pos_y);
  banner.set_x_size(x_size);
  banner.set_y_size(l.size_y);
  banner.set_max_chars(max_chars);
  banner.set_bold(l.bold);
  banner.set_colour(l.r, l.g, l.b);
  banner.set_value(static_cast<int>(l.value));
  banner.set_front_panel_pixbuf(panel);
  banner.init_banner(window);
}
