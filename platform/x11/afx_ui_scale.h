#pragma once
// The user-interface scale: screen density (or the TRUX_UI_DPI override)
// over 96 dpi, from 1.0 to 2.0 in steps of 1/8.

// Reads `text` as a base-10 integer the way the C library does (leading
// blanks, an optional sign, digits up to the first other character); no
// digits gives 0 and numbers beyond the int range saturate.
int afx_parse_dpi(const char* text);

// dpi from the screen's diagonal; a screen that reports no physical size
// counts as 96 dpi.
int afx_dpi_from_screen(int width_px, int height_px, int width_mm, int height_mm);

float afx_scale_from_dpi(int dpi);

// Per-axis dpi as int(pixels / (mm / 25.4)); 96 when the size in mm is not positive.
int afx_axis_dpi(int pixels, int mm);
