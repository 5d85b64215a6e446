// The one 8-bit blend of the toolkit: d + floor(a * (s - d) / 256), on
// signed integers so that the shift floors negative products. The result
// stays between d and s; a = 255 does not quite reach s (0 -> 255 gives 254).
#pragma once

inline unsigned char afx_blend_channel(int d, int s, int a) {
  return static_cast<unsigned char>(d + ((a * (s - d)) >> 8));
}

// Blends colour (r, g, b) with weight a into the RGB bytes at px; the alpha
// byte px[3] is left alone.
inline void afx_blend_rgb(unsigned char* px, int r, int g, int b, int a) {
  px[0] = afx_blend_channel(px[0], r, a);
  px[1] = afx_blend_channel(px[1], g, a);
  px[2] = afx_blend_channel(px[2], b, a);
}
