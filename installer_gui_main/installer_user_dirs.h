// The user's desktop folder, as the desktop names it: XDG_DESKTOP_DIR in
// user-dirs.dirs ($XDG_CONFIG_HOME, else ~/.config), for instance
// "$HOME/Schreibtisch" on a German desktop; ~/Desktop when that file or the
// line is missing or unusable.
#pragma once

#include <string>

// `config_home` may be null or empty (then `home`/.config is read).
std::string installer_desktop_folder(const char* home, const char* config_home);

// The value of XDG_DESKTOP_DIR in the text of a user-dirs.dirs file, with
// "$HOME" expanded; empty when the text has no usable line.
std::string installer_parse_desktop_dir(const std::string& text, const std::string& home);
