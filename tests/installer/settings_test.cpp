// The two editions' build settings and the texts made from them.
#include <gtest/gtest.h>

#include <string>

#include "installer_config.h"
#include "installer_log.h"
#include "installer_user_dirs.h"

// Each row holds only the fields that differ between the two editions. Every other expectation in
// the loop holds for both, so a shared setting that drifts in one edition fails under that row's
// label.
TEST(InstallerSettings, Editions) {
  struct Row {
    const installer_config* c;
    const char *label, *folder, *exec, *comment;
    int desktop;
    // The VST row expects no desktop entry but a folder-selection step, and the JACK row expects
    // the reverse.
    bool folder_step;
  } rows[] = {
      {&kVstInstallerConfig, "KD19-VST", "/usr/lib/lv2", "kd19-i686", "Brackmoor 9 Limiter Plugin", 0, true},
      {&kJackInstallerConfig, "KD19-JACK", "/opt", "quillmar-jack-applications/kd19-x86-64", "Brackmoor 9 Limiter", 1,
       false},
  };
  for (const Row& r : rows) {
    // Both rows run the same EXPECTs, so the trace label is what tells which edition failed.
    SCOPED_TRACE(r.label);
    const installer_config& c = *r.c;
    EXPECT_STREQ(c.product_label, r.label);
    EXPECT_STREQ(c.version, "V2.3.4");
    EXPECT_STREQ(c.default_install_folder, r.folder);
    EXPECT_STREQ(c.program_path, r.exec);
    EXPECT_STREQ(c.comment, r.comment);
    EXPECT_EQ(c.desktop_entry_enabled, r.desktop);
    EXPECT_EQ(c.folder_selection, r.folder_step);
    EXPECT_EQ(c.extra_folder_enabled, 0);
    EXPECT_STREQ(c.short_name, "kd19");
    EXPECT_STREQ(c.icon_folder, "/usr/share/icons");
    EXPECT_STREQ(c.icon_file_name, "kd19_icon_48px.png");
    EXPECT_STREQ(c.applications_folder, "/usr/share/applications");
    EXPECT_STREQ(c.categories, "AudioVideo;AudioEditing;Audio;Recorder;");
    // The two arrays must stay in the same order and hold five entries each, because the loop
    // below pairs them by index up to 5.
    const installer_size sizes[] = {c.splash_window, c.dialog_window, c.password_entry, c.progress_bar, c.ok_button};
    const installer_size want[] = {{600, 400}, {600, 400}, {150, 16}, {550, 16}, {64, 20}};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(sizes[i].width, want[i].width);
      EXPECT_EQ(sizes[i].height, want[i].height);
    }
  }
}

// The title is label, version and "Installer"; the banner wraps the same words in "- " and " -".
// For example, KD19-JACK and V2.3.4 give "- KD19-JACK V2.3.4 Installer -".
TEST(InstallerSettings, TitleBannerAndDesktopEntry) {
  char t[128], b[128], d[1024];
  installer_make_title(kVstInstallerConfig, t, sizeof t);
  installer_make_banner(kJackInstallerConfig, b, sizeof b);
  EXPECT_STREQ(t, "KD19-VST V2.3.4 Installer");
  EXPECT_STREQ(b, "- KD19-JACK V2.3.4 Installer -");
  // Exec joins default_install_folder and program_path with a slash ("/opt" + "/" +
  // "quillmar-jack-applications/kd19-x86-64"), Icon joins icon_folder and icon_file_name the same
  // way, and Name is short_name rather than product_label.
  const int n = installer_make_desktop_entry(kJackInstallerConfig, d, sizeof d);
  const std::string want =
      "[Desktop Entry]\nEncoding=UTF-8\nVersion=1.0\nType=Application\nTerminal=false\n"
      "Exec=/opt/quillmar-jack-applications/kd19-x86-64\nName=kd19\nIcon=/usr/share/icons/kd19_icon_48px.png\n"
      "Comment=Brackmoor 9 Limiter\nCategories=AudioVideo;AudioEditing;Audio;Recorder;\n";
  EXPECT_EQ(std::string(d), want);
  // The return value is the text's length without its terminating NUL.
  EXPECT_EQ(n, static_cast<int>(want.size()));
  // A buffer exactly as long as the text leaves no byte for the NUL, so the call must report -1
  // rather than cut the text short.
  EXPECT_EQ(installer_make_desktop_entry(kJackInstallerConfig, d, want.size()), -1) << "no room for the terminator";
}

// The desktop folder from user-dirs.dirs as a shell would read it: "$HOME/..."
// or an absolute path, quotes and escapes taken off, comments and other
// folders skipped; nothing usable gives an empty answer (then ~/Desktop).
TEST(InstallerSettings, DesktopFolderFromUserDirs) {
  const struct {
    const char* text;
    const char* folder;
  } cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "/home/u/Schreibtisch"},
      {"# XDG_DESKTOP_DIR=\"$HOME/Old\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n  XDG_DESKTOP_DIR=\"$HOME/Bureau\"",
       "/home/u/Bureau"},
      {"XDG_DESKTOP_DIR=\"/srv/desk top\"\n", "/srv/desk top"},
      {"XDG_DESKTOP_DIR=\"$HOME/say \\\"hi\\\"\"\n", "/home/u/say \"hi\""},
      {"XDG_DESKTOP_DIR=\"$HOME\"\n", "/home/u"},
      {"XDG_DESKTOP_DIR=\"$HOMEWORK/x\"\n", ""},
      {"XDG_DESKTOP_DIR=\"relative/x\"\n", ""},
      {"XDG_DESKTOP_DIR=\"$HOME/unterminated\n", ""},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The home folder is passed in, so "$HOME" becomes "/home/u" without reading the environment.
    // The "$HOMEWORK" case shows that only a whole "$HOME" expands.
    EXPECT_EQ(installer_parse_desktop_dir(c.text, "/home/u"), c.folder);
  }
  // A home folder that does not exist gives home + "/Desktop", and a null home gives an empty
  // answer.
  EXPECT_EQ(installer_desktop_folder("/nonexistent-home-kd19", nullptr), "/nonexistent-home-kd19/Desktop");
  EXPECT_EQ(installer_desktop_folder(nullptr, nullptr), "");
}

// A folder's name in the log stays on its line and shows what it holds:
// control characters escaped, backslashes doubled, UTF-8 as it is.
TEST(InstallerLog, NamesAreEscaped) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/a b/vst", "/home/a b/vst"},
      {"/x\n** INFO ** forged", "/x\\n** INFO ** forged"},
      {"/t\tr\r\x1b[2J\x7f", "/t\\tr\\r\\x1B[2J\\x7F"},
      {"/back\\slash", "/back\\\\slash"},
      {"/caf\xC3\xA9", "/caf\xC3\xA9"},
  };
  // Without escaping, the newline case would start a log line that reads like one of the log's own
  // INFO entries. 0x1B and 0x7F become upper-case \x escapes, while the UTF-8 pair 0xC3 0xA9
  // passes through unchanged.
  for (const auto& [name, logged] : cases) EXPECT_EQ(installer_log_escaped(name), logged);
}
