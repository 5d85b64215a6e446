#include "afx_key_text.h"

#include <X11/X.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// Xlib's control transformation of one ASCII character; -1: none (Control
// with ' ' or '2' gives NUL, which is no text).
int control_character(unsigned char c) {
  if (c >= '@' && c < 0x7F) return c & 0x1F;
  if (c == ' ' || c == '2') return 0;
  if (c >= '3' && c <= '7') return c - '3' + 0x1B;
  if (c == '8') return 0x7F;
  if (c == '/') return 0x1F;
  return -1;
}

}  // namespace

std::size_t afx_key_text(unsigned long keysym, unsigned int state, char* out, std::size_t size) {
  char bytes[8];
  const int n = xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(keysym), bytes, sizeof bytes);
  std::size_t length = n > 1 ? static_cast<std::size_t>(n - 1) : 0;
  if (length == 1 && (state & ControlMask) != 0) {
    const int c = control_character(static_cast<unsigned char>(bytes[0]));
    if (c == 0) length = 0;
    if (c > 0) bytes[0] = static_cast<char>(c);
  }
  if (out == nullptr || size == 0) return 0;
  if (length >= size) length = 0;
  for (std::size_t i = 0; i < length; ++i) out[i] = bytes[i];
  out[length] = '\0';
  return length;
}
