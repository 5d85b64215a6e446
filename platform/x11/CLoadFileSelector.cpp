/*
 * Runs a file or folder chooser window on top of the engine. The whole layout is drawn at unscaled
 * layout size into a window pixbuf and stretched by the magnification into a window image. The
 * listing comes from the process's current folder, and entering a folder changes that folder with
 * fchdir. List rows are drawn lazily in bands, first into an unscaled list pixbuf and then copied
 * scaled into the list image, when the viewport asks for rows through its prepare hook. Engine
 * events reach the handlers through static trampolines that get `this` as user data. OK and CANCEL
 * close the window before calling the owner's callback.
 */
#include "CLoadFileSelector.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "afx_widget_geometry.h"
#include "kd19_resources.h"

// Layout of the chooser made by the two-argument constructor.
const afx_file_selector_geometry kLoadFileSelectorGeometry = {640, 464,  384,   304,  382,  400,
                                                              300, true, false, true, false};
// Layout for choosing a folder; a selector gets it only through the three-argument constructor.
const afx_file_selector_geometry kFolderSelectorGeometry = {640, 432,   352,  272,   350, 368,
                                                            268, false, true, false, true};

namespace {

// Width in layout pixels of the list pixbuf, the span of the list frame from x 16 to 624.
constexpr int kListWidth = 608;
// Each listed entry takes one 16-pixel row; row k has its baseline at 16 + 16k.
constexpr int kRowHeight = 16;
constexpr int kMaxImageHeight = 32767;  // an X image's height is a signed 16-bit number on the wire
constexpr int kPathTextMax = INT_MAX;   // the shown end of a path is drawn to its terminator
constexpr int kNoteX = 168;             // a note beside OK and CANCEL

// Goes to standard output, not standard error.
void log_error(const char* what) { std::printf("** ERROR ** KD19: file browser: %s\n", what); }

}  // namespace

CLoadFileSelector::CLoadFileSelector(AFX_engine* e, AFX_font_engine* f)
    : CLoadFileSelector(e, f, kLoadFileSelectorGeometry) {}

CLoadFileSelector::CLoadFileSelector(AFX_engine* e, AFX_font_engine* f, const afx_file_selector_geometry& g)
    : geometry(g), engine(e), font_engine(f), scroller(e), viewport(e), ok_button(e, f), cancel_button(e, f) {
  // The viewport calls back before it shows rows, and only then are list bands drawn and scaled.
  viewport.set_port_prepare(static_prepare_list_rows, this);
}

// The window goes first, so its images are freed and its X window destroyed, before the list image
// and strings.
CLoadFileSelector::~CLoadFileSelector() {
  close_file_selector_window();
  if (list_image) engine->afx_pixmap_destroy(list_image);
  free_list_pixbuf();
  std::free(selected_path);
  std::free(listed_folder);
  std::free(title);
  if (icon) AFX_engine::afx_pixbuf_destroy(icon);
}

// One user pointer serves both callbacks: whichever was registered last sets it for both.
void CLoadFileSelector::register_ok_callback(afx_file_selector_proc proc, void* user) {
  ok_callback = proc;
  user_data = user;
}

void CLoadFileSelector::register_cancel_callback(afx_file_selector_proc proc, void* user) {
  cancel_callback = proc;
  user_data = user;
}

// A null text clears the title; if the copy fails there is no title and the failure is logged.
void CLoadFileSelector::set_title(const char* text) {
  std::free(title);
  title = text ? strdup(text) : nullptr;
  if (text && !title) log_error("out of memory for the title");
}

// Only stores the factor and passes it on; nothing is redrawn here, and sizes use it from the next
// open or listing.
void CLoadFileSelector::set_magnification(float m) {
  magnification = m;
  scroller.set_magnification(m);
  viewport.set_magnification(m);
  ok_button.set_magnification(m);
  cancel_button.set_magnification(m);
}

// Takes ownership of a malloc'd string and frees the previous one; null clears the selection.
void CLoadFileSelector::set_selected_path(char* owned) {
  std::free(selected_path);
  selected_path = owned;
}

// Returns a malloc'd copy, or null when getcwd fails, for example when the path is longer than
// PATH_MAX or the folder was removed.
char* CLoadFileSelector::current_folder() {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return nullptr;
  return strdup(buf);
}

// With cwd "/home/u" and name "a.wav" the result is "/home/u/a.wav"; with cwd "/" it is "/a.wav".
// The malloc covers the slash and terminator; null when the result would not fit PATH_MAX.
char* CLoadFileSelector::path_in_current_folder(const char* name) {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return nullptr;
  const size_t have = std::strlen(buf), add = std::strlen(name);
  // The root folder already ends in a slash.
  const bool slash = have == 0 || buf[have - 1] != '/';
  if (have + (slash ? 1 : 0) + add >= sizeof buf) return nullptr;
  char* out = static_cast<char*>(std::malloc(have + add + 2));
  if (!out) return nullptr;
  std::memcpy(out, buf, have);
  size_t at = have;
  if (slash) out[at++] = '/';
  std::memcpy(out + at, name, add + 1);
  return out;
}

// ---- Layout ------------------------------------------------------------------

int CLoadFileSelector::list_layout_height(int visible_count) const {
  // Short lists get the minimum height, longer ones 16 per row plus 2. With a minimum of 300, 10
  // entries give 160 ≤ 288, so 300; 30 entries give 480 > 288, so 482.
  const long rows = static_cast<long>(kRowHeight) * visible_count;
  long h = rows <= geometry.list_min_height - 12 ? geometry.list_min_height : rows + 2;
  // Rows beyond what an X image can hold are not drawn.
  h = std::min<long>(h, static_cast<long>(kMaxImageHeight / magnification) + 1);
  while (h > 1 && afx_span_end(static_cast<int>(h), magnification) > kMaxImageHeight) --h;
  return static_cast<int>(h);
}

// Four vertical lines, lengths 1, 3, 5 and 7, stepping left from x + 10: an orange triangle
// pointing right, drawn at alpha 175.
void CLoadFileSelector::draw_dir_icon(afx_pixbuf* pixbuf, int x, int y) {
  for (int i = 0; i <= 3; ++i)
    engine->afxline_draw_line_on_pixbuf(pixbuf, x + 10 - i, y + 8 - i, x + 10 - i, y + 8 + i, 255, 176, 0, 175);
}

void CLoadFileSelector::queue_path_line() {
  // Nothing is queued while no window exists.
  if (window_index >= 0) afx_queue_layout_text_line(engine, window_index, 16, 48, 608, 16, magnification);
}

void CLoadFileSelector::draw_path_onto_text_entry(const char* path) {
  if (!window_pixbuf) return;
  // Clears the inside of the entry frame, right of the divider at x 64.
  engine->afxline_block_fill_to_pixbuf(window_pixbuf, 65, 49, 559, 15, 0, 0, 0);
  if (path) {
    // Measured whole, drawn from where it enters the line: a long path ends
    // where the line ends.
    int width = 0;
    const char* shown = font_engine->get_visible_tail(path, 624 - 64, &width);
    // A short path starts at x 67 and a long one is pushed left so it ends at 624. With width 100,
    // end is 167 and drawing starts at 67; with width 560, end is 624 and drawing starts at 64.
    const int end = std::min(67 + width, 624);
    font_engine->draw_clipped_string_to_pixbufL(window_pixbuf, shown, end - width, 61, 48, 64, 64, 624, 255, 255, 255,
                                                kPathTextMax);
  }
  queue_path_line();
}

void CLoadFileSelector::layout_path_area(const char* cwd) { draw_path_onto_text_entry(cwd); }

// Places the viewport at the scaled list frame interior and scrolls it back to the top left.
void CLoadFileSelector::reset_view_geometry() {
  const float m = magnification;
  const int x0 = afx_span_start(18, m), y0 = afx_span_start(82, m);
  viewport.set_x_pos(x0);
  viewport.set_y_pos(y0);
  viewport.set_port_x_size(afx_span_end(606, m) - x0);
  viewport.set_port_y_size(afx_span_end(geometry.view_bottom, m) - y0);
  viewport.set_x_size(afx_span_end(606, m) - x0);
  viewport.set_port_x_pos(0);
  viewport.set_port_y_pos(0);
  viewport.set_x_value(0.0f);
  viewport.set_y_value(0.0f);
}

// Paints the whole fixed layout into the given pixbuf: title badge, path entry, list frame,
// scroller and buttons. It also writes the current folder into the entry.
void CLoadFileSelector::draw_file_selector(afx_pixbuf* p) {
  auto line = [&](int x0, int y0, int x1, int y1, int r, int g, int b) {
    engine->afxline_draw_line_on_pixbuf(p, x0, y0, x1, y1, r, g, b, 255);
  };
  auto frame = [&](int x0, int y0, int x1, int y1) {
    line(x0, y0, x1, y0, 128, 128, 128);
    line(x0, y1, x1, y1, 128, 128, 128);
    line(x0, y0, x0, y1, 128, 128, 128);
    line(x1, y0, x1, y1, 128, 128, 128);
  };
  const int tw = title ? font_engine->get_string_length_in_pxls(title) : 0;
  const int th = title ? font_engine->get_string_height_in_pxls(title) : 0;
  // Centres the badge on the title width. With tw 100, a is 240, the badge runs from x 256 for 128
  // pixels and the text starts at x 280.
  const int a = (580 - tw) / 2;
  engine->afxline_block_fill_to_pixbuf(p, a + 16, 24 - (th + 8) / 2, tw + 28, th + 8, 46, 46, 46);
  // Eight lines narrowing upwards from y 28 to 21 form a downward-pointing orange marker left of
  // the title.
  for (int i = 0; i <= 7; ++i) line(a + 26 - i, 28 - i, a + 26 + i, 28 - i, 255, 176, 0);
  if (title) font_engine->draw_string_to_pixbuf(p, title, (588 - tw) / 2 + 36, th / 2 + 24, 255, 255, 255, 255);
  frame(16, 48, 624, 64);
  font_engine->draw_string_to_pixbuf(p, "File: ", 19, 61, 218, 120, 4, 100);
  line(64, 48, 64, 64, 128, 128, 128);
  char* cwd = current_folder();
  layout_path_area(cwd);
  std::free(cwd);
  frame(16, 80, 624, geometry.list_frame_bottom);

  // The scroller sits over the list frame's right edge, from x 608 to 624.
  scroller.set_x_position(608);
  scroller.set_y_position(80);
  scroller.set_x_size(16);
  scroller.set_y_size(geometry.scroller_height);
  scroller.set_frame_colour(128, 128, 128, 255);
  scroller.set_handle_colour(255, 178, 0, 175);
  scroller.set_background_colour(0, 0, 0);
  // Scale 100 fills the trough with the handle; list_current_folder sets the real scale once the
  // folder has been read.
  scroller.set_scroller_scale(100.0f);
  scroller.set_scroller_value(0.0f);
  scroller.draw_scroller(p);

  reset_view_geometry();

  // The colours are, in order, highlight, text and text highlight, each as red, green and blue.
  struct ButtonLook {
    CWireFramePushButton* b;
    int x;
    const char* caption;
    int hr, hg, hb, tr, tg, tb, thr, thg, thb;
  };
  const ButtonLook looks[] = {{&ok_button, 16, "OK", 255, 178, 0, 255, 178, 0, 0, 0, 0},
                              {&cancel_button, 96, "CANCEL", 128, 0, 0, 128, 128, 128, 255, 255, 255}};
  for (const ButtonLook& l : looks) {
    l.b->set_x_pos(l.x);
    l.b->set_y_pos(geometry.buttons_y);
    l.b->set_x_size(64);
    l.b->set_y_size(16);
    l.b->set_button_text(l.caption);
    l.b->set_background_colour(0, 0, 0);
    l.b->set_frame_colour(128, 128, 128);
    l.b->set_highlight_colour(l.hr, l.hg, l.hb);
    l.b->set_text_colour(l.tr, l.tg, l.tb);
    l.b->set_text_highlight_colour(l.thr, l.thg, l.thb);
    // Both buttons start released and unfocused, so a press is needed before a release acts.
    l.b->set_state(false);
    l.b->set_button_has_focus(false);
    l.b->draw_pushbutton(p);
  }
}

// ---- Opening and closing -------------------------------------------------------

bool CLoadFileSelector::window_alive() const {
  // The engine frees the slot of a destroyed window, and a new window may
  // have taken it since: the slot must still hold our X window.
  return window_index >= 0 && window_xid != 0 && engine->get_SYS_window_idx_for_afx_window(window_index) == window_xid;
}

// For owners that poll. If the window was marked open but its X window is gone, the destroy
// handler runs, and with it the cancel callback; the result is true only then.
bool CLoadFileSelector::check_window_destroyed() {
  if (!open || window_alive()) return false;
  window_destroy_handler();
  return true;
}

// Does nothing while the window is open and still ours.
void CLoadFileSelector::open_file_selector_window() {
  if (open && window_alive()) return;
  if (open) {
    // Destroyed by another client: what is left of it goes, quietly (the
    // owner asks for a new one).
    destroy_window_images();
    window_index = -1;
    open = false;
  }
  // Each opening starts with no selection.
  set_selected_path(nullptr);
  const float m = magnification;
  window_width = afx_span_end(geometry.layout_width, m);
  window_height = afx_span_end(geometry.layout_height, m);
  window_image = engine->afx_pixmap_create_fixed(window_width, window_height);
  // The pixbuf is at layout size and the image at scaled size; every drawing step draws the pixbuf
  // and stretches it into the image.
  window_pixbuf = AFX_engine::afx_pixbuf_new_with_allocation(geometry.layout_width, geometry.layout_height, -1);
  // The icon is decoded once and kept across openings until the destructor.
  if (!icon) icon = AFX_engine::afx_pixbuf_new_from_inline(kd19_img_browser_icon, kd19_img_browser_icon_len, -1);
  int cx = 0, cy = 0;
  engine->find_screen_centre(&cx, &cy);
  screen_x = cx - window_width / 2;
  screen_y = cy - window_height / 2;
  if (window_image && window_pixbuf)
    window_index = engine->create_new_afx_window(screen_x, screen_y, window_width, window_height, 1.0f, this);
  // On any failure both images are freed, the slot is dropped and `open` stays false.
  if (!window_image || !window_pixbuf || window_index < 0) {
    log_error("unable to open the window");
    window_index = -1;
    destroy_window_images();
    return;
  }
  open = true;
  const int w = window_index;
  // The X window is remembered so window_alive can tell our window from a later one in a reused
  // slot.
  window_xid = engine->get_SYS_window_idx_for_afx_window(w);
  AFX_engine::afx_pixbuf_reparent(window_pixbuf, w);
  if (icon) engine->set_afx_window_icon(icon, w);
  engine->set_afx_window_scale_factor(w, 1.0f);
  engine->set_afx_window_title(w, title ? title : "");
  // Minimum, maximum and current size are the same, so the window keeps a fixed size.
  engine->set_afx_window_size_policy(window_width, window_height, window_width, window_height, window_width,
                                     window_height, screen_x, screen_y, w);
  if (geometry.class_hint) engine->set_afx_window_class("tarnwave-ui", w);
  if (geometry.utility_on_top) {
    engine->set_afx_window_type_wm_utility(w);
    engine->set_afx_window_on_top(w);
  }
  engine->select_afx_input_events(w);
  engine->register_button_press_callback(w, static_button_press_callback);
  engine->register_button_release_callback(w, static_button_release_callback);
  engine->register_motion_notify_callback(w, static_motion_notify_callback);
  engine->register_expose_callback(w, static_expose_callback);
  engine->register_window_destroy_callback(w, static_window_destroy_callback);
  engine->register_double_click_callback(w, static_double_click_callback);
  register_extra_callbacks();

  // A current folder that cannot be listed (or named) is no place to start.
  DIR* probe = opendir(".");
  char* cwd = current_folder();
  if (!probe || !cwd) {
    const char* home = getenv("HOME");
    const passwd* pw = getpwuid(getuid());
    // HOME comes first; the password entry's home is tried only when HOME is unset, empty or
    // cannot be entered.
    if (!(home && home[0] && chdir(home) == 0) && pw) {
      if (chdir(pw->pw_dir) != 0) log_error("no folder to list");
    }
  }
  if (probe) closedir(probe);
  std::free(cwd);

  // The layout is drawn after any change of folder above, so the path entry shows the folder that
  // will be listed.
  draw_file_selector(window_pixbuf);
  engine->show_afx_window(w);
  engine->afx_stretch_blit_pixbuf_CATROM2(window_pixbuf, window_image, 0, 0, window_width, window_height, 0, 0, m);
  engine->afx_draw_afx_drawable(w, window_image, 0, 0, 0, 0, window_width, window_height);
  // The listing is read only after the window is shown, so the busy cursor can be set on it.
  configure_file_list_viewport();
}

// Pointers are nulled, so a second call does nothing.
void CLoadFileSelector::destroy_window_images() {
  if (window_image) engine->afx_pixmap_destroy(window_image);
  window_image = nullptr;
  if (window_pixbuf) AFX_engine::afx_pixbuf_destroy_with_allocation(window_pixbuf);
  window_pixbuf = nullptr;
}

// Only the window images go; the list image and table stay until the next listing or the
// destructor.
void CLoadFileSelector::close_file_selector_window() {
  if (!open) return;
  destroy_window_images();
  // A slot that another window has taken since ours was destroyed is not ours.
  if (window_alive()) engine->destroy_afx_window(window_index);
  window_index = -1;
  window_xid = 0;
  open = false;
}

// ---- Listing --------------------------------------------------------------------

afx_pixmap* CLoadFileSelector::list_dir(const char* path, afx_pixmap* old_image, int* width, int* height) {
  // When opendir fails, list_open_dir gets null and the result is an empty list.
  return list_open_dir(opendir(path), old_image, width, height);
}

// Four bytes per pixel, 608 pixels per row; the pixbuf is tied to the current window slot. On
// failure nothing is left allocated and list_pixbuf stays null.
bool CLoadFileSelector::make_list_pixbuf(int height) {
  free_list_pixbuf();
  auto* p = static_cast<afx_pixbuf*>(std::calloc(1, sizeof(afx_pixbuf)));
  // Zeroed pages cost nothing until a band is drawn into them; every band is
  // filled before it is drawn, so the zero alpha never shows.
  auto* data = p ? static_cast<unsigned char*>(std::calloc(static_cast<size_t>(kListWidth) * 4, height)) : nullptr;
  if (!data) {
    std::free(p);
    return false;
  }
  p->width = kListWidth;
  p->height = height;
  p->rowstride = kListWidth * 4;
  p->data = data;
  p->window = window_index;
  p->owns_data = true;
  list_pixbuf = p;
  return true;
}

void CLoadFileSelector::free_list_pixbuf() {
  if (list_pixbuf) {
    std::free(list_pixbuf->data);
    std::free(list_pixbuf);
  }
  list_pixbuf = nullptr;
}

// Skips hidden entries and stops after list_rows_drawn rows. visible_index maps each drawn row k
// to its table index, for the band drawing.
void CLoadFileSelector::layout_list_rows() {
  int k = 0;
  for (int i = 0; i < table.count() && k < list_rows_drawn; ++i) {
    afx_file_entry& e = table[i];
    if (e.hidden) continue;
    e.x = 32;
    e.y = kRowHeight + kRowHeight * k;
    e.width = font_engine->get_string_length_in_pxls(e.name);
    visible_index[k++] = i;
  }
}

// band_drawn marks bands painted in the list pixbuf; band_copied marks bands scaled into the list
// image.
void CLoadFileSelector::forget_list_bands() {
  std::memset(band_drawn, 0, sizeof band_drawn);
  std::memset(band_copied, 0, sizeof band_copied);
}

void CLoadFileSelector::draw_list_band(int band) {
  // The last band ends at the list's layout height.
  const int top = band * kBandRows, bottom = std::min(top + kBandRows, list_layout_h);
  engine->afxline_block_fill_to_pixbuf(list_pixbuf, 0, top, kListWidth, bottom - top, 0, 0, 0);
  // Every row whose glyphs may reach into the band, in table order, clipped
  // to the band: the pixels come out as one pass over the whole list would
  // make them. A row's folder marker lies inside its own 16-row cell.
  const int k0 = std::max(0, top / kRowHeight - 2);
  const int k1 = std::min(list_rows_drawn - 1, bottom / kRowHeight + 1);
  for (int k = k0; k <= k1; ++k) {
    const afx_file_entry& e = table[visible_index[k]];
    const int cell = e.y - kRowHeight;
    // The folder marker is drawn only in the band that holds the top of its cell, so it is drawn
    // once.
    if (AfxFileTable::is_folder(e.mode) && cell >= top && cell < bottom) draw_dir_icon(list_pixbuf, 16, e.y - 13);
    // A highlighted entry is orange, the others white.
    const int r = e.highlighted ? 218 : 255, g = e.highlighted ? 120 : 255, b = e.highlighted ? 4 : 255;
    font_engine->draw_clipped_string_to_pixbufL(list_pixbuf, e.name, e.x, e.y, top - 1, bottom, -1, kListWidth, r, g, b,
                                                80);
  }
  band_drawn[band] = 1;
}

void CLoadFileSelector::copy_list_band(int band) {
  // The scaled copy reads two rows beyond the band on either side.
  for (int n = std::max(0, band - 1); n <= std::min(band_count - 1, band + 1); ++n)
    if (!band_drawn[n]) draw_list_band(n);
  // Band edges are mapped to image rows; the last band runs to list_height, so rounding leaves no
  // gap at the bottom.
  const int y0 = afx_span_start(band * kBandRows, magnification);
  const int y1 = band == band_count - 1 ? list_height : afx_span_start((band + 1) * kBandRows, magnification);
  if (y1 > y0)
    engine->afx_stretch_blit_pixbuf_CATROM2(list_pixbuf, list_image, 0, y0, list_width, y1 - y0, 0, 0, magnification);
  band_copied[band] = 1;
}

// `row` and `rows` are in scaled image pixels, and so is band_height. One extra band on each side
// is prepared. If a band were 96 scaled pixels tall, rows 200 to 350 would give bands 1 to 4.
void CLoadFileSelector::prepare_list_rows(int row, int rows) {
  if (!list_image || !list_pixbuf || band_count <= 0) return;
  const float band_height = static_cast<float>(kBandRows) * magnification;
  const int b0 = std::max(0, static_cast<int>(static_cast<float>(row) / band_height) - 1);
  const int b1 = std::min(band_count - 1, static_cast<int>(static_cast<float>(row + rows) / band_height) + 1);
  for (int b = b0; b <= b1; ++b)
    if (!band_copied[b]) copy_list_band(b);
}

void CLoadFileSelector::static_prepare_list_rows(int row, int rows, void* user) {
  static_cast<CLoadFileSelector*>(user)->prepare_list_rows(row, rows);
}

afx_pixmap* CLoadFileSelector::list_open_dir(DIR* dir, afx_pixmap* old_image, int* width, int* height) {
  // The old image may be list_image itself; then list_image is cleared so nothing keeps the freed
  // pointer.
  if (old_image) engine->afx_pixmap_destroy(old_image);
  if (old_image == list_image) list_image = nullptr;
  if (window_index >= 0) engine->afx_set_busy_cursor(window_index, true);
  table.clear();
  free_list_pixbuf();
  forget_list_bands();
  list_width = list_height = list_layout_h = list_rows_drawn = band_count = 0;
  afx_pixmap* image = nullptr;
  if (dir) {
    // If reading runs out of memory, the failure is logged and the listing goes on with what the
    // table holds.
    if (!table.read(dir)) log_error("out of memory while reading a folder");
    closedir(dir);
    const int h = list_layout_height(table.visible_count());
    if (make_list_pixbuf(h))
      image = engine->afx_pixmap_create_fixed(afx_span_end(kListWidth, magnification), afx_span_end(h, magnification));
    if (image) {
      list_layout_h = h;
      list_width = image->width;
      list_height = image->height;
      // Only rows that fit inside the layout height are drawn: a height of 482 holds (482 − 2) /
      // 16 = 30 rows.
      list_rows_drawn = std::min(table.visible_count(), (h - 2) / kRowHeight);
      band_count = (h + kBandRows - 1) / kBandRows;
      // Sorting comes before layout, so row order, visible_index and hit tests all follow the
      // sorted table.
      table.sort();
      layout_list_rows();
    } else {
      log_error("out of memory for the list image");
      free_list_pixbuf();
    }
  }
  list_image = image;
  if (window_index >= 0) engine->afx_set_busy_cursor(window_index, false);
  *width = list_width;
  *height = list_height;
  return image;
}

void CLoadFileSelector::refresh_file_list() {
  // Highlights changed: every band is drawn again when it is next shown.
  forget_list_bands();
}

// Viewport coordinates are divided by the magnification into layout units. With no hit, *index is
// 0 and the result is null. The name belongs to the table and is freed by the next listing.
const char* CLoadFileSelector::get_filename_at_position(int x, int y, int* index) {
  const int i =
      table.find_at(static_cast<int>(x / magnification), static_cast<int>(y / magnification), list_rows_drawn);
  *index = i < 0 ? 0 : i;
  return i < 0 ? nullptr : table[i].name;
}

// An index outside the table just clears every highlight.
void CLoadFileSelector::set_filename_highlight(int index) {
  table.clear_highlights();
  if (index >= 0 && index < table.count()) table[index].highlighted = 1;
}

// Undraw, draw and queue, so the old handle does not stay in the pixbuf.
void CLoadFileSelector::redraw_file_list_scroller() {
  if (!window_pixbuf) return;
  scroller.undraw_scroller(window_pixbuf);
  scroller.draw_scroller(window_pixbuf);
  scroller.queue_scroller(window_index);
}

void CLoadFileSelector::scroller_follows_view() {
  scroller.set_scroller_value(viewport.get_viewport_y_value());
  redraw_file_list_scroller();
}

void CLoadFileSelector::list_current_folder() {
  // A "folder no longer exists" note from an earlier OK is wiped before the new listing.
  if (folder_gone_shown && window_pixbuf) {
    engine->afxline_block_fill_to_pixbuf(window_pixbuf, kNoteX, geometry.buttons_y, 624 - kNoteX, 17, 0, 0, 0);
    afx_queue_layout_area(engine, window_index, kNoteX, geometry.buttons_y, 624 - kNoteX, 17, magnification);
    folder_gone_shown = false;
  }
  std::free(listed_folder);
  // Remembered so list_nearest_folder can climb from it when the folder is removed.
  listed_folder = current_folder();
  int w = 0, h = 0;
  list_image = list_dir("./", list_image, &w, &h);
  viewport.set_port_drawable(list_image);
  viewport.set_y_size(h);
  float scale = 100.0f;
  // The share of the list the view shows, as a percent capped at 100. A scroller height of 300
  // over a 964-pixel image at magnification 2 (482 layout pixels) gives about 62.
  if (h > 0)
    scale = std::min(100.0f,
                     static_cast<float>(geometry.scroller_height) / (static_cast<float>(h) / magnification) * 100.0f);
  scroller.set_scroller_scale(scale);
  scroller.set_scroller_value(0.0f);
}

void CLoadFileSelector::configure_file_list_viewport() {
  list_current_folder();
  redraw_file_list_scroller();
  viewport.redraw_viewport(window_index);
}

// The listed folder was removed (OK found no name for it): the nearest
// folder above it that is still there is listed instead, and a note beside
// the buttons says why nothing was confirmed.
void CLoadFileSelector::list_nearest_folder() {
  char* path = listed_folder ? strdup(listed_folder) : nullptr;
  bool entered = false;
  // Drops the last path part each round: "/a/b/c", then "/a/b", then "/a", then "/". After "/"
  // fails, the loop stops, and so does a path that ends in a slash.
  while (path && path[0] && !(entered = enter_folder(path))) {
    char* slash = std::strrchr(path, '/');
    if (!slash || slash[1] == 0) break;
    slash[slash == path ? 1 : 0] = 0;  // the root keeps its slash
  }
  std::free(path);
  // A null listed_folder skips the loop, so "/" is tried directly.
  if (!entered && !enter_folder("/")) log_error("no folder to list");
  reset_view_geometry();
  list_current_folder();
  redraw_file_list_scroller();
  viewport.redraw_viewport(window_index);
  char* cwd = current_folder();
  draw_path_onto_text_entry(cwd);
  std::free(cwd);
  set_selected_path(nullptr);
  // Drawn after list_current_folder, which would clear a note that was already flagged as shown.
  font_engine->draw_string_to_pixbuf(window_pixbuf, "That folder no longer exists", kNoteX + 8, geometry.buttons_y + 12,
                                     255, 178, 0, 64);
  afx_queue_layout_area(engine, window_index, kNoteX, geometry.buttons_y, 624 - kNoteX, 17, magnification);
  folder_gone_shown = true;
}

bool CLoadFileSelector::enter_folder(const char* name) {
  // Open it first: a folder that can be entered but not read is not entered.
  const int fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    if (fd >= 0) close(fd);
    return false;
  }
  // fchdir on the same descriptor enters exactly the folder that opened, even if the name changes
  // meanwhile.
  if (fchdir(fd) != 0) {
    closedir(dir);
    return false;
  }
  closedir(dir);
  return true;
}

// ---- Input ----------------------------------------------------------------------

void CLoadFileSelector::redraw_button(CWireFramePushButton* b) {
  b->undraw_pushbutton(window_pixbuf);
  b->draw_pushbutton(window_pixbuf);
  b->queue_pushbutton(window_index);
}

// Button 4 scrolls up one row and any other (5 here) scrolls down.
void CLoadFileSelector::wheel(int button) {
  if (button == 4)
    viewport.move_port_chunk_up(kRowHeight, window_index);
  else
    viewport.move_port_chunk_down(kRowHeight, window_index);
  scroller_follows_view();
  redraw_file_list_scroller();
}

// Every test runs, so each area under the point acts.
void CLoadFileSelector::press_scroll_areas(int x, int y) {
  if (scroller.test_trough_upper_clicked(x, y)) {
    viewport.move_port_pageup(window_index);
    scroller_follows_view();
  }
  if (scroller.test_trough_lower_clicked(x, y)) {
    viewport.move_port_pagedown(window_index);
    scroller_follows_view();
  }
  if (scroller.test_upper_arrow_clicked(x, y)) {
    viewport.move_port_chunk_up(kRowHeight, window_index);
    scroller_follows_view();
  }
  if (scroller.test_lower_arrow_clicked(x, y)) {
    viewport.move_port_chunk_down(kRowHeight, window_index);
    scroller_follows_view();
  }
}

// Buttons only become pressed here; they act on release. The result says whether the press fell
// inside the list viewport.
bool CLoadFileSelector::press_buttons_and_scroller(int x, int y) {
  for (CWireFramePushButton* b : {&ok_button, &cancel_button}) {
    if (b->test_clicked(x, y)) {
      b->set_state(true);
      b->set_button_has_focus(true);
      redraw_button(b);
    }
  }
  press_scroll_areas(x, y);
  if (scroller.test_control_clicked(x, y)) scroller.set_control_has_focus(true);
  return viewport.test_control_clicked(x, y);
}

void CLoadFileSelector::on_folder_clicked(const char* name) {
  // Copy: listing frees the table's names.
  char* folder = strdup(name);
  // If the folder cannot be entered, the current folder is listed again.
  if (folder) enter_folder(folder);
  std::free(folder);
  reset_view_geometry();
  list_current_folder();
  redraw_file_list_scroller();
  char* cwd = current_folder();
  if (cwd) draw_path_onto_text_entry(cwd);
  std::free(cwd);
  set_selected_path(nullptr);
}

void CLoadFileSelector::on_file_clicked(int index, const char* name) {
  char* path = path_in_current_folder(name);
  // A path that cannot be built is treated as a click on nothing.
  if (!path) {
    on_nothing_clicked();
    return;
  }
  set_filename_highlight(index);
  refresh_file_list();
  set_selected_path(path);
  draw_path_onto_text_entry(selected_path);
}

void CLoadFileSelector::on_nothing_clicked() {
  table.clear_highlights();
  refresh_file_list();
  queue_path_line();
}

void CLoadFileSelector::press_in_list(int x, int y) {
  viewport.set_control_has_focus(true);
  int index = 0;
  const char* name =
      get_filename_at_position(viewport.get_translated_x_coord(x), viewport.get_translated_y_coord(y), &index);
  const int mode = name ? table[index].mode : 0;
  if (name && AfxFileTable::is_folder(mode))
    on_folder_clicked(name);
  else if (name && !geometry.files_selectable)
    ;  // a folder chooser lists files only to show them
  else if (name && AfxFileTable::is_regular(mode))
    on_file_clicked(index, name);
  else
    on_nothing_clicked();
  viewport.redraw_viewport(window_index);
}

void CLoadFileSelector::button_press_handler(int x, int y, int button) {
  // Focus goes with each press, so a later double click confirms only when this press landed in
  // the list.
  viewport.set_control_has_focus(false);
  if (button == 4 || button == 5) {
    wheel(button);
    return;
  }
  if (button != 1) return;
  if (press_buttons_and_scroller(x, y)) press_in_list(x, y);
  // Records the press point that motion deltas are measured from.
  engine->init_mouse(x, y);
}

void CLoadFileSelector::confirm_ok(char* path) {
  // The window is closed before the callback, so the callback may open it again. The path stays
  // owned by the selector and may be null when no file was chosen.
  close_file_selector_window();
  if (ok_callback) ok_callback(path, user_data);
}

void CLoadFileSelector::confirm_cancel() {
  close_file_selector_window();
  if (cancel_callback) cancel_callback(nullptr, user_data);
}

void CLoadFileSelector::button_release_handler(int, int, int) {
  scroller.set_control_has_focus(false);
  ok_button.set_button_has_focus(false);
  cancel_button.set_button_has_focus(false);
  // OK and CANCEL act on release wherever the pointer is, as long as they were pressed.
  if (ok_button.get_state()) {
    ok_button.set_state(false);
    if (geometry.ok_confirms_folder) {
      char* cwd = current_folder();
      // The listed folder has no name any more: the window stays open and the nearest existing
      // folder is listed instead.
      if (!cwd) {
        redraw_button(&ok_button);
        list_nearest_folder();
        return;
      }
      set_selected_path(cwd);
    }
    confirm_ok(selected_path);
    return;
  }
  if (cancel_button.get_state()) {
    cancel_button.set_state(false);
    confirm_cancel();
  }
}

void CLoadFileSelector::double_click_handler(int x, int y, int) {
  if (viewport.get_focus()) {
    // In a file chooser a double click in the list confirms the file its first click selected; in
    // a folder chooser it does nothing.
    if (selected_path && geometry.files_selectable) confirm_ok(selected_path);
    return;
  }
  // Outside the list the double click repeats the scroll action of its press.
  press_scroll_areas(x, y);
}

void CLoadFileSelector::motion_notify_handler(int x, int y) {
  const int dy = engine->get_mouse_delta_y(y);
  // Both deltas are taken so the engine's last pointer position stays current, though only y moves
  // the scroller.
  engine->get_mouse_delta_x(x);
  // Only a drag that began on the scroller handle scrolls.
  if (!scroller.get_control_focus()) return;
  scroller.update_scroller_value(dy);
  const float v = scroller.get_scroller_value();
  viewport.update_y_value(window_index, v);
  redraw_file_list_scroller();
}

void CLoadFileSelector::expose_handler(int x, int y, int w, int h) {
  if (!window_pixbuf || !window_image) return;
  // The exposed area is stretched again from the layout pixbuf; the viewport then draws the list
  // over its own part.
  engine->afx_stretch_blit_pixbuf_CATROM2(window_pixbuf, window_image, x, y, w, h, 0, 0, magnification);
  engine->afx_draw_afx_drawable(window_index, window_image, x, y, x, y, w, h);
  viewport.expose_viewport(window_index, x, y, w, h);
}

// Runs when the window is destroyed from outside; the owner hears of it as a cancel.
void CLoadFileSelector::window_destroy_handler() {
  destroy_window_images();
  open = false;
  window_index = -1;
  window_xid = 0;
  if (cancel_callback) cancel_callback(nullptr, user_data);
}

// ---- Trampolines ------------------------------------------------------------------

namespace {
CLoadFileSelector* self(void* user) { return static_cast<CLoadFileSelector*>(user); }
}  // namespace

// The trailing int of each event is ignored by every trampoline.
void CLoadFileSelector::static_expose_callback(int x, int y, int w, int h, int, void* user) {
  self(user)->expose_handler(x, y, w, h);
}
void CLoadFileSelector::static_button_press_callback(int x, int y, int button, int, void* user) {
  self(user)->button_press_handler(x, y, button);
}
void CLoadFileSelector::static_button_release_callback(int x, int y, int button, int, void* user) {
  self(user)->button_release_handler(x, y, button);
}
void CLoadFileSelector::static_double_click_callback(int x, int y, int button, int, void* user) {
  self(user)->double_click_handler(x, y, button);
}
void CLoadFileSelector::static_motion_notify_callback(int x, int y, int, void* user) {
  self(user)->motion_notify_handler(x, y);
}
void CLoadFileSelector::static_window_destroy_callback(int, int, int, void* user) {
  self(user)->window_destroy_handler();
}
