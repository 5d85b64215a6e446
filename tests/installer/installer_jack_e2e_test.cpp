// kd19-jack-installer end to end, with its system folders below a test folder.
#include "installer_e2e_fixture.h"

namespace {
using namespace installer_e2e;
using namespace std::chrono_literals;

// The JACK edition with its system folders below a test folder: /opt is made,
// the program unpacked under it, the icon and the desktop entry installed in
// the icon and applications folders, and the launcher written by the user
// into the Desktop folder, when there is one. The runs use umask 077, under
// which every file and folder must still come out readable by all.
class JackInstallerRun : public InstallerRun {
protected:
  // A minimal system lacks the icon and applications folders. The desktop
  // is the one the user's user-dirs.dirs names (a German one here), beside
  // an unused ~/Desktop.
  void make_root(bool with_desktop, bool minimal = false) {
    root = tmp.at("root");
    for (const char* sub : {"", "/usr", "/usr/share", "/usr/share/icons", "/usr/share/applications"}) {
      if (minimal && std::string(sub).find("/usr/share/") == 0) continue;
      ASSERT_NO_FATAL_FAILURE(make_folder(root + sub));
    }
    if (!with_desktop) return;
    for (const char* sub : {"run/Desktop", "run/Schreibtisch", "run/.config"})
      ASSERT_NO_FATAL_FAILURE(make_folder(tmp.at(sub)));
    std::ofstream(tmp.at("run/.config/user-dirs.dirs"))
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n";
  }
  void make_folder(const std::string& path) {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    if (as_nobody) {
      ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
    }
  }
  void install_until_copied(bool with_home, bool with_desktop,
                            const std::vector<std::pair<std::string, std::string>>& extra = {}, bool minimal = false) {
    make_root(with_desktop, minimal);
    run_umask = 077;
    auto settings = extra;
    settings.emplace_back("KD19_TEST_ROOT", root);
    start(KD19_TEST_JACK_INSTALLER, settings, with_home);
    dialog = wait_window("KD19-JACK V2.3.4 Installer");
    ASSERT_NE(dialog, 0u) << output();
    click(dialog, 600, 300, 200);
    type("secret19");
    ASSERT_TRUE(wait_until([&] { return said("Copying Files"); }, 15000)) << output();
  }
  void install_to_the_end(bool with_home, bool with_desktop, bool minimal = false) {
    ASSERT_NO_FATAL_FAILURE(install_until_copied(with_home, with_desktop, {}, minimal));
    ASSERT_TRUE(wait_until([&] { return said("Installation Complete"); }, 30000)) << output();
    press_ok(dialog);
    EXPECT_EQ(wait_exit(10000), 0) << output();
    EXPECT_FALSE(temp_files_left());
  }
  static unsigned mode_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // The program, its folders, the icon and the desktop entry, with the modes
  // that make them usable by everyone.
  void expect_system_files() {
    const std::string program = root + "/opt/quillmar-jack-applications/kd19-x86-64";
    EXPECT_TRUE(read_file(program) == read_file(KD19_JACK_PROGRAM)) << "the payload is the program, byte for byte";
    EXPECT_TRUE(read_file(root + "/usr/share/icons/kd19_icon_48px.png") == read_file(KD19_DESKTOP_ICON));
    EXPECT_EQ(read_file(root + "/usr/share/applications/kd19.desktop"), entry());
    const std::pair<std::string, unsigned> modes[] = {{root + "/opt", 0755u},
                                                      {root + "/usr/share/icons", 0755u},
                                                      {root + "/usr/share/applications", 0755u},
                                                      {root + "/opt/quillmar-jack-applications", 0755u},
                                                      {program, 0755u},
                                                      {root + "/usr/share/icons/kd19_icon_48px.png", 0644u},
                                                      {root + "/usr/share/applications/kd19.desktop", 0644u}};
    for (const auto& [path, mode] : modes) EXPECT_EQ(mode_of(path), mode) << path;
    const std::string out = output();
    EXPECT_NE(out.find("Checking for install location: " + root + "/opt"), std::string::npos);
    EXPECT_NE(out.find("Creating install directory: " + root + "/opt"), std::string::npos);
  }
  std::string entry() const {
    return "[Desktop Entry]\nEncoding=UTF-8\nVersion=1.0\nType=Application\nTerminal=false\n"
           "Exec=" +
           root +
           "/opt/quillmar-jack-applications/kd19-x86-64\nName=kd19\n"
           "Icon=" +
           root +
           "/usr/share/icons/kd19_icon_48px.png\nComment=Brackmoor 9 Limiter\n"
           "Categories=AudioVideo;AudioEditing;Audio;Recorder;\n";
  }
  std::string root;
  Window dialog = 0;
};

// With a desktop folder the launcher is there too, in the folder the user's
// desktop names, written by the user (root never touched it), executable and
// writable by its owner only.
TEST_F(JackInstallerRun, ProgramDesktopEntryIconAndLauncher) {
  ASSERT_NO_FATAL_FAILURE(install_to_the_end(true, true));
  expect_system_files();
  const std::string launcher = tmp.at("run/Schreibtisch/kd19.desktop");
  EXPECT_EQ(read_file(launcher), entry());
  EXPECT_EQ(mode_of(launcher), 0755u);
  EXPECT_NE(access(tmp.at("run/Desktop/kd19.desktop").c_str(), F_OK), 0) << "not in the unnamed ~/Desktop";
  EXPECT_EQ(read_file(tmp.at("run/helper.log")).find("Desktop"), std::string::npos)
      << "no privileged command wrote into the user's folder";
}

// Without a Desktop folder (a minimal window manager) the launcher is left
// out with a log line, and the installation is complete; on a minimal system
// the icon and applications folders are made. The same when HOME is unset
// and the user's home has no desktop.
TEST_F(JackInstallerRun, NoDesktopFolderStillCompletes) {
  ASSERT_NO_FATAL_FAILURE(install_to_the_end(true, false, true));
  expect_system_files();
  EXPECT_TRUE(said("No desktop folder - desktop launcher skipped")) << output();
  struct stat st {};
  EXPECT_NE(stat(tmp.at("run/Desktop").c_str(), &st), 0) << "no Desktop folder is made";
}

TEST_F(JackInstallerRun, NoHomeStillCompletes) {
  // Without HOME the user's home comes from the passwd entry: nobody's has no
  // Desktop; another user's real one must not be written to by a test.
  if (!as_nobody) GTEST_SKIP() << "needs root (runs as nobody)";
  ASSERT_NO_FATAL_FAILURE(install_to_the_end(false, true));
  expect_system_files();
  EXPECT_TRUE(said("No desktop folder - desktop launcher skipped")) << output();
  EXPECT_NE(access(tmp.at("run/Desktop/kd19.desktop").c_str(), F_OK), 0);
  EXPECT_NE(access(tmp.at("run/Schreibtisch/kd19.desktop").c_str(), F_OK), 0);
}

// SIGTERM once the copy has begun (here in the pause after it): no half
// installation is left behind without a word. The copy is all or nothing;
// having finished, it is all there, and the log names each file installed.
TEST_F(JackInstallerRun, AbortWhileCopying) {
  ASSERT_NO_FATAL_FAILURE(install_until_copied(true, true, {{"KD19_TEST_EXTRACT_WAIT_MS", "600000"}}));
  const std::string program = root + "/opt/quillmar-jack-applications/kd19-x86-64";
  ASSERT_TRUE(wait_until([&] { return access(program.c_str(), F_OK) == 0; }, 15000)) << output();
  terminate();
  EXPECT_EQ(wait_exit(10000), 0) << output();
  EXPECT_FALSE(temp_files_left());
  EXPECT_TRUE(said("Caught SIGTERM"));
  EXPECT_FALSE(said("Installation Complete"));
  EXPECT_FALSE(said("Failed to copy files")) << "an abort is no failure";
  for (const std::string& path :
       {program, root + "/usr/share/icons/kd19_icon_48px.png", root + "/usr/share/applications/kd19.desktop"}) {
    EXPECT_EQ(access(path.c_str(), F_OK), 0) << path;
    EXPECT_TRUE(said("Stopped after copying - installed: " + path)) << output();
  }
}

}  // namespace
