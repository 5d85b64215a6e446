// The installer's flow: start, refusal as root, the GUI thread, the password
// loop, unpacking, the folder choice, copying and the final OK.
#include "CInstaller.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "installer_log.h"

const installer_environment kInstallerEnvironment = {"/tmp/trux-installer-lock", "/tmp", kPrivilegedSettings, 6000};

namespace {
// The run the signal handlers report to.
std::atomic<CInstaller*> g_signal_target{nullptr};
// The signals that end a run in order: Ctrl-C, a session's end, the
// launching terminal closed, and Ctrl-\ (which would otherwise dump core).
// Each ends it like closing the dialog, so the lock and the temporary files
// go with it.
const int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kQuitSignalCount = sizeof kQuitSignals / sizeof kQuitSignals[0];
struct sigaction g_previous[kQuitSignalCount];

void install_handlers(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kQuitSignalCount; ++i) sigaction(kQuitSignals[i], &action, &g_previous[i]);
}

void restore_handlers() {
  for (int i = 0; i < kQuitSignalCount; ++i) sigaction(kQuitSignals[i], &g_previous[i], nullptr);
}
}  // namespace

CInstaller::CInstaller(const installer_config& c, const installer_payload& p, const installer_environment& e)
    : config(c), payload(p), env(e), privileged(title, &abort_request, e.privileged) {
  installer_make_title(config, title, sizeof title);
  installer_make_banner(config, banner, sizeof banner);
  std::snprintf(sigint_line, sizeof sigint_line, "** INFO ** %s: Caught SIGINT\n", title);
  std::snprintf(sigterm_line, sizeof sigterm_line, "** INFO ** %s: Caught SIGTERM\n", title);
  std::snprintf(sighup_line, sizeof sighup_line, "** INFO ** %s: Caught SIGHUP\n", title);
  std::snprintf(sigquit_line, sizeof sigquit_line, "** INFO ** %s: Caught SIGQUIT\n", title);
}

CInstaller::~CInstaller() {
  wipe_password();
  std::free(chosen_folder);
}

void CInstaller::wipe_password() { explicit_bzero(password, sizeof password); }

void CInstaller::on_quit_signal(int signal) {
  CInstaller* self = g_signal_target.load();
  if (!self) return;
  // Only async-signal-safe calls here: the lines were made at start.
  const char* line = signal == SIGINT    ? self->sigint_line
                     : signal == SIGHUP  ? self->sighup_line
                     : signal == SIGQUIT ? self->sigquit_line
                                         : self->sigterm_line;
  ssize_t ignored = write(STDOUT_FILENO, line, std::strlen(line));
  (void)ignored;
  self->abort_request.store(true);
}

void* CInstaller::installer_gui_thread(void* self) {
  static_cast<CInstaller*>(self)->engine->run_engine();
  return nullptr;
}

int CInstaller::installer_main() {
  // The typed password lives in this process's memory: no core file, and no
  // other process of the user (a debugger, /proc/<pid>/mem), ever gets it.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  installer_printf("\n%s\n\n\n", banner);
  if (getuid() == 0) {
    installer_printf("You appear to be running the installer as root.\n");
    installer_printf("Restart the installer as a normal user and you\n");
    installer_printf("will be prompted for your password when required.\n");
    installer_printf("\n");
    return 255;
  }
  if (privileged.find_sudo())
    auth_method = kAuthSudo;
  else if (privileged.find_su())
    auth_method = kAuthSu;
  else
    auth_method = kAuthNone;
  // Debian's default after an installation with sudo: root locked, and a
  // user sudo refuses. Told apart from a wrong root password only by what
  // sudo said, which is therefore kept for the panel.
  sudo_refused_account = auth_method == kAuthSu && privileged.sudo_refuses_user();
  if (sudo_refused_account)
    installer_printf("** INFO ** %s: sudo does not let this user run any command as root\n", title);

  g_signal_target.store(this);
  install_handlers(on_quit_signal);
  engine = new (std::nothrow) AFX_engine();
  font_engine = engine ? new (std::nothrow) AFX_font_engine(engine) : nullptr;
  if (!engine || !font_engine || pthread_create(&gui_thread, nullptr, installer_gui_thread, this) != 0) {
    installer_printf("** ERROR ** %s: Unable to create GUI thread :(\n", title);
    if (engine) engine->close_display_connection();
    delete font_engine;
    delete engine;
    restore_handlers();
    g_signal_target.store(nullptr);
    return 255;
  }

  run_installer();

  engine->stop_engine();
  pthread_join(gui_thread, nullptr);
  cleanup_installer_objects();
  engine->close_display_connection();
  delete font_engine;
  delete engine;
  font_engine = nullptr;
  engine = nullptr;

  std::free(chosen_folder);
  chosen_folder = nullptr;
  if (lock_created) unlink(env.lock_path);
  remove_temp_files();
  restore_handlers();
  g_signal_target.store(nullptr);
  installer_printf("\n** INFO ** %s: Exiting\n\n", title);
  return 0;
}

void CInstaller::calibrate_sleep() {
  timespec a{}, b{};
  clock_gettime(CLOCK_MONOTONIC, &a);
  for (int i = 0; i < 50; ++i) usleep(1000);
  clock_gettime(CLOCK_MONOTONIC, &b);
  const long long ns = (static_cast<long long>(b.tv_sec) - a.tv_sec) * 1000000000LL + (b.tv_nsec - a.tv_nsec);
  const int ms = static_cast<int>(ns / 1000000 / 50);
  ms_per_sleep = ms < 1 ? 1 : ms;
}

void CInstaller::sleep_ms(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

void CInstaller::wait_seconds(int n) {
  const int count = n * 1000 / ms_per_sleep;
  for (int i = 0; i < count && !abort_request.load(); ++i) usleep(1000);
}

// Polls every 10 ms; false when the abort request came first.
bool CInstaller::wait_for(const std::atomic<bool>& flag) {
  while (!flag.load(std::memory_order_acquire)) {
    if (abort_request.load()) return false;
    sleep_ms(10);
  }
  return true;
}

void CInstaller::set_panel_lines(const char* const* lines, int first_line) {
  panel->clear_lines();
  panel->set_line(banner, 0);
  for (int i = 0; lines[i]; ++i)
    if (lines[i][0]) panel->set_line(lines[i], first_line + i);
}

void CInstaller::show_error(const char* first, const char* second) {
  {
    std::lock_guard<std::mutex> l(widgets);
    const char* lines[] = {first, second, nullptr};
    set_panel_lines(lines, 2);
    bar->set_progress_hidden(true);
    panel->set_control_dirty(true);
  }
  request_redraw();
  remove_temp_files();
}

// The dialog and the log say what failed; the panel adds the failed
// command's last words, when it said any.
void CInstaller::show_fatal_error(const char* what) {
  installer_printf("** ERROR ** %s: %s\n", title, what);
  show_error("** FATAL ERROR **", what);
  if (!failure_reason[0]) return;
  {
    std::lock_guard<std::mutex> l(widgets);
    panel->set_line_keeping_end(failure_reason, 5);
    panel->set_control_dirty(true);
  }
  request_redraw();
}

void CInstaller::wait_for_ok() {
  {
    std::lock_guard<std::mutex> l(widgets);
    ok_button->set_button_hidden(false);
    ok_button->set_control_dirty(true);
  }
  request_redraw();
  wait_for(finish);
  wipe_password();
}

void CInstaller::run_installer() {
  calibrate_sleep();
  abort_request.store(false);
  submitted.store(false);
  finish.store(false);
  redraw_request.store(false);
  if (!engine) {
    installer_printf("** ERROR ** %s: GUI Engine is not running or was not started\n", title);
    return;
  }
  if (engine->open_display_connection() != 1) {
    installer_printf("** ERROR ** %s: Unable to connect to X server\n", title);
    return;
  }
  scale = engine->get_optimum_scale_factor();
  const int w = static_cast<int>(static_cast<float>(config.dialog_window.width) * scale + 0.5f);
  const int h = static_cast<int>(static_cast<float>(config.dialog_window.height) * scale + 0.5f);
  int cx = 0, cy = 0;
  engine->find_screen_centre(&cx, &cy);
  if (!show_splash(cx - w / 2, cy - h / 2, w, h)) return;
  sleep_ms(env.splash_ms);
  engine->destroy_afx_window(splash_window);
  splash_window = -1;
  cleanup_splash_objects();
  if (!open_dialog(cx - w / 2, cy - h / 2, w, h)) return;

  if (auth_method == kAuthNone) {
    wait_seconds(10);
    return;
  }
  if (acquire_installer_lock()) {
    show_lock_error();
    wait_for_ok();
    return;
  }
  if (!password_loop()) return;

  {
    std::lock_guard<std::mutex> l(widgets);
    bar->set_progress_text("Unpacking Files");
    bar->set_progress_hidden(false);
    bar->set_progress_value(0.0f);
    bar->set_progress_mode(CProgressBarObject::kDeterminate);
    bar->set_control_dirty(true);
  }
  request_redraw();
  if (unpack_payload() != 0) {
    if (abort_request.load()) return remove_temp_files();
    show_fatal_error("Unable to extract installer data");
    return wait_for_ok();
  }

  if (config.folder_selection) {
    sleep_ms(1000);
    chooser->set_title("Select your VST plugins folder");
    chooser->open_file_selector_window();
    while (!folder_chosen.load(std::memory_order_acquire) && !folder_cancelled.load()) {
      if (abort_request.load()) return remove_temp_files();
      sleep_ms(10);
    }
    if (!folder_chosen.load(std::memory_order_acquire)) {
      installer_printf("** INFO ** %s: Install cancelled by user.\n", title);
      show_error("** USER CANCELLED INSTALLATION **", "Exiting...");
      return wait_for_ok();
    }
  }

  sleep_ms(500);
  {
    std::lock_guard<std::mutex> l(widgets);
    bar->set_progress_text("Copying Files");
    bar->set_progress_value(0.0f);
    bar->set_progress_mode(CProgressBarObject::kBusy);
    bar->set_control_dirty(true);
  }
  request_redraw();
  if (copy_files() != 0) {
    if (abort_request.load()) return remove_temp_files();
    show_fatal_error("Failed to copy files");
    return wait_for_ok();
  }

  installer_printf("** INFO ** %s: Removing Temporary Files\n", title);
  {
    std::lock_guard<std::mutex> l(widgets);
    bar->set_progress_text("Removing Temporary Files");
    bar->set_progress_value(0.0f);
    bar->set_progress_mode(CProgressBarObject::kDeterminate);
    bar->set_control_dirty(true);
  }
  request_redraw();
  wait_seconds(2);
  remove_temp_files();
  if (abort_request.load()) return;
  {
    std::lock_guard<std::mutex> l(widgets);
    bar->set_progress_value(1.0f);
    bar->set_control_dirty(true);
  }
  request_redraw();
  wait_seconds(2);
  if (abort_request.load()) return;
  installer_printf("** INFO ** %s: Installation Complete\n", title);
  {
    std::lock_guard<std::mutex> l(widgets);
    bar->set_progress_hidden(true);
    const char* lines[] = {"Installation Complete", nullptr};
    set_panel_lines(lines, 2);
    panel->set_control_dirty(true);
  }
  wait_for_ok();
}

bool CInstaller::password_loop() {
  for (;;) {
    {
      std::lock_guard<std::mutex> l(widgets);
      entry->set_control_dirty(true);
    }
    request_redraw();
    if (!wait_for(submitted)) return false;
    {
      std::lock_guard<std::mutex> l(widgets);
      entry->set_text_entry_enabled(false);
      entry->set_control_dirty(true);
    }
    request_redraw();
    const int checked = check_password();
    if (checked == kPasswordAccepted) break;
    if (checked == kPasswordRefused && sudo_refused_account && ++root_refusals >= kRootAttempts) {
      end_without_administrator();
      return false;
    }
    {
      std::lock_guard<std::mutex> l(widgets);
      if (checked == kPasswordRefused) {
        const char* lines[] = {"** ERROR **", "Incorrect Password", "", "Please Try Again", nullptr};
        set_panel_lines(lines, 2);
        panel->set_dim(true);
      } else {
        set_auth_lines();
        panel->set_dim(false);
      }
      entry->clear_text();
      entry->set_text_entry_enabled(checked != kNoMethodLeft);
      entry->set_text_entry_hidden(checked == kNoMethodLeft);
      entry->set_control_dirty(true);
      panel->set_control_dirty(true);
    }
    wipe_password();
    request_redraw();
    if (checked == kNoMethodLeft) {
      wait_seconds(10);
      return false;
    }
    submitted.store(false);
  }
  installer_printf("** INFO ** %s: Password OK\n", title);
  {
    std::lock_guard<std::mutex> l(widgets);
    entry->clear_text();  // the copy in `password` is the only one left
    const char* lines[] = {"Installing...", nullptr};
    set_panel_lines(lines, 2);
    panel->set_dim(false);
    entry->set_text_entry_hidden(true);
    panel->set_control_dirty(true);
  }
  request_redraw();
  return true;
}

// A sudo that takes the password but refuses the command (rules that allow
// the user some commands only) will refuse every command of the
// installation: such an account installs through su, with root's password,
// as one outside the sudoers does.
int CInstaller::check_password() {
  // The typed text becomes the run's one copy; the entry keeps it only until
  // it is accepted or cleared.
  {
    std::lock_guard<std::mutex> l(widgets);
    wipe_password();
    std::memcpy(password, entry->get_text_string(), strnlen(entry->get_text_string(), sizeof password - 1));
  }
  // The check runs the copy's own program, which lives in the temporary folder.
  if (!make_temp_folder()) return kPasswordRefused;
  if (auth_method == kAuthSu) return privileged.su_check_password(password) ? kPasswordAccepted : kPasswordRefused;
  if (auth_method != kAuthSudo) return kNoMethodLeft;
  if (privileged.sudo_check_password(password)) return kPasswordAccepted;
  if (!privileged.sudo_command_not_allowed()) return kPasswordRefused;
  installer_printf("** INFO ** %s: sudo does not let this user run the installation's commands as root\n", title);
  auth_method = privileged.find_su() ? kAuthSu : kAuthNone;
  sudo_refused_account = true;
  return auth_method == kAuthSu ? kSwitchedToSu : kNoMethodLeft;
}

// sudo refuses this account, and root's password has been refused as many
// times as su itself allows an attempt each: root is most likely locked (no
// unprivileged program can tell a locked root from a wrong password), and no
// further attempt can help. The run ends as a cancelled one does.
void CInstaller::end_without_administrator() {
  installer_printf(
      "** ERROR ** %s: This account may not install as administrator and root's password cannot be used "
      "(root may be locked: ask an administrator)\n",
      title);
  {
    std::lock_guard<std::mutex> l(widgets);
    const char* lines[] = {"** ERROR **",
                           "This account may not install as administrator",
                           "and root's password cannot be used",
                           "",
                           "Root may be locked: ask an administrator",
                           "",
                           "The installation could not complete",
                           nullptr};
    set_panel_lines(lines, 2);
    panel->set_dim(false);
    entry->clear_text();
    entry->set_text_entry_hidden(true);
    entry->set_control_dirty(true);
    panel->set_control_dirty(true);
  }
  wipe_password();
  request_redraw();
  remove_temp_files();
  wait_for_ok();
}
