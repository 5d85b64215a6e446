// kd19-artwork <images.list> <png-dir>
// kd19-artwork --preview <images.list> <panel-preview.png>
//
// Paints every image named in images.list and writes <png-dir>/<name>.png
// (8-bit RGBA). --preview writes only the panel with all controls at their
// defaults, for looking at the artwork while changing it. The output depends on nothing but this
// program, cairo, FreeType, libpng and the DejaVu font files, so a run
// reproduces the committed images byte for byte.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "layout.h"
#include "painters.h"
#include "raster.h"
#include "text.h"

namespace {

// One image of the list: its name selects the painter and the output file, and the painted surface
// must measure width x height.
struct Entry {
  std::string name;
  int width = 0, height = 0, frames = 0;
};

// Appends the list's image lines to out in file order, which is also the painting order. Lines
// that are empty or do not begin with a lowercase letter are skipped. Any other line needs all six
// fields, or the read fails and main stops.
bool read_list(const char* path, std::vector<Entry>* out) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "kd19-artwork: cannot read %s\n", path);
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] < 'a' || line[0] > 'z') continue;
    std::istringstream f(line);
    Entry e;
    std::string rule, winid;
    if (!(f >> e.name >> e.width >> e.height >> e.frames >> rule >> winid)) {
      std::fprintf(stderr, "kd19-artwork: bad line in %s: %s\n", path, line.c_str());
      return false;
    }
    out->push_back(e);
  }
  return true;
}

// Every surface painted so far, by name; the splash and the preview look earlier images up here.
std::map<std::string, cairo_surface_t*> g_painted;

cairo_surface_t* painted(const char* name) {
  auto it = g_painted.find(name);
  return it == g_painted.end() ? nullptr : it->second;
}

// Returns null after printing why when no painter matches or the splash's inputs are missing. For
// preset buttons the kind is the text after the 14-character prefix preset_button_.
cairo_surface_t* paint(const std::string& n) {
  if (n == "front_panel") return paint_front_panel();
  if (n == "meter_sel_switch") return paint_three_pos_switch();
  if (n == "bypass_switch") return paint_bypass_switch();
  if (n == "meter_background") return paint_meter_face();
  if (n == "power_lamp") return paint_power_lamp();
  if (n == "time_const_control") return paint_time_const_switch();
  if (n == "in_gain_control") return paint_in_gain_knob();
  if (n == "threshold_control") return paint_threshold_knob();
  if (n == "logo") return paint_logo();
  if (n == "status_button_wide") return paint_button("status_wide", 64);
  if (n.rfind("preset_button_", 0) == 0) return paint_button(n.c_str() + 14, 32);
  if (n == "power_button") return paint_button("power", 32);
  if (n == "editor_icon") return paint_editor_icon(32);
  if (n == "desktop_icon") return paint_editor_icon(48);
  if (n == "browser_icon") return paint_browser_icon();
  if (n == "installer_icon") return paint_installer_icon();
  if (n == "installer_background") return paint_installer_background();
  if (n == "installer_splash") {
    for (const char* need : {"front_panel", "meter_sel_switch", "in_gain_control", "threshold_control",
                             "time_const_control", "meter_background", "bypass_switch", "power_lamp"})
      if (!painted(need)) {
        std::fprintf(stderr, "kd19-artwork: installer_splash must follow %s in the list\n", need);
        return nullptr;
      }
    return paint_installer_splash(painted);
  }
  std::fprintf(stderr, "kd19-artwork: no painter for image %s\n", n.c_str());
  return nullptr;
}

// Paints every listed image except those whose name begins with installer_, keeps them for
// compose_panel, and writes one composed 662 x 346 panel.
int write_preview(const std::vector<Entry>& list, const char* path) {
  for (const Entry& e : list) {
    if (e.name.rfind("installer_", 0) == 0) continue;
    cairo_surface_t* s = paint(e.name);
    if (!s) return 1;
    g_painted[e.name] = s;
  }
  cairo_surface_t* out = new_surface(662, 346);
  cairo_t* cr = cairo_create(out);
  compose_panel(cr, painted);
  cairo_destroy(cr);
  int status = write_png_rgba(out, path) ? 0 : 1;
  cairo_surface_destroy(out);
  for (auto& [name, s] : g_painted) cairo_surface_destroy(s);
  fonts_unload();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // With --preview, argv++ shifts the arguments so the list and the output sit in argv[1] and
  // argv[2] in both modes. Four arguments without --preview, or any other count, get the usage
  // text.
  const bool preview = argc == 4 && std::strcmp(argv[1], "--preview") == 0;
  if (preview) argv++;
  if (argc != (preview ? 4 : 3)) {
    std::fprintf(stderr,
                 "usage: kd19-artwork <images.list> <png-dir>\n"
                 "       kd19-artwork --preview <images.list> <panel-preview.png>\n");
    return 2;
  }
  std::vector<Entry> list;
  if (!read_list(argv[1], &list) || !fonts_load()) return 1;
  // Positions missing from the table fall back to -1000, so this check stops the run before
  // anything is drawn off the image.
  if (!layout_complete()) {
    std::fprintf(stderr, "kd19-artwork: the panel layout table lacks a control the artwork is drawn for\n");
    return 1;
  }
  if (preview) return write_preview(list, argv[2]);
  int status = 0;
  // A painter failure stops the loop. A size mismatch or a write failure only sets status, and the
  // surface is still kept, so later images such as the splash can use it.
  for (const Entry& e : list) {
    cairo_surface_t* s = paint(e.name);
    if (!s) {
      status = 1;
      break;
    }
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    if (w != e.width || h != e.height) {
      std::fprintf(stderr, "kd19-artwork: %s painted %d x %d, listed %d x %d\n", e.name.c_str(), w, h, e.width,
                   e.height);
      status = 1;
    }
    std::string path = std::string(argv[2]) + "/" + e.name + ".png";
    if (!write_png_rgba(s, path)) {
      std::fprintf(stderr, "kd19-artwork: cannot write %s\n", path.c_str());
      status = 1;
    }
    g_painted[e.name] = s;
  }
  // Surfaces are destroyed only here, since the splash reads earlier ones.
  for (auto& [name, s] : g_painted) cairo_surface_destroy(s);
  fonts_unload();
  return status;
}
