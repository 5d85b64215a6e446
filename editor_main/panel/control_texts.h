// What the panel says and what it hands the host: banner texts of every
// control value, the fixed banner texts, switch positions and the scaling of
// a control fraction into each parameter's own range.
#pragma once

#include <cstddef>

#define KD19_VERSION_STRING "2.3.4"
#if defined(KD19_PANEL_32BIT)
#define KD19_VERSION_CAPTION "Quillmar KD19  V" KD19_VERSION_STRING " - 32Bit"
#else
#define KD19_VERSION_CAPTION "Quillmar KD19  V" KD19_VERSION_STRING " - 64Bit"
#endif

inline constexpr const char* kd19_version_caption = KD19_VERSION_CAPTION;
inline constexpr const char* kd19_blank_banner_text = "                                             ";  // 45 blanks
inline constexpr const char* kd19_preset_saved_text = "Preset saved OK";
inline constexpr const char* kd19_preset_save_failed_text = "** ERROR ** Preset Save Failed";
inline constexpr const char* kd19_preset_loaded_text = "Preset loaded OK";
inline constexpr const char* kd19_preset_load_failed_text = "** ERROR ** Preset Load Failed";

// Room for any banner text including its terminator (the banner shows at most 64 characters).
inline constexpr std::size_t kd19_banner_text_size = 65;

// Position of an n-position switch at control value v (0 ... 99): the integer
// part of v / 100 x n in single precision, kept within 0 ... n - 1.
int kd19_switch_position(float control_value, int n);

// The banner text of parameter 0 ... 8 or 11 (effect in) at a control value
// 0 ... 99. Numbers never take the locale's decimal comma. False (and an empty
// text) for other parameters.
bool kd19_parameter_banner_text(int parameter, float control_value, char* out, std::size_t size);

// The status button shows the version caption while pressed, blanks when released.
const char* kd19_status_banner_text(float control_value);

// The value that parameter 0 ... 8 or 11 hands the host for a control fraction
// f (control value / 99): 2f, 20f, 10f, 5f + 1, or 1 / 0 for the effect switch.
// False for the meters and unknown parameters (nothing is sent).
bool kd19_host_value(int parameter, float fraction, float* out);

// A meter's control value for a host value v (0 ... 1.15).
float kd19_meter_control_value(float host_value);
