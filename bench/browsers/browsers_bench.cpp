// Opening the file-open browser on a folder of 5000 names until its first
// draw has reached the server (listing, sorting, drawing the list, the
// scaled copies and the puts), at magnifications 1 and 2. Also a click on
// a name (highlight and list re-draw) and one wheel notch.
//
//   build/bench/browsers/kd19_browsers_bench
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "AFX_font_engine.h"
#include "CLoadFileSelector.h"
#include "xvfb_server.h"

namespace {

// Shared by every benchmark through fixture(): an Xvfb server, a temporary folder of 5000 empty
// .xml files, and one display connection with its font engine. ok is set only when every step
// succeeds.
struct Fixture {
  XvfbServer server;
  std::string folder;
  AFX_engine* engine = nullptr;
  AFX_font_engine* font = nullptr;
  bool ok = false;

  Fixture() {
    char pattern[] = "/tmp/kd19-bench-XXXXXX";
    // On any failure ok stays false, and each benchmark skips with an error.
    if (!mkdtemp(pattern) || !server.start(24)) return;
    folder = pattern;
    for (int i = 0; i < 5000; ++i) {
      FILE* f = std::fopen((folder + "/take" + std::to_string(i) + ".xml").c_str(), "w");
      if (f) std::fclose(f);
    }
    server.export_display();
    engine = new AFX_engine;
    if (engine->open_display_connection() != 1) return;
    font = new AFX_font_engine(engine);
    // ok becomes true only once the folder is the working directory.
    ok = chdir(folder.c_str()) == 0;
  }
  ~Fixture() {
    delete font;
    delete engine;
    // Leaves the folder before deleting it. FTW_DEPTH removes the files before their directory,
    // and FTW_PHYS does not follow symbolic links.
    if (chdir("/") != 0) return;
    nftw(
        folder.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  // XSync, taken under the display lock, waits until the server has handled every request sent so
  // far, so the timings include the server's drawing.
  void sync() {
    engine->afx_lock_display();
    XSync(engine->get_xdisplay(), False);
    engine->afx_unlock_display();
  }
};

Fixture& fixture() {
  // Built on first use and destroyed at program exit, so all benchmarks share one server and one
  // folder.
  static Fixture f;
  return f;
}

void BM_OpenFolderOf5000(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) {
    state.SkipWithError("no Xvfb");
    return;
  }
  CLoadFileSelector browser(f.engine, f.font);
  browser.set_title("Load a preset");
  browser.set_magnification(static_cast<float>(state.range(0)));
  for (auto _ : state) {
    browser.open_file_selector_window();
    f.sync();
    // Closing is left out of the timing; the next iteration opens the window again.
    state.PauseTiming();
    browser.close_file_selector_window();
    f.sync();
    state.ResumeTiming();
  }
}
// The arguments are the magnifications. Real time counts the server's work as well.
BENCHMARK(BM_OpenFolderOf5000)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClickAName(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) {
    state.SkipWithError("no Xvfb");
    return;
  }
  CLoadFileSelector browser(f.engine, f.font);
  browser.set_magnification(static_cast<float>(state.range(0)));
  browser.open_file_selector_window();
  f.sync();
  int k = 0;
  for (auto _ : state) {
    // Rows 2 ... 17 of the view, all files.
    browser.button_press_handler(100, static_cast<int>((82 + 16 * (2 + k++ % 16) + 8) * state.range(0)), 1);
    f.sync();
  }
  browser.close_file_selector_window();
}
BENCHMARK(BM_ClickAName)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WheelNotch(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) {
    state.SkipWithError("no Xvfb");
    return;
  }
  CLoadFileSelector browser(f.engine, f.font);
  browser.open_file_selector_window();
  f.sync();
  int n = 0;
  for (auto _ : state) {
    // Sends button 5 for 100 notches, then button 4 for the next 100, and keeps alternating.
    browser.button_press_handler(300, 200, (n++ / 100) % 2 ? 4 : 5);
    f.sync();
  }
  browser.close_file_selector_window();
}
BENCHMARK(BM_WheelNotch)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
