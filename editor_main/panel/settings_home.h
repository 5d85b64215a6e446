// The home folder under which the JACK application keeps its settings.
#pragma once

#include <cstdlib>

// HOME, or null when it is unset or empty: an empty HOME names no folder,
// and taking it as one would put the settings folder at the root of the
// file system.
inline const char* kd19_settings_home() {
  const char* home = std::getenv("HOME");
  return home != nullptr && home[0] != '\0' ? home : nullptr;
}
