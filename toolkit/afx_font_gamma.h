// Gamma exponents of the font engine's glyph blending. Each platform's
// build picks its pair with a compile definition, so text weight matches
// what users of that platform expect from native text.
#pragma once

struct afx_font_gamma_exponents {
  float decode;  // stored 8-bit channel -> linear light
  float encode;  // linear light -> stored channel
};

constexpr afx_font_gamma_exponents AFX_FONT_GAMMA_LINUX{1.6f, 0.625f};
constexpr afx_font_gamma_exponents AFX_FONT_GAMMA_MACOS{1.5f, 0.6666667f};
constexpr afx_font_gamma_exponents AFX_FONT_GAMMA_WINDOWS{1.8f, 0.5555556f};

#if defined(KD19_OS_WINDOWS)
constexpr afx_font_gamma_exponents AFX_FONT_GAMMA = AFX_FONT_GAMMA_WINDOWS;
#elif defined(KD19_OS_MACOS)
constexpr afx_font_gamma_exponents AFX_FONT_GAMMA = AFX_FONT_GAMMA_MACOS;
#elif defined(KD19_OS_LINUX)
constexpr afx_font_gamma_exponents AFX_FONT_GAMMA = AFX_FONT_GAMMA_LINUX;
#else
#error "define KD19_OS_LINUX, KD19_OS_MACOS or KD19_OS_WINDOWS"
#endif

// Entry 0 is 0; otherwise int(255 * (i / 255)^exponent), limited to 0 ... 255,
// in single precision.
void afx_font_build_gamma_table(int* table, float exponent);
