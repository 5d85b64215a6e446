/*
 * Maps a control value (0 ... 99) to the strip frame that shows it, and maps a frame back to the
 * value it snaps to.
 */
#include "afx_filmstrip.h"

int afx_filmstrip_frame_index(float value, int nframes) {
  if (nframes <= 0) return 0;
  return static_cast<int>(value / 100.0f * static_cast<float>(nframes));
}

float afx_filmstrip_frame_value(int frame, int nframes) {
  if (nframes < 2) return 0.0f;
  return static_cast<float>(frame) / static_cast<float>(nframes - 1) * 99.0f;
}
