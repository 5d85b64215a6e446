// macOS section of AFX_engine, included inside the class body (AFX_engine.h).
// The engine has no windows here: each front-panel view owns one engine,
// draws the panel at 1x into a pixmap and, in its drawRect:, resamples the
// dirty part into a second pixmap the size of the view in device pixels and
// hands that to CoreGraphics. Main thread only; no locks.
public:
AFX_engine();
~AFX_engine();
// No windows, so no per-window scale: the views hold the backing scale.
float afx_get_scale_factor(int window);

// ---- Back buffers
// Filled with square dots of dot x dot pixels every period pixels in 2/7
// of (r, g, b) on black, and a dotted orange resize-grip triangle of grip
// pixels, margin pixels in from the lower-right corner (grip >= 5).
afx_pixmap* afx_pixmap_create_fixed(int w, int h, int r, int g, int b, int grip, int margin, int period, int dot);
void afx_pixmap_destroy(afx_pixmap* pixmap);
// Blend by the source alpha / opaque copy of a rectangle; no clipping.
void afx_draw_pixbuf_fixed(afx_pixmap* dst, afx_pixbuf* src, int sx, int sy, int dx, int dy, int w, int h);
void afx_blit_pixbuf_fixed(afx_pixmap* dst, afx_pixbuf* src, int sx, int sy, int dx, int dy, int w, int h);
// The meter needle into a pixmap (the pixbuf line on the same bytes).
void draw_masked_thin_wu_line_to_drawable(afx_pixmap* dst, float x0, float y0, float x1, float y1, float clip_x,
                                          float clip_y, float clip_w, float clip_h, int r, int g, int b, int alpha);

// ---- Scaled copies: the destination rectangle (x, y, w, h) of src scaled
// by scale with its top-left corner at (ox, oy). The destination's last
// column and row are never written.
void afx_stretch_copy_pixmap_CATROM2(afx_pixmap* src, afx_pixmap* dst, int x, int y, int w, int h, int ox, int oy,
                                     float scale);
void afx_stretch_copy_pixmap_CATROM(afx_pixmap* src, afx_pixmap* dst, int x, int y, int w, int h, int ox, int oy,
                                    float scale);
void afx_stretch_copy_pixmap(afx_pixmap* src, afx_pixmap* dst, int x, int y, int w, int h, int ox, int oy, float scale);

// ---- Presentation: the pixmap rectangle (sx, sy, sw, sh) into the view
// rectangle (dx, dy, dw, dh) of a flipped view's context.
void afx_draw_pixmap_to_view(afx_pixmap* pixmap, CGContext* ctx, int sx, int sy, double dx, double dy, int sw, int sh,
                             double dw, double dh);
// R, G and B halved; the pixmap is unchanged afterwards.
void afx_draw_dim_pixmap_to_view(afx_pixmap* pixmap, CGContext* ctx, int sx, int sy, double dx, double dy, int sw,
                                 int sh, double dw, double dh);
// Grey in bands two points high; the pixmap is unchanged afterwards.
void afx_draw_mono_pixmap_to_view(afx_pixmap* pixmap, CGContext* ctx, int sx, int sy, double dx, double dy, int sw,
                                  int sh, double dw, double dh, double backing_scale);
CGColorSpaceRef AFXCreateColorSpace();

// ---- Mouse (view points) and view coordinates
void init_mouse(float x, float y);
float get_mouse_delta_x(float x);
// Upward movement (smaller y) is positive.
float get_mouse_delta_y(float y);
void afx_set_view_dimensions(int w, int h);
int afx_translate_view_coord_y(int y) const { return view_height - y; }
int afx_translate_view_coord_x(int x) const { return x; }

private:
void draw_pixmap_changed(afx_pixmap* pixmap, CGContext* ctx, int sx, int sy, double dx, double dy, int sw, int sh,
                         double dw, double dh, void (*change)(unsigned char* px, int row, int k), int k);

float last_mouse_x;
float last_mouse_y;
int view_width;
int view_height;
