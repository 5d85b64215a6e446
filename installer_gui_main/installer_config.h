// The installer's build settings: read-only constants, one record per build.
// Every step of the flow reads them from here, also where a setting switches
// a step off. Sizes are layout pixels.
#pragma once

#include <cstddef>

struct installer_size {
  int width, height;
};

struct installer_config {
  const char* product_label;
  const char* version;
  const char* default_install_folder;
  const char* short_name;  // desktop-entry name and file name
  int desktop_entry_enabled;
  int extra_folder_enabled;
  const char* extra_folder;
  const char* icon_folder;
  const char* icon_file_name;
  const char* applications_folder;  // where desktop entries go
  const char* program_path;         // below the install folder (Exec)
  const char* comment;
  const char* categories;
  installer_size splash_window;
  installer_size dialog_window;  // also the message panel
  installer_size password_entry;
  installer_size progress_bar;
  installer_size ok_button;
  bool folder_selection;
};

extern const installer_config kVstInstallerConfig;
extern const installer_config kJackInstallerConfig;

// What a build carries in its read-only data.
struct installer_payload {
  const unsigned char* archive;  // gzip-compressed tar
  std::size_t archive_length;
  const unsigned char* desktop_icon;  // PNG, 48 x 48
  std::size_t desktop_icon_length;
  const char* member;       // the archive's one file, by its name in the archive
  const char* member_mode;  // the mode it is installed with (octal text)
};

// "%s %s Installer" (label, version): the dialog's title and every log tag.
int installer_make_title(const installer_config& c, char* out, std::size_t size);
// "- %s %s Installer -": line 0 of the message panel in every state.
int installer_make_banner(const installer_config& c, char* out, std::size_t size);
// The desktop entry file; the length written, or -1 when it does not fit.
int installer_make_desktop_entry(const installer_config& c, char* out, std::size_t size);
