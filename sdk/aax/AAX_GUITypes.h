// Types the editor interfaces share: points and the kinds of view container
// a host can offer.
#pragma once

#include <cstdint>

// A size or position in view points; vertical first, as the host lays it out.
struct AAX_Point {
  float vert = 0.0f;
  float horz = 0.0f;
};

enum AAX_EViewContainer_Type : int32_t {
  AAX_eViewContainer_Type_NULL = 0,
  AAX_eViewContainer_Type_NSView = 1,
  AAX_eViewContainer_Type_UIView = 2,
  AAX_eViewContainer_Type_HWND = 3,
};

// Modifier bits of a mouse event handed to the host.
enum AAX_EModifiers : uint32_t {
  AAX_eModifiers_None = 0,
  AAX_eModifiers_Shift = 1 << 0,
  AAX_eModifiers_Control = 1 << 1,
  AAX_eModifiers_Option = 1 << 2,
  AAX_eModifiers_Command = 1 << 3,
  AAX_eModifiers_SecondaryButton = 1 << 4,
};
