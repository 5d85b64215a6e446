// X11 section of AFX_engine, included inside the class body (AFX_engine.h).
// Windows are named by their slot index 0 ... 254. Any thread may draw into
// images, queue redraws, call stop_engine and destroy windows; every callback
// runs on the thread that runs run_engine. Lock order: callback mutex, then
// display mutex.
public:
AFX_engine();
// A program of its own takes the process locale from the environment; an
// engine inside a host's process (take_environment_locale false) leaves the
// host's locale as it is and works in it.
explicit AFX_engine(bool take_environment_locale);
~AFX_engine();

// ---- Display
int open_display_connection();
void close_display_connection();
struct _XDisplay* get_xdisplay() {
  return display;
}
pthread_mutex_t* get_x_display_mutex() { return &display_mutex; }
void afx_lock_display() { pthread_mutex_lock(&display_mutex); }
// Unlocking after Xlib calls of one's own also wakes the loop when those
// calls read events that the loop is not watching for on the socket.
void afx_unlock_display() {
  wake_loop_for_queued_events_locked();
  pthread_mutex_unlock(&display_mutex);
}
void trap_errors();
int untrap_errors();

// ---- Windows
int create_new_afx_window(int x, int y, int width, int height, float scale, void* user_data);
#if defined(KD19_INSTALLER_ENGINE)
// The installer's splash window asks for a white background.
int create_new_afx_window(int x, int y, int width, int height, bool white_background, float scale, void* user_data);
#endif
int create_new_simple_afx_window(int x, int y, int width, int height, float scale, void* user_data);
void show_afx_window(int window);
// True from the window's unmapping (the window manager minimised or withdrew
// it) until it is mapped again: nothing drawn into it then is seen, and the
// expose that follows the mapping repaints it. A window that was never
// mapped does not count as hidden.
bool afx_window_hidden(int window);
void set_afx_window_title(int window, const char* text);
void set_afx_window_class(const char* name, int window);
void set_afx_window_icon(afx_pixbuf* pixbuf, int window);
void set_afx_window_size_policy(int min_width, int min_height, int max_width, int max_height, int aspect_x,
                                int aspect_y, int x, int y, int window);
void select_afx_input_events(int window);
void select_afx_input_events(int window, bool pointer_motion);
void set_afx_window_wm_protocols(int window, unsigned long* atoms);
void set_afx_window_on_top(int window);
void set_afx_window_type_wm_splash(int window);
void set_afx_window_type_wm_utility(int window);
void set_afx_window_scale_factor(int window, float scale);
float afx_get_scale_factor(int window);
void afx_window_resize(int window, int width, int height);
void afx_SYS_window_resize(unsigned long xwindow, int width, int height);
void afx_get_SYS_window_size(unsigned long xwindow, int* width, int* height);
int afx_get_afx_window_width(int window);
int afx_get_afx_window_height(int window);
unsigned long get_SYS_window_idx_for_afx_window(int window);
int get_AFX_window_idx_for_X_window(unsigned long xwindow);
void afx_get_AFX_window_position(int* x, int* y, int window);
void find_screen_centre(int* x, int* y);
bool find_initial_window_position(int* x, int* y, int width, int height, float scale);
int reparent_afx_window_to_SYS_window(int window, unsigned long parent);
// Windows created while a parent is set are children of that foreign X
// window (a plug-in host's) instead of top-level windows; 0: the root.
void set_afx_new_window_parent(unsigned long xwindow) { new_window_parent.store(xwindow); }
int SYS_window_valid(unsigned long xwindow);
int destroy_afx_window(int window);
void free_afx_window(int window);
void destroy_all_windows();
bool check_all_windows_closed();
void afx_window_init(int window);
void afx_window_invalidate_procs(int window);
void invalidate_afx_window(int window);
void afx_add_afx_window_to_active_list(int window);
void afx_remove_afx_window_from_active_list(int window);

// ---- Callbacks (registering null clears a slot)
void register_configure_callback(int window, afx_configure_proc proc);
void register_expose_callback(int window, afx_expose_proc proc);
void register_button_press_callback(int window, afx_button_proc proc);
void register_button_release_callback(int window, afx_button_proc proc);
void register_motion_notify_callback(int window, afx_motion_proc proc);
void register_reparent_callback(int window, afx_reparent_proc proc);
void register_client_message_callback(int window, afx_client_message_proc proc);
void register_create_callback(int window, afx_create_proc proc);
void register_redraw_callback(int window, afx_expose_proc proc);
void register_double_click_callback(int window, afx_button_proc proc);
void register_window_destroy_callback(int window, afx_window_destroy_proc proc);
void register_keypress_callback(int window, afx_key_proc proc);
void register_keyrelease_callback(int window, afx_key_proc proc);
void register_selection_callback(int window, afx_selection_proc proc);
void register_gui_update_callback(int window, afx_timer_proc proc);
void register_data_pointer(int window, void* pointer);
void* get_window_data_pointer(int window);

// ---- Timers and the loop
void register_sched_event_callback(afx_sched_proc proc);
void set_sched_callback_interval(int ms);
int get_sched_callback_interval();
void set_gui_update_interval(int ms);
int get_gui_update_interval();
void register_idle_callback(afx_idle_proc proc);
static int diff_time(const timespec& earlier, const timespec& later);
static float diff_timef(const timespec& earlier, const timespec& later);
void run_engine();
// An atomic store and a write to the loop's wake-up pipe: safe from any
// thread and from a signal handler, and the loop ends at once.
void stop_engine();
void dispatch_x_events(union _XEvent* event);

// ---- Input, cursor, clipboard
void afx_window_grab(int window);
void afx_window_ungrab();
void afx_kbd_grab(int window);
void afx_kbd_ungrab();
void afx_grab_kbd_on_key(int window);
void afx_ungrab_kbd_on_key(int window);
void afx_set_busy_cursor(int window, bool on);
// The clipboard's text reaches the window's selection callback as UTF-8,
// NUL-terminated; the callback gives it back through free_clipboard_data.
void convert_AFX_clipboard_data(int window);
void free_clipboard_data(unsigned char* data);

// ---- Scale
float get_optimum_scale_factor();
void get_dpi(int* vertical_dpi, int* horizontal_dpi);

// ---- Display images
afx_pixmap* afx_pixmap_create_fixed(int width, int height);
afx_pixmap* afx_pixmap_create_fixed(int width, int height, int r, int g, int b, int grip_size, int grip_inset,
                                    int dot_period, int dot_size);
void afx_pixmap_destroy(afx_pixmap* image);
void afx_blit_pixbuf_fixed(afx_pixmap* image, afx_pixbuf* pixbuf, int sx, int sy, int dx, int dy, int w, int h);
void afx_draw_pixbuf_fixed(afx_pixmap* image, afx_pixbuf* pixbuf, int sx, int sy, int dx, int dy, int w, int h);
void afx_stretch_blit_pixbuf_CATROM2(afx_pixbuf* pixbuf, afx_pixmap* image, int x, int y, int w, int h, int ox, int oy,
                                     float scale);

// ---- Presentation
void afx_draw_afx_drawable(int window, afx_pixmap* image, int sx, int sy, int dx, int dy, int w, int h);
void afx_draw_drawable(unsigned long xwindow, afx_pixmap* image, int sx, int sy, int dx, int dy, int w, int h);
void afx_draw_afx_drawable_dim(int window, afx_pixmap* image, int sx, int sy, int dx, int dy, int w, int h);
void afx_draw_afx_drawable_mono(int window, afx_pixmap* image, int sx, int sy, int dx, int dy, int w, int h,
                                float scale);

// ---- Icons
unsigned long afx_icon_pixmap_create_from_pixbuf(afx_pixbuf* pixbuf, int window);
void afx_icon_pixmap_destroy(unsigned long pixmap);

// ---- Redraw requests (any thread)
void afx_queue_afx_draw_area_fixed(int window, int x, int y, int width, int height);
void afx_queue_draw_area_fixed(unsigned long xwindow, int x, int y, int width, int height);
void afx_queue_afx_draw_area_scaled(int window, int x, int y, int width, int height);
void afx_queue_draw_area_scaled(unsigned long xwindow, int x, int y, int width, int height);
void afx_vertical_scroll(int window, int x, int y, int width, int height, int dy);

private:
// Slot helpers; the caller holds the display mutex.
static bool slot_index_ok(int window) { return window >= 0 && window < AFX_MAX_WINDOWS; }
bool slot_live(int window) const { return slot_index_ok(window) && windows[window].valid; }
int slot_of_xwindow_locked(unsigned long xwindow) const;
void release_slot_locked(int window, bool destroy_xwindow);
int create_window_common(int x, int y, int width, int height, float scale, void* user_data, bool simple,
                         bool white_background);
void set_atom_property(int window, const char* property, const char* value);
void put_image_locked(unsigned long xwindow, afx_pixmap* image, int sx, int sy, int dx, int dy, int w, int h);
void add_dirty_locked(int window, int x, int y, int w, int h);
void queue_locked(unsigned long xwindow, int x, int y, int width, int height);
void drain_dirty_regions();
void run_timers(const timespec& now, timespec* last_global, timespec* last_window);
void wait_for_work(const timespec& last_global, const timespec& last_window);
void wake_loop_for_queued_events_locked();
void wake_loop();
bool on_loop_thread() const;
static void display_lost(struct _XDisplay* display, void* user);
void tear_down_windows();
void handle_key_press(int window, union _XEvent* event);
void handle_selection(union _XEvent* event);
void handle_client_message(int window, union _XEvent* event);
template <typename Proc>
Proc callback_of(int window, Proc afx_window_callbacks::*slot);
template <typename Proc>
void set_callback(int window, Proc afx_window_callbacks::*slot, Proc proc);

afx_window windows[AFX_MAX_WINDOWS];
int active_windows[AFX_MAX_WINDOWS];
struct _XDisplay* display = nullptr;
void* root_visual = nullptr;  // Visual*
int root_depth = 0;
pthread_mutex_t display_mutex;
pthread_mutex_t loop_mutex;
pthread_mutex_t callback_mutex;
std::atomic<int> sched_interval_ms{0};
std::atomic<int> gui_update_interval_ms{0};
timespec last_button1_press{};
std::atomic<bool> quit_flag{false};
// Wakes the loop from its wait: for stop requests and redraw requests
// from other threads. Made with the engine and kept for its whole life,
// so that a signal handler may write to it at any moment.
int wake_pipe[2] = {-1, -1};
std::atomic<pthread_t> loop_thread{};
std::atomic<bool> loop_running{false};
afx_idle_proc idle_callback = nullptr;
afx_sched_proc sched_callback = nullptr;
bool errors_trapped = false;
char key_text[16] = {};
struct _XIM* input_method = nullptr;
struct afx_key_composer* key_composer = nullptr;
std::atomic<float> cached_scale{0.0f};
std::atomic<unsigned long> new_window_parent{0};
unsigned long watch_cursor = 0;
