// Platform section of AFX_engine for toolkit tests: a stand-in back end that
// records the hooks the portable members call and lets a test set what they
// return. Included inside the class body.
public:
AFX_engine();
~AFX_engine();
float afx_get_scale_factor(int window);

// Redraw requests are recorded (the last 64), not sent anywhere.
void afx_queue_afx_draw_area_fixed(int window, int x, int y, int width, int height);

#if defined(KD19_OS_MACOS)
// The macOS back end's copies into its RGBA back buffer, done here on the
// pixbuf operations (the buffer's leading fields match afx_pixbuf).
void afx_draw_pixbuf_fixed(struct afx_pixmap* dst, afx_pixbuf* src, int sx, int sy, int dx, int dy, int w, int h);
void afx_blit_pixbuf_fixed(struct afx_pixmap* dst, afx_pixbuf* src, int sx, int sy, int dx, int dy, int w, int h);
void draw_masked_thin_wu_line_to_drawable(struct afx_pixmap* dst, float x0, float y0, float x1, float y1, float clip_x,
                                          float clip_y, float clip_w, float clip_h, int r, int g, int b, int alpha);
#endif

// Test controls.
void standin_set_scale_factor(int window, float scale);
int standin_scale_queries = 0;  // calls of afx_get_scale_factor
struct standin_area {
  int window, x, y, width, height;
};
standin_area standin_queued[64] = {};
int standin_queue_count = 0;  // all requests, also those past the 64 kept

private:
float standin_scale[255];
