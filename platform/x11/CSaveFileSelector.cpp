/*
 * The save browser keeps the open browser's list, scroll bar and buttons, but shows the current
 * folder or chosen file in a CTextEntry instead of a fixed path line. Clicking a folder fills the
 * entry with the new folder and a trailing slash. Clicking a file fills it with that file's full
 * path. Keys reach the entry through the keypress callback set up in register_extra_callbacks. OK
 * and Return copy the entry's text into selected_path and hand it to confirm_ok, so an edited name
 * is what the owner receives. Every change to the entry is shown by redraw_entry: undraw, draw,
 * then queue that area of the window.
 */
#include "CSaveFileSelector.h"

#include <cstdlib>
#include <cstring>

#include "kd19_resources.h"

CSaveFileSelector::CSaveFileSelector(AFX_engine* e, AFX_font_engine* f) : CLoadFileSelector(e, f), entry(e, f) {
  // The icon may be null if it cannot be made; register_extra_callbacks and the destructor both
  // check for that.
  own_icon = AFX_engine::afx_pixbuf_new_from_inline(kd19_img_browser_icon, kd19_img_browser_icon_len, -1);
}

CSaveFileSelector::~CSaveFileSelector() {
  // The window goes before the entry it draws.
  close_file_selector_window();
  if (own_icon) AFX_engine::afx_pixbuf_destroy(own_icon);
}

void CSaveFileSelector::set_magnification(float m) {
  CLoadFileSelector::set_magnification(m);
  entry.set_magnification(m);
}

void CSaveFileSelector::redraw_entry() {
  // Before the window opens there is no pixbuf, so the entry's text changes but nothing is drawn.
  if (!window_pixbuf) return;
  entry.undraw_text_entry(window_pixbuf);
  entry.draw_text_entry(window_pixbuf);
  if (window_index >= 0) entry.queue_text_entry(window_index);
}

bool CSaveFileSelector::draw_path_onto_text_entry(const char* path, bool add_slash) {
  bool ok = true;
  if (path) {
    const size_t n = std::strlen(path);
    // Two extra bytes leave room for the optional slash and the terminator. For example, "/home/a"
    // with add_slash gives "/home/a/" in 9 bytes.
    char* text = static_cast<char*>(std::malloc(n + 2));
    if (text) {
      std::memcpy(text, path, n);
      // The root folder already ends in one.
      const bool slash = add_slash && !(n > 0 && path[n - 1] == '/');
      // The slash is always written, then the terminator overwrites it when no slash is wanted.
      // For "/", with n = 1, the result stays "/".
      text[n] = '/';
      text[slash ? n + 1 : n] = '\0';
      ok = entry.set_text(text);
      std::free(text);
    } else {
      ok = false;
    }
  } else {
    entry.set_text(nullptr);
  }
  redraw_entry();
  return ok;
}

void CSaveFileSelector::layout_path_area(const char* cwd) {
  // These are unscaled layout pixels; set_magnification scales the entry along with the window.
  entry.set_text_entry_pos_x(65);
  entry.set_text_entry_pos_y(49);
  entry.set_text_entry_size_x(558);
  entry.set_text_entry_size_y(15);  // the line's inside: room for descenders
  entry.set_background_colour(0, 0, 0);
  entry.set_normal_colour(255, 255, 255);
  entry.set_focus_colour(218, 120, 4);
  entry.set_cursor_colour(255, 255, 255);
  entry.set_text_entry_has_focus(true);
  draw_path_onto_text_entry(cwd, true);
}

void CSaveFileSelector::register_extra_callbacks() {
  if (own_icon) engine->set_afx_window_icon(own_icon, window_index);
  // Keys for this window go to static_keypress_callback, which casts its user pointer to
  // CSaveFileSelector.
  engine->register_keypress_callback(window_index, static_keypress_callback);
}

void CSaveFileSelector::on_folder_clicked(const char* name) {
  CLoadFileSelector::on_folder_clicked(name);
  entry.set_text_entry_has_focus(false);
  // current_folder returns a malloc'd string or null. On null the entry keeps its old text.
  char* cwd = current_folder();
  if (cwd) draw_path_onto_text_entry(cwd, true);
  std::free(cwd);
  // The path of a file chosen in the previous folder is dropped.
  set_selected_path(nullptr);
}

void CSaveFileSelector::on_file_clicked(int index, const char* name) {
  char* path = path_in_current_folder(name);
  // A path that the entry cannot hold whole is not taken.
  if (!path || static_cast<int>(std::strlen(path)) > CTextEntry::kMaxTextBytes) {
    std::free(path);
    on_nothing_clicked();
    return;
  }
  entry.set_text_entry_has_focus(true);
  set_filename_highlight(index);
  refresh_file_list();
  draw_path_onto_text_entry(path, false);
  // set_selected_path takes ownership of path, so it is not freed here.
  set_selected_path(path);
}

void CSaveFileSelector::on_nothing_clicked() {
  table.clear_highlights();
  refresh_file_list();
  entry.set_text_entry_has_focus(false);
  redraw_entry();
}

void CSaveFileSelector::button_press_handler(int x, int y, int button) {
  // The view keeps its focus flag until the release.
  if (button == 4 || button == 5) {
    wheel(button);
    return;
  }
  if (button != 1) return;
  if (entry.text_entry_test_clicked(x, y)) {
    entry.set_text_entry_has_focus(true);
    redraw_entry();
  }
  // The list only sees the press when press_buttons_and_scroller returns true.
  if (press_buttons_and_scroller(x, y)) press_in_list(x, y);
  engine->init_mouse(x, y);
}

void CSaveFileSelector::confirm_entry() {
  // The copy becomes the browser's own selected_path, so the pointer passed to confirm_ok belongs
  // to the browser.
  char* copy = strdup(entry.get_text_string());
  set_selected_path(copy);
  confirm_ok(selected_path);
}

void CSaveFileSelector::button_release_handler(int, int, int) {
  scroller.set_control_has_focus(false);
  viewport.set_control_has_focus(false);
  ok_button.set_button_has_focus(false);
  cancel_button.set_button_has_focus(false);
  // The entry's text is confirmed, not the highlighted file, so any edit the user made is kept. If
  // both buttons are set, OK wins.
  if (ok_button.get_state()) {
    ok_button.set_state(false);
    confirm_entry();
    return;
  }
  if (cancel_button.get_state()) {
    cancel_button.set_state(false);
    confirm_cancel();
  }
}

void CSaveFileSelector::double_click_handler(int x, int y, int) {
  // A double click in the list never confirms: the name may still be edited.
  if (!viewport.get_focus()) press_scroll_areas(x, y);
}

void CSaveFileSelector::motion_notify_handler(int x, int y) {
  double last_x = 0, last_y = 0;
  engine->get_last_mouse_pos(&last_x, &last_y);
  // Motion without a whole-pixel vertical change is ignored. For example, a last y of 120.4 and a
  // y of 120 give 0, so the event is skipped.
  if (static_cast<int>(last_y - y) == 0) return;
  CLoadFileSelector::motion_notify_handler(x, y);
}

void CSaveFileSelector::keypress_handler(char* text, unsigned int keysym, unsigned int) {
  // send_keypress returns true only for Return while the entry has focus. Every other key changes
  // the text at most and is redrawn below.
  if (entry.send_keypress(keysym, text)) {
    confirm_entry();
    return;
  }
  redraw_entry();
}

void CSaveFileSelector::static_keypress_callback(char* text, unsigned int keysym, unsigned int state, int, void* user) {
  static_cast<CSaveFileSelector*>(user)->keypress_handler(text, keysym, state);
}
