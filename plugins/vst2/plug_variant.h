// Which VST2 deliverable this build is. CMake sets KD19_VST2_VARIANT:
//   1  KD19-VST, the macOS bundle: effect out at start, meters read by the view
//   2  KD19, the Windows DLL: effect in, titles and meters go to the editor
//   3  KD19.so, the Linux payload of the installer: as KD19, but suspend,
//      stopProcess and canParameterBeAutomated keep the base class's answers
#pragma once

#ifndef KD19_VST2_VARIANT
#error "KD19_VST2_VARIANT must be set by the build"
#endif

inline constexpr bool kd19_vst2_mac = KD19_VST2_VARIANT == 1;
inline constexpr bool kd19_vst2_linux = KD19_VST2_VARIANT == 3;
// KD19 and the Linux build keep "KD19: <program>" for their editor's caption.
inline constexpr bool kd19_vst2_titles = !kd19_vst2_mac;
inline constexpr float kd19_vst2_effect_default = kd19_vst2_mac ? 0.0f : 1.0f;
