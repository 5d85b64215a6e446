// Compiled once per platform definition: reports the exponents that build picks.
#include "afx_font_gamma.h"

#define KD19_CAT2(a, b) a##b
#define KD19_CAT(a, b) KD19_CAT2(a, b)

afx_font_gamma_exponents KD19_CAT(font_gamma_variant_, KD19_VARIANT)() { return AFX_FONT_GAMMA; }
