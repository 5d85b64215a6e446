// kd19-vst-installer end to end: a wrong password, the right one, the folder
// chooser, OK; the plug-in must be in the chosen folder and nothing left in
// the temporary folder. Also: a cancelled choice, a failed extraction, the
// dialog closed, a second instance, and the real programs refusing root.
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "installer_e2e_fixture.h"
#include "skip_report.h"

namespace {
using namespace installer_e2e;
using namespace std::chrono_literals;

// Under umask 077 (the plug-in must still be readable by every host); the
// right password is followed by Escape and Tab and submitted with keypad
// Enter, none of which is part of it.
TEST_F(InstallerRun, WrongPasswordThenInstallIntoTheChosenFolder) {
  run_umask = 077;
  start();
  const Window dialog = wait_window(title);
  ASSERT_NE(dialog, 0u) << output();
  click(dialog, 600, 300, 200);  // the pointer over the dialog gives it the keys
  int before = 0;
  ASSERT_TRUE(wait_until([&] { return (before = brightness(dialog)) > 8; }, 10000)) << "the dialog is drawn";
  type("nope");
  ASSERT_TRUE(
      wait_until([&] { return read_file(tmp.at("run/helper.log")).find("rejected") != std::string::npos; }, 10000));
  // "Incorrect Password": the background dimmed and the entry enabled again.
  EXPECT_TRUE(wait_until([&] { return std::abs(brightness(dialog) - before / 2) <= before / 10 + 2; }, 10000))
      << "the refusal dims the dialog's background";
  std::this_thread::sleep_for(200ms);
  type("secret19", {XK_Escape, XK_Tab, XK_KP_Enter});
  const Window chooser = wait_window("Select your VST plugins folder");
  ASSERT_NE(chooser, 0u) << output();
  click(chooser, 640, 16 + 10, 368 + 8);  // OK: the listed folder
  ASSERT_TRUE(wait_until([&] { return said("Installation Complete"); }, 30000)) << output();
  press_ok(dialog);
  EXPECT_EQ(wait_exit(10000), 0) << output();

  const std::string installed = read_file(install + "/KD19.so");
  EXPECT_FALSE(installed.empty());
  EXPECT_TRUE(installed == read_file(KD19_VST_SO)) << "the payload is the plug-in, byte for byte";
  struct stat st {};
  ASSERT_EQ(stat((install + "/KD19.so").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  const std::string out = output();
  EXPECT_NE(out.find("Password OK"), std::string::npos);
  EXPECT_NE(out.find("Using 'sudo' for authentication"), std::string::npos);
  EXPECT_NE(out.find("Installing to - " + install), std::string::npos);
  // The archive's size in eight hex digits (the plug-in with its panel is some megabytes).
  const size_t unpacking = out.find("Unpacking Files - ");
  ASSERT_NE(unpacking, std::string::npos);
  EXPECT_EQ(out.find(" Bytes", unpacking), unpacking + 18 + 8);
  EXPECT_EQ(out.find("secret19"), std::string::npos) << "the password is never logged";
  EXPECT_EQ(out.find("nope"), std::string::npos);
  EXPECT_FALSE(temp_files_left());
  EXPECT_NE(stat(lock.c_str(), &st), 0) << "the run's lock is removed";
}

TEST_F(InstallerRun, CancelledFolderChoice) {
  Window dialog = 0, chooser = 0;
  ASSERT_NO_FATAL_FAILURE(reach_the_chooser(&dialog, &chooser));
  click(chooser, 640, 96 + 10, 368 + 8);  // CANCEL
  ASSERT_TRUE(wait_until([&] { return said("Install cancelled by user."); }, 10000)) << output();
  EXPECT_TRUE(wait_until([&] { return !temp_files_left(); }, 3000)) << "the payload is removed";
  press_ok(dialog);
  EXPECT_EQ(wait_exit(10000), 0) << output();
  struct stat st {};
  EXPECT_NE(stat((install + "/KD19.so").c_str(), &st), 0);
}

// A folder the copy cannot write to: the copy step fails and says so (no
// "Installation Complete"; "Failed to copy files" with what the copy said),
// the temporary files go, OK ends the run.
TEST_F(InstallerRun, FailedExtractionIsReportedNotCompleted) {
  ASSERT_EQ(chmod(install.c_str(), 0555), 0);
  if (as_nobody) {
    ASSERT_EQ(chown(install.c_str(), 0, 0), 0);
  }
  Window dialog = 0, chooser = 0;
  ASSERT_NO_FATAL_FAILURE(reach_the_chooser(&dialog, &chooser));
  click(chooser, 640, 16 + 10, 368 + 8);
  ASSERT_TRUE(wait_until([&] { return said("Copying Files"); }, 10000)) << output();
  ASSERT_TRUE(wait_until([&] { return !temp_files_left(); }, 15000));
  press_ok(dialog);
  EXPECT_EQ(wait_exit(10000), 0) << output();
  const std::string out = output();
  EXPECT_EQ(out.find("Installation Complete"), std::string::npos) << out;
  EXPECT_EQ(out.find("Removing Temporary Files"), std::string::npos);
  EXPECT_NE(out.find("** ERROR ** " + title + ": Failed to copy files\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Unable to extract installer data"), std::string::npos);
  EXPECT_NE(out.find(install + "/.kd19-"), std::string::npos) << "what the copy said is in the log: " << out;
  EXPECT_NE(out.find("Permission denied\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("secret19"), std::string::npos);
}

// A plug-ins folder that other local users may write (no sticky bit, or an
// ACL entry for one of them): the run refuses it, says why, and installs
// nothing there. A name with control characters (ESC, TAB, LF) is written
// with visible escapes, so the reason stays one log line, whole, and is the
// panel's.
TEST_F(InstallerRun, SharedFolderIsRefusedWithTheReason) {
  const std::string odd = tmp.at("sh\x1b[31mared\tx\ny"), acl = tmp.at("acl");
  for (const std::string& f : {odd, acl}) {
    ASSERT_EQ(mkdir(f.c_str(), 0755), 0);
    if (as_nobody) {
      ASSERT_EQ(chown(f.c_str(), kNobody, kNobody), 0);
    }
  }
  struct folder_case {
    std::string folder, shown;
    mode_t mode;
    const char* why;
  };
  const folder_case cases[] = {{install, install, 0777, "no sticky bit"},
                               {odd, tmp.at("sh\\x1B[31mared\\tx\\ny"), 0777, "no sticky bit"},
                               {acl, acl, 0755, "ACL entry for daemon"}};
  for (const folder_case& c : cases) {
    SCOPED_TRACE(c.shown);
    install = c.folder;
    ASSERT_EQ(chmod(install.c_str(), c.mode), 0);
    if (c.folder == acl && std::system(("setfacl -m u:daemon:rwx '" + acl + "'").c_str()) != 0)
      KD19_SKIP_UNLESS_CI("setfacl (acl) is not installed, or this filesystem keeps no ACL");
    ASSERT_NO_FATAL_FAILURE(fail_to_copy_into_the_listed_folder());
    EXPECT_TRUE(said("** ERROR ** " + title + ": " + c.shown + ": other users may write here (" + c.why + ")\n"))
        << output();
    EXPECT_TRUE(said("** ERROR ** " + title + ": the copy as root failed\n")) << output();
    EXPECT_FALSE(said("Installation Complete"));
    EXPECT_EQ(run_and_read("ls -A '" + install + "'"), "");
  }
}

// SIGTERM (a session's end), SIGHUP (the launching terminal closed), SIGINT
// and SIGQUIT (Ctrl-\) while the payload is written to the temporary folder
// end the run there: what was written, the temporary folder and the lock all
// go, and no core file is left.
TEST_F(InstallerRun, AbortWhileUnpacking) {
  allow_core = true;
  for (const auto& [signal, line] :
       {std::pair<int, const char*>{SIGTERM, "Caught SIGTERM"}, std::pair<int, const char*>{SIGHUP, "Caught SIGHUP"},
        std::pair<int, const char*>{SIGINT, "Caught SIGINT"}, std::pair<int, const char*>{SIGQUIT, "Caught SIGQUIT"}}) {
    SCOPED_TRACE(line);
    start();
    const Window dialog = wait_window(title);
    ASSERT_NE(dialog, 0u) << output();
    click(dialog, 600, 300, 200);
    type("secret19");
    ASSERT_TRUE(wait_until([&] { return said("Unpacking Files"); }, 15000)) << output();
    ASSERT_TRUE(temp_files_left());
    kill(pid, signal);
    EXPECT_EQ(wait_exit(10000), 0) << output();
    EXPECT_FALSE(temp_files_left());
    EXPECT_TRUE(said(line));
    EXPECT_FALSE(said("Unable to extract installer data")) << "an abort is no failure";
    EXPECT_EQ(access(lock.c_str(), F_OK), -1) << "no stale lock blocks the next user";
    EXPECT_EQ(run_and_read("ls -A '" + install + "'"), "") << "no core file";
    wait_until([&] { return find_window(input->display(), title) == 0; }, 5000);
  }
}

// A crash after the password was taken, with core files allowed (as in a
// developer's shell) and the kernel writing them to the current folder:
// no core file holds the password, none is written at all, and no other
// process of the same user may read the installer's memory.
TEST_F(InstallerRun, CrashAfterThePasswordLeavesNoCore) {
  const std::string pattern = read_file("/proc/sys/kernel/core_pattern");
  if (pattern.empty() || pattern[0] == '|' || pattern[0] == '/')
    GTEST_SKIP() << "core files go elsewhere here (core_pattern " << pattern << ")";
  allow_core = true;
  Window dialog = 0, chooser = 0;
  ASSERT_NO_FATAL_FAILURE(reach_the_chooser(&dialog, &chooser));
  ASSERT_TRUE(said("Password OK")) << output();
  struct stat st {};
  ASSERT_EQ(stat(("/proc/" + std::to_string(pid) + "/mem").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u) << "the installer's memory is root's to read (not dumpable)";
  kill(pid, SIGSEGV);
  int status = 0;
  ASSERT_TRUE(wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000));
  pid = -1;
  EXPECT_TRUE(WIFSIGNALED(status) && !WCOREDUMP(status)) << "status " << status;
  EXPECT_EQ(run_and_read("grep -rl secret19 '" + install + "' '" + tmp.at("run") + "'"), "");
  EXPECT_EQ(run_and_read("ls -A '" + install + "'"), "") << "no core file";
}

// A sudo rule for other commands only: sudo takes the right password and
// refuses the command. The run turns to su (root's password), says so, and
// installs; it never says "Incorrect Password" for the right password.
TEST_F(InstallerRun, SudoRuleForOtherCommandsTurnsToSu) {
  start(KD19_TEST_VST_INSTALLER, {{"FAKE_SUDO_LIMITED", "1"}});
  const Window dialog = wait_window(title);
  ASSERT_NE(dialog, 0u) << output();
  click(dialog, 600, 300, 200);
  type("secret19");
  ASSERT_TRUE(wait_until([&] { return said("Using 'su' for authentication"); }, 15000)) << output();
  EXPECT_TRUE(wait_until([&] { return text_on_lines(dialog, 5, 6); }, 10000)) << "the panel says why root's password";
  std::this_thread::sleep_for(500ms);
  type("secret19");
  ASSERT_NO_FATAL_FAILURE(install_into_the_listed_folder(dialog));
  const std::string out = output();
  EXPECT_NE(out.find("sudo does not let this user run the installation's commands as root"), std::string::npos) << out;
  EXPECT_EQ(read_file(tmp.at("run/helper.log")).find("rejected"), std::string::npos) << "no password was refused";
}

// Debian's default after an installation with sudo: sudo has no rule for the
// user and root is locked, so su refuses every password, the right one too.
// The panel says from the start why root's password is asked for; after
// three refused attempts it says that this account may not install as
// administrator and root's password cannot be used, and the run ends as a
// cancelled one does: OK, status 0, no lock, no temporary file. A user sudo
// refuses who types a wrong root password first still installs with the
// right one.
TEST_F(InstallerRun, NoSudoRuleAndLockedRootEndsWithTheReason) {
  for (const bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "root locked" : "root's password known");
    std::vector<std::pair<std::string, std::string>> extra = {{"FAKE_SUDO_NOT_ALLOWED", "1"}};
    if (locked) extra.push_back({"FAKE_SU_LOCKED", "1"});
    std::remove(tmp.at("run/helper.log").c_str());
    Window dialog = 0;
    ASSERT_NO_FATAL_FAILURE(reach_roots_password_without_sudo(extra, &dialog));
    const auto refusals = [&] {
      const std::string log = read_file(tmp.at("run/helper.log"));
      int n = 0;
      for (size_t at = log.find("rejected"); at != std::string::npos; at = log.find("rejected", at + 1)) ++n;
      return n;
    };
    for (int attempt = 1; attempt <= (locked ? 3 : 1); ++attempt) {
      type(locked ? "secret19" : "nope");
      ASSERT_TRUE(wait_until([&] { return refusals() == attempt; }, 15000)) << output();
      std::this_thread::sleep_for(500ms);
    }
    if (!locked) {
      type("secret19");
      ASSERT_NO_FATAL_FAILURE(install_into_the_listed_folder(dialog));
      EXPECT_FALSE(said("root's password cannot be used")) << output();
      continue;
    }
    ASSERT_TRUE(wait_until([&] { return said("root's password cannot be used"); }, 10000)) << output();
    EXPECT_TRUE(
        said("This account may not install as administrator and root's password cannot be used "
             "(root may be locked: ask an administrator)\n"))
        << output();
    press_ok(dialog);
    EXPECT_EQ(wait_exit(10000), 0) << output();
    EXPECT_EQ(refusals(), 3) << "no fourth attempt";
    EXPECT_NE(access(lock.c_str(), F_OK), 0) << "the run's lock is removed";
    EXPECT_FALSE(temp_files_left());
    EXPECT_TRUE(said("Exiting")) << output();
    std::remove(tmp.at("stdout.txt").c_str());
    wait_until([&] { return find_window(input->display(), title) == 0; }, 5000);
  }
}

// The same with the system's own sudo and su: nobody has no sudo rule, and
// root is locked in a copy of the shadow file that only this test's private
// mount namespace sees. Each attempt is seen taken (its masks shown) and
// refused (the entry cleared); the third ends the run.
TEST_F(InstallerRun, RealSudoWithoutARuleAndLockedRoot) {
  if (!as_nobody) GTEST_SKIP() << "needs root (a private shadow file, and runs the installer as nobody)";
  // scripts/install-deps installs sudo; su comes with every Debian system.
  if (access("/usr/bin/sudo", X_OK) != 0 || access("/bin/su", X_OK) != 0) KD19_SKIP_UNLESS_CI("no sudo or su here");
  const std::string why_not = enter_private_mount_namespace();
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  std::istringstream lines(read_file("/etc/shadow"));
  std::string line, shadow;
  while (std::getline(lines, line)) {
    if (line.rfind("root:", 0) == 0) line = "root:!" + line.substr(line.find(':', 5));
    shadow += line + "\n";
  }
  { std::ofstream(tmp.at("shadow"), std::ios::binary) << shadow; }
  ASSERT_EQ(chmod(tmp.at("shadow").c_str(), 0640), 0);
  ASSERT_EQ(mount(tmp.at("shadow").c_str(), "/etc/shadow", nullptr, MS_BIND, nullptr), 0) << strerror(errno);
  Window dialog = 0;
  ASSERT_NO_FATAL_FAILURE(
      reach_roots_password_without_sudo({{"KD19_TEST_SUDO", "/usr/bin/sudo"}, {"KD19_TEST_SU", "/bin/su"}}, &dialog));
  const int empty = entry_lit(dialog);
  ASSERT_GT(empty, 0);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    type("root-19", {});
    ASSERT_TRUE(wait_until([&] { return entry_lit(dialog) > empty + 20; }, 10000)) << "the attempt is typed";
    type("");
    ASSERT_TRUE(wait_until([&] { return entry_lit(dialog) <= empty; }, 30000)) << "the attempt is refused";
  }
  ASSERT_TRUE(wait_until([&] { return said("root's password cannot be used"); }, 10000)) << output();
  press_ok(dialog);
  EXPECT_EQ(wait_exit(10000), 0) << output();
  EXPECT_NE(access(lock.c_str(), F_OK), 0) << "the run's lock is removed";
  EXPECT_FALSE(temp_files_left());
  EXPECT_FALSE(said("Password OK"));
  // Gone already when the system's file was replaced meanwhile (a user
  // added elsewhere): the mount stayed on the old one.
  umount2("/etc/shadow", MNT_DETACH);
}

// A full target filesystem (a small tmpfs in a private mount namespace) and a
// read-only one, each holding an older KD19.so: the run fails and says why,
// the old plug-in stays byte for byte, no partial or temporary file remains
// and the space is given back.
TEST_F(InstallerRun, FullOrReadOnlyTargetKeepsTheOldPlugin) {
  if (!as_nobody) GTEST_SKIP() << "needs root (mounts, and runs the installer as nobody)";
  const std::string why_not = enter_private_mount_namespace();
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  const std::string plugin = read_file(KD19_VST_SO);
  const std::string old(200000, 'o');
  for (const bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only" : "full");
    // Room for the old plug-in and half the new one.
    const std::string options =
        "size=" + std::to_string((old.size() + plugin.size() / 2) / 1024) + "k,mode=0755,uid=65534,gid=65534";
    ASSERT_EQ(mount("kd19-test", install.c_str(), "tmpfs", 0, options.c_str()), 0) << strerror(errno);
    { std::ofstream(install + "/KD19.so", std::ios::binary) << old; }
    if (read_only) {
      ASSERT_EQ(mount(nullptr, install.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << strerror(errno);
    }
    struct statvfs before {};
    statvfs(install.c_str(), &before);
    ASSERT_NO_FATAL_FAILURE(fail_to_copy_into_the_listed_folder());
    EXPECT_TRUE(read_file(install + "/KD19.so") == old) << "the old plug-in, byte for byte";
    EXPECT_EQ(run_and_read("ls -A '" + install + "'"), "KD19.so\n") << "no partial or temporary file";
    struct statvfs after {};
    statvfs(install.c_str(), &after);
    EXPECT_EQ(after.f_bfree, before.f_bfree) << "the space is given back";
    EXPECT_FALSE(said("Installation Complete"));
    EXPECT_TRUE(said(read_only ? "Read-only file system" : install + ": the disk is full\n")) << output();
    ASSERT_EQ(umount2(install.c_str(), MNT_DETACH), 0);
    std::remove(tmp.at("stdout.txt").c_str());
    wait_until([&] { return find_window(input->display(), title) == 0; }, 5000);
  }
}

// su end to end: without sudo, root's password through su, whose stand-in
// prints its prompt before it turns echo off, as the real one does.
TEST_F(InstallerRun, InstallThroughSu) {
  start(KD19_TEST_VST_INSTALLER, {{"KD19_TEST_SUDO", "/nonexistent/sudo"}});
  const Window dialog = wait_window(title);
  ASSERT_NE(dialog, 0u) << output();
  click(dialog, 600, 300, 200);
  ASSERT_TRUE(wait_until([&] { return text_on_lines(dialog, 2, 3); }, 10000)) << "the panel asks for a password";
  EXPECT_FALSE(text_on_lines(dialog, 5, 6)) << "no sudo to refuse the user, nothing to explain";
  type("nope");
  ASSERT_TRUE(
      wait_until([&] { return read_file(tmp.at("run/helper.log")).find("rejected") != std::string::npos; }, 15000));
  std::this_thread::sleep_for(500ms);
  type("secret19");
  ASSERT_NO_FATAL_FAILURE(install_into_the_listed_folder(dialog));
  const std::string out = output();
  EXPECT_NE(out.find("Using 'su' for authentication"), std::string::npos) << out;
  EXPECT_EQ(out.find("secret19"), std::string::npos);
  EXPECT_FALSE(temp_files_left());
}

// A password with the letters of Polish, Czech, Russian and Greek layouts,
// typed as those layouts send them (their own key symbols, through XTest),
// reaches sudo whole under LANG=C as under C.UTF-8: under C the input
// method gives nothing for such a key.
TEST_F(InstallerRun, LayoutLettersReachSudoWholeInEveryLocale) {
  struct letter {
    unsigned long keysym;
    const char* utf8;
  };
  const letter letters[] = {{0x1B3, "\xC5\x82"}, {0x1BF, "\xC5\xBC"}, {0x1E6, "\xC4\x87"},        // pl: ł ż ć
                            {0x1B9, "\xC5\xA1"}, {0x1F8, "\xC5\x99"},                             // cs: š ř
                            {0x6C1, "\xD0\xB0"}, {0x6D1, "\xD1\x8F"},                             // ru: а я
                            {0x7E1, "\xCE\xB1"}, {0x7F9, "\xCF\x89"}, {0x20AC, "\xE2\x82\xAC"}};  // el: α ω, €
  // Each letter on a key of its own, before the installer connects (it reads
  // the keyboard mapping once).
  std::vector<unsigned long> keysyms;
  std::string password = "p-";
  for (const letter& l : letters) {
    keysyms.push_back(l.keysym);
    password += l.utf8;
  }
  ASSERT_TRUE(map_keysyms_to_free_keys(input->display(), keysyms)) << "too few free key codes";
  for (const char* locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    start(KD19_TEST_VST_INSTALLER, {{"LANG", locale}, {"LC_ALL", locale}, {"FAKE_ROOT_PASSWORD", password}});
    const Window dialog = wait_window(title);
    ASSERT_NE(dialog, 0u) << output();
    click(dialog, 600, 300, 200);
    for (const char c : std::string("p-")) input->key(static_cast<unsigned long>(c));
    for (const letter& l : letters) ASSERT_TRUE(input->key(l.keysym));
    input->key(XK_Return);
    input->sync();
    ASSERT_TRUE(wait_until(
        [&] {
          return said("Password OK") || said("rejected") ||
                 read_file(tmp.at("run/helper.log")).find("rejected") != std::string::npos;
        },
        20000))
        << output();
    EXPECT_TRUE(said("Password OK")) << "the password arrived without some of its letters\n" << output();
    EXPECT_EQ(read_file(tmp.at("run/helper.log")).find("rejected"), std::string::npos);
    terminate();
    EXPECT_EQ(wait_exit(20000), 0) << output();
    std::remove(tmp.at("run/helper.log").c_str());
    wait_until([&] { return find_window(input->display(), title) == 0; }, 5000);
  }
}

// Closing the dialog while it asks for the password ends the run at once and
// removes the run's lock.
TEST_F(InstallerRun, ClosingTheDialogEndsTheRun) {
  start();
  const Window dialog = wait_window(title);
  ASSERT_NE(dialog, 0u) << output();
  ASSERT_TRUE(wait_until([&] { return access(lock.c_str(), F_OK) == 0; }, 5000));
  XProbe probe(xvfb.display_name());
  probe.send_wm_delete(dialog);
  EXPECT_EQ(wait_exit(3000), 0) << output();
  EXPECT_NE(access(lock.c_str(), F_OK), 0);
  EXPECT_NE(output().find("Exiting"), std::string::npos);
}

// Return and keypad Enter end the lock message as the OK button does.
TEST_F(InstallerRun, SecondInstanceFindsTheLockAndLeavesIt) {
  { std::ofstream(lock) << "held"; }
  for (const unsigned long key : {XK_Return, XK_KP_Enter}) {
    SCOPED_TRACE(key);
    start();
    ASSERT_TRUE(wait_until([&] { return said("could not start"); }, 20000)) << output();
    const Window dialog = wait_window(title);
    ASSERT_NE(dialog, 0u);
    click(dialog, 600, 300, 200);  // the pointer over the dialog gives it the keys
    std::this_thread::sleep_for(300ms);
    type("", {key});
    EXPECT_EQ(wait_exit(10000), 0) << output();
    EXPECT_EQ(read_file(lock), "held") << "another instance's lock stays";
    wait_until([&] { return find_window(input->display(), title) == 0; }, 5000);
  }
}

// The real program, started by root, refuses before opening any window.
TEST(InstallerAsRoot, Refuses) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  for (const char* program : {KD19_VST_INSTALLER, KD19_JACK_INSTALLER}) {
    SCOPED_TRACE(program);
    const std::string out = run_and_read(std::string("DISPLAY= ") + program + " 2>&1; echo status=$?");
    EXPECT_NE(out.find("You appear to be running the installer as root.\n"
                       "Restart the installer as a normal user and you\n"
                       "will be prompted for your password when required.\n\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("status=255"), std::string::npos) << out;
  }
}

}  // namespace
