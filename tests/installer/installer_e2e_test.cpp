// The installer program end to end on a private Xvfb: a test build of
// kd19-vst-installer (the same source, its sudo and su, lock and temporary
// folder pointed at the test's own) runs as an unprivileged user, is driven
// with XTest (a wrong password, the right one, the folder chooser, OK), and
// must leave the plug-in in the chosen folder and nothing in /tmp. Also: the
// real program refuses to run as root, and a second instance finds the lock.
// gtest first: Xlib's None macro would break its headers.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "xvfb_server.h"

namespace {

using namespace std::chrono_literals;
constexpr uid_t kNobody = 65534;

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
  for (int t = 0; t < timeout_ms; t += 50) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

// A top-level window by its title, 0 when there is none.
Window find_window(Display* d, const std::string& title) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    if (!XFetchName(d, children[i], &name) || !name) continue;
    XWindowAttributes a;
    if (title == name && XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) found = children[i];
    XFree(name);
  }
  if (children) XFree(children);
  return found;
}

class InstallerRun : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb.start(24)) << "Xvfb did not start";
    xvfb.export_display();
    input = std::make_unique<XTestInput>(xvfb.display_name());
    ASSERT_TRUE(input->ok());
    as_nobody = geteuid() == 0;
    ASSERT_FALSE(tmp.path().empty());
    chmod(tmp.path().c_str(), 0755);
    for (const char* sub : {"install", "run"}) {
      ASSERT_EQ(mkdir(tmp.at(sub).c_str(), 0755), 0);
      if (as_nobody) {
        ASSERT_EQ(chown(tmp.at(sub).c_str(), kNobody, kNobody), 0);
      }
    }
    install = tmp.at("install");
    lock = tmp.at("run/lock");
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // Starts the test build of the installer in the install folder (the folder
  // chooser opens on the current folder), as nobody when the test is root.
  void start() {
    const std::string out = tmp.at("stdout.txt");
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(fd, STDOUT_FILENO);
      if (chdir(install.c_str()) != 0) _exit(120);
      setenv("KD19_TEST_SUDO", KD19_FAKE_SUDO, 1);
      setenv("KD19_TEST_SU", KD19_FAKE_SU, 1);
      setenv("KD19_TEST_LOCK", lock.c_str(), 1);
      setenv("KD19_TEST_TMPDIR", tmp.at("run").c_str(), 1);
      setenv("KD19_TEST_SPLASH_MS", "500", 1);
      setenv("KD19_TEST_EXTRACT_WAIT_MS", "200", 1);
      setenv("FAKE_ROOT_LOG", tmp.at("run/helper.log").c_str(), 1);
      setenv("HOME", tmp.at("run").c_str(), 1);
      unsetenv("TRUX_UI_DPI");
      if (as_nobody)
        execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", KD19_TEST_INSTALLER,
              static_cast<char*>(nullptr));
      else
        execl(KD19_TEST_INSTALLER, KD19_TEST_INSTALLER, static_cast<char*>(nullptr));
      _exit(121);
    }
    close(fd);
  }
  std::string output() { return read_file(tmp.at("stdout.txt")); }
  int wait_exit(int timeout_ms) {
    int status = 0;
    if (!wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout_ms)) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  Window wait_window(const std::string& title, int timeout_ms = 20000) {
    Window w = 0;
    wait_until([&] { return (w = find_window(input->display(), title)) != 0; }, timeout_ms);
    return w;
  }
  // Clicks at a layout point of a window whose layout width is `layout_w`.
  void click(Window w, int layout_w, int x, int y) {
    XWindowAttributes a;
    XGetWindowAttributes(input->display(), w, &a);
    const float m = static_cast<float>(a.width) / static_cast<float>(layout_w);
    int sx, sy;
    Window child;
    XTranslateCoordinates(input->display(), w, DefaultRootWindow(input->display()), static_cast<int>(x * m),
                          static_cast<int>(y * m), &sx, &sy, &child);
    input->move(sx, sy);
    input->sync();
    std::this_thread::sleep_for(100ms);
    input->click(1);
    input->sync();
  }
  void type(const std::string& text) {
    for (char c : text) input->key(static_cast<unsigned long>(c));
    input->key(XK_Return);
    input->sync();
  }
  // The dialog's OK button, once the flow has had time to show it.
  void press_ok(Window dialog) {
    std::this_thread::sleep_for(300ms);
    click(dialog, 600, 268 + 32, 356 + 10);
  }
  // Mean green of a patch of the dialog's background (no text there).
  int brightness(Window dialog) {
    XProbe probe(xvfb.display_name());
    XProbeImage img;
    if (!probe.grab(dialog, 10, 250, 60, 40, &img)) return -1;
    long sum = 0;
    for (uint32_t p : img.rgb) sum += (p >> 8) & 0xFF;
    return static_cast<int>(sum / static_cast<long>(img.rgb.size()));
  }
  bool said(const std::string& text) { return output().find(text) != std::string::npos; }
  bool temp_files_left() {
    DIR* d = opendir(tmp.at("run").c_str());
    bool left = false;
    while (dirent* e = d ? readdir(d) : nullptr)
      if (std::string(e->d_name).rfind("trux-installer-", 0) == 0) left = true;
    if (d) closedir(d);
    return left;
  }

  XvfbServer xvfb;
  std::unique_ptr<XTestInput> input;
  TempDir tmp;
  std::string install, lock;
  bool as_nobody = false;
  pid_t pid = -1;
  const std::string title = "KD19-VST V2.3.4 Installer";
};

TEST_F(InstallerRun, WrongPasswordThenInstallIntoTheChosenFolder) {
  start();
  const Window dialog = wait_window(title);
  ASSERT_NE(dialog, 0u) << output();
  click(dialog, 600, 300, 200);  // the pointer over the dialog gives it the keys
  const int before = brightness(dialog);
  type("nope");
  ASSERT_TRUE(wait_until([&] { return read_file(tmp.at("run/helper.log")).find("rejected") != std::string::npos; },
                         10000));
  std::this_thread::sleep_for(1500ms);  // "Incorrect Password", the entry enabled again
  const int after = brightness(dialog);
  EXPECT_NEAR(after, before / 2, before / 10 + 2) << "the refusal dims the dialog's background";
  type("secret19");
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
  start();
  const Window dialog = wait_window(title);
  ASSERT_NE(dialog, 0u) << output();
  click(dialog, 600, 300, 200);
  type("secret19");
  const Window chooser = wait_window("Select your VST plugins folder");
  ASSERT_NE(chooser, 0u) << output();
  click(chooser, 640, 96 + 10, 368 + 8);  // CANCEL
  ASSERT_TRUE(wait_until([&] { return said("Install cancelled by user."); }, 10000)) << output();
  EXPECT_TRUE(wait_until([&] { return !temp_files_left(); }, 3000)) << "the payload is removed";
  press_ok(dialog);
  EXPECT_EQ(wait_exit(10000), 0) << output();
  struct stat st {};
  EXPECT_NE(stat((install + "/KD19.so").c_str(), &st), 0);
}

// A folder the extraction cannot write to: the copy step fails and says so
// (no "Installation Complete"), the temporary files go, OK ends the run.
TEST_F(InstallerRun, FailedExtractionIsReportedNotCompleted) {
  ASSERT_EQ(chmod(install.c_str(), 0555), 0);
  if (as_nobody) ASSERT_EQ(chown(install.c_str(), 0, 0), 0);
  start();
  const Window dialog = wait_window(title);
  ASSERT_NE(dialog, 0u) << output();
  click(dialog, 600, 300, 200);
  type("secret19");
  const Window chooser = wait_window("Select your VST plugins folder");
  ASSERT_NE(chooser, 0u) << output();
  click(chooser, 640, 16 + 10, 368 + 8);
  ASSERT_TRUE(wait_until([&] { return said("Copying Files"); }, 10000)) << output();
  ASSERT_TRUE(wait_until([&] { return !temp_files_left(); }, 15000));
  press_ok(dialog);
  EXPECT_EQ(wait_exit(10000), 0) << output();
  EXPECT_EQ(output().find("Installation Complete"), std::string::npos) << output();
  EXPECT_EQ(output().find("Removing Temporary Files"), std::string::npos);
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

TEST_F(InstallerRun, SecondInstanceFindsTheLockAndLeavesIt) {
  { std::ofstream(lock) << "held"; }
  start();
  ASSERT_TRUE(wait_until([&] { return said("could not start"); }, 20000)) << output();
  const Window dialog = wait_window(title);
  ASSERT_NE(dialog, 0u);
  press_ok(dialog);
  EXPECT_EQ(wait_exit(10000), 0) << output();
  EXPECT_EQ(read_file(lock), "held") << "another instance's lock stays";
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
