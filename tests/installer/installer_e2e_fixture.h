#pragma once
// The installer programs end to end on a private Xvfb: test builds of the two
// editions (the same source, with their sudo and su, lock, temporary folder
// and, for the JACK edition, system folders pointed at the test's own) run as
// an unprivileged user and are driven with XTest.
// gtest first: Xlib's None macro would break its headers.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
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

namespace installer_e2e {

using namespace std::chrono_literals;
constexpr uid_t kNobody = 65534;

inline std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline bool wait_until(const std::function<bool()>& done, int timeout_ms) {
  for (int t = 0; t < timeout_ms; t += 50) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

// A top-level window by its title, 0 when there is none.
inline Window find_window(Display* d, const std::string& title) { return find_top_window(d, title); }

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
    // What the installer runs as nobody lives in the test's own folder: the
    // build tree may lie in a folder only root can enter.
    ASSERT_EQ(mkdir(tmp.at("bin").c_str(), 0755), 0);
    for (const char* program : {KD19_TEST_VST_INSTALLER, KD19_TEST_JACK_INSTALLER, KD19_FAKE_SU, KD19_FAKE_SUDO}) {
      const std::string copy = runnable(program);
      { std::ofstream(copy, std::ios::binary) << read_file(program); }
      ASSERT_EQ(chmod(copy.c_str(), 0755), 0) << copy;
    }
  }
  // The test's copy of one of the programs the installer run needs.
  std::string runnable(const std::string& program) const {
    return tmp.at("bin/" + program.substr(program.rfind('/') + 1));
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // Starts the test build of the installer in the install folder (the folder
  // chooser opens on the current folder), as nobody when the test is root.
  void start(const char* program_in_build = KD19_TEST_VST_INSTALLER,
             const std::vector<std::pair<std::string, std::string>>& extra = {}, bool with_home = true) {
    const std::string copy = runnable(program_in_build);
    const char* program = copy.c_str();
    const std::string sudo = runnable(KD19_FAKE_SUDO), su = runnable(KD19_FAKE_SU);
    const std::string out = tmp.at("stdout.txt");
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(fd, STDOUT_FILENO);
      if (chdir(install.c_str()) != 0) _exit(120);
      setenv("KD19_TEST_SUDO", sudo.c_str(), 1);
      setenv("KD19_TEST_SU", su.c_str(), 1);
      setenv("KD19_TEST_LOCK", lock.c_str(), 1);
      setenv("KD19_TEST_TMPDIR", tmp.at("run").c_str(), 1);
      setenv("KD19_TEST_SPLASH_MS", "500", 1);
      setenv("KD19_TEST_EXTRACT_WAIT_MS", "200", 1);
      setenv("FAKE_ROOT_LOG", tmp.at("run/helper.log").c_str(), 1);
      setenv("HOME", tmp.at("run").c_str(), 1);
      if (!with_home) unsetenv("HOME");
      umask(run_umask);
      if (allow_core) {
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_CORE, &unlimited);
      }
      for (const auto& [name, value] : extra) setenv(name.c_str(), value.c_str(), 1);
      unsetenv("TRUX_UI_DPI");
      if (as_nobody)
        execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program,
              static_cast<char*>(nullptr));
      else
        execl(program, program, static_cast<char*>(nullptr));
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
    if (!query_window_attributes(input->display(), w, &a)) {
      ADD_FAILURE() << "the window to click has gone";
      return;
    }
    const float m = static_cast<float>(a.width) / static_cast<float>(layout_w);
    int sx = 0, sy = 0;
    if (!query_window_to_root(input->display(), w, static_cast<int>(x * m), static_cast<int>(y * m), &sx, &sy)) {
      ADD_FAILURE() << "the window to click has gone";
      return;
    }
    input->move(sx, sy);
    input->sync();
    std::this_thread::sleep_for(100ms);
    input->click(1);
    input->sync();
  }
  // The text's keys, then the keys that end it (Return unless told).
  void type(const std::string& text, const std::vector<unsigned long>& then = {XK_Return}) {
    for (char c : text) input->key(static_cast<unsigned long>(c));
    for (unsigned long k : then) input->key(k);
    input->sync();
  }
  // SIGTERM to the installer, as a session's end sends it.
  void terminate() { kill(pid, SIGTERM); }
  // Starts the VST edition, gives the right password and waits for the
  // folder chooser.
  void reach_the_chooser(Window* dialog, Window* chooser) {
    start();
    *dialog = wait_window(title);
    ASSERT_NE(*dialog, 0u) << output();
    click(*dialog, 600, 300, 200);  // the pointer over the dialog gives it the keys
    type("secret19");
    *chooser = wait_window("Select your VST plugins folder");
    ASSERT_NE(*chooser, 0u) << output();
  }
  // Starts the VST edition for a user sudo refuses everything; waits until
  // the dialog asks for root's password, the log says why and the panel
  // shows the reason below the request.
  void reach_roots_password_without_sudo(const std::vector<std::pair<std::string, std::string>>& extra,
                                         Window* dialog) {
    start(KD19_TEST_VST_INSTALLER, extra);
    *dialog = wait_window(title);
    ASSERT_NE(*dialog, 0u) << output();
    click(*dialog, 600, 300, 200);
    ASSERT_TRUE(wait_until([&] { return said("Using 'su' for authentication"); }, 15000)) << output();
    EXPECT_TRUE(said("sudo does not let this user run any command as root")) << output();
    EXPECT_TRUE(wait_until([&] { return text_on_lines(*dialog, 5, 6); }, 10000))
        << "the panel says why root's password";
  }
  // Once the password is taken: OK in the folder chooser (the listed folder
  // is the install folder), the run to its end, the plug-in there byte for
  // byte.
  void install_into_the_listed_folder(Window dialog) {
    const Window chooser = wait_window("Select your VST plugins folder");
    ASSERT_NE(chooser, 0u) << output();
    click(chooser, 640, 16 + 10, 368 + 8);
    ASSERT_TRUE(wait_until([&] { return said("Installation Complete"); }, 30000)) << output();
    press_ok(dialog);
    EXPECT_EQ(wait_exit(10000), 0) << output();
    EXPECT_TRUE(read_file(install + "/KD19.so") == read_file(KD19_VST_SO));
  }
  // Starts the VST edition and picks the listed folder, whose copy fails:
  // waits for "Failed to copy files" and ends the run with the dialog's OK.
  void fail_to_copy_into_the_listed_folder() {
    Window dialog = 0, chooser = 0;
    ASSERT_NO_FATAL_FAILURE(reach_the_chooser(&dialog, &chooser));
    click(chooser, 640, 16 + 10, 368 + 8);
    ASSERT_TRUE(wait_until([&] { return said("Failed to copy files"); }, 30000)) << output();
    press_ok(dialog);
    EXPECT_EQ(wait_exit(10000), 0) << output();
  }
  // The dialog's OK button, once the flow has had time to show it.
  void press_ok(Window dialog) {
    std::this_thread::sleep_for(300ms);
    click(dialog, 600, 268 + 32, 356 + 10);
  }
  // Mean green of a patch of the dialog's background (no text there; dark,
  // about 18 of 255, and black until the dialog is first drawn).
  int brightness(Window dialog) {
    XProbe probe(xvfb.display_name());
    XProbeImage img;
    if (!probe.grab(dialog, 10, 250, 60, 40, &img)) return -1;
    long sum = 0;
    for (uint32_t p : img.rgb) sum += (p >> 8) & 0xFF;
    return static_cast<int>(sum / static_cast<long>(img.rgb.size()));
  }
  // Whether message-panel lines first ... last (layout rows of 16 pixels
  // from 24) hold text: white strokes, where the background is dark.
  bool text_on_lines(Window dialog, int first, int last) {
    XProbe probe(xvfb.display_name());
    XProbeImage img;
    const int top = 24 + 16 * first - 14, height = 16 * (last - first + 1);
    if (!probe.grab(dialog, 100, top, 400, height, &img)) return false;
    int white = 0;
    for (uint32_t p : img.rgb) white += ((p >> 8) & 0xFF) > 200;
    return white > 20;
  }
  // Lit pixels in the password entry (its frame, and the masks of typed
  // text, grey or white on black): more than when empty once text is typed.
  int entry_lit(Window dialog) {
    XProbe probe(xvfb.display_name());
    XProbeImage img;
    if (!probe.grab(dialog, 225, 360, 150, 16, &img)) return -1;
    int lit = 0;
    for (uint32_t p : img.rgb) lit += ((p >> 8) & 0xFF) > 100;
    return lit;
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
  mode_t run_umask = 022;
  bool allow_core = false;  // core files allowed, as a developer's shell may
  pid_t pid = -1;
  const std::string title = "KD19-VST V2.3.4 Installer";
};

}  // namespace installer_e2e
