// The file browsers: a window of their own listing the current working
// directory (folders first, then natural order) with a heading, a path line,
// a scroll bar and OK and CANCEL buttons. They navigate by changing the
// process's current directory. OK calls the owner's OK callback with the
// chosen path (owned by the browser until it is opened again or destroyed);
// CANCEL and the window manager's close call the CANCEL callback with null.
//
// One class serves every variant; what differs between them (window size,
// list height, whether files can be chosen, what OK confirms, how the window
// presents itself) is a geometry record.
#pragma once

#include "AFX_engine.h"
#include "AFX_font_engine.h"
#include "CVerticalScroller.h"
#include "CViewPort.h"
#include "CWireFramePushButton.h"
#include "afx_file_table.h"

struct afx_file_selector_geometry {
  int layout_width;  // unscaled window size
  int layout_height;
  int list_frame_bottom;    // the list frame runs from y 80 to here
  int scroller_height;      // the scroll bar starts at y 80
  int view_bottom;          // lower edge of the list view (layout pixels)
  int buttons_y;            // OK and CANCEL
  int list_min_height;      // the list image is never shorter (it fills the view)
  bool files_selectable;    // a click on a file selects it (not in a folder chooser)
  bool ok_confirms_folder;  // OK hands over the listed folder instead of a file
  bool class_hint;          // the window carries the system's class hint
  bool utility_on_top;      // a utility window kept above the others
};

// The file-open (and file-save) browser: 640 x 464.
extern const afx_file_selector_geometry kLoadFileSelectorGeometry;
// The installer's folder chooser: 640 x 432, confirms the listed folder.
extern const afx_file_selector_geometry kFolderSelectorGeometry;

typedef void (*afx_file_selector_proc)(char* path, void* user_data);

class CLoadFileSelector {
public:
  CLoadFileSelector(AFX_engine* engine, AFX_font_engine* font_engine);
  CLoadFileSelector(AFX_engine* engine, AFX_font_engine* font_engine, const afx_file_selector_geometry& geometry);
  virtual ~CLoadFileSelector();
  CLoadFileSelector(const CLoadFileSelector&) = delete;
  CLoadFileSelector& operator=(const CLoadFileSelector&) = delete;

  void register_ok_callback(afx_file_selector_proc proc, void* user);
  void register_cancel_callback(afx_file_selector_proc proc, void* user);
  void set_title(const char* text);
  virtual void set_magnification(float m);
  // Open while its window lives: a window that another client destroyed
  // closed the browser, though no close event said so.
  bool get_file_selector_open() const { return open && window_alive(); }
  void open_file_selector_window();
  void close_file_selector_window();
  // For the owner's timer: when another client destroyed the window, the
  // browser closes as if the window manager had closed it (CANCEL with
  // null) and true is returned.
  bool check_window_destroyed();

  afx_pixmap* list_dir(const char* path, afx_pixmap* old_image, int* width, int* height);
  void lex_sort_names() { table.sort(); }
  void refresh_file_list();
  const char* get_filename_at_position(int x, int y, int* index);
  void set_filename_highlight(int index);
  void clear_filename_highlights() { table.clear_highlights(); }
  void draw_dir_icon(afx_pixbuf* pixbuf, int x, int y);
  virtual void draw_path_onto_text_entry(const char* path);
  void draw_file_selector(afx_pixbuf* pixbuf);
  void configure_file_list_viewport();
  void redraw_file_list_scroller();

  virtual void expose_handler(int x, int y, int w, int h);
  virtual void button_press_handler(int x, int y, int button);
  virtual void button_release_handler(int x, int y, int button);
  virtual void double_click_handler(int x, int y, int button);
  virtual void motion_notify_handler(int x, int y);
  virtual void window_destroy_handler();

  static void static_expose_callback(int x, int y, int w, int h, int window, void* user);
  static void static_button_press_callback(int x, int y, int button, int window, void* user);
  static void static_button_release_callback(int x, int y, int button, int window, void* user);
  static void static_double_click_callback(int x, int y, int button, int window, void* user);
  static void static_motion_notify_callback(int x, int y, int window, void* user);
  static void static_window_destroy_callback(int x, int y, int window, void* user);

  // For the owner's tests and tools.
  int get_window_index() const { return window_index; }
  const afx_file_selector_geometry& get_geometry() const { return geometry; }
  const AfxFileTable& get_file_table() const { return table; }
  int get_list_width() const { return list_width; }
  int get_list_height() const { return list_height; }
  const char* get_selected_path() const { return selected_path; }
  CVerticalScroller* get_scroller() { return &scroller; }
  CViewPort* get_viewport() { return &viewport; }
  CWireFramePushButton* get_ok_button() { return &ok_button; }
  CWireFramePushButton* get_cancel_button() { return &cancel_button; }
  afx_pixbuf* get_window_pixbuf() { return window_pixbuf; }

protected:
  // Lists the open directory (taking it over) into a fresh list image.
  afx_pixmap* list_open_dir(DIR* dir, afx_pixmap* old_image, int* width, int* height);
  // Lists "." into the view and fits the scroll bar to it.
  void list_current_folder();
  // After the listed folder was removed: lists the nearest one above it.
  void list_nearest_folder();
  // Opens a folder of the list and makes it current; false (staying put)
  // when it cannot be both entered and read.
  bool enter_folder(const char* name);
  // Current directory + "/" + name into a new string; null when it is
  // unknown or too long for a path.
  static char* path_in_current_folder(const char* name);
  static char* current_folder();
  void set_selected_path(char* owned);
  void scroller_follows_view();
  void reset_view_geometry();
  // The list is drawn lazily, in bands of rows: only what the view shows
  // (and the rows the scaled copy reads around it) is ever drawn and copied.
  bool make_list_pixbuf(int height);
  void free_list_pixbuf();
  void layout_list_rows();
  void forget_list_bands();
  void draw_list_band(int band);
  void copy_list_band(int band);
  void prepare_list_rows(int row, int rows);
  static void static_prepare_list_rows(int row, int rows, void* user);
  void confirm_ok(char* path);
  void confirm_cancel();
  void destroy_window_images();
  bool window_alive() const;
  void press_scroll_areas(int x, int y);
  void redraw_button(CWireFramePushButton* b);
  void queue_path_line();
  int list_layout_height(int visible_count) const;
  // What differs between the open and the save browser.
  virtual void layout_path_area(const char* cwd);
  virtual void register_extra_callbacks() {}
  virtual void on_folder_clicked(const char* name);
  virtual void on_file_clicked(int index, const char* name);
  virtual void on_nothing_clicked();
  bool press_buttons_and_scroller(int x, int y);
  void press_in_list(int x, int y);
  void wheel(int button);

  AfxFileTable table;
  char* selected_path = nullptr;
  char* listed_folder = nullptr;   // the current folder when it was last listed
  bool folder_gone_shown = false;  // the note that it was removed is drawn
  char* title = nullptr;
  void* user_data = nullptr;
  const afx_file_selector_geometry geometry;
  int screen_x = 0, screen_y = 0;
  int window_width = 0, window_height = 0;
  int list_width = 0, list_height = 0;   // window pixels
  int list_rows_drawn = 0;               // visible names that fit the list image
  int list_layout_h = 0;                 // unscaled height of the list image
  static constexpr int kBandRows = 256;  // layout rows per band
  static constexpr int kMaxBands = 32767 / kBandRows + 1;
  afx_pixbuf* list_pixbuf = nullptr;  // unscaled list, drawn band by band
  int band_count = 0;
  unsigned char band_drawn[kMaxBands] = {};         // drawn into the list pixbuf
  unsigned char band_copied[kMaxBands] = {};        // copied, scaled, into the list image
  int visible_index[AfxFileTable::kCapacity] = {};  // table index of each drawn row
  float magnification = 1.0f;
  afx_pixmap* window_image = nullptr;
  afx_pixmap* list_image = nullptr;
  afx_pixbuf* window_pixbuf = nullptr;
  int window_index = -1;
  unsigned long window_xid = 0;  // the X window the slot held when it opened
  bool open = false;
  afx_file_selector_proc ok_callback = nullptr;
  afx_file_selector_proc cancel_callback = nullptr;
  AFX_engine* engine;
  AFX_font_engine* font_engine;
  // Owned widgets; members, so that there is no allocation to fail.
  CVerticalScroller scroller;
  CViewPort viewport;
  CWireFramePushButton ok_button;
  CWireFramePushButton cancel_button;
  afx_pixbuf* icon = nullptr;
};
