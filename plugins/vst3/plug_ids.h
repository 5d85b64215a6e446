// Class identifiers of the processor and the edit controller, and the texts
// the factory reports. The identifiers must never change: hosts store them
// in their projects.
#pragma once

#include "vst3_base.h"

namespace kd19vst3 {

inline constexpr vst3::Uid kProcessorCid = vst3::make_uid(0x5F6AD8CF, 0xFF764E09, 0x895E2A96, 0xC5A2420D);
inline constexpr vst3::Uid kControllerCid = vst3::make_uid(0xA65A7E18, 0x21E04A6E, 0xBD382730, 0x3733E39D);

inline constexpr const char* kVendor = "Quillmar DSP";
inline constexpr const char* kVendorUrl = "https://www.quillmardsp.example";
inline constexpr const char* kVendorEmail = "mailto:support@quillmardsp.example";
inline constexpr const char* kProcessorName = "Quillmar KD19 VST3";
inline constexpr const char* kControllerName = "Quillmar KD19 VST3Controller";
inline constexpr const char* kVersion = "2.3.6.0";
inline constexpr const char* kSdkVersion = "VST 3.5.2";

}  // namespace kd19vst3
