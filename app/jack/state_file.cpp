#include "state_file.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "preset_file_io.h"
#include "settings_home.h"

namespace {

void print_line(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

std::string sanitised_client_name(const char* name) {
  std::string out = name != nullptr ? name : "";
  for (char& c : out) {
    const bool keep =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!keep) c = '_';
  }
  return out;
}

}  // namespace

std::string state_settings_dir_path(const char* home) { return std::string(home) + "/.QuillmarDSP"; }

bool state_settings_dir_exists(const char* home) {
  struct stat info {};
  return stat(state_settings_dir_path(home).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string state_file_path(const char* home, const char* client_name, bool in_settings_dir) {
  const std::string name = sanitised_client_name(client_name);
  if (in_settings_dir) return state_settings_dir_path(home) + "/state_kd19_" + name;
  return std::string(home) + "/.state_kd19_" + name;
}

void create_settings_dir() {
  const char* home = kd19_settings_home();
  if (home == nullptr) {
    print_line("*** WARNING *** KD19: create_settings_dir - $HOME appears not to be set cannot create dir\n");
    return;
  }
  const std::string dir = state_settings_dir_path(home);
  struct stat info {};
  // Whatever goes wrong here shows later as the fallback to the home folder.
  if (stat(dir.c_str(), &info) != 0) (void)mkdir(dir.c_str(), 0777);
}

void load_last_state(const char* client_name, CStateFileTarget* target) {
  const char* home = kd19_settings_home();
  if (home == nullptr) {
    print_line("*** WARNING *** KD19: load_last_state - $HOME does not appear to be set - cannot load last state\n");
    return;
  }
  const std::string path = state_file_path(home, client_name, state_settings_dir_exists(home));
  if (target != nullptr) (void)target->load_preset_file(path.c_str());
}

void save_last_state(const char* client_name, CStateFileTarget* target) {
  const char* home = kd19_settings_home();
  if (home == nullptr) {
    print_line("*** WARNING *** KD19: save_last_state - $HOME does not appear to be set - cannot save last state\n");
    return;
  }
  const bool in_dir = state_settings_dir_exists(home);
  if (!in_dir) print_line("*** WARNING *** KD19: save_last_state - .QuillmarDSP dir does not exist using $HOME\n");
  const std::string path = state_file_path(home, client_name, in_dir);
  if (target == nullptr) return;
  // A state file the user made read-only is theirs to keep: the save would
  // refuse it anyway, but only this says why the next start shows the old
  // state.
  // One that another user owns and has not let this one write is theirs:
  // the message says whose, not that the file is read-only.
  std::string whose;
  if (kd19_file_write_refused(path.c_str(), &whose)) {
    if (whose.empty())
      std::fprintf(stderr, "*** WARNING *** KD19: save_last_state - %s is read-only - last state not saved\n",
                   path.c_str());
    else
      std::fprintf(stderr,
                   "*** WARNING *** KD19: save_last_state - %s belongs to %s, who has not let you write it - last "
                   "state not saved\n",
                   path.c_str(), whose.c_str());
    return;
  }
  kd19_set_write_failure_reason("");
  if (target->save_preset_file(path.c_str())) return;
  // Whatever else kept the state from being written (a folder the user may
  // not write, a read-only home, something other than a file at the path) is
  // said too: the next start would otherwise show an older state unexplained.
  const char* reason = kd19_write_failure_reason();
  std::fprintf(stderr, "*** WARNING *** KD19: save_last_state - cannot write %s (%s) - last state not saved\n",
               path.c_str(), reason[0] != '\0' ? reason : "the panel had no program to save");
}
