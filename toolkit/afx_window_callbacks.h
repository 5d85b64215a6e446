// The callbacks every back end of AFX_engine registers per window (and the
// engine-wide ones): plain functions whose last argument is the user data
// given when the window was made. Each back end calls the ones that mean
// something on its platform.
#pragma once

typedef void (*afx_configure_proc)(int height, int width, int window, void* user_data);
typedef void (*afx_expose_proc)(int x, int y, int width, int height, int window, void* user_data);
typedef void (*afx_button_proc)(int x, int y, int button, int window, void* user_data);
typedef void (*afx_motion_proc)(int x, int y, int window, void* user_data);
typedef void (*afx_reparent_proc)(int x, int y, void* user_data);
typedef void (*afx_client_message_proc)(unsigned long data, void* user_data);
typedef void (*afx_create_proc)(int height, int width, int window, void* user_data);
typedef void (*afx_window_destroy_proc)(int x, int y, int window, void* user_data);
typedef void (*afx_drop_files_proc)(char* path, int window, void* user_data);
typedef void (*afx_key_proc)(char* text, unsigned int keysym, unsigned int state, int window, void* user_data);
typedef void (*afx_selection_proc)(unsigned char* data, int window, void* user_data);
typedef bool (*afx_timer_proc)(void* user_data);
typedef bool (*afx_sched_proc)();
typedef void (*afx_idle_proc)(void*);

// One window's callbacks; each null when not set.
struct afx_window_callbacks {
  afx_configure_proc configure;
  afx_expose_proc expose;
  afx_button_proc button_press;
  afx_button_proc button_release;
  afx_motion_proc motion;
  afx_reparent_proc reparent;
  afx_client_message_proc client_message;
  afx_create_proc create;
  afx_expose_proc redraw;
  afx_button_proc double_click;
  afx_window_destroy_proc window_destroy;
  afx_key_proc key_press;
  afx_key_proc key_release;
  afx_selection_proc selection;
  afx_timer_proc timer;
  afx_drop_files_proc drop_files;  // Windows only
};
