#include "CLampObject.h"

bool CLampObject::test_lamp_clicked(int x, int y) const {
#if defined(KD19_OS_MACOS)
  // The box in view pixels: both edges included, the far ones rounded.
  const float m = magnification;
  const int left = c.offset_x + c.pos_x - c.focus_x / 2 - c.pad_left;
  const int top = c.offset_y + c.pos_y - c.focus_y / 2 - c.pad_top;
  return static_cast<int>(left * m) <= x && x <= static_cast<int>((left + c.focus_x) * m + 0.5f) &&
         static_cast<int>(top * m) <= y && y <= static_cast<int>((top + c.focus_y) * m + 0.5f);
#else
  return c.hit(x, y);
#endif
}
