// What the Windows host tests share: a message pump, a host window, reading a window's pixels
// back, the golden composed panel (a raw GdkPixdata stream) and the count of
// panel pixels that differ from it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Dispatches the thread's window messages for `ms` milliseconds.
inline void pump_for(DWORD ms) {
  const DWORD start = GetTickCount();
  do {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(5);
  } while (GetTickCount() - start < ms);
}

// A visible top-level window with the default window procedure.
inline HWND make_host_window(int w, int h) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "kd19-test-host";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "kd19-test-host", "host", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, wc.hInstance,
                         nullptr);
}

// The window's pixels as 0xRRGGBB, read from its device context.
inline std::vector<unsigned> grab_window(HWND hwnd, int w, int h) {
  std::vector<unsigned> out(static_cast<size_t>(w) * h);
  HDC src = GetDC(hwnd);
  HDC mem = CreateCompatibleDC(src);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, w, h, src, 0, 0, SRCCOPY);
  GdiFlush();
  std::memcpy(out.data(), bits, out.size() * 4);
  for (unsigned& p : out) p &= 0xFFFFFF;
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(hwnd, src);
  return out;
}

struct Golden {
  int width = 0, height = 0, stride = 0;
  std::vector<unsigned char> bytes;
  const unsigned char* at(int x, int y) const { return bytes.data() + 24 + y * stride + 4 * x; }
};

inline unsigned golden_be32(const unsigned char* p) {
  return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3];
}

inline bool read_golden(const char* path, Golden* g) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) g->bytes.insert(g->bytes.end(), buf, buf + n);
  std::fclose(f);
  if (g->bytes.size() < 24 || std::memcmp(g->bytes.data(), "GdkP", 4) != 0) return false;
  g->stride = static_cast<int>(golden_be32(&g->bytes[12]));
  g->width = static_cast<int>(golden_be32(&g->bytes[16]));
  g->height = static_cast<int>(golden_be32(&g->bytes[20]));
  return golden_be32(&g->bytes[8]) == 0x01010002u && g->bytes.size() >= 24 + size_t(g->stride) * g->height;
}

inline bool inside(int x, int y, int x0, int y0, int w, int h) {
  return x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
}

// Panel rows 19 ... 362 from window column `left` on, against the golden
// composed panel; the meters (they follow the audio) are left out. Counts
// pixels off by more than 2 in a channel; the largest difference in `worst`.
inline int panel_differences(const std::vector<unsigned>& img, int width, int left, const Golden& g, int* worst) {
  int differing = 0;
  *worst = 0;
  for (int y = 19; y < 363; ++y)
    for (int x = 0; x < 662; ++x) {
      if (inside(x, y, 71, 39, 158, 158) || inside(x, y, 71, 193, 158, 158)) continue;
      const unsigned have = img[size_t(y) * width + x + left];
      const unsigned char* want = g.at(x, y);
      int delta = 0;
      for (int c = 0; c < 3; ++c) {
        const int hc = (have >> (16 - 8 * c)) & 255;
        delta = std::max(delta, std::abs(hc - want[c]));
      }
      *worst = std::max(*worst, delta);
      if (delta > 2) ++differing;
    }
  return differing;
}

// The composed panel magnified by `m`, its left edge at window column `left`
// and its top at row 0, against the golden image: each panel pixel of rows
// 19 ... 362 (the meters left out) is compared with the window pixel under
// its centre. Resampling softens edges, so a few pixels there differ by more
// than `tolerance`; a panel drawn at another place or size differs nearly
// everywhere (at 2x about 4 % differ at edges).
// Returns how many differ (a pixel outside the window counts).
inline int scaled_panel_differences(const std::vector<unsigned>& img, int width, int height, int left, float m,
                                    const Golden& g, int tolerance) {
  int differing = 0;
  for (int y = 19; y < 363; ++y)
    for (int x = 0; x < 662; ++x) {
      if (inside(x, y, 71, 39, 158, 158) || inside(x, y, 71, 193, 158, 158)) continue;
      const int wx = left + static_cast<int>((x + 0.5f) * m), wy = static_cast<int>((y + 0.5f) * m);
      if (wx < 0 || wx >= width || wy >= height) {
        ++differing;
        continue;
      }
      const unsigned have = img[size_t(wy) * width + wx];
      const unsigned char* want = g.at(x, y);
      for (int c = 0; c < 3; ++c)
        if (std::abs(int((have >> (16 - 8 * c)) & 255) - want[c]) > tolerance) {
          ++differing;
          break;
        }
    }
  return differing;
}

// The pixels of the panel compared by scaled_panel_differences.
constexpr int compared_panel_pixels = 662 * 344 - 2 * 158 * 158;
