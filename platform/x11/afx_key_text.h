// The one key-to-text rule of every text entry (the file browsers' name entry,
// the installer's password entry): a key symbol becomes its character as
// UTF-8, whatever the process locale.
#pragma once

#include <cstddef>

// Writes the text of a key (its symbol and the modifier state of its event)
// into out, terminated, and returns its length in bytes: 0 for a key that
// stands for no character, or when out (at least 8 bytes) is too small.
// Under LANG=C the input method gives Latin-1 for some keys and nothing for
// most (Latin-2, Cyrillic, Greek, ...); file names and passwords are UTF-8
// bytes, so the character comes from the key symbol through xkbcommon, which
// knows every symbol a layout sends. Control held turns the ASCII characters
// from '@' to DEL (and ' ', '2' to '8', '/') into control characters, as
// Xlib's lookup does; entries refuse those.
std::size_t afx_key_text(unsigned long keysym, unsigned int state, char* out, std::size_t size);

// Dead keys and compose sequences are the input method's, and the input
// method composes in the process's locale: under LANG=C (or in a host that
// set such a locale) its table knows Latin-1 results only, so a dead caron
// followed by s gave a dead key and a plain s. Where the locale is not UTF-8
// the engine composes in UTF-8 itself, from the same tables (the user's own
// compose file included), on what the input method passes through.
struct afx_key_composer;
// nullptr where the locale's input method already composes in UTF-8 (or no
// compose table can be had).
afx_key_composer* afx_key_composer_new();
void afx_key_composer_free(afx_key_composer* composer);
// The key symbol to deliver for a pressed key: the composed character's at
// the end of a sequence, else the key's own (a null composer passes all).
unsigned long afx_key_compose(afx_key_composer* composer, unsigned long keysym);
