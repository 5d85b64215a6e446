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
