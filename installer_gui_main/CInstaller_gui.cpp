// The installer's windows: the splash, the dialog with its widgets, and the
// callbacks the GUI thread runs for them.
#include <cstdlib>
#include <cstring>
#include <new>

#include "CInstaller.h"
#include "installer_log.h"
#include "kd19_resources.h"

namespace {
// Each window is created with this run as its user data, so every engine callback below gets the
// run back by casting the pointer it is handed.
CInstaller* self_of(void* user) { return static_cast<CInstaller*>(user); }
}  // namespace

// ---- Images --------------------------------------------------------------------

void CInstaller::present(int window, afx_pixbuf* work, afx_pixmap* display, int x, int y, int w, int h) {
  // Nothing is drawn before the window exists (-1) or after cleanup has nulled the buffers.
  // Otherwise the work pixbuf is stretched by the engine's scale into the display pixmap, and only
  // the exposed rectangle is copied to the window.
  if (window < 0 || !work || !display) return;
  engine->afx_stretch_blit_pixbuf_CATROM2(work, display, x, y, w, h, 0, 0, scale);
  engine->afx_draw_afx_drawable(window, display, x, y, x, y, w, h);
}

// The splash comes from image data built into the program. A false result here is reported by
// show_splash as a memory failure and ends the run.
bool CInstaller::load_splash_objects() {
  splash_image =
      AFX_engine::afx_pixbuf_new_from_inline(kd19_img_installer_splash, kd19_img_installer_splash_len, splash_window);
  return splash_image != nullptr;
}

// The work buffer is made once, at the configuration's unscaled splash size. The display pixmap
// takes the window's real size, and present scales between the two.
void CInstaller::draw_splash() {
  const installer_size& s = config.splash_window;
  if (!splash_work) splash_work = AFX_engine::afx_pixbuf_new_with_allocation(s.width, s.height, splash_window);
  if (splash_work) engine->afx_pixbuf_copy(splash_image, splash_work, 0, 0, 0, 0, s.width, s.height);
  if (!splash_display)
    splash_display = engine->afx_pixmap_create_fixed(engine->afx_get_afx_window_width(splash_window),
                                                     engine->afx_get_afx_window_height(splash_window));
}

// Pointers are nulled after freeing because this runs twice on a normal run: once when the splash
// closes and again from cleanup_installer_objects. The second call then frees nothing.
void CInstaller::cleanup_splash_objects() {
  if (splash_image) AFX_engine::afx_pixbuf_destroy(splash_image);
  if (splash_work) AFX_engine::afx_pixbuf_destroy_with_allocation(splash_work);
  if (splash_display) engine->afx_pixmap_destroy(splash_display);
  splash_image = nullptr;
  splash_work = nullptr;
  splash_display = nullptr;
}

// Every widget is attempted even when an earlier one failed. Whatever was made stays set for
// cleanup_installer_objects to delete. The chooser counts as missing only when folder selection is
// configured.
bool CInstaller::create_installer_objects() {
  panel = new (std::nothrow) CMessagePanelObject(engine, font_engine);
  entry = new (std::nothrow) CPasswordEntry(engine, font_engine);
  bar = new (std::nothrow) CProgressBarObject(engine, font_engine);
  ok_button = new (std::nothrow) CWireFramePushButton(engine, font_engine);
  if (config.folder_selection) chooser = new (std::nothrow) CFolderSelector(engine, font_engine);
  background_image = AFX_engine::afx_pixbuf_new_from_inline(kd19_img_installer_background,
                                                            kd19_img_installer_background_len, dialog_window);
  return panel && entry && bar && ok_button && (chooser || !config.folder_selection) && background_image;
}

// Only the message panel is painted here. The entry, bar and button reach dialog_work later, when
// the redraw timer finds them dirty.
void CInstaller::draw_installer_background() {
  const installer_size& d = config.dialog_window;
  if (!dialog_work) dialog_work = AFX_engine::afx_pixbuf_new_with_allocation(d.width, d.height, dialog_window);
  if (dialog_work) panel->draw_message_panel(dialog_work);
  if (!dialog_display)
    dialog_display = engine->afx_pixmap_create_fixed(engine->afx_get_afx_window_width(dialog_window),
                                                     engine->afx_get_afx_window_height(dialog_window));
}

// Deleting a null widget does nothing, so this is correct after a partial
// create_installer_objects. The pixmaps need the engine, so those are skipped without one. The
// splash is cleaned again in case the run ended before run_installer closed it.
void CInstaller::cleanup_installer_objects() {
  delete chooser;
  delete panel;
  delete entry;
  delete bar;
  delete ok_button;
  chooser = nullptr;
  panel = nullptr;
  entry = nullptr;
  bar = nullptr;
  ok_button = nullptr;
  if (background_image) AFX_engine::afx_pixbuf_destroy(background_image);
  if (icon_image) AFX_engine::afx_pixbuf_destroy(icon_image);
  if (dialog_work) AFX_engine::afx_pixbuf_destroy_with_allocation(dialog_work);
  if (dialog_display && engine) engine->afx_pixmap_destroy(dialog_display);
  background_image = icon_image = dialog_work = nullptr;
  dialog_display = nullptr;
  if (engine) cleanup_splash_objects();
}

// ---- Windows ---------------------------------------------------------------------

bool CInstaller::show_splash(int x, int y, int w, int h) {
  // The splash is created at scale 1 with this run as user data. Its size policy uses w,h for both
  // minimum and maximum, pinning its size.
  splash_window = engine->create_new_afx_window(x, y, w, h, true, 1.0f, this);
  if (splash_window < 0) {
    installer_printf("** ERROR ** %s: Could not create splash screen windown", title);
    return false;
  }
  const int s = splash_window;
  engine->set_afx_window_scale_factor(s, 1.0f);
  engine->set_afx_window_size_policy(w, h, w, h, 0, 0, x, y, s);
  engine->set_afx_window_class("trux-inst-splash", s);
  engine->set_afx_window_on_top(s);
  engine->set_afx_window_type_wm_splash(s);
  engine->select_afx_input_events(s);
  if (!load_splash_objects()) {
    installer_printf("** ERROR ** %s: Unable to allocate memory for splash screen GUI objects\n", title);
    return false;
  }
  draw_splash();
  engine->register_configure_callback(s, on_splash_resize);
  engine->register_expose_callback(s, on_splash_expose);
  // Closing the splash raises no flag, unlike the dialog's on_window_close.
  engine->register_window_destroy_callback(s, [](int, int, int, void*) {});
  engine->show_afx_window(s);
  return true;
}

bool CInstaller::open_dialog(int x, int y, int w, int h) {
  dialog_window = engine->create_new_afx_window(x, y, w, h, false, 1.0f, this);
  if (dialog_window < 0) {
    installer_printf("** ERROR ** %s: Could not create GUI window\n", title);
    return false;
  }
  const int d = dialog_window;
  engine->set_afx_window_scale_factor(d, 1.0f);
  engine->set_afx_window_size_policy(w, h, w, h, 0, 0, x, y, d);
  engine->set_afx_window_class("trux-installer", d);
  // The icon is decoded only on the first call; a later dialog reuses it.
  if (!icon_image)
    icon_image = AFX_engine::afx_pixbuf_new_from_inline(kd19_img_installer_icon, kd19_img_installer_icon_len, d);
  if (icon_image) engine->set_afx_window_icon(icon_image, d);
  engine->set_afx_window_title(d, title);
  engine->select_afx_input_events(d);
  // Widgets are created before any input callback is registered. on_button_press and on_key
  // dereference entry and ok_button without checking them.
  if (!create_installer_objects()) {
    installer_printf("** ERROR ** %s: Unable to allocate memory for GUI objects\n", title);
    return false;
  }
  const int auth = setup_auth_dialog();
  draw_installer_background();
  engine->register_button_press_callback(d, on_button_press);
  engine->register_button_release_callback(d, on_button_release);
  // Keys from the start: Return ends every state that shows OK, the lock
  // error among them, not only the ones that asked for a password first.
  engine->register_keypress_callback(d, on_key);
  engine->register_configure_callback(d, [](int, int, int, void*) {});
  engine->register_expose_callback(d, on_dialog_expose);
  engine->register_selection_callback(d, on_clipboard_text);
  engine->register_window_destroy_callback(d, on_window_close);
  engine->register_gui_update_callback(d, on_redraw_timer);
  // ms_per_sleep is at least 1 after calibrate_sleep. For example, a measured 1 ms per sleep gives
  // an interval of 50, and 2 ms gives 25.
  engine->set_gui_update_interval(50 / ms_per_sleep);
  if (chooser) {
    chooser->register_ok_callback(on_folder_chosen, this);
    chooser->register_cancel_callback(on_folder_cancelled, this);
  }
  engine->show_afx_window(d);
  (void)auth;
  return true;
}

// ---- Callbacks (GUI thread) --------------------------------------------------------

void CInstaller::on_splash_resize(int, int, int window, void* user) {
  CInstaller* self = self_of(user);
  // After a configure event the whole splash is repainted at the window's current size.
  self->present(window, self->splash_work, self->splash_display, 0, 0, self->engine->afx_get_afx_window_width(window),
                self->engine->afx_get_afx_window_height(window));
}

void CInstaller::on_splash_expose(int x, int y, int w, int h, int window, void* user) {
  CInstaller* self = self_of(user);
  self->present(window, self->splash_work, self->splash_display, x, y, w, h);
}

void CInstaller::on_dialog_expose(int x, int y, int w, int h, int window, void* user) {
  CInstaller* self = self_of(user);
  // The lock is taken because dialog_work is also drawn into by widget code under the widget
  // mutex.
  std::lock_guard<std::mutex> l(self->widgets);
  self->present(window, self->dialog_work, self->dialog_display, x, y, w, h);
}

void CInstaller::on_button_press(int x, int y, int button, int window, void* user) {
  CInstaller* self = self_of(user);
  {
    std::lock_guard<std::mutex> l(self->widgets);
    // A middle click on the entry asks the engine for clipboard text. The text arrives later in
    // on_clipboard_text.
    if (button == 2 && self->entry->text_entry_test_clicked(x, y)) {
      self->engine->convert_AFX_clipboard_data(window);
      return;
    }
    // Only a left click inside a visible OK button presses it; a hidden button ignores clicks.
    if (button != 1 || self->ok_button->get_button_hidden() || !self->ok_button->test_clicked(x, y)) return;
    self->ok_button->set_state(true);
    self->ok_button->set_button_has_focus(true);
    self->ok_button->set_control_dirty(true);
  }
  self->request_redraw();
}

void CInstaller::on_button_release(int, int, int button, int, void* user) {
  CInstaller* self = self_of(user);
  {
    std::lock_guard<std::mutex> l(self->widgets);
    // The release position is ignored. Any left release counts once the button was pressed by
    // on_button_press, and it then raises finish, which wait_for_ok polls.
    if (button != 1 || !self->ok_button->get_state()) return;
    self->ok_button->set_state(false);
    self->ok_button->set_button_has_focus(false);
    self->ok_button->set_control_dirty(true);
  }
  self->request_redraw();
  self->finish.store(true, std::memory_order_release);
}

void CInstaller::on_key(char* text, unsigned int keysym, unsigned int, int window, void* user) {
  CInstaller* self = self_of(user);
  std::lock_guard<std::mutex> l(self->widgets);
  // While OK is shown, keys do nothing but confirm it through the enter key. This covers the lock
  // error as well as the end of a run.
  if (!self->ok_button->get_button_hidden()) {
    if (CPasswordEntry::is_enter_key(keysym)) self->finish.store(true, std::memory_order_release);
    return;
  }
  // password_loop disables the entry while a password is checked and hides it afterwards. Keys
  // during those times are dropped.
  if (self->entry->get_text_entry_hidden() || !self->entry->get_text_entry_enabled()) return;
  // A true result from send_keypress raises submitted, which password_loop waits on. Any other key
  // redraws the entry at once, without waiting for the redraw timer.
  if (self->entry->send_keypress(keysym, text)) {
    self->submitted.store(true, std::memory_order_release);
    return;
  }
  self->entry->undraw_text_entry(self->dialog_work);
  self->entry->draw_text_entry(self->dialog_work);
  self->entry->queue_text_entry(window);
}

void CInstaller::on_clipboard_text(unsigned char* data, int, void* user) {
  CInstaller* self = self_of(user);
  if (data) {
    {
      std::lock_guard<std::mutex> l(self->widgets);
      // Pasted text replaces the entry's text, and the engine's buffer is then zeroed, since it
      // may hold a password. A null result is still handed to free_clipboard_data.
      self->entry->set_text(reinterpret_cast<const char*>(data));
      self->entry->set_control_dirty(true);
    }
    self->request_redraw();
    explicit_bzero(data, strlen(reinterpret_cast<char*>(data)));
  }
  self->engine->free_clipboard_data(data);
}

void CInstaller::redraw_dirty_widgets() {
  // The caller holds the widget mutex. Each dirty widget is undrawn, redrawn into dialog_work,
  // queued for the window, and then marked clean.
  const int w = dialog_window;
  afx_pixbuf* image = dialog_work;
  if (panel->get_control_dirty()) {
    panel->draw_message_panel(image);
    panel->queue_message_panel(w);
    panel->set_control_dirty(false);
  }
  if (entry->get_control_dirty()) {
    entry->undraw_text_entry(image);
    entry->draw_text_entry(image);
    entry->queue_text_entry(w);
    entry->set_control_dirty(false);
  }
  if (bar->get_control_dirty()) {
    bar->undraw_progress_bar(image);
    bar->draw_progress_bar(image);
    bar->queue_progress_bar(w);
    bar->set_control_dirty(false);
  }
  if (ok_button->get_control_dirty()) {
    ok_button->undraw_pushbutton(image);
    ok_button->draw_pushbutton(image);
    ok_button->queue_pushbutton(w);
    ok_button->set_control_dirty(false);
  }
}

bool CInstaller::on_redraw_timer(void* user) {
  CInstaller* self = self_of(user);
  std::lock_guard<std::mutex> l(self->widgets);
  // The timer can fire before the dialog's buffers and widgets exist. It then does nothing, and it
  // returns true on every call.
  if (!self->dialog_work || !self->panel) return true;
  if (self->redraw_request.load(std::memory_order_acquire)) self->redraw_dirty_widgets();
  // A visible bar in busy mode is redrawn on every tick, whether or not a redraw was requested.
  if (self->bar->get_progress_mode() == CProgressBarObject::kBusy && !self->bar->get_progress_hidden()) {
    self->bar->undraw_progress_bar(self->dialog_work);
    self->bar->draw_progress_bar(self->dialog_work);
    self->bar->queue_progress_bar(self->dialog_window);
  }
  self->redraw_request.store(false, std::memory_order_release);
  return true;
}

// Closing the dialog aborts the run the same way a quit signal does. Every wait in run_installer
// returns early on it.
void CInstaller::on_window_close(int, int, int, void* user) { self_of(user)->abort_request.store(true); }

void CInstaller::on_folder_chosen(char* path, void* user) {
  CInstaller* self = self_of(user);
  // The previous path is freed, so if OK comes again the last choice wins. If strdup fails,
  // folder_chosen stays false and run_installer keeps waiting.
  if (!path) return;
  std::free(self->chosen_folder);
  self->chosen_folder = strdup(path);
  if (!self->chosen_folder) return;
  installer_printf("** INFO ** %s: Installing to - %s\n", self->title,
                   installer_log_escaped(self->chosen_folder).c_str());
  // The release store publishes chosen_folder, which was written first, to the installer thread's
  // acquire load.
  self->folder_chosen.store(true, std::memory_order_release);
}

// run_installer sees this flag without a chosen folder and ends the run as cancelled by the user.
void CInstaller::on_folder_cancelled(char*, void* user) { self_of(user)->folder_cancelled.store(true); }
