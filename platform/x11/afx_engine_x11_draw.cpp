// AFX_engine, X11 section: display images, copies from pixbufs, presentation
// into windows, icons, redraw requests and the user-interface scale.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "AFX_engine.h"
#include "afx_blend.h"
#include "afx_catrom.h"
#include "afx_pixel_format.h"
#include "afx_ui_scale.h"
#include "afx_x11_lock.h"

namespace {

// Builds a zero-filled client-side ZPixmap image at the given visual and depth, with rows padded
// to 32 bits; it gives null for a missing display, a non-positive size or a failed allocation, and
// the image owns its pixel buffer.
XImage* create_image(Display* display, Visual* visual, int depth, int width, int height) {
  if (!display || width <= 0 || height <= 0) return nullptr;
  XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (!image) return nullptr;
  // XCreateImage was given no data, so the buffer is allocated here with calloc; every pixel
  // starts as zero and XDestroyImage can later free it.
  image->data = static_cast<char*>(std::calloc(static_cast<size_t>(image->bytes_per_line) * height, 1));
  if (!image->data) {
    XDestroyImage(image);
    return nullptr;
  }
  return image;
}

// Clips a copy of w x h pixels from (sx, sy) in a source of sw x sh to (dx, dy)
// in a destination of dw x dh. False when nothing is left.
bool clip_copy(int sw, int sh, int dw, int dh, int* sx, int* sy, int* dx, int* dy, int* w, int* h) {
  // Clips one axis. A negative start on either side moves both starts forward and shortens the
  // run; the run is then cut to fit both sizes. For example, s = -3, d = 10, n = 20 becomes s = 0,
  // d = 13, n = 17.
  auto axis = [](int ssize, int dsize, int* s, int* d, int* n) {
    if (*s < 0) {
      *d -= *s;
      *n += *s;
      *s = 0;
    }
    if (*d < 0) {
      *s -= *d;
      *n += *d;
      *d = 0;
    }
    if (*s + *n > ssize) *n = ssize - *s;
    if (*d + *n > dsize) *n = dsize - *d;
    return *n > 0;
  };
  // The vertical axis is only clipped when the horizontal run is non-empty; a false result leaves
  // the arguments partly adjusted, and callers then draw nothing.
  return axis(sw, dw, sx, dx, w) && axis(sh, dh, sy, dy, h);
}

// A pixbuf rectangle as the scaled copy reads it.
AfxSourceImage source_of(const afx_pixbuf* p) { return AfxSourceImage{p->data, p->width, p->height, p->rowstride}; }

// Blends the pixbuf rectangle over the image (alpha 15 or less leaves the image pixel).
void composite(XImage* image, const AfxPixelPacker& pk, const afx_pixbuf* pixbuf, int sx, int sy, int dx, int dy, int w,
               int h) {
  for (int row = 0; row < h; ++row) {
    // Source pixels are 4 bytes (red, green, blue, alpha) and rows are rowstride bytes apart.
    const unsigned char* s = pixbuf->data + static_cast<long>(sy + row) * pixbuf->rowstride + 4L * sx;
    for (int col = 0; col < w; ++col, s += 4) {
      const int a = s[3];
      // Nearly transparent pixels are skipped rather than blended, so the image keeps its existing
      // value there.
      if (a <= 15) continue;
      int r, g, b;
      pk.unpack(afx_get_packed(image, pk, dx + col, dy + row), &r, &g, &b);
      afx_put_packed(
          image, pk, dx + col, dy + row,
          pk.pack(afx_blend_channel(r, s[0], a), afx_blend_channel(g, s[1], a), afx_blend_channel(b, s[2], a)));
    }
  }
}

// Saved pixels of an image rectangle, put back after a transformed put.
struct SavedRect {
  // Row-major copy of the clipped rectangle, w values per row; freed when the holder goes out of
  // scope.
  unsigned long* pixels = nullptr;
  ~SavedRect() { std::free(pixels); }
};

}  // namespace

// ---- Display images ---------------------------------------------------------

afx_pixmap* AFX_engine::afx_pixmap_create_fixed(int width, int height) {
  AfxLock lock(&display_mutex);
  return create_image(display, static_cast<Visual*>(root_visual), root_depth, width, height);
}

// Paints a d x d triangular grip inset e pixels from the bottom-right corner and a grid of q x q
// background blocks every p pixels elsewhere. Colours are derived from r, g and b; unpainted
// pixels stay zero.
afx_pixmap* AFX_engine::afx_pixmap_create_fixed(int w, int h, int r, int g, int b, int d, int e, int p, int q) {
  AfxLock lock(&display_mutex);
  XImage* image = create_image(display, static_cast<Visual*>(root_visual), root_depth, w, h);
  AfxPixelPacker pk;
  // With d below 5 the cell size would be zero and the modulo below would divide by zero, as would
  // p below 1, so such requests get a blank image. A null image or an unsupported pixel format is
  // also returned unpainted.
  if (!image || !afx_pixel_packer_init(&pk, image) || d < 5 || p < 1) return image;
  const bool deep = pk.format == AfxPixelFormat::rgb888;
  // In 24-bit RGB the dots use a fixed colour and the grip interior is left unfilled; other
  // formats use the caller's colour for the dots and a darker fill behind them.
  const uint32_t dot = deep ? pk.pack(197, 142, 0) : pk.pack(r, g, b);
  // Integer scaling toward dark: for r = 255 the fill channel is 65280 / 597 = 109 and the
  // background channel is 65280 / 896 = 72.
  const uint32_t grip_fill = pk.pack(256 * r / 597, 256 * g / 597, 256 * b / 597);
  const uint32_t background = pk.pack(256 * r / 896, 256 * g / 896, 256 * b / 896);
  const int cell = d / 5, half = cell / 2;
  const int gx1 = w - e - 1, gy1 = h - e - 1;  // the grip's bottom-right pixel
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // u and v are distances left and up from the grip's bottom-right pixel, so the grip occupies
      // the square where both lie in [0, d).
      const int u = gx1 - x, v = gy1 - y;
      if (u >= 0 && u < d && v >= 0 && v < d) {
        // Only the triangle with u + v < d is drawn; the opposite corner of the square stays zero.
        if (u + v >= d) continue;
        // Dots sit in the top-left half of each cell. For d = 10, cell = 2 and half = 1, so dots
        // fall where u and v are both even.
        if (u % cell < half && v % cell < half)
          afx_put_packed(image, pk, x, y, dot);
        else if (!deep)
          afx_put_packed(image, pk, x, y, grip_fill);
      } else if (x % p < q && y % p < q) {
        // Outside the grip only the q x q corner of each p x p tile is painted, which gives a
        // dotted grid when q < p.
        afx_put_packed(image, pk, x, y, background);
      }
    }
  return image;
}

// Accepts null; the image's pixel buffer is released with it.
void AFX_engine::afx_pixmap_destroy(afx_pixmap* image) {
  if (!image) return;
  AfxLock lock(&display_mutex);
  XDestroyImage(image);
}

// Copies pixbuf pixels as opaque, ignoring the alpha byte, after clipping the rectangle to both
// the pixbuf and the image.
void AFX_engine::afx_blit_pixbuf_fixed(afx_pixmap* image, afx_pixbuf* pixbuf, int sx, int sy, int dx, int dy, int w,
                                       int h) {
  AfxLock lock(&display_mutex);
  if (!display || !image || !pixbuf || !pixbuf->data) return;
  AfxPixelPacker pk;
  if (!afx_pixel_packer_init(&pk, image)) {
    afx_print_unsupported_format("afx_blit_pixbuf", image);
    return;
  }
  // Rectangles often come from the server (expose areas): keep them inside both images.
  if (!clip_copy(pixbuf->width, pixbuf->height, image->width, image->height, &sx, &sy, &dx, &dy, &w, &h)) return;
  for (int row = 0; row < h; ++row) {
    const unsigned char* s = pixbuf->data + static_cast<long>(sy + row) * pixbuf->rowstride + 4L * sx;
    for (int col = 0; col < w; ++col, s += 4) afx_put_packed(image, pk, dx + col, dy + row, pk.pack(s[0], s[1], s[2]));
  }
}

// Like the opaque copy but alpha-blends each pixel over the image, with the same clipping.
void AFX_engine::afx_draw_pixbuf_fixed(afx_pixmap* image, afx_pixbuf* pixbuf, int sx, int sy, int dx, int dy, int w,
                                       int h) {
  AfxLock lock(&display_mutex);
  if (!display || !image || !pixbuf || !pixbuf->data) return;
  AfxPixelPacker pk;
  if (!afx_pixel_packer_init(&pk, image)) {
    afx_print_unsupported_format("afx_draw_pixbuf_fixed", image);
    return;
  }
  if (!clip_copy(pixbuf->width, pixbuf->height, image->width, image->height, &sx, &sy, &dx, &dy, &w, &h)) return;
  composite(image, pk, pixbuf, sx, sy, dx, dy, w, h);
}

// Hands the rectangle, offset and scale to the Catmull-Rom scaled copy; any clipping is left to
// that routine.
void AFX_engine::afx_stretch_blit_pixbuf_CATROM2(afx_pixbuf* pixbuf, afx_pixmap* image, int x, int y, int w, int h,
                                                 int ox, int oy, float scale) {
  AfxLock lock(&display_mutex);
  if (!display || !image || !pixbuf || !pixbuf->data) return;
  AfxPixelPacker pk;
  if (!afx_pixel_packer_init(&pk, image)) {
    afx_print_unsupported_format("afx_blit_pixbuf_scaled", image);
    return;
  }
  afx_catrom_scaled_copy(source_of(pixbuf), image, pk, x, y, w, h, ox, oy, scale);
}

// ---- Presentation -----------------------------------------------------------

void AFX_engine::put_image_locked(Window xwindow, afx_pixmap* image, int sx, int sy, int dx, int dy, int w, int h) {
  // The caller must already hold display_mutex. A GC is created and freed on every call.
  if (!display || !xwindow || !image) return;
  // The source must stay inside the image (expose areas may reach past it);
  // the server clips the destination to the window itself.
  if (sx < 0) {
    // Shifting the destination by the same amount keeps source and destination pixels aligned; for
    // example, sx = -5 moves dx right by 5 and shortens w by 5.
    dx -= sx;
    w += sx;
    sx = 0;
  }
  if (sy < 0) {
    dy -= sy;
    h += sy;
    sy = 0;
  }
  if (sx + w > image->width) w = image->width - sx;
  if (sy + h > image->height) h = image->height - sy;
  if (w <= 0 || h <= 0) return;
  GC gc = XCreateGC(display, xwindow, 0, nullptr);
  XPutImage(display, xwindow, gc, image, sx, sy, dx, dy, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XFreeGC(display, gc);
}

// Silently ignores slots that are not live.
void AFX_engine::afx_draw_afx_drawable(int window, afx_pixmap* image, int sx, int sy, int dx, int dy, int w, int h) {
  AfxLock lock(&display_mutex);
  if (!slot_live(window)) return;
  put_image_locked(windows[window].xwindow, image, sx, sy, dx, dy, w, h);
}

// Puts the image into any X window, not only those held in engine slots.
void AFX_engine::afx_draw_drawable(Window xwindow, afx_pixmap* image, int sx, int sy, int dx, int dy, int w, int h) {
  AfxLock lock(&display_mutex);
  put_image_locked(xwindow, image, sx, sy, dx, dy, w, h);
}

namespace {

// Runs `transform` (r, g, b by reference, row) over the image rectangle that
// is put, puts it, and restores the pixels. Only the rectangle that reaches
// the window needs the transformed values.
template <typename Transform>
bool with_transformed_rect(XImage* image, int sx, int sy, int w, int h, Transform transform, SavedRect* saved) {
  // Returns false without touching the image when the pixel format is unsupported or the clipped
  // rectangle is empty; the caller then puts the image unchanged and skips the restore.
  AfxPixelPacker pk;
  if (!afx_pixel_packer_init(&pk, image)) return false;
  if (sx < 0) {
    w += sx;
    sx = 0;
  }
  if (sy < 0) {
    h += sy;
    sy = 0;
  }
  if (sx + w > image->width) w = image->width - sx;
  if (sy + h > image->height) h = image->height - sy;
  if (w <= 0 || h <= 0) return false;
  // One saved value per clipped pixel, in the same row-major layout that restore_rect reads back.
  saved->pixels = static_cast<unsigned long*>(std::malloc(sizeof(unsigned long) * static_cast<size_t>(w) * h));
  if (!saved->pixels) return false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned long pixel = afx_get_packed(image, pk, sx + x, sy + y);
      saved->pixels[static_cast<size_t>(y) * w + x] = pixel;
      int r, g, b;
      pk.unpack(pixel, &r, &g, &b);
      // The transform gets the absolute image row rather than the row within the rectangle, so
      // row-dependent patterns line up across separate puts.
      transform(r, g, b, sy + y);
      afx_put_packed(image, pk, sx + x, sy + y, pk.pack(r, g, b));
    }
  return true;
}

// Its clipping must match with_transformed_rect step for step, or the saved values would be
// written back to the wrong pixels.
void restore_rect(XImage* image, int sx, int sy, int w, int h, const SavedRect& saved) {
  AfxPixelPacker pk;
  afx_pixel_packer_init(&pk, image);
  if (sx < 0) {
    w += sx;
    sx = 0;
  }
  if (sy < 0) {
    h += sy;
    sy = 0;
  }
  if (sx + w > image->width) w = image->width - sx;
  if (sy + h > image->height) h = image->height - sy;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) afx_put_packed(image, pk, sx + x, sy + y, saved.pixels[static_cast<size_t>(y) * w + x]);
}

}  // namespace

// Presents the rectangle at half brightness without keeping the change: the pixels are halved, put
// and then restored. For example, channel 200 becomes 100.
void AFX_engine::afx_draw_afx_drawable_dim(int window, afx_pixmap* image, int sx, int sy, int dx, int dy, int w,
                                           int h) {
  AfxLock lock(&display_mutex);
  if (!display || !slot_live(window) || !image) return;
  SavedRect saved;
  auto halve = [](int& r, int& g, int& b, int) {
    r >>= 1;
    g >>= 1;
    b >>= 1;
  };
  // If the transform fails, the untransformed image is still put.
  bool transformed = with_transformed_rect(image, sx, sy, w, h, halve, &saved);
  put_image_locked(windows[window].xwindow, image, sx, sy, dx, dy, w, h);
  if (transformed) restore_rect(image, sx, sy, w, h, saved);
}

// Presents the rectangle in grey with alternating darker bands of rows, then restores the original
// pixels.
void AFX_engine::afx_draw_afx_drawable_mono(int window, afx_pixmap* image, int sx, int sy, int dx, int dy, int w, int h,
                                            float scale) {
  AfxLock lock(&display_mutex);
  if (!display || !slot_live(window) || !image) return;
  SavedRect saved;
  bool transformed = false;
  // A non-positive, infinite, NaN or very small scale would make the int conversion below invalid,
  // so such scales put the image unchanged.
  if (scale > 0.0f && std::isfinite(scale) && 256.0f / scale < 2147483647.0f) {
    // At scale 1 the band value is 256 << 8 = 65536, so bit 17 of row * band follows bit 1 of the
    // row: rows 0–1 are darkened and rows 2–3 are not. At scale 2 the bands are 4 rows tall.
    const long long band = static_cast<long long>(static_cast<int>(256.0f / scale)) << 8;
    auto grey = [band](int& r, int& g, int& b, int row) {
      // Weighted grey with shifts: r = g = b = 200 gives 50 + 100 + 25 = 175.
      int v = (r >> 2) + (g >> 1) + (b >> 3);
      // In darkened rows an eighth is removed, so 175 becomes 175 - 21 = 154.
      if (!((static_cast<long long>(row) * band) & (1LL << 17))) v -= v >> 3;
      r = g = b = v;
    };
    transformed = with_transformed_rect(image, sx, sy, w, h, grey, &saved);
  }
  put_image_locked(windows[window].xwindow, image, sx, sy, dx, dy, w, h);
  if (transformed) restore_rect(image, sx, sy, w, h, saved);
}

// ---- Icons -----------------------------------------------------------------

Pixmap AFX_engine::afx_icon_pixmap_create_from_pixbuf(afx_pixbuf* pixbuf, int window) {
  AfxLock lock(&display_mutex);
  // Icons are fixed at 32 x 32, so smaller pixbufs, dead slots and slots without a window give 0.
  if (!display || !slot_live(window) || !windows[window].xwindow || !pixbuf || !pixbuf->data || pixbuf->width < 32 ||
      pixbuf->height < 32)
    return 0;
  // Only the top-left 32 x 32 of the pixbuf is used, with no scaling.
  XImage* image = create_image(display, static_cast<Visual*>(root_visual), root_depth, 32, 32);
  if (!image) return 0;
  AfxPixelPacker pk;
  // Blended over a zeroed image, so nearly transparent pixels become zero; with an unsupported
  // format the pixmap receives the blank image.
  if (afx_pixel_packer_init(&pk, image)) composite(image, pk, pixbuf, 0, 0, 0, 0, 32, 32);
  Window xw = windows[window].xwindow;
  // The server-side pixmap belongs to the caller and is released through afx_icon_pixmap_destroy;
  // the temporary image is freed below.
  Pixmap pixmap = XCreatePixmap(display, xw, 32, 32, static_cast<unsigned>(root_depth));
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, 32, 32);
  XFreeGC(display, gc);
  XDestroyImage(image);
  return pixmap;
}

void AFX_engine::afx_icon_pixmap_destroy(Pixmap pixmap) {
  AfxLock lock(&display_mutex);
  if (!display || !pixmap) return;
  XFreePixmap(display, pixmap);
  // Flushing sends the free request now instead of leaving it in the output buffer.
  XFlush(display);
}

// ---- Redraw requests ---------------------------------------------------------

void AFX_engine::queue_locked(Window xwindow, int x, int y, int width, int height) {
  if (!display || !xwindow) return;
  // Zeroing the whole event leaves the fields not set below at zero.
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xexpose.type = Expose;
  event.xexpose.window = xwindow;
  event.xexpose.x = x;
  event.xexpose.y = y;
  event.xexpose.width = width;
  event.xexpose.height = height;
  // A count of zero marks the event as the last of its series, so it is handled as one complete
  // request.
  event.xexpose.count = 0;
  XSendEvent(display, xwindow, True, ExposureMask, &event);
  // From another thread the request must not wait in the output buffer
  // until the loop's next pass: sent now, it comes back at once as an event
  // that wakes the loop (and if sending read events into Xlib's queue, where
  // the loop's wait does not see them, the loop is woken for those).
  if (!on_loop_thread()) {
    XFlush(display);
    wake_loop_for_queued_events_locked();
  }
}

// Coordinates are passed through unscaled.
void AFX_engine::afx_queue_afx_draw_area_fixed(int window, int x, int y, int width, int height) {
  AfxLock lock(&display_mutex);
  if (slot_live(window)) queue_locked(windows[window].xwindow, x, y, width, height);
}

void AFX_engine::afx_queue_draw_area_fixed(Window xwindow, int x, int y, int width, int height) {
  AfxLock lock(&display_mutex);
  queue_locked(xwindow, x, y, width, height);
}

void AFX_engine::afx_queue_afx_draw_area_scaled(int window, int x, int y, int width, int height) {
  AfxLock lock(&display_mutex);
  if (!slot_live(window)) return;
  const float s = windows[window].scale;
  // Only width and height are scaled, rounded to nearest; x and y are not. At scale 1.5 a width of
  // 101 becomes 152.
  queue_locked(windows[window].xwindow, x, y, static_cast<int>(width * s + 0.5f), static_cast<int>(height * s + 0.5f));
}

void AFX_engine::afx_queue_draw_area_scaled(Window xwindow, int x, int y, int width, int height) {
  AfxLock lock(&display_mutex);
  // Windows not held in any slot are ignored, because their scale is unknown.
  const int window = slot_of_xwindow_locked(xwindow);
  if (window < 0) return;
  const float s = windows[window].scale;
  queue_locked(xwindow, x, y, static_cast<int>(width * s + 0.5f), static_cast<int>(height * s + 0.5f));
}

// Moves window content by dy within the rectangle using a server-side copy; a zero dy or an empty
// rectangle does nothing.
void AFX_engine::afx_vertical_scroll(int window, int x, int y, int width, int height, int dy) {
  AfxLock lock(&display_mutex);
  if (!display || !slot_live(window) || !windows[window].xwindow || dy == 0 || width <= 0 || height <= 0) return;
  Window xw = windows[window].xwindow;
  GC gc = XCreateGC(display, xw, 0, nullptr);
  if (dy > 0) {
    // The shift is capped at the height. With height = 100 and dy = 30, rows y to y+69 are copied
    // to y+30; when dy is at least the height, nothing is copied.
    const int d = dy < height ? dy : height;
    if (height - d > 0)
      XCopyArea(display, xw, xw, gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height - d), x, y + d);
  } else {
    // Negative dy moves content up: rows below the shift are copied to the top of the rectangle.
    const int d = -dy < height ? -dy : height;
    if (height - d > 0)
      XCopyArea(display, xw, xw, gc, x, y + d, static_cast<unsigned>(width), static_cast<unsigned>(height - d), x, y);
  }
  XFreeGC(display, gc);
}

// ---- Scale -------------------------------------------------------------------

float AFX_engine::get_optimum_scale_factor() {
  // Zero means not yet computed. After the first call the stored value is returned without opening
  // a display.
  float cached = cached_scale.load(std::memory_order_relaxed);
  if (cached != 0.0f) return cached;
  // Uses a separate display connection rather than the engine's own, so the engine display and its
  // mutex are not involved.
  Display* own = XOpenDisplay(nullptr);
  if (!own) {
    cached_scale.store(1.0f, std::memory_order_relaxed);
    return 1.0f;
  }
  const int screen = DefaultScreen(own);
  const int w = DisplayWidth(own, screen), h = DisplayHeight(own, screen);
  const int wmm = DisplayWidthMM(own, screen), hmm = DisplayHeightMM(own, screen);
  XCloseDisplay(own);
  // The TRUX_UI_DPI environment variable takes precedence over the DPI derived from the screen's
  // pixel and millimetre sizes.
  const char* env = std::getenv("TRUX_UI_DPI");
  const int dpi = env ? afx_parse_dpi(env) : afx_dpi_from_screen(w, h, wmm, hmm);
  std::printf("TRUX-UI: UI dpi %d\n", dpi);
  // Printed as a percentage: a scale of 1.5 shows as 150.0 %.
  const float s = afx_scale_from_dpi(dpi);
  cached_scale.store(s, std::memory_order_relaxed);
  std::printf("TRUX-UI: UI scale %.01f %%\n", s * 100.0f);
  std::fflush(stdout);
  return s;
}

// Each axis is derived from the screen's pixel and millimetre sizes. Null pointers are skipped,
// and without a display both outputs are left untouched.
void AFX_engine::get_dpi(int* vertical_dpi, int* horizontal_dpi) {
  AfxLock lock(&display_mutex);
  if (!display) return;
  const int screen = DefaultScreen(display);
  if (vertical_dpi) *vertical_dpi = afx_axis_dpi(DisplayHeight(display, screen), DisplayHeightMM(display, screen));
  if (horizontal_dpi) *horizontal_dpi = afx_axis_dpi(DisplayWidth(display, screen), DisplayWidthMM(display, screen));
}
