/*
 * Defines the layout tables that the panel header declares, plus three lookups over them. Rows are
 * positional aggregates in the field order of the header's structs, so reordering a field shifts
 * every row. Panel controls carry the panel offset, while the preset buttons sit in the strip with
 * offset 0. The lookups fail softly: an unknown image gives the first entry, an unknown name gives
 * null, and a non-rotary parameter gives 0.
 */
#include "panel_layout.h"

#include <cstring>

namespace {
using C = kd19_control_class;
using I = kd19_image;
// The 18 rows of the strip; adding them moves panel-image coordinates into the back buffer.
constexpr int PY = kd19_panel_offset_y;
} // namespace

// kd19_image_info indexes this table by enum value, so rows must stay in enum order. Each strip's
// height is frames times frame height: 21 × 112 = 2352 for the input gain knob and 39 × 112 = 4368
// for the threshold knob.
const kd19_image_layout kd19_image_layouts[static_cast<int>(kd19_image::count)] = {
    {I::front_panel, "front_panel", 662, 346, 1, 662, 346},
    {I::bypass_switch, "bypass_switch", 25, 52, 2, 25, 26},
    {I::meter_sel_switch, "meter_sel_switch", 86, 255, 3, 86, 85},
    {I::in_gain_control, "in_gain_control", 112, 2352, 21, 112, 112},
    {I::threshold_control, "threshold_control", 112, 4368, 39, 112, 112},
    {I::time_const_control, "time_const_control", 86, 510, 6, 86, 85},
    {I::meter_background, "meter_background", 158, 158, 1, 158, 158},
    {I::power_lamp, "power_lamp", 36, 72, 2, 36, 36},
    {I::preset_button_status, "preset_button_status", 32, 32, 2, 32, 16},
    {I::preset_button_save, "preset_button_save", 32, 32, 2, 32, 16},
    {I::preset_button_load, "preset_button_load", 32, 32, 2, 32, 16},
    {I::editor_icon, "editor_icon", 32, 32, 1, 32, 32},
};

// The three-position image is 86 pixels wide, as wide as the controls that
// draw it: an 85-column image would be read one column past its end.
const kd19_control_layout kd19_rotary_layouts[kd19_rotary_count] = {
    // name, class, parameter, image, pixbuf, pos, size, focus, pads l r t b, frames, offset,
    // detent set / value / spring, inertia off, default, JACK only
    {"TheMeterSelSwitchL", C::rotary, 0, I::meter_sel_switch, "meter_sel_switchL_pixbuf", 275, 100, 86, 85, 86, 85,
     0, 0, 0, 0, 3, 0, PY, false, 0.0f, 0, true, 64.0f, false},
    {"TheMeterSelSwitchR", C::rotary, 1, I::meter_sel_switch, "meter_sel_switchR_pixbuf", 275, 254, 86, 85, 86, 85,
     0, 0, 0, 0, 3, 0, PY, false, 0.0f, 0, true, 64.0f, false},
    {"TheInGainControlKnobL", C::rotary, 2, I::in_gain_control, "in_gain_controlL_pixbuf", 375, 100, 112, 112, 96,
     96, 0, 0, 0, 0, 21, 0, PY, true, 0.0f, 10, false, 29.7f, false},
    {"TheInGainControlKnobR", C::rotary, 3, I::in_gain_control, "in_gain_controlR_pixbuf", 375, 254, 112, 112, 96,
     96, 0, 0, 0, 0, 21, 0, PY, true, 0.0f, 10, false, 29.7f, false},
    {"TheThresholdControlKnobL", C::rotary, 4, I::threshold_control, "threshold_controlL_pixbuf", 500, 100, 112, 112,
     96, 96, 0, 0, 0, 0, 39, 0, PY, true, 0.0f, 10, false, 0.0f, false},
    {"TheThresholdControlKnobR", C::rotary, 5, I::threshold_control, "threshold_controlR_pixbuf", 500, 254, 112, 112,
     96, 96, 0, 0, 0, 0, 39, 0, PY, true, 0.0f, 10, false, 0.0f, false},
    {"TheTimeConstControlKnobL", C::rotary, 6, I::time_const_control, "time_const_controlL_pixbuf", 600, 72, 86, 85,
     64, 64, 0, 0, 0, 0, 6, 0, PY, true, 0.0f, 10, true, 0.0f, false},
    {"TheTimeConstControlKnobR", C::rotary, 7, I::time_const_control, "time_const_controlR_pixbuf", 600, 274, 86, 85,
     64, 64, 0, 0, 0, 0, 6, 0, PY, true, 0.0f, 10, true, 0.0f, false},
    {"TheModeSwitch", C::rotary, 8, I::meter_sel_switch, "mode_switch_pixbuf", 600, 180, 86, 85, 64, 64, 0, 0, 0, 0,
     3, 0, PY, true, 0.0f, 10, true, 64.0f, false},
};

// Parameter -1 marks the lamp and the preset buttons. The meters take parameters 9 and 10 and have
// no frames. Only the save and load buttons are JACK only. The bypass switch defaults to 99, a
// fraction above 0.5, which kd19_host_value turns into 1, effect in.
const kd19_control_layout kd19_other_control_layouts[kd19_other_control_count] = {
    {"TheBypassSwitch", C::pushbutton_latching, 11, I::bypass_switch, "bypass_switch_pixbuf", 44, 100, 25, 26, 25,
     26, 5, 3, 5, 2, 2, 0, PY, false, 0.0f, 0, false, 99.0f, false},
    {"ThePowerLamp", C::lamp, -1, I::power_lamp, "power_lamp_pixbuf", 41, 180, 36, 36, 36, 36, 0, 0, 0, 0, 2, 0, PY,
     false, 0.0f, 0, false, 99.0f, false},
    {"TheVUMeterL", C::analogue_meter, 9, I::meter_background, "meter_backgroundL_pixbuf", 150, 100, 158, 158, 100,
     100, 8, 8, 4, 4, 0, 0, PY, false, 0.0f, 0, false, 67.0f, false},
    {"TheVUMeterR", C::analogue_meter, 10, I::meter_background, "meter_backgroundR_pixbuf", 150, 254, 158, 158, 100,
     100, 8, 8, 4, 4, 0, 0, PY, false, 0.0f, 0, false, 67.0f, false},
    {"ThePresetButtonSTATUS", C::pushbutton_latching, -1, I::preset_button_status, "preset_button_status_pixbuf", 52,
     9, 32, 16, 32, 16, 0, 0, 0, 0, 2, 0, 0, false, 0.0f, 0, false, 0.0f, false},
    {"ThePresetButtonSAVE", C::pushbutton_latching, -1, I::preset_button_save, "preset_button_save_pixbuf", 610, 9,
     32, 16, 32, 16, 0, 0, 0, 0, 2, 0, 0, false, 0.0f, 0, false, 0.0f, true},
    {"ThePresetButtonLOAD", C::pushbutton_latching, -1, I::preset_button_load, "preset_button_load_pixbuf", 644, 9,
     32, 16, 32, 16, 0, 0, 0, 0, 2, 0, 0, false, 0.0f, 0, false, 0.0f, true},
};

// In header order: bezel 15, needle centre (77, 109) in the face image, length 72, colour black,
// sweeping from -52 to 52 degrees.
const kd19_meter_layout kd19_meter_settings = {15, 77, 109, 72, 0, 0, 0, -52.0f, 52.0f};

// The banner is placed at (74, 1) in the back buffer and is 514 × 18. It holds at most 64
// characters, which kd19_banner_text_size leaves room for.
const kd19_banner_layout kd19_banner_settings = {"TheTextBanner", 74, 1, 514, 18, 64, false, 218, 120, 4, 0.0f};

// Built from the header constants, so it cannot differ from the back buffer geometry.
const kd19_front_panel_layout kd19_front_panel_settings = {"TheFrontPanel", I::front_panel, kd19_panel_width,
                                                           kd19_panel_height, kd19_panel_offset_x,
                                                           kd19_panel_offset_y};

const kd19_image_layout& kd19_image_info(kd19_image image)
{
    int i = static_cast<int>(image);
    // Out-of-range values, count included, fall back to the front panel entry instead of reading
    // past the table.
    if (i < 0 || i >= static_cast<int>(kd19_image::count))
        i = 0;
    return kd19_image_layouts[i];
}

const kd19_control_layout* kd19_find_control_layout(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // Rotary rows are searched first. Every name in the two tables is distinct, so the search
    // order does not change the result.
    for (const kd19_control_layout& c : kd19_rotary_layouts)
        if (std::strcmp(c.name, name) == 0)
            return &c;
    for (const kd19_control_layout& c : kd19_other_control_layouts)
        if (std::strcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

float kd19_rotary_default_value(int parameter)
{
    // The rotary table is in parameter order, so the parameter indexes it directly: 2 gives 29.7
    // and 8 gives 64.
    if (parameter < 0 || parameter >= kd19_rotary_count)
        return 0.0f;
    return kd19_rotary_layouts[parameter].default_value;
}
