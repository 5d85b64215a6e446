// File names typed on Polish, German, Russian and Greek layouts, as those
// layouts send them (their own key symbols), with the UTF-8 names they must
// give whatever the locale. The letters go on free keys of a test's X server
// first (map_keysyms_to_free_keys).
#pragma once

#include <string>
#include <vector>

struct LayoutName {
  const char* what;
  std::vector<unsigned long> keysyms;
  std::string utf8;
};

inline const std::vector<LayoutName>& layout_names() {
  static const std::vector<LayoutName> names = {
      {"pl",
       {0x1B1, 0x1B3, 0x1BF, 0x1B6, '1'},
       "\xC4\x85\xC5\x82\xC5\xBC\xC5\x9B"
       "1"},  // ąłżś1
      {"de",
       {0xF6, 0xE4, 0xFC, 0xDF, '1'},
       "\xC3\xB6\xC3\xA4\xC3\xBC\xC3\x9F"
       "1"},  // öäüß1
      {"ru",
       {0x6C6, 0x6C9, 0x6DA, '1'},
       "\xD1\x84\xD0\xB8\xD0\xB7"
       "1"},  // физ1
      {"gr",
       {0x7E1, 0x7E2, 0x7E3, '1'},
       "\xCE\xB1\xCE\xB2\xCE\xB3"
       "1"},  // αβγ1
  };
  return names;
}

// The letters of those names that are not ASCII: the keys to map.
inline std::vector<unsigned long> layout_letters() {
  std::vector<unsigned long> letters;
  for (const LayoutName& n : layout_names())
    for (unsigned long k : n.keysyms)
      if (k > 0x7F) letters.push_back(k);
  return letters;
}
