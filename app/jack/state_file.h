// The state file: the current program remembered between runs, one file per
// JACK client name, in a settings folder under the user's home. Written only
// at shut-down, read once at start-up.
#pragma once

#include <string>

// Where the state is read into and written from: the front panel's current
// program (the editor's save_preset_file / load_preset_file).
class CStateFileTarget {
public:
  virtual ~CStateFileTarget() = default;
  virtual bool save_preset_file(const char* path) = 0;
  virtual bool load_preset_file(const char* path) = 0;
};

// "<home>/.QuillmarDSP".
std::string state_settings_dir_path(const char* home);
// True only for a directory (a plain file of that name does not count).
bool state_settings_dir_exists(const char* home);
// "<home>/.QuillmarDSP/state_kd19_<name>", or "<home>/.state_kd19_<name>"
// outside the settings folder. Characters of the client name outside
// [A-Za-z0-9._-] become '_', so a name can never leave the folder or hide a
// path separator. Paths are never cut short.
std::string state_file_path(const char* home, const char* client_name, bool in_settings_dir);

// Creates the settings folder when HOME is set and it does not exist.
void create_settings_dir();
// Loads the state file of client_name into target (none: nothing happens).
// A missing or foreign file leaves the target's program as it is.
void load_last_state(const char* client_name, CStateFileTarget* target);
// Writes target's program to the state file of client_name, in the home
// folder (with a warning) when the settings folder has gone. A state file the
// user may not write is left as it is, with a warning on standard error; any
// other failed save is reported there too, with its reason.
void save_last_state(const char* client_name, CStateFileTarget* target);
