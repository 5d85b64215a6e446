// A small AAX host for QuillmarKD19.dll: loads the module, registers it
// through its entry points, makes the effect's parameter object and editor
// object through the creation procedures of its description, offers the
// editor a Win32 container, and checks what reaches the host (touch, set and
// release of parameters, clicks offered first to the host) and what reaches
// the panel (the host's values, the meters it polls), against the golden
// composed panel where the drawing is exact. Closes, reopens and unloads.
// Then the ways hosts really treat a module: unloading it after a panel
// painted, two copies from two folders, the mouse capture taken away
// mid-drag, a file dropped on the panel, GDI and USER objects over many
// openings, the process ended with a thread inside the panel's window
// procedure, and the host closing and deleting the editor from inside a
// parameter call of the panel's input.
//   aax_host_test <QuillmarKD19.dll> <golden panel as GdkPixdata>
//   aax_host_test --exit-child <self|other> <QuillmarKD19.dll>   (the process-exit child)
//   aax_host_test --close-in-call-child <case> <QuillmarKD19.dll>  (the close-in-call child)
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "AAX_ACFEntries.h"
#include "AAX_CEffectParameters.h"
#include "AAX_IController.h"
#include "AAX_IEffectGUI.h"
#include "AAX_IViewContainer.h"
#include "host_unknown.h"
#include "recording_collection.h"
#include "win_check.h"
#include "win_host_scenarios.h"
#include "win_pixels.h"

namespace {

const char* dll_path = nullptr;
const char* golden_path = nullptr;

// Every call the plug-in makes to the host, by kind, for the table of the
// editor's entries (entry_host()): 't' container type, 'p' container
// pointer, 'v' value read, 'n' number of parameters, 'i' parameter
// identifier, 'm' meter read, 'x' any other.
void host_call(char kind);

// ---- The host's side of the three interfaces ---------------------------------------------

class HostController : public AAX_IController {
public:
  AAX_Result GetEffectID(AAX_IString*) const override { return AAX_SUCCESS; }
  AAX_Result GetSampleRate(AAX_CSampleRate* rate) const override {
    *rate = 48000.0f;
    return AAX_SUCCESS;
  }
  AAX_Result PostPacket(AAX_CFieldIndex, const void*, uint32_t) override { return AAX_SUCCESS; }
  // The host may close the editor, and delete it, inside a meter read
  // (close_in_call()).
  AAX_Result GetCurrentMeterValue(AAX_CTypeID id, float* value) const override {
    host_call('m');
    if (reports) close_in_call().host_called('m');
    if (fail_meters) return AAX_ERROR_INVALID_METER_INDEX;
    *value = id == AAX_FourCC("mtrL") ? taps[0] : taps[1];
    return AAX_SUCCESS;
  }
  float taps[2] = {0.0f, 0.0f};
  bool fail_meters = false;
  bool reports = true;  // to close_in_call()
};

// The host's parameter calls: recorded in order, then handed to the
// plug-in's own parameter object. A set value comes back to the editor as
// ParameterUpdated later, as a host's automation delivers it.
class HostParameters : public AAX_CEffectParameters {
public:
  AAX_IEffectParameters* plugin = nullptr;
  std::vector<std::string> log;
  std::vector<std::string> pending_updates;
  bool reports = true;  // to close_in_call()

  // (Without the effect's object, which the host may delete inside a call,
  // the host answers with an error.)
  AAX_Result GetNumberOfParameters(int32_t* n) const override {
    host_call('n');
    return plugin != nullptr ? plugin->GetNumberOfParameters(n) : AAX_ERROR_NULL_OBJECT;
  }
  AAX_Result GetParameterIDFromIndex(int32_t i, AAX_IString* id) const override {
    host_call('i');
    return plugin != nullptr ? plugin->GetParameterIDFromIndex(i, id) : AAX_ERROR_NULL_OBJECT;
  }
  AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* v) const override {
    host_call('v');
    return plugin != nullptr ? plugin->GetParameterNormalizedValue(id, v) : AAX_ERROR_NULL_OBJECT;
  }
  // The host may close the editor, and delete the effect, inside any of
  // the three (close_in_call()).
  AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double v) override {
    char line[96];
    std::snprintf(line, sizeof line, "set %s %.4f", id, v);
    log.push_back(line);
    host_call('x');
    if (reports) close_in_call().host_called('p');
    if (reports && close_in_call().closed) return AAX_SUCCESS;
    pending_updates.push_back(id);
    return plugin->SetParameterNormalizedValue(id, v);
  }
  AAX_Result TouchParameter(AAX_CParamID id) override {
    log.push_back(std::string("touch ") + id);
    host_call('x');
    gesture_opened();
    if (reports) close_in_call().host_called('b', id);
    return AAX_SUCCESS;
  }
  AAX_Result ReleaseParameter(AAX_CParamID id) override {
    log.push_back(std::string("release ") + id);
    host_call('x');
    if (reports) close_in_call().host_called('e', id);
    return AAX_SUCCESS;
  }
  double value(const char* id) const {
    double v = -1.0;
    plugin->GetParameterNormalizedValue(id, &v);
    return v;
  }
};

class HostContainer : public AAX_IViewContainer {
public:
  int32_t type = AAX_eViewContainer_Type_HWND;
  HWND window = nullptr;
  bool take_clicks = false;
  std::vector<std::string> offered;
  bool reports = true;  // to close_in_call()

  int32_t GetType() override {
    host_call('t');
    return type;
  }
  void* GetPtr() override {
    host_call('p');
    return window;
  }
  AAX_Result GetModifiers(uint32_t* m) override {
    *m = 0;
    return AAX_SUCCESS;
  }
  AAX_Result SetViewSize(AAX_Point&) override { return AAX_SUCCESS; }
  // ... and inside the offer of a click.
  AAX_Result HandleParameterMouseDown(AAX_CParamID id, uint32_t modifiers) override {
    offered.push_back(std::string(id) + " " + std::to_string(modifiers));
    host_call('x');
    if (reports) close_in_call().host_called('c');
    return take_clicks ? AAX_SUCCESS : AAX_ERROR_UNIMPLEMENTED;
  }
  AAX_Result HandleParameterMouseDrag(AAX_CParamID, uint32_t) override { return AAX_ERROR_UNIMPLEMENTED; }
  AAX_Result HandleParameterMouseUp(AAX_CParamID, uint32_t) override { return AAX_ERROR_UNIMPLEMENTED; }
};

// ---- The module and one effect instance's objects ---------------------------------------

template <class Proc>
Proc entry(HMODULE dll, const char* name) {
  return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

struct Module {
  HMODULE dll = nullptr;
  RecordingCollection collection;
  AAX_CEffectParameters* (*create_parameters)() = nullptr;
  AAX_IEffectGUI* (*create_gui)() = nullptr;

  bool load(const char* path = dll_path) {
    dll = LoadLibraryA(path);
    if (dll == nullptr) return false;
    auto startup = entry<AAX_ACFStartupProc>(dll, "ACFStartup");
    auto reg = entry<AAX_ACFRegisterPluginProc>(dll, "ACFRegisterPlugin");
    if (startup == nullptr || reg == nullptr || startup(nullptr) != AAX_SUCCESS) return false;
    if (reg(nullptr, &collection) != AAX_SUCCESS) return false;
    auto it = collection.effects.find("com.quillmardsp.kd19.stereo");
    if (it == collection.effects.end()) return false;
    create_parameters = reinterpret_cast<AAX_CEffectParameters* (*)()>(it->second->proc_ptrs[0]);
    create_gui = reinterpret_cast<AAX_IEffectGUI* (*)()>(it->second->proc_ptrs[1]);
    return create_parameters != nullptr && create_gui != nullptr;
  }
  int can_unload() { return entry<AAX_ACFCanUnloadNowProc>(dll, "ACFCanUnloadNow")(nullptr); }
  void unload() {
    if (dll == nullptr) return;
    entry<AAX_ACFStartupProc>(dll, "ACFShutdown")(nullptr);
    FreeLibrary(dll);
    dll = nullptr;
  }
};

struct Instance {
  HostController controller;
  HostParameters params;
  HostContainer container;
  HostUnknown host_object{&params, &controller};
  AAX_CEffectParameters* plugin_params = nullptr;
  AAX_IEffectGUI* gui = nullptr;

  bool make(Module& m) {
    plugin_params = m.create_parameters();
    if (plugin_params == nullptr || plugin_params->Initialize(&controller) != AAX_SUCCESS) return false;
    params.plugin = plugin_params;
    gui = m.create_gui();
    return gui != nullptr && gui->Initialize(&host_object) == AAX_SUCCESS;
  }
  // The host's automation: a value set by anyone reaches the editor.
  void deliver_updates() {
    std::vector<std::string> ids;
    ids.swap(params.pending_updates);
    for (const std::string& id : ids) gui->ParameterUpdated(id.c_str());
  }
  void host_sets(const char* id, double v) {
    plugin_params->SetParameterNormalizedValue(id, v);
    gui->ParameterUpdated(id);
  }
  void open(HWND parent) {
    container.window = parent;
    gui->SetViewContainer(&container);
  }
  // Its calls are not the case's (close_in_call()).
  void quiet() { controller.reports = params.reports = container.reports = false; }
  void destroy() {
    if (gui != nullptr) {
      gui->Uninitialize();
      delete gui;
    }
    gui = nullptr;
    if (plugin_params != nullptr) {
      plugin_params->Uninitialize();
      delete plugin_params;
    }
    plugin_params = nullptr;
    params.plugin = nullptr;
  }
};

HWND panel_window(HWND host) { return FindWindowExA(host, nullptr, "C1AF94F7AA88-UI", nullptr); }

// Window messages, and the host's parameter updates between them.
void pump(Instance* in, DWORD ms) {
  const DWORD start = GetTickCount();
  do {
    pump_for(5);
    if (in != nullptr) in->deliver_updates();
  } while (GetTickCount() - start < ms);
}

void set_keys(std::initializer_list<int> down) {
  BYTE keys[256] = {};
  for (int k : down) keys[k] = 0x80;
  SetKeyboardState(keys);
}

void press(HWND w, int x, int y) {
  set_keys({VK_LBUTTON});
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
}

void drag(HWND w, int x, int y) { SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)); }

void release_at(HWND w, int x, int y) {
  set_keys({});
  SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void click(HWND w, int x, int y) {
  press(w, x, y);
  release_at(w, x, y);
}

// Panel controls in window pixels (the panel image starts 18 rows down).
constexpr int gain_l_x = 375, gain_l_y = 118, gain_r_x = 375, gain_r_y = 272;
constexpr int mode_x = 600, mode_y = 198, effect_x = 44, effect_y = 118;
constexpr int program_down_x = 610, program_up_x = 644, program_y = 9;

// Pixels around (cx, cy) that differ by more than 2 in a channel (a meter
// redrawn at its old value may blend its face 1 off from the first drawing).
int changed_around(const std::vector<unsigned>& a, const std::vector<unsigned>& b, int cx, int cy, int r) {
  int n = 0;
  for (int y = cy - r; y < cy + r; ++y)
    for (int x = cx - r; x < cx + r; ++x) {
      const unsigned p = a[size_t(y) * 662 + x], q = b[size_t(y) * 662 + x];
      for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)) > 2) {
          ++n;
          break;
        }
    }
  return n;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "; ";
  return s;
}

#define CHECK_LOG(lines, text)                                      \
  do {                                                              \
    const std::string have_ = joined(lines);                        \
    if (have_ != (text)) std::printf("  log: %s\n", have_.c_str()); \
    CHECK(have_ == (text));                                         \
  } while (0)

// ---- Tests ------------------------------------------------------------------------------

void module_registers_and_counts_its_editors() {
  Module m;
  CHECK(m.load());
  if (m.dll == nullptr || m.create_gui == nullptr) return;
  CHECK_EQ(m.collection.effects.size(), 2u);
  for (const auto& [id, effect] : m.collection.effects) CHECK_EQ(effect->proc_ptrs.size(), 2u);
  uint64_t version = 0;
  CHECK_EQ(entry<AAX_ACFGetSDKVersionProc>(m.dll, "ACFGetSDKVersion")(&version), 0);
  CHECK(version == AAX_ACF_LayerVersion);

  // The panel's size with no container and no window yet.
  AAX_IEffectGUI* gui = m.create_gui();
  CHECK(gui != nullptr);
  if (gui == nullptr) return;
  AAX_Point size;
  CHECK_EQ(gui->GetViewSize(&size), 0);
  CHECK(size.vert == 364.0f && size.horz == 662.0f);
  CHECK_EQ(m.can_unload(), 1);
  // Without the host's interfaces the editor answers no parameter.
  CHECK_EQ(gui->ParameterUpdated("GainL"), -20001);
  delete gui;
  CHECK_EQ(m.can_unload(), 0);
  m.unload();
}

void panel_shows_host_values_and_meters() {
  Golden golden;
  CHECK(read_golden(golden_path, &golden));
  Module m;
  CHECK(m.load());
  Instance in;
  CHECK(in.make(m));
  if (in.gui == nullptr) return;
  HWND host = make_host_window(800, 400);

  // A container of another kind gets no panel.
  in.container.type = AAX_eViewContainer_Type_NSView;
  in.open(host);
  CHECK(panel_window(host) == nullptr);
  in.gui->SetViewContainer(nullptr);

  // The golden panel has the effect in; the other defaults match it.
  in.plugin_params->SetParameterNormalizedValue("In", 1.0);
  in.controller.taps[0] = in.controller.taps[1] = 0.0f;
  in.container.type = AAX_eViewContainer_Type_HWND;
  in.open(host);
  HWND panel = panel_window(host);
  CHECK(panel != nullptr && IsWindowVisible(panel));
  if (panel == nullptr) return;
  RECT client;
  GetClientRect(panel, &client);
  CHECK_EQ(client.right, 662);
  CHECK_EQ(client.bottom, 364);
  pump(&in, 300);
  const std::vector<unsigned> start = grab_window(panel, 662, 364);
  int worst = 0;
  const int differing = panel_differences(start, 662, 0, golden, &worst);
  if (differing != 0) std::printf("  %d panel pixels differ from the golden image, by up to %d\n", differing, worst);
  CHECK_EQ(differing, 0);

  // Meters are polled: 0 dB on the left moves its needle, the right one stays.
  in.controller.taps[0] = 1.0f;
  pump(&in, 250);
  const std::vector<unsigned> metered = grab_window(panel, 662, 364);
  CHECK(changed_around(start, metered, 150, 118, 70) > 30);
  CHECK_EQ(changed_around(start, metered, 150, 272, 70), 0);
  // A failed read drops the needle back to rest.
  in.controller.fail_meters = true;
  pump(&in, 250);
  CHECK_EQ(changed_around(start, grab_window(panel, 662, 364), 150, 118, 70), 0);
  in.controller.fail_meters = false;

  // A value from the host moves its knob at the next tick; the master bypass
  // is no control of the panel.
  in.host_sets("GainL", 1.0);
  pump(&in, 250);
  CHECK(changed_around(start, grab_window(panel, 662, 364), gain_l_x, gain_l_y, 50) > 50);
  CHECK_EQ(in.gui->ParameterUpdated("MasterBypassID"), -20001);
  CHECK_EQ(in.gui->ParameterUpdated("Mode"), 0);

  // Closed and opened again: the host's values are read again.
  in.gui->SetViewContainer(nullptr);
  CHECK(!IsWindow(panel));
  in.plugin_params->SetParameterNormalizedValue("GainL", 0.3);
  in.controller.taps[0] = 0.0f;
  in.open(host);
  panel = panel_window(host);
  CHECK(panel != nullptr);
  if (panel != nullptr) {
    pump(&in, 250);
    CHECK_EQ(panel_differences(grab_window(panel, 662, 364), 662, 0, golden, &worst), 0);
  }
  in.destroy();
  DestroyWindow(host);
  m.unload();
}

void mouse_edits_reach_the_host() {
  Module m;
  CHECK(m.load());
  Instance in;
  CHECK(in.make(m));
  if (in.gui == nullptr) return;
  HWND host = make_host_window(800, 400);
  in.open(host);
  HWND panel = panel_window(host);
  CHECK(panel != nullptr);
  if (panel == nullptr) return;
  pump(&in, 100);

  // A drag: one touch at the press, values only while dragging, one release.
  in.params.log.clear();
  press(panel, gain_l_x, gain_l_y);
  for (int step = 1; step <= 5; ++step) drag(panel, gain_l_x, gain_l_y - 4 * step);
  // The host's own change while the knob is held does not move it.
  in.host_sets("GainL", 0.0);
  CHECK(in.params.value("GainL") == 0.0);
  drag(panel, gain_l_x, gain_l_y - 24);
  release_at(panel, gain_l_x, gain_l_y - 24);
  const std::vector<std::string>& log = in.params.log;
  CHECK(log.size() >= 4 && log.front() == "touch GainL" && log.back() == "release GainL");
  int sets = 0, touches = 0, releases = 0;
  for (const std::string& l : log) {
    sets += l.rfind("set GainL ", 0) == 0;
    touches += l.rfind("touch", 0) == 0;
    releases += l.rfind("release", 0) == 0;
  }
  CHECK(sets >= 3);
  CHECK_EQ(touches, 1);
  CHECK_EQ(releases, 1);
  CHECK(in.params.value("GainL") > 0.35);
  CHECK(!in.container.offered.empty() && in.container.offered.front() == "GainL 0");

  // The effect switch is a whole gesture at the press; the release adds nothing.
  in.params.log.clear();
  press(panel, effect_x, effect_y);
  CHECK_LOG(in.params.log, "touch In; set In 1.0000; release In; ");
  release_at(panel, effect_x, effect_y);
  CHECK_EQ(in.params.log.size(), 3u);

  // A click the host takes (with left Shift and Alt held) leaves the control
  // alone: no touch, and a drag after it sends nothing.
  in.container.take_clicks = true;
  in.container.offered.clear();
  in.params.log.clear();
  set_keys({VK_LBUTTON, VK_SHIFT, VK_LSHIFT, VK_MENU});
  SendMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(mode_x, mode_y));
  drag(panel, mode_x, mode_y - 30);
  release_at(panel, mode_x, mode_y - 30);
  CHECK_LOG(in.container.offered, "Mode 5; ");
  CHECK(in.params.log.empty());
  in.container.take_clicks = false;

  // A wheel step up on GainR at 29.7: touch, 34.65 / 99, release, and the
  // release the window delivers after every wheel step releases it again.
  in.params.log.clear();
  POINT screen = {gain_r_x, gain_r_y};
  ClientToScreen(panel, &screen);
  SetCursorPos(screen.x, screen.y);
  set_keys({});
  SendMessageA(panel, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(screen.x, screen.y));
  CHECK_LOG(in.params.log, "touch GainR; set GainR 0.3500; release GainR; release GainR; ");

  // Programs: the first press shows "Manual" and sends nothing; the next
  // applies program 1, parameter by parameter; down from 1 goes to 5.
  pump(&in, 100);
  in.params.log.clear();
  click(panel, program_up_x, program_y);
  CHECK(in.params.log.empty());
  click(panel, program_up_x, program_y);
  CHECK_LOG(in.params.log,
            "touch MeterL; set MeterL 0.5000; release MeterL; touch MeterR; set MeterR 0.5000; release MeterR; "
            "touch GainL; set GainL 0.3000; release GainL; touch GainR; set GainR 0.3000; release GainR; "
            "touch TCLeft; set TCLeft 0.2000; release TCLeft; touch TCRight; set TCRight 0.2000; release TCRight; "
            "touch ThreshL; set ThreshL 0.3900; release ThreshL; touch ThreshR; set ThreshR 0.3900; release ThreshR; "
            "touch Mode; set Mode 0.5000; release Mode; touch In; set In 1.0000; release In; ");
  in.params.log.clear();
  click(panel, program_down_x, program_y);
  CHECK(in.params.log.size() == 30 && in.params.log[19] == "set ThreshL 0.7000" &&
        in.params.log[22] == "set ThreshR 0.3000" && in.params.log[25] == "set Mode 1.0000");
  CHECK(std::fabs(in.params.value("ThreshR") - 0.3) < 1e-6);
  in.destroy();
  DestroyWindow(host);
  m.unload();
}

void host_window_destroyed_under_an_open_panel() {
  Module m;
  CHECK(m.load());
  Instance first, second;
  CHECK(first.make(m) && second.make(m));
  if (first.gui == nullptr || second.gui == nullptr) return;
  HWND host1 = make_host_window(800, 400), host2 = make_host_window(800, 400);
  first.open(host1);
  CHECK(panel_window(host1) != nullptr);
  // The host destroys its window without taking the container away first;
  // the engine slot is free again and the second panel takes it.
  DestroyWindow(host1);
  pump(nullptr, 50);
  second.open(host2);
  HWND panel2 = panel_window(host2);
  CHECK(panel2 != nullptr);
  // Taking the first container away now must not close the second panel.
  first.gui->SetViewContainer(nullptr);
  CHECK(panel2 != nullptr && IsWindow(panel2));
  // And the first editor opens again in a new window.
  HWND host3 = make_host_window(800, 400);
  first.open(host3);
  CHECK(panel_window(host3) != nullptr);
  pump(&second, 100);
  CHECK_EQ(m.can_unload(), 1);
  first.destroy();
  second.destroy();
  CHECK_EQ(m.can_unload(), 0);
  DestroyWindow(host2);
  DestroyWindow(host3);
  m.unload();
  // The module loads again after an unload.
  Module again;
  CHECK(again.load());
  again.unload();
}

// A module with one instance whose panel is open in a host window of its own.
struct OpenPanel {
  Module m;
  Instance in;
  HWND host = nullptr, panel = nullptr;

  bool open(const char* path = dll_path) {
    if (!m.load(path) || !in.make(m)) return false;
    host = make_host_window(800, 400);
    in.open(host);
    panel = panel_window(host);
    return panel != nullptr;
  }
  void close() {
    in.destroy();
    m.unload();
    if (host != nullptr) DestroyWindow(host);
    host = panel = nullptr;
  }
};

// Unloaded after its panel painted, the module leaves the process (nothing
// may keep a reference on it).
void module_leaves_after_a_panel_painted() {
  OpenPanel p;
  CHECK(p.open());
  pump(&p.in, 300);
  // Painted: the panel image is no longer the window's black.
  if (p.panel != nullptr) CHECK(grab_window(p.panel, 662, 364)[size_t(200) * 662 + 300] != 0u);
  const HMODULE image = p.m.dll;
  p.close();
  CHECK(image != nullptr && module_goes(image));
  CHECK(GetModuleHandleA("QuillmarKD19.dll") == nullptr);
}

// Two copies of the module from two folders, each with an open panel: each
// draws its own panel and sends its own edits.
void two_copies_from_two_folders() {
  Golden golden;
  CHECK(read_golden(golden_path, &golden));
  const std::string paths[2] = {copy_into_folder(dll_path, "a"), copy_into_folder(dll_path, "b")};
  OpenPanel p[2];
  for (int i = 0; i < 2; ++i) {
    CHECK(p[i].open(paths[i].c_str()));
    if (p[i].panel == nullptr) return;
    // The golden panel has the effect in.
    p[i].in.host_sets("In", 1.0);
  }
  CHECK(p[0].m.dll != p[1].m.dll);
  pump(nullptr, 300);
  for (int i = 0; i < 2; ++i) {
    CHECK(reinterpret_cast<HMODULE>(GetClassLongPtrA(p[i].panel, GCLP_HMODULE)) == p[i].m.dll);
    int worst = 0;
    const int differing = panel_differences(grab_window(p[i].panel, 662, 364), 662, 0, golden, &worst);
    if (differing != 0) std::printf("  copy %d: %d panel pixels differ, by up to %d\n", i, differing, worst);
    CHECK_EQ(differing, 0);
  }
  for (int i = 0; i < 2; ++i) {
    p[0].in.params.log.clear();
    p[1].in.params.log.clear();
    press(p[i].panel, gain_l_x, gain_l_y);
    drag(p[i].panel, gain_l_x, gain_l_y - 20);
    release_at(p[i].panel, gain_l_x, gain_l_y - 20);
    CHECK(p[i].in.params.log.size() >= 3 && p[i].in.params.log.front() == "touch GainL");
    CHECK(p[1 - i].in.params.log.empty());
  }
  for (int i = 0; i < 2; ++i) {
    const HMODULE image = p[i].m.dll;
    p[i].close();
    CHECK(module_goes(image));
    remove_copy(paths[i]);
  }
}

// Another window takes the mouse capture while a knob is held: the knob's
// touch is released there, and a later drag of another knob moves only that
// one. A dialog's WM_CANCELMODE releases it the same way.
void capture_lost_mid_drag_releases_the_touch() {
  OpenPanel p;
  CHECK(p.open());
  HWND other = make_host_window(100, 100);
  if (p.panel != nullptr) {
    pump(&p.in, 100);
    std::vector<std::string>& log = p.in.params.log;
    log.clear();
    press(p.panel, gain_l_x, gain_l_y);
    SetCapture(other);
    CHECK(GetCapture() == other);
    CHECK_LOG(log, "touch GainL; release GainL; ");
    ReleaseCapture();
    const double gain = p.in.params.value("GainL");
    log.clear();
    press(p.panel, gain_r_x, gain_r_y);
    drag(p.panel, gain_r_x, gain_r_y - 30);
    release_at(p.panel, gain_r_x, gain_r_y - 30);
    CHECK(p.in.params.value("GainL") == gain);
    CHECK(log.size() >= 3 && log.front() == "touch GainR" && log.back() == "release GainR");

    log.clear();
    press(p.panel, gain_l_x, gain_l_y);
    SendMessageA(p.panel, WM_CANCELMODE, 0, 0);
    CHECK_LOG(log, "touch GainL; release GainL; ");
    release_at(p.panel, gain_l_x, gain_l_y);
    CHECK_EQ(log.size(), 2u);
  }
  p.close();
  DestroyWindow(other);
}

// A file dropped on the panel, and GDI and USER objects over 40 openings.
void drops_and_gui_objects() {
  Module m;
  CHECK(m.load());
  Instance in;
  CHECK(in.make(m));
  if (in.gui == nullptr) return;
  HWND host = make_host_window(800, 400);
  check_drops_and_gui_objects_over_openings(
      m.dll,
      [&] {
        in.open(host);
        return panel_window(host);
      },
      [&] { in.gui->SetViewContainer(nullptr); }, [&](DWORD ms) { pump(&in, ms); });
  in.destroy();
  m.unload();
  DestroyWindow(host);
}

// The child of the process-exit test: opens a panel and presses a knob,
// which touches its parameter with the window procedure on the stack.
void open_and_press_a_knob() {
  static OpenPanel p;
  if (!p.open()) return;
  pump_for(200);
  SendMessageA(p.panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(gain_l_x, gain_l_y));
}

void process_exit_with_an_open_panel() { process_exits_with_a_thread_in_the_window_procedure(dll_path); }

// The child of the close-in-call test, case `row`: the host takes the
// container away (and uninitializes and deletes the editor object and the
// effect's parameter object) from inside one of the touch, set or release
// calls of a wheel notch over the left input-gain knob or of a program step.
// 0 when no call reached the host after that and the panel's window went;
// crashes on a use of the freed editor.
Instance in_call_instance;
// The timer's meter read and the offer of a click on a knob.
constexpr const char* aax_own_gestures = "mc";
constexpr const char* aax_host_behaviours = "ou";
// Host behaviour 'o': a second instance whose view size and value the host
// asks for, and a third whose view container a thread of the host takes
// away; host behaviour 'u': the module, unloaded in the call.
Module in_call_module;
Instance in_call_second, in_call_third;
HWND in_call_windows[2] = {};

int close_in_call_child(int row) {
  crash_ends_the_process();
  Module& m = in_call_module;
  if (!m.load() || !fault_on_freed_memory(m.dll)) return 2;
  const HMODULE dll = m.dll;
  CloseInCall& host = close_in_call();
  host.row = close_in_call_cases(true, aax_own_gestures, aax_host_behaviours).at(static_cast<size_t>(row));
  host.left = 0;
  host.close = [](bool delete_effect) {
    in_call_instance.gui->SetViewContainer(nullptr);
    close_in_call().editor_closed = true;
    if (delete_effect) in_call_instance.destroy();
    if (close_in_call().row.host == 'u') in_call_module.unload();
  };
  if (host.row.host == 'o') {
    Instance* others[2] = {&in_call_second, &in_call_third};
    for (int i = 0; i < 2; ++i) {
      if (!others[i]->make(m)) return 2;
      others[i]->quiet();
      in_call_windows[i] = make_host_window(800, 400);
      others[i]->open(in_call_windows[i]);
    }
    host.third_panel = panel_window(in_call_windows[1]);
    host.ask_other = [] {
      AAX_Point size{};
      in_call_second.gui->GetViewSize(&size);
      double v = 0.0;
      in_call_second.plugin_params->GetParameterNormalizedValue("GainL", &v);
    };
    host.close_third = [] { in_call_third.gui->SetViewContainer(nullptr); };
  }
  if (!in_call_instance.make(m)) return 2;
  int result = run_close_in_call(
      [](HWND window) {
        in_call_instance.open(window);
        return panel_window(window);
      },
      [] { in_call_instance.destroy(); });
  in_call_second.destroy();
  in_call_third.destroy();
  for (HWND w : in_call_windows)
    if (w != nullptr) DestroyWindow(w);
  // Unloaded by the host in the call, the module leaves once its windows went.
  if (host.row.host == 'u' && !module_goes(dll)) result += 160;
  m.unload();
  return result;
}

// The host closes the editor, and maybe deletes it and the effect, on the
// panel's own thread from inside a call the panel's input makes.
void closed_from_inside_a_parameter_call() {
  check_close_in_call_cases("--close-in-call-child", std::string("\"") + dll_path + "\"", true, aax_own_gestures,
                            aax_host_behaviours);
}

// ---- The host acts inside a call an entry of the editor makes -----------------------------

// The editor object's entries that call the host, each with the calls it
// makes (the kinds of host_call, with their ordinal within the entry): the
// host acts inside the first of them, or another of the list. The table
// below is made from this list, so an entry added here is in every row.
struct EditorEntry {
  const char* name;
  std::vector<std::pair<char, int>> calls;
};
const std::vector<EditorEntry>& editor_entries() {
  static const std::vector<EditorEntry> entries = {
      // The container offered: its type and window, the ten values, the two
      // meters, then the parameter list and every value again.
      {"SetViewContainer", {{'t', 1}, {'p', 1}, {'v', 1}, {'v', 10}, {'m', 1}, {'n', 1}, {'i', 1}, {'v', 11}}},
      {"ParameterUpdated In", {{'v', 1}}},
      {"ParameterUpdated GainL", {{'v', 1}}},
  };
  return entries;
}

// What the host does inside the call: '-' nothing, 'c' takes the container
// away, 'u' uninitializes the editor, 'd' deletes it (container away,
// Uninitialize, delete), 'e' deletes the editor and the effect's parameter
// object; on its own thread ('g') or a worker it waits for ('w').
struct EntryCase {
  int entry;
  char call;
  int nth;
  char action;
  char thread;
};

std::vector<EntryCase> entry_cases() {
  std::vector<EntryCase> cases;
  const std::vector<EditorEntry>& entries = editor_entries();
  for (int e = 0; e < static_cast<int>(entries.size()); ++e)
    for (const auto& [call, nth] : entries[size_t(e)].calls) {
      cases.push_back({e, call, nth, '-', 'g'});
      // A worker's close of the container and its deletion of the editor
      // stand for the rest (each child process costs seconds under Wine).
      for (char action : {'c', 'u', 'd', 'e'})
        for (char thread : {'g', 'w'})
          if (thread == 'g' || action == 'c' || action == 'd') cases.push_back({e, call, nth, action, thread});
    }
  return cases;
}

// The host's side of one case: it counts the calls of the entry by kind and
// acts in the chosen one; every call after its action came back is late.
struct EntryHost {
  EntryCase row{};
  bool armed = false;
  std::atomic<bool> acted{false};
  bool hung = false;
  std::atomic<int> late{0};
  int counts[128] = {};
  void (*act)(char action) = nullptr;
  HANDLE worker = nullptr;

  static DWORD WINAPI act_on_worker(LPVOID p) {
    auto* self = static_cast<EntryHost*>(p);
    self->act(self->row.action);
    self->acted = true;
    return 0;
  }
  void called(char kind) {
    if (acted) {
      late.fetch_add(1);
      return;
    }
    if (!armed || ++counts[kind & 127] != row.nth || kind != row.call || row.action == '-') return;
    armed = false;
    if (row.thread == 'g') {
      act(row.action);
      acted = true;
      return;
    }
    worker = CreateThread(nullptr, 0, act_on_worker, this, 0, nullptr);
    if (worker != nullptr && WaitForSingleObject(worker, 4000) != WAIT_OBJECT_0) hung = true;
  }
};

EntryHost& entry_host() {
  static EntryHost host;
  return host;
}

void host_call(char kind) { entry_host().called(kind); }

Module entry_module;
Instance entry_instance;

// The child of one case: 0 when the entry came back, no call reached the
// host after the host's action, no panel window stayed where the host closed
// and the module left the process once the host freed it; a use of freed
// memory crashes it (code 98).
int entry_child(int row) {
  crash_ends_the_process();
  Module& m = entry_module;
  if (!m.load() || !fault_on_freed_memory(m.dll)) return 2;
  const HMODULE dll = m.dll;
  Instance& in = entry_instance;
  if (!in.make(m)) return 2;
  in.quiet();
  EntryHost& host = entry_host();
  host.row = entry_cases().at(static_cast<size_t>(row));
  host.act = [](char action) {
    Instance& i = entry_instance;
    if (action == 'c' || action == 'd' || action == 'e') i.gui->SetViewContainer(nullptr);
    if (action == 'u' || action == 'd' || action == 'e') i.gui->Uninitialize();
    if (action == 'd' || action == 'e') {
      delete i.gui;
      i.gui = nullptr;
    }
    if (action == 'e') i.destroy();
  };
  HWND window = make_host_window(800, 400);
  const std::string entry = editor_entries().at(size_t(host.row.entry)).name;
  if (entry != "SetViewContainer") {
    in.open(window);
    if (panel_window(window) == nullptr) return 3;
    pump_for(50);
  }
  host.armed = true;
  if (entry == "SetViewContainer")
    in.open(window);
  else
    in.gui->ParameterUpdated(entry.substr(entry.find(' ') + 1).c_str());
  host.armed = false;
  int result = 0;
  if (host.worker != nullptr) {
    if (WaitForSingleObject(host.worker, 30000) != WAIT_OBJECT_0) result += 40;
    CloseHandle(host.worker);
  }
  // The panel's timer runs on while it is open (a closed one would read the
  // meters: late calls); a closed panel's window goes once its thread gets
  // to it.
  const bool closes = host.row.action != '-';
  for (const DWORD start = GetTickCount(); GetTickCount() - start < (closes ? 10000u : 200u);) {
    pump_for(10);
    if (closes && panel_window(window) == nullptr && GetTickCount() - start > 200) break;
  }
  if (closes && panel_window(window) != nullptr) {
    std::printf("  the panel stayed after the host closed it\n");
    result += 20;
  }
  if (!closes && panel_window(window) == nullptr) result += 30;
  if (host.late != 0) std::printf("  %d host calls after the host's action\n", host.late.load());
  result += host.late;
  if (host.hung) result += 40;
  host.act = nullptr;
  host.acted = false;
  in.destroy();
  DestroyWindow(window);
  m.unload();
  if (!module_goes(dll)) {
    std::printf("  the module stayed after FreeLibrary\n");
    result += 160;
  }
  return result;
}

// The host closes, uninitializes or deletes the editor (and the effect)
// inside each call each entry of the editor makes, on its own thread or a
// worker's: the entry comes back without touching what went, calls the host
// no more, leaves no panel and the module can go.
void host_acts_inside_the_editors_entries() {
  const std::vector<EntryCase> cases = entry_cases();
  std::printf("  %d cases\n", int(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    const long code = run_self("--entry-child " + std::to_string(i) + " \"" + dll_path + "\"", 90000);
    if (code != 0) {
      const EntryCase& c = cases[i];
      std::printf("  %s, in call %c #%d, host action %c on %s: the child ended with %ld (-1: it hung)\n",
                  editor_entries()[size_t(c.entry)].name, c.call, c.nth, c.action,
                  c.thread == 'g' ? "its own thread" : "a waited worker", code);
    }
    CHECK_EQ(code, 0);
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--exit-child") == 0) {
    dll_path = argv[3];
    return exit_child(argv[2], open_and_press_a_knob);
  }
  if (argc == 4 && std::strcmp(argv[1], "--entry-child") == 0) {
    dll_path = argv[3];
    return entry_child(std::atoi(argv[2]));
  }
  // The table of the editor's entries, a test of its own.
  if (argc == 3 && std::strcmp(argv[1], "--entries") == 0) {
    dll_path = argv[2];
    RUN(host_acts_inside_the_editors_entries);
    std::printf("%d failure(s)\n", win_check_failures());
    return win_check_failures() == 0 ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "--close-in-call-child") == 0) {
    dll_path = argv[3];
    return close_in_call_child(std::atoi(argv[2]));
  }
  if (argc < 3) {
    std::printf("usage: aax_host_test <QuillmarKD19.dll> <golden panel>\n");
    return 2;
  }
  dll_path = argv[1];
  golden_path = argv[2];
  RUN(module_registers_and_counts_its_editors);
  RUN(panel_shows_host_values_and_meters);
  RUN(mouse_edits_reach_the_host);
  RUN(host_window_destroyed_under_an_open_panel);
  RUN(module_leaves_after_a_panel_painted);
  RUN(two_copies_from_two_folders);
  RUN(capture_lost_mid_drag_releases_the_touch);
  RUN(drops_and_gui_objects);
  RUN(process_exit_with_an_open_panel);
  RUN(closed_from_inside_a_parameter_call);
  std::printf("%d failure(s)\n", win_check_failures());
  return win_check_failures() == 0 ? 0 : 1;
}
