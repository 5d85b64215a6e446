/*
 * Defines the two build records and formats the texts derived from them: the title, the banner and
 * the desktop entry file. Each record is a positional aggregate, so its values must stay in the
 * order of installer_config's fields; the fifth value is desktop_entry_enabled and the last
 * folder_selection. The formatters take any record and write into a buffer the caller sizes.
 */
#include "installer_config.h"

#include <cstdio>

// No desktop entry here, and the user may choose the folder; the extra folder is off and empty.
const installer_config kVstInstallerConfig = {"KD19-VST",
                                              "V2.3.4",
                                              "/usr/lib/lv2",
                                              "kd19",
                                              0,
                                              0,
                                              "",
                                              "/usr/share/icons",
                                              "kd19_icon_48px.png",
                                              "/usr/share/applications",
                                              "kd19-i686",
                                              "Brackmoor 9 Limiter Plugin",
                                              "AudioVideo;AudioEditing;Audio;Recorder;",
                                              {600, 400},
                                              {600, 400},
                                              {150, 16},
                                              {550, 16},
                                              {64, 20},
                                              true};

// Desktop entry on and folder selection off; program_path is relative to default_install_folder.
const installer_config kJackInstallerConfig = {"KD19-JACK",
                                               "V2.3.4",
                                               "/opt",
                                               "kd19",
                                               1,
                                               0,
                                               "",
                                               "/usr/share/icons",
                                               "kd19_icon_48px.png",
                                               "/usr/share/applications",
                                               "quillmar-jack-applications/kd19-x86-64",
                                               "Brackmoor 9 Limiter",
                                               "AudioVideo;AudioEditing;Audio;Recorder;",
                                               {600, 400},
                                               {600, 400},
                                               {150, 16},
                                               {550, 16},
                                               {64, 20},
                                               false};

int installer_make_title(const installer_config& c, char* out, std::size_t size) {
  // Returns snprintf's count, which can exceed size when the title was cut short; callers compare
  // it themselves.
  return std::snprintf(out, size, "%s %s Installer", c.product_label, c.version);
}

int installer_make_banner(const installer_config& c, char* out, std::size_t size) {
  return std::snprintf(out, size, "- %s %s Installer -", c.product_label, c.version);
}

int installer_make_desktop_entry(const installer_config& c, char* out, std::size_t size) {
  // Exec is default_install_folder and program_path joined by a slash, Icon is icon_folder and
  // icon_file_name joined the same way.
  const int n = std::snprintf(out, size,
                              "[Desktop Entry]\n"
                              "Encoding=UTF-8\n"
                              "Version=1.0\n"
                              "Type=Application\n"
                              "Terminal=false\n"
                              "Exec=%s/%s\n"
                              "Name=%s\n"
                              "Icon=%s/%s\n"
                              "Comment=%s\n"
                              "Categories=%s\n",
                              c.default_install_folder, c.program_path, c.short_name, c.icon_folder, c.icon_file_name,
                              c.comment, c.categories);
  // Unlike the title and banner, a truncated or failed entry gives -1, so a partial file is never
  // taken as complete.
  return n >= 0 && static_cast<std::size_t>(n) < size ? n : -1;
}
