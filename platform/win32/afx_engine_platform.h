// Win32 section of AFX_engine, included inside the class body (AFX_engine.h).
// Windows are named by their slot index 0 ... 254; the slot index is also the
// native window's GWLP_USERDATA, which is how the window procedure finds it.
// There is no loop of the engine's own: the host's message loop delivers
// messages, and everything runs on the host's user-interface thread.
public:
explicit AFX_engine(const char* gui_engine_id);
~AFX_engine();
AFX_engine(const AFX_engine&) = delete;
AFX_engine& operator=(const AFX_engine&) = delete;

int open_display_connection() { return 1; }
// Destroys every window and unregisters the classes. `may_block` false is the
// unloading module's call under the loader lock: it waits only a bounded
// time for a thread inside a window procedure, which may itself be waiting
// for that lock.
void stop_engine(bool may_block = true);
// The module's DLL_THREAD_DETACH: the ending thread's windows go (they hold
// their users' objects and the module).
void thread_ends();
// Whether a thread is inside a window procedure of the module now.
static bool inside_window_procedure();
// The module's stop must wait for that: a thread of the engine's own,
// holding a reference on the module, calls afx_module_finish_stop once no
// thread is inside one any more and this thread has left the module's
// code. False when no such thread could be started.
bool finish_stop_later();

// ---- Windows
int create_new_afx_window(int x, int y, int width, int height, float scale, HWND__* parent, void* user_data);
int create_new_afx_splash_window(int width, int height, float scale, void* user_data);
int create_new_afx_icon_window(int x, int y, int width, int height, float scale, HWND__* parent, void* user_data);
void show_afx_window(int window);
void set_afx_window_title(int window, const char* text);
void select_afx_input_events(int window);
void afx_window_resize(int window, int width, int height);
void set_afx_window_scale_factor(int window, float scale);
float afx_get_scale_factor(int window) { return windows[window].scale; }
int afx_get_afx_window_width(int window) { return windows[window].width; }
int afx_get_afx_window_height(int window) { return windows[window].height; }
int get_AFX_window_idx_for_X_window(HWND__* hwnd);
HWND__* get_SYS_window_idx_for_afx_window(int window) { return windows[window].hwnd; }
void afx_window_grab(int window);
void afx_window_ungrab();
int afx_get_pointer_position(int* x, int* y, int window);
void afx_window_init(int window);
void free_afx_window(int window);
void destroy_afx_window(int window);
// The window's thread, after creation: the window holds `holder` (once,
// until it is destroyed) and every callback holds it again while it runs.
void register_holder(int window, afx_holder* holder);
int afx_get_screen_dpi();
float get_optimum_scale_factor();
bool afx_window_in_use(int window) const { return window >= 0 && window < AFX_MAX_WINDOWS && windows[window].in_use; }
const char* get_ui_class_name() const { return ui_class_name; }
const char* get_splash_class_name() const { return splash_class_name; }

// Portable calls that mean nothing on Windows (the editor makes them as on X11).
int reparent_afx_window_to_SYS_window(int, HWND__*, int, int) { return 0; }
void set_afx_window_size_policy(int, int, int, int, int, int, int, int, int) {}
void set_afx_window_class(const char*, int) {}
void set_afx_window_icon(afx_pixbuf*, int) {}
void set_afx_window_type_wm_utility(int) {}
bool find_initial_window_position(int* x, int* y, int, int, float) {
  *x = 0;
  *y = 0;
  return true;
}
void afx_get_AFX_window_position(int* x, int* y, int) { *x = *y = 0; }
void find_screen_centre(int* x, int* y) { *x = *y = 0; }
// The host owns the keyboard, the cursor and the clipboard, the window
// system needs no lock around drawing, and the panel scrolls nothing.
void afx_kbd_grab(int) {}
void afx_kbd_ungrab() {}
void afx_grab_kbd_on_key(int) {}
void afx_ungrab_kbd_on_key(int) {}
void afx_set_busy_cursor(int, bool) {}
void convert_AFX_clipboard_data(int) {}
void free_clipboard_data(unsigned char*) {}
void afx_lock_display() {}
void afx_unlock_display() {}
void afx_vertical_scroll(int, int, int, int, int, int) {}

// ---- Callbacks (registering null clears a slot)
void register_configure_callback(int window, afx_configure_proc proc) { windows[window].callbacks.configure = proc; }
void register_expose_callback(int window, afx_expose_proc proc) { windows[window].callbacks.expose = proc; }
void register_button_press_callback(int window, afx_button_proc proc) { windows[window].callbacks.button_press = proc; }
void register_button_release_callback(int window, afx_button_proc proc) {
  windows[window].callbacks.button_release = proc;
}
void register_motion_notify_callback(int window, afx_motion_proc proc) { windows[window].callbacks.motion = proc; }
void register_reparent_callback(int window, afx_reparent_proc proc) { windows[window].callbacks.reparent = proc; }
void register_client_message_callback(int window, afx_client_message_proc proc) {
  windows[window].callbacks.client_message = proc;
}
void register_create_callback(int window, afx_create_proc proc) { windows[window].callbacks.create = proc; }
void register_redraw_callback(int window, afx_expose_proc proc) { windows[window].callbacks.redraw = proc; }
void register_double_click_callback(int window, afx_button_proc proc) { windows[window].callbacks.double_click = proc; }
void register_window_destroy_callback(int window, afx_window_destroy_proc proc) {
  windows[window].callbacks.window_destroy = proc;
}
// The window accepts dropped files while a drop callback is set.
void register_drop_files_callback(int window, afx_drop_files_proc proc);
// Stores the callback and (re)starts the window's timer 1 with the current interval.
void register_gui_update_callback(int window, afx_timer_proc proc);
void register_data_pointer(int window, void* pointer) { windows[window].data_pointer = pointer; }
void* get_window_data_pointer(int window) { return windows[window].data_pointer; }

// ---- Timers
void register_sched_event_callback(afx_sched_proc proc);
void set_sched_callback_interval(int ms);
int get_sched_callback_interval() const { return sched_interval_ms; }
void set_gui_update_interval(int ms) { gui_update_interval_ms = ms; }
int get_gui_update_interval() const { return gui_update_interval_ms; }
void register_idle_callback(afx_idle_proc proc) { idle_callback = proc; }

// ---- The window procedure's way in (afx_engine_win32.cpp)
long long window_message(HWND__* hwnd, unsigned message, unsigned long long wparam, long long lparam);
void sched_timer_tick();

// ---- Back buffer (afx_engine_win32_draw.cpp)
afx_pixmap* afx_pixmap_create_fixed(int w, int h, int r, int g, int b, int grip, int margin, int period, int dot,
                                    int window);
afx_pixmap* afx_pixmap_create(int w, int h, int window);
void afx_pixmap_destroy(afx_pixmap* pixmap);
void afx_blit_pixbuf_fixed(afx_pixmap* dst, afx_pixbuf* src, int sx, int sy, int dx, int dy, int w, int h);
void afx_draw_pixbuf_fixed(afx_pixmap* dst, afx_pixbuf* src, int sx, int sy, int dx, int dy, int w, int h);
// The two copies above with the image magnified by the scale of the window
// it was made for (bilinear, 8-bit fractions; the drawing form weighs by the
// interpolated alpha).
void afx_blit_pixbuf_at_window_scale(afx_pixmap* dst, afx_pixbuf* src, int sx, int sy, int dx, int dy, int w, int h);
void afx_draw_pixbuf_at_window_scale(afx_pixmap* dst, afx_pixbuf* src, int sx, int sy, int dx, int dy, int w, int h);
void afx_stretch_copy_pixmap_CATROM2(afx_pixbuf* src, afx_pixmap* dst, int x, int y, int w, int h, int ox, int oy,
                                     float scale);
// The one-pass Catmull-Rom and the bilinear forms of the same copy.
void afx_stretch_copy_pixmap_CATROM(afx_pixbuf* src, afx_pixmap* dst, int x, int y, int w, int h, int ox, int oy,
                                    float scale);
void afx_stretch_copy_pixmap(afx_pixbuf* src, afx_pixmap* dst, int x, int y, int w, int h, int ox, int oy, float scale);

// ---- Small raster operations on the back buffer (afx_engine_win32_raster.cpp;
// colour and weight 0 ... 255, unclipped; the arguments marked unused keep
// the toolkit's argument lists).
void plot_pixel_to_drawable(afx_pixmap* p, int x, int y, int r, int g, int b, int a);
void plot_block_to_drawable(afx_pixmap* p, int x, int y, int r, int g, int b, int a);
// The toolkit's unclipped line with every pixel a blended 2 x 2 block.
void draw_block_line_to_drawable(afx_pixmap* p, int x0, int y0, int x1, int y1, int r, int g, int b, int a);
void draw_horiz_line_to_drawable(afx_pixmap* p, int x0, int y, int x1, int unused, int r, int g, int b, int a);
void draw_vert_line_to_drawable(afx_pixmap* p, int x, int y0, int unused, int y1, int r, int g, int b, int a);
void copy_pixbuf_pixel_to_drawable(afx_pixmap* p, afx_pixbuf* src, int x, int y, int sx, int sy);
void copy_pixbuf_row_to_drawable(afx_pixmap* p, afx_pixbuf* src, int x0, int y, int x1, int unused, int sx, int sy);
void copy_pixbuf_column_to_drawable(afx_pixmap* p, afx_pixbuf* src, int x, int y0, int unused, int y1, int sx, int sy);
void copy_pixbuf_block_to_drawable(afx_pixmap* p, afx_pixbuf* src, int x, int y, int sx, int sy);
// Along that line (its pixels on the line, without weights), 2 x 2 blocks
// of the image whose source moves from (sx0, sy0) to (sx1, sy1) in step.
void copy_pixbuf_block_line_to_drawable(afx_pixmap* p, afx_pixbuf* src, int x0, int y0, int x1, int y1, int sx0,
                                        int sy0, int sx1, int sy1);
// Saves the back-buffer rectangle into the image's auxiliary buffer (R, G,
// B and 0); restore puts the remembered rectangle back at (x, y).
void afx_save_pixmap_area(afx_pixmap* p, afx_pixbuf* pixbuf, int x, int y, int w, int h);
void afx_restore_pixmap_area(afx_pixmap* p, afx_pixbuf* pixbuf, int x, int y);
// The same for a rectangle scaled by the scale of the image's window, in a
// new buffer with rows packed at 4 bytes a pixel; restored by the packed form.
void afx_save_pixmap_area_scaled(afx_pixmap* p, afx_pixbuf* pixbuf, int x, int y, int w, int h);
void afx_restore_pixmap_area_packed(afx_pixmap* p, afx_pixbuf* pixbuf, int x, int y);
// Saves the destination rectangle (fourth byte 255), then blends the image onto it.
void afx_save_and_draw_pixbuf(afx_pixmap* p, afx_pixbuf* pixbuf, int sx, int sy, int dx, int dy, int w, int h);

// ---- Presentation (window slot, back buffer, source x, y, destination x, y, size)
void afx_draw_afx_drawable(int window, afx_pixmap* pixmap, int sx, int sy, int dx, int dy, int w, int h);
void afx_draw_afx_drawable_dim(int window, afx_pixmap* pixmap, int sx, int sy, int dx, int dy, int w, int h);
void afx_draw_afx_drawable_mono(int window, afx_pixmap* pixmap, int sx, int sy, int dx, int dy, int w, int h,
                                float scale);

// ---- Redraw requests (mark the window for WM_PAINT)
void afx_queue_afx_draw_area_fixed(int window, int x, int y, int w, int h);
void afx_queue_afx_draw_area_scaled(int window, int x, int y, int w, int h);
void afx_fill_rect(int window, int r, int g, int b, int x, int y, int w, int h);

// ---- Images from the module's resources of type "BINARY"; null when missing.
// The low 16 bits of id name the resource; the pixels stay in the module.
static afx_pixbuf* afx_pixbuf_new_from_inline(int id, int window);

private:
int create_window_common(int x, int y, int width, int height, float scale, HWND__* parent, void* user_data, int kind);
void release_slot(int window, bool destroy_native, bool end_gestures = true);
// A callback of the window's own thread starts only while the window is not
// closing; enter_callbacks false means none may run now. The last one to
// leave destroys a window closed meanwhile.
bool enter_callbacks(int window);
void leave_callbacks(int window);
long long dispatch_message(int window, HWND__* hwnd, unsigned message, unsigned long long wparam, long long lparam,
                           bool callbacks);
void detach_foreign_window(int window);
// The slot of the window an image was made for; null when it names none.
const afx_window_slot* pixbuf_slot(const afx_pixbuf* pixbuf) const;
void end_held_gesture(int window, afx_button_proc release, void* user);

afx_window_slot windows[AFX_MAX_WINDOWS];
// Per slot, apart from the slot (which its own thread resets): how many of
// its callbacks are running on the window's thread (they nest), and whether
// the window is closing: no callback starts any more, and the window's
// thread destroys it once none runs (afx_holder states the whole rule). The
// slot stays taken until then.
std::atomic<int> slot_busy[AFX_MAX_WINDOWS] = {};
std::atomic<unsigned char> slot_closing[AFX_MAX_WINDOWS] = {};
int sched_interval_ms = 0;
int gui_update_interval_ms = 0;
float cached_scale = 0.0f;
afx_idle_proc idle_callback = nullptr;
afx_sched_proc sched_callback = nullptr;
unsigned long long sched_timer_id = 0;
char ui_class_name[256] = {};
char splash_class_name[256] = {};
