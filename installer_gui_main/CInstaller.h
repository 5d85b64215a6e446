// The installer: one run of the flow on the main thread, while a second
// thread runs the drawing engine's loop for the splash, the dialog and the
// folder chooser. The two threads share the flags below; widget changes and
// widget drawing take the widget mutex, and a widget is changed first, then
// marked dirty, then the redraw request is raised.
#pragma once

#include <limits.h>
#include <pthread.h>

#include <atomic>
#include <mutex>

#include "AFX_engine.h"
#include "AFX_font_engine.h"
#include "CFolderSelector.h"
#include "CMessagePanelObject.h"
#include "CPasswordEntry.h"
#include "CProgressBarObject.h"
#include "CWireFramePushButton.h"
#include "installer_config.h"
#include "installer_copy.h"
#include "installer_privileged.h"

// Where a run keeps its files and finds its helpers. Test builds substitute
// their own; the program uses kInstallerEnvironment.
struct installer_environment {
  const char* lock_path;    // the single-instance lock, shared by every copy
  const char* temp_parent;  // a private folder for the temporary files is made here
  privileged_settings privileged;
  int splash_ms;  // how long the splash stays up
};
extern const installer_environment kInstallerEnvironment;

enum installer_auth_method { kAuthSudo = 0, kAuthSu = 1, kAuthNone = 255 };

class CInstaller {
public:
  CInstaller(const installer_config& config, const installer_payload& payload, const installer_environment& env);
  ~CInstaller();
  CInstaller(const CInstaller&) = delete;
  CInstaller& operator=(const CInstaller&) = delete;

  // The whole program: 0 after a run, 255 when started as root or when the
  // GUI thread cannot be created.
  int installer_main();

  const char* get_title() const { return title; }
  const char* get_banner() const { return banner; }

private:
  // Flow (installer thread).
  void run_installer();
  bool show_splash(int x, int y, int w, int h);
  bool open_dialog(int x, int y, int w, int h);
  void calibrate_sleep();
  void sleep_ms(int ms);
  void wait_seconds(int n);
  bool wait_for(const std::atomic<bool>& flag);
  bool acquire_installer_lock();
  void show_lock_error();
  int setup_auth_dialog();
  int set_auth_lines();
  enum { kPasswordAccepted, kPasswordRefused, kSwitchedToSu, kNoMethodLeft };
  int check_password();
  bool password_loop();
  void end_without_administrator();
  int unpack_payload();
  int copy_files();
  void place_desktop_launcher();
  void log_failure(const installer_command& command);
  int run_as_root(const installer_command& command);
  int extract_to(const installer_command& copy, const class installer_copy_plan& plan);
  void remove_temp_files();
  void show_error(const char* first, const char* second);
  void show_fatal_error(const char* what);
  void wait_for_ok();
  void request_redraw() { redraw_request.store(true, std::memory_order_release); }
  void set_panel_lines(const char* const* lines, int first_line);
  void wipe_password();

  // Temporary files.
  bool make_temp_folder();
  bool write_file(const char* path, const unsigned char* data, std::size_t length, bool with_progress);

  // Images and widgets.
  bool load_splash_objects();
  void draw_splash();
  void cleanup_splash_objects();
  bool create_installer_objects();
  void draw_installer_background();
  void cleanup_installer_objects();
  void present(int window, afx_pixbuf* work, afx_pixmap* display, int x, int y, int w, int h);

  // GUI thread.
  static void* installer_gui_thread(void* self);
  static void on_splash_resize(int height, int width, int window, void* user);
  static void on_splash_expose(int x, int y, int w, int h, int window, void* user);
  static void on_dialog_expose(int x, int y, int w, int h, int window, void* user);
  static void on_button_press(int x, int y, int button, int window, void* user);
  static void on_button_release(int x, int y, int button, int window, void* user);
  static void on_key(char* text, unsigned int keysym, unsigned int state, int window, void* user);
  static void on_clipboard_text(unsigned char* data, int window, void* user);
  static bool on_redraw_timer(void* user);
  static void on_window_close(int x, int y, int window, void* user);
  static void on_folder_chosen(char* path, void* user);
  static void on_folder_cancelled(char* path, void* user);
  static void on_quit_signal(int signal);
  void redraw_dirty_widgets();

  const installer_config& config;
  const installer_payload& payload;
  const installer_environment& env;
  char title[128] = {};
  char banner[128] = {};
  char sigint_line[192] = {};
  char sigterm_line[192] = {};
  char sighup_line[192] = {};
  char sigquit_line[192] = {};

  AFX_engine* engine = nullptr;
  AFX_font_engine* font_engine = nullptr;
  CPrivilegedCommands privileged;

  std::atomic<bool> abort_request{false};
  std::atomic<bool> submitted{false};
  std::atomic<bool> finish{false};
  std::atomic<bool> folder_chosen{false};
  std::atomic<bool> folder_cancelled{false};
  std::atomic<bool> redraw_request{false};
  bool lock_held_by_other = false;
  bool lock_created = false;
  char* chosen_folder = nullptr;  // set on the GUI thread before folder_chosen
  char password[CPasswordEntry::kMaxTextBytes + 1] = {};
  char failure_reason[256] = {};  // the last words of a failed command
  int auth_method = kAuthNone;
  // sudo refuses this account (no rule, or rules for other commands only):
  // root's password is asked for, and the panel says why.
  bool sudo_refused_account = false;
  // Root's passwords refused since then; at kRootAttempts the run ends.
  int root_refusals = 0;
  static constexpr int kRootAttempts = 3;
  int ms_per_sleep = 1;
  float scale = 1.0f;

  int splash_window = -1;
  int dialog_window = -1;
  afx_pixbuf* splash_image = nullptr;
  afx_pixbuf* splash_work = nullptr;
  afx_pixmap* splash_display = nullptr;
  afx_pixbuf* icon_image = nullptr;
  afx_pixbuf* background_image = nullptr;
  afx_pixbuf* dialog_work = nullptr;
  afx_pixmap* dialog_display = nullptr;

  std::mutex widgets;
  CMessagePanelObject* panel = nullptr;
  CPasswordEntry* entry = nullptr;
  CProgressBarObject* bar = nullptr;
  CWireFramePushButton* ok_button = nullptr;
  CFolderSelector* chooser = nullptr;

  char temp_folder[PATH_MAX - 64] = {};  // room for the file names below it
  char payload_path[PATH_MAX] = {};
  char icon_path[PATH_MAX] = {};
  char desktop_path[PATH_MAX] = {};
  installer_copy_program copy_program;  // what root runs for the copy
  pthread_t gui_thread{};
};
