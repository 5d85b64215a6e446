/*
 * Formats the banner text of one control from its raw 0 to 99 value into the caller's buffer of
 * `size` bytes. The helper pos(n) maps the value onto n steps as f / 100 × n, truncated. Because f
 * stays at 99 or below, the last step is n − 1; for example, pos(3) at 99 gives 2.97, so 2. The
 * buffer starts empty, so an unknown parameter, or a mode step outside 0 to 2, leaves an empty
 * string.
 */
#include "win_control_text.h"

#include <cstdio>

void kd19_win_control_text(int parameter, float f, bool press, char* out, int size) {
  auto pos = [f](int n) { return static_cast<int>(f / 100.0f * static_cast<float>(n)); };
  out[0] = 0;
  switch (parameter) {
    case 0:
      std::snprintf(out, size, "%s", pos(3) == 1 ? " Left-Lat Metering  Zero" : " Left-Lat Metering  Bal");
      break;
    case 1:
      std::snprintf(out, size, "%s",
                    pos(3) == 1 ? " Right-Vert Metering  Zero"
                                : (press ? " Right-Vert Metering  Bal " : " Right-Vert Metering  Bal"));
      break;
    case 2:
    case 3:
      std::snprintf(out, size, parameter == 2 ? " Left-Lat Input Gain  %d dB " : " Right-Vert Input Gain  %d dB ",
                    pos(21) - 20);
      break;
    case 4:
    case 5:
      std::snprintf(out, size, parameter == 4 ? " Left-Lat Threshold  %.1f " : " Right-Vert Threshold  %.1f ",
                    static_cast<double>(f / 99.0f * 10.0f));
      break;
    case 6:
    case 7:
      std::snprintf(out, size, parameter == 6 ? " Left-Lat Time Constant  %02d " : " Right-Vert Time Constant  %02d ",
                    pos(6) + 1);
      break;
    case 8: {
      static const char* const normal[3] = {" Mode  Left / Right ", " Mode  Linked       ", " Mode  Lat / Vert   "};
      static const char* const pressed[3] = {" Mode  Left / Right", " Mode  Linked      ", " Mode  Lat / Vert  "};
      const int p = pos(3);
      if (p >= 0 && p <= 2) std::snprintf(out, size, "%s", press ? pressed[p] : normal[p]);
      break;
    }
    default:
      break;
  }
}
