// Identifiers that the AAX plug-in shares with the host and with every
// editor that talks to the host about its parameters.
#pragma once

#include "AAX.h"

inline constexpr AAX_CTypeID cKD19_ManufacturerID = AAX_FourCC("QLMR");
inline constexpr AAX_CTypeID cKD19_ProductID = AAX_FourCC("9e90");
inline constexpr AAX_CTypeID cKD19_PlugInID_Native_Mono = AAX_FourCC("d97c");
inline constexpr AAX_CTypeID cKD19_PlugInID_Native_Stereo = AAX_FourCC("0bda");
inline constexpr AAX_CTypeID cKD19_PlugInID_AudioSuite_Mono = AAX_FourCC("b6db");
inline constexpr AAX_CTypeID cKD19_PlugInID_AudioSuite_Stereo = AAX_FourCC("1541");

// Meter taps, in the order of the context record's tap array.
inline constexpr AAX_CTypeID cKD19_MeterID[2] = {AAX_FourCC("mtrL"), AAX_FourCC("mtrR")};

inline constexpr const char* kEffectID_KD19Mono = "com.quillmardsp.kd19.mono";
inline constexpr const char* kEffectID_KD19Stereo = "com.quillmardsp.kd19.stereo";

// Parameter identifiers, in the host's parameter order.
inline constexpr AAX_CParamID MasterBypassID = cDefaultMasterBypassID;
inline constexpr AAX_CParamID In = "In";
inline constexpr AAX_CParamID MeterL = "MeterL";
inline constexpr AAX_CParamID MeterR = "MeterR";
inline constexpr AAX_CParamID GainL = "GainL";
inline constexpr AAX_CParamID GainR = "GainR";
inline constexpr AAX_CParamID ThreshL = "ThreshL";
inline constexpr AAX_CParamID ThreshR = "ThreshR";
inline constexpr AAX_CParamID TCLeft = "TCLeft";
inline constexpr AAX_CParamID TCRight = "TCRight";
inline constexpr AAX_CParamID Mode = "Mode";

// ResetFieldData: the private-data block is missing or not one CQvFx.
inline constexpr AAX_Result kKD19_ErrPrivateDataSize = -9998;
