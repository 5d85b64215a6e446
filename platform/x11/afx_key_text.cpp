/*
 * Turns key symbols into UTF-8 text through xkbcommon and, where the locale is not UTF-8, runs
 * compose sequences through an xkbcommon compose state built from the C.UTF-8 tables. A composer
 * is made once, each pressed key symbol is fed to afx_key_compose, its result goes on to
 * afx_key_text, and afx_key_composer_free releases it.
 */
#include "afx_key_text.h"

#include <X11/X.h>
#include <langinfo.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <new>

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
  // The returned count includes the terminating NUL and is 0 or negative when the symbol has no
  // character, so a one-byte character gives n == 2 and length 1.
  std::size_t length = n > 1 ? static_cast<std::size_t>(n - 1) : 0;
  if (length == 1 && (state & ControlMask) != 0) {
    const int c = control_character(static_cast<unsigned char>(bytes[0]));
    // Ctrl+a (0x61) becomes 0x01 and Ctrl+3 becomes 0x1B; Ctrl+space gives NUL and so no text.
    if (c == 0) length = 0;
    if (c > 0) bytes[0] = static_cast<char>(c);
  }
  if (out == nullptr || size == 0) return 0;
  if (length >= size) length = 0;
  for (std::size_t i = 0; i < length; ++i) out[i] = bytes[i];
  out[length] = '\0';
  return length;
}

struct afx_key_composer {
  xkb_context* context = nullptr;
  xkb_compose_table* table = nullptr;
  xkb_compose_state* state = nullptr;
};

afx_key_composer* afx_key_composer_new() {
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return nullptr;
  afx_key_composer* c = new (std::nothrow) afx_key_composer;
  if (!c) return nullptr;
  c->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (c->context) c->table = xkb_compose_table_new_from_locale(c->context, "C.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
  if (c->table) c->state = xkb_compose_state_new(c->table, XKB_COMPOSE_STATE_NO_FLAGS);
  if (c->state) return c;
  afx_key_composer_free(c);
  return nullptr;
}

void afx_key_composer_free(afx_key_composer* c) {
  if (!c) return;
  xkb_compose_state_unref(c->state);
  xkb_compose_table_unref(c->table);
  xkb_context_unref(c->context);
  delete c;
}

unsigned long afx_key_compose(afx_key_composer* c, unsigned long keysym) {
  if (!c || xkb_compose_state_feed(c->state, static_cast<xkb_keysym_t>(keysym)) != XKB_COMPOSE_FEED_ACCEPTED)
    return keysym;
  switch (xkb_compose_state_get_status(c->state)) {
    case XKB_COMPOSE_COMPOSED: {
      const xkb_keysym_t composed = xkb_compose_state_get_one_sym(c->state);
      xkb_compose_state_reset(c->state);
      // A result of several symbols has no single symbol, so the key's own is delivered.
      return composed != XKB_KEY_NoSymbol ? composed : keysym;
    }
    case XKB_COMPOSE_CANCELLED:
      xkb_compose_state_reset(c->state);
      return keysym;
    // Mid-sequence or with no sequence at all, the state is kept and the key's own symbol goes
    // out.
    default:
      return keysym;
  }
}
