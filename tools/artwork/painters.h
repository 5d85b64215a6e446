// One painter per image of images.list. Each returns a new surface of the
// listed size (the caller checks the size and writes it out).
#pragma once
#include <cairo.h>

#include <functional>

cairo_surface_t* paint_in_gain_knob();
cairo_surface_t* paint_threshold_knob();
cairo_surface_t* paint_three_pos_switch();
cairo_surface_t* paint_time_const_switch();
cairo_surface_t* paint_bypass_switch();
cairo_surface_t* paint_power_lamp();
cairo_surface_t* paint_front_panel();
cairo_surface_t* paint_meter_face();
cairo_surface_t* paint_button(const char* kind, int width);
cairo_surface_t* paint_logo();
cairo_surface_t* paint_editor_icon(int size);
cairo_surface_t* paint_browser_icon();
cairo_surface_t* paint_installer_icon();
cairo_surface_t* paint_installer_background();
// Images painted earlier in the run, by name (null when not painted yet).
using Painted = std::function<cairo_surface_t*(const char* name)>;
cairo_surface_t* paint_installer_splash(const Painted& painted);

// The panel with every control at its default value, as the editor shows it
// when it opens (used by the splash).
void compose_panel(cairo_t* cr, const Painted& painted);
