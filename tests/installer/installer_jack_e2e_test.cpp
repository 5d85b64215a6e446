// kd19-jack-installer end to end, with its system folders below a test folder.
#include "installer_e2e_fixture.h"

namespace {
using namespace installer_e2e;
using namespace std::chrono_literals;

// The JACK edition with its system folders below a test folder: /opt is made,
// the program unpacked under it, the icon and the desktop entry copied to the
// icon and applications folders and to the user's Desktop, as a launcher that
// only its owner may change.
class JackInstallerRun : public InstallerRun {
protected:
  void make_root() {
    root = tmp.at("root");
    for (const char* sub : {"", "/usr", "/usr/share", "/usr/share/icons", "/usr/share/applications"}) {
      ASSERT_EQ(mkdir((root + sub).c_str(), 0755), 0);
      if (as_nobody) {
        ASSERT_EQ(chown((root + sub).c_str(), kNobody, kNobody), 0);
      }
    }
    ASSERT_EQ(mkdir(tmp.at("run/Desktop").c_str(), 0755), 0);
    if (as_nobody) {
      ASSERT_EQ(chown(tmp.at("run/Desktop").c_str(), kNobody, kNobody), 0);
    }
  }
  void install_until_copied(bool with_home) {
    make_root();
    start(KD19_TEST_JACK_INSTALLER, {{"KD19_TEST_ROOT", root}}, with_home);
    dialog = wait_window("KD19-JACK V2.3.4 Installer");
    ASSERT_NE(dialog, 0u) << output();
    click(dialog, 600, 300, 200);
    type("secret19");
    ASSERT_TRUE(wait_until([&] { return said("Copying Files"); }, 15000)) << output();
  }
  std::string root;
  Window dialog = 0;
};

TEST_F(JackInstallerRun, ProgramDesktopEntryAndIcon) {
  install_until_copied(true);
  ASSERT_TRUE(wait_until([&] { return said("Installation Complete"); }, 30000)) << output();
  press_ok(dialog);
  EXPECT_EQ(wait_exit(10000), 0) << output();

  const std::string program = root + "/opt/quillmar-jack-applications/kd19-x86-64";
  EXPECT_TRUE(read_file(program) == read_file(KD19_JACK_PROGRAM)) << "the payload is the program, byte for byte";
  struct stat st {};
  ASSERT_EQ(stat(program.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_TRUE(read_file(root + "/usr/share/icons/kd19_icon_48px.png") == read_file(KD19_DESKTOP_ICON));
  const std::string entry = "[Desktop Entry]\nEncoding=UTF-8\nVersion=1.0\nType=Application\nTerminal=false\n"
                            "Exec=" + root + "/opt/quillmar-jack-applications/kd19-x86-64\nName=kd19\n"
                            "Icon=" + root + "/usr/share/icons/kd19_icon_48px.png\nComment=Brackmoor 9 Limiter\n"
                            "Categories=AudioVideo;AudioEditing;Audio;Recorder;\n";
  EXPECT_EQ(read_file(root + "/usr/share/applications/kd19.desktop"), entry);
  EXPECT_EQ(read_file(tmp.at("run/Desktop/kd19.desktop")), entry);
  ASSERT_EQ(stat(tmp.at("run/Desktop/kd19.desktop").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  const std::string out = output();
  EXPECT_NE(out.find("Checking for install location: " + root + "/opt"), std::string::npos);
  EXPECT_NE(out.find("Creating install directory: " + root + "/opt"), std::string::npos);
  EXPECT_FALSE(temp_files_left());
}

// Without HOME the step fails after the two copies into the system folders.
TEST_F(JackInstallerRun, NoHomeFailsAfterTheSystemCopies) {
  install_until_copied(false);
  ASSERT_TRUE(wait_until([&] { return !temp_files_left(); }, 20000));
  press_ok(dialog);
  EXPECT_EQ(wait_exit(10000), 0) << output();
  EXPECT_EQ(output().find("Installation Complete"), std::string::npos);
  EXPECT_FALSE(read_file(root + "/usr/share/applications/kd19.desktop").empty());
  EXPECT_FALSE(read_file(root + "/usr/share/icons/kd19_icon_48px.png").empty());
}

}  // namespace
