// The file-save browser: the open browser with its path line replaced by an
// editable entry. Clicking a file takes its full path into the entry; the
// user may edit it and confirms with OK or Return; the OK callback receives
// the entry's text.
#pragma once

#include "CLoadFileSelector.h"
#include "CTextEntry.h"

class CSaveFileSelector : public CLoadFileSelector {
public:
  CSaveFileSelector(AFX_engine* engine, AFX_font_engine* font_engine);
  ~CSaveFileSelector() override;

  void set_magnification(float m) override;
  // Sets the entry to the path (plus "/" when asked) and redraws it. False,
  // leaving the entry alone, when the result would not fit a path.
  bool draw_path_onto_text_entry(const char* path, bool add_slash);
  void draw_path_onto_text_entry(const char* path) override { draw_path_onto_text_entry(path, false); }

  void button_press_handler(int x, int y, int button) override;
  void button_release_handler(int x, int y, int button) override;
  void double_click_handler(int x, int y, int button) override;
  void motion_notify_handler(int x, int y) override;
  void keypress_handler(char* text, unsigned int keysym, unsigned int state);
  static void static_keypress_callback(char* text, unsigned int keysym, unsigned int state, int window, void* user);

  CTextEntry* get_text_entry() { return &entry; }

protected:
  void layout_path_area(const char* cwd) override;
  void register_extra_callbacks() override;
  void on_folder_clicked(const char* name) override;
  void on_file_clicked(int index, const char* name) override;
  void on_nothing_clicked() override;

private:
  void redraw_entry();
  void confirm_entry();

  CTextEntry entry;
  afx_pixbuf* own_icon = nullptr;
};
