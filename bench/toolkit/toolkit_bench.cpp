// Drawing costs of one panel frame: blending a full panel-sized image, the
// meter needle, and a banner line of text.
#include <benchmark/benchmark.h>

#include "AFX_engine.h"
#include "AFX_font_engine.h"

namespace {

// Allocates a w x h image and writes 4 * w * h bytes from the start of its data: three colour
// bytes of v and a fourth byte of a per pixel. The caller frees it with
// afx_pixbuf_destroy_with_allocation.
afx_pixbuf* filled(int w, int h, unsigned char v, unsigned char a) {
  afx_pixbuf* p = afx_pixbuf_new_with_allocation(w, h, 0);
  for (int i = 0; i < w * h; ++i) {
    p->data[4 * i] = p->data[4 * i + 1] = p->data[4 * i + 2] = v;
    p->data[4 * i + 3] = a;
  }
  return p;
}

void BM_CombinePanel(benchmark::State& state) {
  AFX_engine engine;
  afx_pixbuf* src = filled(662, 346, 200, 180);
  // The destination is 18 rows taller than the source (364 against 346). Only the top 662 x 346 is
  // blended, and those are the pixels the items count.
  afx_pixbuf* dst = filled(662, 364, 30, 255);
  for (auto _ : state) {
    engine.afx_combine_pixbuf_fixed(src, dst, 0, 0, 0, 0, 662, 346);
    benchmark::DoNotOptimize(dst->data[0]);
  }
  state.SetItemsProcessed(state.iterations() * 662 * 346);
  afx_pixbuf_destroy_with_allocation(src);
  afx_pixbuf_destroy_with_allocation(dst);
}
BENCHMARK(BM_CombinePanel);

void BM_Needle(benchmark::State& state) {
  AFX_engine engine;
  afx_pixbuf* face = filled(160, 120, 200, 255);
  for (auto _ : state) {
    // Each iteration draws the same line into the same 160 x 120 face without restoring it.
    engine.draw_masked_thin_wu_line_to_pixbuf(face, 80.5f, 100.5f, 37.2f, 75.5f, 0.f, 0.f, 160.f, 96.f, 20, 20, 20,
                                              255);
    benchmark::DoNotOptimize(face->data[0]);
  }
  afx_pixbuf_destroy_with_allocation(face);
}
BENCHMARK(BM_Needle);

void BM_BannerText(benchmark::State& state) {
  AFX_font_engine font(nullptr);
  afx_pixbuf* text = filled(720, 26, 0, 255);
  const char* line = "Left-Lat Threshold  5.0    Right-Vert Threshold  7.5    Mode Linked";
  for (auto _ : state) {
    // Each iteration draws the same text at x 0 and y 13 onto the same 720 x 26 strip without
    // clearing it.
    font.draw_string_to_pixbuf(text, line, 0, 13, 255, 255, 255, 64);
    benchmark::DoNotOptimize(text->data[0]);
  }
  afx_pixbuf_destroy_with_allocation(text);
}
BENCHMARK(BM_BannerText);

}  // namespace

BENCHMARK_MAIN();
