/*
 * Turns an override string, or the screen's pixel and millimetre sizes, into an integer dpi, and
 * turns a dpi into the interface scale.
 */
#include "afx_ui_scale.h"

#include <climits>
#include <cmath>

int afx_parse_dpi(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Capping at INT_MAX + 1 stops the long long from overflowing and lets "-2147483648" land
    // exactly on INT_MIN.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int afx_dpi_from_screen(int width_px, int height_px, int width_mm, int height_mm) {
  float diag_px = std::sqrt(static_cast<float>(width_px) * width_px + static_cast<float>(height_px) * height_px);
  float diag_mm = std::sqrt(static_cast<float>(width_mm) * width_mm + static_cast<float>(height_mm) * height_mm);
  // The negated test also sends a NaN diagonal to 96.
  if (!(diag_mm > 0.0f)) return 96;
  // For example, 1920 x 1080 on a 527 x 296 mm screen is 2202.9 px over 23.8 in, which gives 92
  // dpi.
  float dpi = diag_px / (diag_mm / 25.4f);
  // Values at or above this bound return INT_MAX, so the cast below stays in range.
  if (!(dpi < 2147483520.0f)) return INT_MAX;
  return static_cast<int>(dpi);
}

float afx_scale_from_dpi(int dpi) {
  float s = static_cast<float>(dpi) / 96.0f;
  if (s < 1.0f) return 1.0f;
  if (s > 2.0f) return 2.0f;
  // Rounds down to eighths: 130 dpi is 1.354, which becomes 1.25, while 144 dpi gives exactly 1.5.
  return std::floor(8.0f * s) / 8.0f;
}

int afx_axis_dpi(int pixels, int mm) {
  if (mm <= 0) return 96;
  return static_cast<int>(pixels / (mm / 25.4));
}
