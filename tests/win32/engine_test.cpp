// The Win32 engine and the editor's pure parts, in a program of their own
// (the panel images linked in as its resources): back buffer layout and
// pattern, copies into it, lines and copies at a window's scale, images from
// resources, window slots and the window procedure's mapping of messages,
// redraw requests, the scale.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AFX_engine.h"
#include "CEditorGUI.h"
#include "afx_win32.h"
#include "win_check.h"
#include "win_host_scenarios.h"

namespace {

AFX_engine* engine = nullptr;
HWND parent = nullptr;

const unsigned char* at(afx_pixmap* p, int x, int y) { return p->bits + y * p->stride + 3 * x; }

bool bgr_is(afx_pixmap* p, int x, int y, int r, int g, int b) {
  const unsigned char* d = at(p, x, y);
  return d[0] == b && d[1] == g && d[2] == r;
}

void pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

int new_window(float scale = 1.0f) { return engine->create_new_afx_window(0, 0, 100, 60, scale, parent, nullptr); }

void back_buffer_layout_and_pattern() {
  const int w = new_window();
  afx_pixmap* wide = engine->afx_pixmap_create_fixed(702, 364, 112, 112, 112, 20, 1, 8, 1, w);
  afx_pixmap* narrow = engine->afx_pixmap_create_fixed(662, 10, 112, 112, 112, 20, 1, 8, 1, w);
  CHECK(wide != nullptr && narrow != nullptr);
  if (wide && narrow) {
    CHECK_EQ(wide->stride, 2108);
    CHECK_EQ(narrow->stride, 1988);
    CHECK_EQ(wide->info.bmiHeader.biHeight, -364);
    CHECK_EQ(wide->info.bmiHeader.biBitCount, 24);
    // The editor's buffer: a dark grey dot every 8 pixels, the grip's corner dot.
    CHECK(bgr_is(wide, 0, 0, 32, 32, 32));
    CHECK(bgr_is(wide, 1, 0, 0, 0, 0));
    CHECK(bgr_is(wide, 8, 16, 32, 32, 32));
    CHECK(bgr_is(wide, 700, 362, 197, 142, 0));
  }
  engine->afx_pixmap_destroy(wide);
  engine->afx_pixmap_destroy(narrow);

  afx_pixmap* p = engine->afx_pixmap_create_fixed(24, 24, 112, 112, 112, 10, 1, 4, 1, w);
  CHECK(p != nullptr);
  if (p) {
    struct Px {
      int x, y, r, g, b;
    };
    const Px cases[] = {{0, 0, 32, 32, 32},    {1, 0, 0, 0, 0},       {4, 4, 32, 32, 32},    {12, 12, 32, 32, 32},
                        {22, 22, 197, 142, 0}, {20, 22, 197, 142, 0}, {14, 22, 197, 142, 0}, {21, 22, 0, 0, 0},
                        {22, 21, 0, 0, 0},     {13, 13, 0, 0, 0},     {23, 23, 0, 0, 0}};
    for (const Px& c : cases) {
      const bool ok = bgr_is(p, c.x, c.y, c.r, c.g, c.b);
      if (!ok) std::printf("  pattern pixel (%d, %d)\n", c.x, c.y);
      CHECK(ok);
    }
  }
  engine->afx_pixmap_destroy(p);
  engine->afx_pixmap_destroy(nullptr);
  engine->destroy_afx_window(w);
}

void copies_into_the_back_buffer() {
  const int w = new_window();
  afx_pixmap* p = engine->afx_pixmap_create_fixed(40, 30, 0, 0, 0, 5, 0, 8, 0, w);
  afx_pixbuf* red = afx_pixbuf_new_with_allocation(4, 4, w);
  CHECK(p != nullptr && red != nullptr);
  if (!p || !red) return;
  for (int i = 0; i < 16; ++i) {
    unsigned char* d = red->data + 4 * i;
    d[0] = 255, d[1] = 0, d[2] = 0, d[3] = i == 0 ? 255 : 128;
  }
  engine->afx_blit_pixbuf_fixed(p, red, 0, 0, 3, 2, 1, 1);
  CHECK(at(p, 3, 2)[0] == 0 && at(p, 3, 2)[1] == 0 && at(p, 3, 2)[2] == 255);
  CHECK(bgr_is(p, 4, 2, 0, 0, 0));
  // Blend by the source's alpha: 0 + 128 * 255 / 256 = 127.
  engine->afx_draw_pixbuf_fixed(p, red, 1, 0, 10, 10, 1, 1);
  CHECK(bgr_is(p, 10, 10, 127, 0, 0));

  // Scale 1 with an offset reproduces the source exactly, shifted.
  afx_pixbuf* src = afx_pixbuf_new_with_allocation(16, 12, w);
  for (int i = 0; i < 16 * 12; ++i) {
    unsigned char* d = src->data + 4 * i;
    d[0] = static_cast<unsigned char>(i * 7), d[1] = static_cast<unsigned char>(i * 13), d[2] = 200, d[3] = 255;
  }
  engine->afx_stretch_copy_pixmap_CATROM2(src, p, 0, 0, 40, 30, 5, 3, 1.0f);
  bool same = true;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      const unsigned char* s = src->data + 4 * (y * 16 + x);
      same = same && bgr_is(p, x + 5, y + 3, s[0], s[1], s[2]);
    }
  CHECK(same);
  // Magnified: the scaled panel covers the buffer but never its last row and column.
  afx_pixmap* big = engine->afx_pixmap_create_fixed(40, 30, 0, 0, 0, 5, 0, 8, 0, w);
  engine->afx_stretch_copy_pixmap_CATROM2(src, big, 0, 0, 40, 30, 0, 0, 2.5f);
  CHECK(bgr_is(big, 0, 0, src->data[0], src->data[1], src->data[2]));
  CHECK(bgr_is(big, 39, 29, 0, 0, 0));
  CHECK(at(big, 38, 28)[0] == 200);

  // The one-pass and bilinear forms: exact at scale 1; bilinear halfway
  // between two source columns at scale 2 is their mean; the one-pass form
  // agrees with the two-pass one up to rounding.
  afx_pixmap* one = engine->afx_pixmap_create_fixed(40, 30, 0, 0, 0, 5, 0, 8, 0, w);
  afx_pixmap* lin = engine->afx_pixmap_create_fixed(40, 30, 0, 0, 0, 5, 0, 8, 0, w);
  engine->afx_stretch_copy_pixmap_CATROM(src, one, 0, 0, 40, 30, 5, 3, 1.0f);
  engine->afx_stretch_copy_pixmap(src, lin, 0, 0, 40, 30, 5, 3, 1.0f);
  bool exact = true;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      const unsigned char* s = src->data + 4 * (y * 16 + x);
      exact = exact && bgr_is(one, x + 5, y + 3, s[0], s[1], s[2]) && bgr_is(lin, x + 5, y + 3, s[0], s[1], s[2]);
    }
  CHECK(exact);
  engine->afx_stretch_copy_pixmap(src, lin, 0, 0, 40, 30, 0, 0, 2.0f);
  CHECK_EQ(at(lin, 1, 0)[2], (src->data[0] + src->data[4]) / 2);
  // The kernel's weights are normalised: a flat image stays flat at any scale,
  // up to the few levels that truncating each 16.16 weight to 8.8 before
  // summing the divisor costs.
  afx_pixbuf* flat = afx_pixbuf_new_with_allocation(16, 12, w);
  for (int i = 0; i < 16 * 12; ++i) flat->data[4 * i] = 90, flat->data[4 * i + 1] = 160, flat->data[4 * i + 2] = 30;
  engine->afx_stretch_copy_pixmap_CATROM(flat, one, 0, 0, 40, 30, 0, 0, 2.5f);
  int worst = 0;
  for (int y = 0; y < 29; ++y)
    for (int x = 0; x < 39; ++x)
      worst = std::max(
          {worst, std::abs(at(one, x, y)[2] - 90), std::abs(at(one, x, y)[1] - 160), std::abs(at(one, x, y)[0] - 30)});
  CHECK(worst <= 8);
  afx_pixbuf_destroy_with_allocation(flat);
  engine->afx_pixmap_destroy(one);
  engine->afx_pixmap_destroy(lin);

  // Presenting dimmed or grey leaves the back buffer as it was.
  std::vector<unsigned char> before(p->bits, p->bits + p->stride * p->height);
  engine->afx_draw_afx_drawable_dim(w, p, 0, 0, 0, 0, 40, 30);
  engine->afx_draw_afx_drawable_mono(w, p, 0, 0, 0, 0, 40, 30, 1.0f);
  engine->afx_draw_afx_drawable(w, p, 30, 20, 0, 0, 100, 100);
  CHECK(std::memcmp(before.data(), p->bits, before.size()) == 0);

  afx_pixbuf_destroy_with_allocation(src);
  afx_pixbuf_destroy_with_allocation(red);
  engine->afx_pixmap_destroy(p);
  engine->afx_pixmap_destroy(big);
  engine->destroy_afx_window(w);
}

void raster_operations() {
  const int w = new_window();
  afx_pixmap* p = engine->afx_pixmap_create_fixed(16, 8, 0, 0, 0, 5, 0, 8, 0, w);
  afx_pixbuf* img = afx_pixbuf_new_with_allocation(4, 4, w);
  CHECK(p != nullptr && img != nullptr);
  if (!p || !img) return;
  for (int i = 0; i < 16; ++i) {
    unsigned char* d = img->data + 4 * i;
    d[0] = static_cast<unsigned char>(10 * i), d[1] = 1, d[2] = 2, d[3] = 255;
  }
  engine->plot_pixel_to_drawable(p, 1, 1, 200, 100, 50, 128);
  CHECK(bgr_is(p, 1, 1, 100, 50, 25));
  engine->plot_block_to_drawable(p, 4, 4, 255, 255, 255, 256);
  CHECK(bgr_is(p, 5, 5, 255, 255, 255) && bgr_is(p, 6, 5, 0, 0, 0));
  // Lines run between the two ends whatever their order, both included.
  engine->draw_horiz_line_to_drawable(p, 9, 0, 7, 0, 0, 0, 255, 256);
  CHECK(bgr_is(p, 7, 0, 0, 0, 255) && bgr_is(p, 9, 0, 0, 0, 255) && bgr_is(p, 10, 0, 0, 0, 0));
  engine->draw_vert_line_to_drawable(p, 15, 7, 0, 6, 0, 255, 0, 256);
  CHECK(bgr_is(p, 15, 6, 0, 255, 0) && bgr_is(p, 15, 7, 0, 255, 0) && bgr_is(p, 15, 5, 0, 0, 0));
  engine->copy_pixbuf_row_to_drawable(p, img, 3, 7, 0, 0, 0, 1);
  CHECK(bgr_is(p, 0, 7, 40, 1, 2) && bgr_is(p, 3, 7, 70, 1, 2));
  engine->copy_pixbuf_block_to_drawable(p, img, 12, 2, 2, 2);
  CHECK(bgr_is(p, 13, 3, 150, 1, 2));

  // Save a rectangle, draw over it, put it back.
  std::vector<unsigned char> before(p->bits, p->bits + p->stride * p->height);
  engine->afx_save_pixmap_area(p, img, 0, 0, 4, 4);
  engine->afx_save_and_draw_pixbuf(p, img, 0, 0, 0, 0, 4, 4);
  CHECK(bgr_is(p, 1, 1, 50, 1, 2));
  engine->afx_restore_pixmap_area(p, img, 0, 0);
  CHECK(std::memcmp(before.data(), p->bits, before.size()) == 0);
  afx_pixbuf_destroy_with_allocation(img);
  engine->afx_pixmap_destroy(p);
  engine->destroy_afx_window(w);
}

// The block line covers, 2 x 2 per pixel, exactly the pixels the toolkit's
// unclipped line plots (the toolkit marks every pixel it plots opaque).
void block_lines() {
  const int w = new_window();
  struct Line {
    int x0, y0, x1, y1;
  };
  for (const Line& l : {Line{2, 3, 6, 3}, Line{1, 1, 12, 5}, Line{12, 9, 3, 1}, Line{4, 10, 7, 2}}) {
    afx_pixmap* p = engine->afx_pixmap_create_fixed(16, 14, 0, 0, 0, 0, 0, 100, 0, w);
    afx_pixbuf* ref = afx_pixbuf_new_with_allocation(16, 14, w);
    if (p == nullptr || ref == nullptr) return;
    std::memset(ref->data, 0, static_cast<size_t>(ref->rowstride) * ref->height);
    engine->afxline_draw_line_on_pixbuf(ref, l.x0, l.y0, l.x1, l.y1, 255, 255, 255, 255);
    engine->draw_block_line_to_drawable(p, l.x0, l.y0, l.x1, l.y1, 255, 255, 255, 255);
    int stray = 0, missing = 0;
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 16; ++x) {
        bool covered = false, lit = false;
        for (int j = 0; j < 2; ++j)
          for (int i = 0; i < 2; ++i) {
            if (x - i < 0 || y - j < 0) continue;
            const unsigned char* r = ref->data + (y - j) * ref->rowstride + 4 * (x - i);
            covered = covered || r[3] == 255;
            lit = lit || r[0] != 0;
          }
        const bool drawn = at(p, x, y)[0] != 0;
        stray += drawn && !covered;
        missing += lit && !drawn;
      }
    if (stray != 0 || missing != 0)
      std::printf("  line %d,%d-%d,%d: %d stray, %d missing\n", l.x0, l.y0, l.x1, l.y1, stray, missing);
    CHECK(stray == 0 && missing == 0);
    afx_pixbuf_destroy_with_allocation(ref);
    engine->afx_pixmap_destroy(p);
  }
  // A straight line at full weight: each pixel blended by 255 / 256, also
  // where two blocks overlap.
  afx_pixmap* p = engine->afx_pixmap_create_fixed(16, 14, 0, 0, 0, 0, 0, 100, 0, w);
  engine->draw_block_line_to_drawable(p, 6, 3, 2, 3, 255, 0, 0, 255);
  CHECK(bgr_is(p, 2, 3, 254, 0, 0) && bgr_is(p, 4, 4, 254, 0, 0) && bgr_is(p, 7, 4, 254, 0, 0));
  CHECK(bgr_is(p, 1, 3, 0, 0, 0) && bgr_is(p, 8, 3, 0, 0, 0) && bgr_is(p, 4, 5, 0, 0, 0));

  // Copying blocks along a line: the source moves in step, also when the
  // end points come bottom first.
  afx_pixbuf* img = afx_pixbuf_new_with_allocation(8, 8, w);
  for (int i = 0; i < 64; ++i) {
    unsigned char* d = img->data + 4 * i;
    d[0] = static_cast<unsigned char>(i), d[1] = static_cast<unsigned char>(100 + i), d[2] = 7, d[3] = 255;
  }
  auto src_is = [&](int x, int y, int sx, int sy) {
    const unsigned char* s = img->data + sy * img->rowstride + 4 * sx;
    return bgr_is(p, x, y, s[0], s[1], s[2]);
  };
  engine->copy_pixbuf_block_line_to_drawable(p, img, 2, 8, 6, 8, 0, 0, 4, 0);
  engine->copy_pixbuf_block_line_to_drawable(p, img, 12, 11, 12, 7, 3, 4, 3, 0);
  bool in_step = true;
  for (int x = 2; x <= 7; ++x)
    for (int y = 8; y <= 9; ++y) in_step = in_step && src_is(x, y, x - 2, y - 8);
  for (int y = 7; y <= 12; ++y)
    for (int x = 12; x <= 13; ++x) in_step = in_step && src_is(x, y, x - 9, y - 7);
  CHECK(in_step);
  afx_pixbuf_destroy_with_allocation(img);
  engine->afx_pixmap_destroy(p);
  engine->destroy_afx_window(w);
}

// Copies at the scale of the image's window, and saving a rectangle of that
// scale.
void copies_at_window_scale() {
  const int one = new_window(1.0f), two = new_window(2.0f), half = new_window(1.5f);
  afx_pixmap* p = engine->afx_pixmap_create_fixed(20, 20, 0, 0, 0, 0, 0, 100, 0, one);
  afx_pixmap* q = engine->afx_pixmap_create_fixed(20, 20, 0, 0, 0, 0, 0, 100, 0, one);
  afx_pixbuf* img = afx_pixbuf_new_with_allocation(4, 4, one);
  CHECK(p != nullptr && q != nullptr && img != nullptr);
  if (p == nullptr || q == nullptr || img == nullptr) return;
  for (int i = 0; i < 16; ++i) {
    unsigned char* d = img->data + 4 * i;
    d[0] = i % 2 == 0 ? 200 : 0, d[1] = 60, d[2] = static_cast<unsigned char>(10 * i), d[3] = i % 2 == 0 ? 255 : 0;
  }
  // At scale 1 the plain copies.
  engine->afx_blit_pixbuf_at_window_scale(p, img, 0, 0, 1, 1, 4, 4);
  engine->afx_blit_pixbuf_fixed(q, img, 0, 0, 1, 1, 4, 4);
  engine->afx_draw_pixbuf_at_window_scale(p, img, 0, 0, 8, 8, 4, 4);
  engine->afx_draw_pixbuf_fixed(q, img, 0, 0, 8, 8, 4, 4);
  CHECK(std::memcmp(p->bits, q->bits, static_cast<size_t>(p->stride) * p->height) == 0);

  // At scale 2: 2 x 2 source pixels fill 3 x 3, the middle ones halfway.
  AFX_engine::afx_pixbuf_reparent(img, two);
  engine->afx_blit_pixbuf_at_window_scale(q, img, 0, 0, 12, 0, 2, 2);
  CHECK(bgr_is(q, 12, 0, 200, 60, 0) && bgr_is(q, 13, 0, 100, 60, 5) && bgr_is(q, 14, 0, 0, 60, 10));
  CHECK(bgr_is(q, 12, 2, 200, 60, 40) && bgr_is(q, 15, 0, 0, 0, 0) && bgr_is(q, 12, 3, 0, 0, 0));
  // Blended by the interpolated alpha: halfway between opaque and clear.
  engine->afx_draw_pixbuf_at_window_scale(q, img, 0, 0, 12, 10, 2, 2);
  CHECK(bgr_is(q, 12, 10, 199, 59, 0) && bgr_is(q, 13, 10, 49, 29, 2) && bgr_is(q, 14, 10, 0, 0, 0));

  // A saved rectangle of the window's scale (4 x 4 at 1.5 is 6 x 6) comes back.
  AFX_engine::afx_pixbuf_reparent(img, half);
  for (int i = 0; i < p->stride * p->height; ++i) p->bits[i] = static_cast<unsigned char>(i * 31);
  std::vector<unsigned char> before(p->bits, p->bits + p->stride * p->height);
  engine->afx_save_pixmap_area_scaled(p, img, 2, 3, 4, 4);
  std::memset(p->bits, 255, before.size());
  engine->afx_restore_pixmap_area_packed(p, img, 2, 3);
  bool back = true;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 2 && x < 8 && y >= 3 && y < 9;
      const unsigned char* d = at(p, x, y);
      const unsigned char* b = before.data() + y * p->stride + 3 * x;
      back = back && (inside ? std::memcmp(d, b, 3) == 0 : d[0] == 255 && d[1] == 255 && d[2] == 255);
    }
  CHECK(back);

  // What the host owns, or Windows does not need, is left alone.
  engine->afx_lock_display();
  engine->afx_kbd_grab(one);
  engine->afx_grab_kbd_on_key(one);
  engine->afx_set_busy_cursor(one, true);
  engine->convert_AFX_clipboard_data(one);
  engine->afx_vertical_scroll(one, 0, 0, 10, 10, 3);
  CHECK(GetCapture() == nullptr);
  engine->afx_ungrab_kbd_on_key(one);
  engine->afx_kbd_ungrab();
  engine->free_clipboard_data(nullptr);
  engine->afx_unlock_display();

  afx_pixbuf_destroy_with_allocation(img);
  engine->afx_pixmap_destroy(p);
  engine->afx_pixmap_destroy(q);
  for (int w : {one, two, half}) engine->destroy_afx_window(w);
}

void images_from_resources() {
  afx_pixbuf* panel = AFX_engine::afx_pixbuf_new_from_inline(128, 0);
  CHECK(panel != nullptr);
  if (panel) {
    CHECK_EQ(panel->width, 662);
    CHECK_EQ(panel->height, 346);
    CHECK_EQ(panel->rowstride, 2648);
  }
  AFX_engine::afx_pixbuf_destroy(panel);
  struct Res {
    int id, w, h;
  };
  for (const Res& r : {Res{129, 86, 255}, Res{134, 112, 2352}, Res{135, 112, 4368}, Res{144, 32, 32}}) {
    afx_pixbuf* p = AFX_engine::afx_pixbuf_new_from_inline(r.id, 0);
    CHECK(p != nullptr && p->width == r.w && p->height == r.h);
    AFX_engine::afx_pixbuf_destroy(p);
  }
  CHECK(AFX_engine::afx_pixbuf_new_from_inline(137, 0) == nullptr);
  CHECK(AFX_engine::afx_pixbuf_new_from_inline(0x10000 + 999, 0) == nullptr);
}

struct Recorded {
  std::vector<int> buttons;  // press b as b, release b as 10 + b
  int motions = 0;
  int timers = 0;
  int exposes = 0;
};

void on_press(int, int, int b, int, void* u) { static_cast<Recorded*>(u)->buttons.push_back(b); }
void on_release(int, int, int b, int, void* u) { static_cast<Recorded*>(u)->buttons.push_back(10 + b); }
void on_motion(int, int, int, void* u) { ++static_cast<Recorded*>(u)->motions; }
bool on_timer(void* u) {
  ++static_cast<Recorded*>(u)->timers;
  return false;  // ignored: the timer keeps running
}
void on_expose(int, int, int, int, int, void* u) { ++static_cast<Recorded*>(u)->exposes; }

void slots_and_messages() {
  Recorded rec;
  const int a = engine->create_new_afx_window(0, 0, 100, 60, 1.0f, parent, &rec);
  CHECK_EQ(a, 0);
  HWND hwnd = engine->get_SYS_window_idx_for_afx_window(a);
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  CHECK(std::strcmp(name, "TEST0000ID01-UI") == 0);
  CHECK_EQ(engine->get_AFX_window_idx_for_X_window(hwnd), a);
  engine->register_button_press_callback(a, on_press);
  engine->register_button_release_callback(a, on_release);
  engine->register_motion_notify_callback(a, on_motion);
  engine->register_expose_callback(a, on_expose);
  engine->set_gui_update_interval(10);
  engine->register_gui_update_callback(a, on_timer);
  engine->show_afx_window(a);

  // The first erase goes to the default procedure, later ones are swallowed.
  HDC dc = GetDC(hwnd);
  CHECK_EQ(SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
  CHECK_EQ(SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
  ReleaseDC(hwnd, dc);

  // Wheel: towards the user press 3, away press 2, each followed by release 2; delta 0 nothing.
  SendMessageA(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  SendMessageA(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  SendMessageA(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 0), 0);
  SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
  SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 6));
  const std::vector<int> want = {3, 12, 2, 12, 0, 10};
  CHECK(rec.buttons == want);

  // Motion only while the left or right button is down.
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_LBUTTON] = 0;
  keys[VK_RBUTTON] = 0;
  SetKeyboardState(keys);
  SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(7, 8));
  CHECK_EQ(rec.motions, 0);
  keys[VK_RBUTTON] = 0x80;
  SetKeyboardState(keys);
  SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(7, 9));
  CHECK_EQ(rec.motions, 1);
  keys[VK_RBUTTON] = 0;
  SetKeyboardState(keys);

  // The window timer keeps firing although its callback says false.
  const DWORD start = GetTickCount();
  while (rec.timers < 3 && GetTickCount() - start < 5000) {
    pump();
    Sleep(5);
  }
  CHECK(rec.timers >= 3);

  // Redraw requests: the scaled form scales the size, not the position.
  const int b = engine->create_new_afx_window(0, 0, 100, 60, 1.5f, parent, &rec);
  CHECK_EQ(b, 1);
  HWND hb = engine->get_SYS_window_idx_for_afx_window(b);
  RECT client;
  GetClientRect(hb, &client);
  CHECK_EQ(client.right, 150);
  CHECK_EQ(client.bottom, 90);
  engine->show_afx_window(b);
  ValidateRect(hb, nullptr);
  engine->afx_queue_afx_draw_area_scaled(b, 10, 10, 20, 20);
  RECT update = {};
  GetUpdateRect(hb, &update, FALSE);
  CHECK(update.left == 10 && update.top == 10 && update.right == 40 && update.bottom == 40);
  ValidateRect(hb, nullptr);
  engine->afx_queue_afx_draw_area_fixed(b, 3, 4, 5, 6);
  GetUpdateRect(hb, &update, FALSE);
  CHECK(update.left == 3 && update.top == 4 && update.right == 8 && update.bottom == 10);
  ValidateRect(hb, nullptr);

  // A window destroyed with its parent frees its slot; destroying it again does nothing.
  HWND other_parent =
      CreateWindowExA(0, "STATIC", "p", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  const int c = engine->create_new_afx_window(0, 0, 10, 10, 1.0f, other_parent, nullptr);
  CHECK_EQ(c, 2);
  DestroyWindow(other_parent);
  CHECK(!engine->afx_window_in_use(c));
  engine->destroy_afx_window(c);

  // Freed slots are reused lowest first.
  engine->destroy_afx_window(a);
  CHECK(!IsWindow(hwnd));
  CHECK_EQ(new_window(), 0);
  engine->destroy_afx_window(0);
  engine->destroy_afx_window(b);
}

void slot_table_full() {
  std::vector<int> made;
  for (int i = 0; i < AFX_MAX_WINDOWS; ++i)
    made.push_back(engine->create_new_afx_window(0, 0, 4, 4, 1.0f, parent, nullptr));
  CHECK_EQ(made.front(), 0);
  CHECK_EQ(made.back(), AFX_MAX_WINDOWS - 1);
  // No window is left behind naming no slot.
  int children_before = 0;
  for (HWND h = GetWindow(parent, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) ++children_before;
  CHECK_EQ(engine->create_new_afx_window(0, 0, 4, 4, 1.0f, parent, nullptr), -1);
  int children_after = 0;
  for (HWND h = GetWindow(parent, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) ++children_after;
  CHECK_EQ(children_after, children_before);
  for (int s : made) engine->destroy_afx_window(s);
}

// Threads the program's own code starts (its import of CreateThread).
using CreateThreadProc = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD);
CreateThreadProc original_create_thread = nullptr;
int threads_started = 0;
HANDLE WINAPI counted_create_thread(LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE routine,
                                    LPVOID context, DWORD flags, LPDWORD id) {
  ++threads_started;
  return original_create_thread(security, stack, routine, context, flags, id);
}

// An engine inside the program's own executable, as here: its windows take
// no reference on the executable (which stays anyway), so none has to be
// handed back when they go, by a thread that would wait for as long as the
// program runs its own code. Windows destroyed by the engine and with their
// parent start no thread.
void windows_of_an_engine_in_the_program_start_no_thread() {
  const HMODULE program = GetModuleHandleA(nullptr);
  original_create_thread = reinterpret_cast<CreateThreadProc>(
      hook_import(program, "kernel32.dll", "CreateThread", reinterpret_cast<void*>(counted_create_thread)));
  CHECK(original_create_thread != nullptr);
  if (original_create_thread == nullptr) return;
  threads_started = 0;
  for (int i = 0; i < 4; ++i) {
    const int w = new_window();
    CHECK(w >= 0);
    pump();
    engine->destroy_afx_window(w);
  }
  HWND other_parent =
      CreateWindowExA(0, "STATIC", "p", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  CHECK(engine->create_new_afx_window(0, 0, 10, 10, 1.0f, other_parent, nullptr) >= 0);
  DestroyWindow(other_parent);
  pump();
  hook_import(program, "kernel32.dll", "CreateThread", reinterpret_cast<void*>(original_create_thread));
  CHECK_EQ(threads_started, 0);
}

int sched_calls = 0, other_calls = 0;
bool sched_three_times() { return ++sched_calls < 3; }
bool sched_other() {
  ++other_calls;
  return true;
}

// The global timer runs its callback until it returns false, then stops; a
// second callback while one is set is ignored.
void global_timer() {
  engine->set_sched_callback_interval(10);
  engine->register_sched_event_callback(sched_three_times);
  engine->register_sched_event_callback(sched_other);
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 400) {
    pump();
    Sleep(5);
  }
  CHECK_EQ(sched_calls, 3);
  CHECK_EQ(other_calls, 0);
  CHECK_EQ(engine->get_sched_callback_interval(), 10);
}

void scale_and_editor_geometry() {
  struct Dpi {
    int dpi;
    float scale;
  };
  for (const Dpi& c : {Dpi{96, 1.0f}, Dpi{72, 1.0f}, Dpi{120, 1.25f}, Dpi{240, 2.0f}, Dpi{288, 2.0f}})
    CHECK(afx_scale_for_dpi(c.dpi) == c.scale);
  const float s = engine->get_optimum_scale_factor();
  CHECK(s >= 1.0f && s <= 2.0f);

  const kd19_win_editor_geometry g1 = kd19_win_editor_size(1.0f, 0.0f);
  CHECK(g1.width == 702 && g1.height == 364 && g1.offset_x == 20 && g1.offset_y == 0 && g1.magnification == 1.0f);
  const kd19_win_editor_geometry g2 = kd19_win_editor_size(1.5f, 0.5f);
  CHECK(g2.width == 1550 && g2.height == 819 && g2.magnification == 2.25f);
  const kd19_win_editor_geometry g3 = kd19_win_editor_size(1.0f, 1.0f);
  CHECK(g3.width == 1364 && g3.height == 728 && g3.magnification == 2.0f);

  struct Text {
    int parameter;
    float f;
    bool press;
    const char* text;
  };
  const Text texts[] = {
      {2, 0.3f * 99.0f, false, " Left-Lat Input Gain  -14 dB "},
      {3, 99.0f, false, " Right-Vert Input Gain  0 dB "},
      {2, 0.0f, false, " Left-Lat Input Gain  -20 dB "},
      {6, 99.0f, false, " Left-Lat Time Constant  06 "},
      {7, 0.0f, false, " Right-Vert Time Constant  01 "},
      {4, 99.0f, false, " Left-Lat Threshold  10.0 "},
      {0, 64.0f, false, " Left-Lat Metering  Zero"},
      {1, 0.0f, true, " Right-Vert Metering  Bal "},
      {1, 0.0f, false, " Right-Vert Metering  Bal"},
      {8, 64.0f, false, " Mode  Linked       "},
      {8, 99.0f, true, " Mode  Lat / Vert  "},
  };
  for (const Text& t : texts) {
    char out[65];
    kd19_win_control_text(t.parameter, t.f, t.press, out, sizeof out);
    const bool ok = std::strcmp(out, t.text) == 0;
    if (!ok) std::printf("  text \"%s\", want \"%s\"\n", out, t.text);
    CHECK(ok);
  }
}

}  // namespace

int main() {
  module_instance = GetModuleHandleA(nullptr);
  engine = new AFX_engine("TEST0000ID01");
  parent = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                           nullptr, nullptr);
  CHECK(parent != nullptr);
  RUN(back_buffer_layout_and_pattern);
  RUN(copies_into_the_back_buffer);
  RUN(raster_operations);
  RUN(block_lines);
  RUN(copies_at_window_scale);
  RUN(images_from_resources);
  RUN(slots_and_messages);
  RUN(slot_table_full);
  RUN(windows_of_an_engine_in_the_program_start_no_thread);
  RUN(global_timer);
  RUN(scale_and_editor_geometry);
  engine->stop_engine();
  delete engine;
  DestroyWindow(parent);
  std::printf("%d failure(s)\n", win_check_failures());
  return win_check_failures() == 0 ? 0 : 1;
}
