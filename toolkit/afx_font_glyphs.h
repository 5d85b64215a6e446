// The built-in font's glyph records, indexed by character code 0 ... 255.
#pragma once

// Record layout: width, height, advance, 0, x offset (signed byte), y offset
// (signed byte: rows from the bitmap's top row down to the baseline), then
// width x height coverage bytes. A null entry would mean "no glyph"; the
// built-in font fills all 256.
extern const unsigned char* const afx_font_glyph_table[256];
