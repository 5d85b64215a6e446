// A small VST2 host for KD19.dll: loads the module, makes the effect through
// VSTPluginMain, processes audio, opens the editor in a window of its own,
// reads the editor window's pixels back and compares the panel with the
// composed-panel golden image, drags a knob and turns a wheel with window
// messages and checks what the host callback saw, closes and reopens the
// editor, and unloads and reloads the module. Then the ways hosts really
// treat a module: ending the process with a thread inside the panel's
// window procedure, unloading it after a panel painted, two copies from two
// folders, the mouse capture taken away mid-drag, a file dropped on the
// panel, programs selected from another thread, and GDI and USER objects
// over many openings.
//   vst2_host_test <KD19.dll> <golden panel as GdkPixdata>
//   vst2_host_test --exit-child <self|other> <KD19.dll>   (the process-exit child)
//   vst2_host_test --dpi-child <dpi> <KD19.dll> <golden>   (the editor at that screen scale)
//   vst2_host_test --unload-child <KD19.dll>   (unloading while a thread is in the panel)
//   vst2_host_test --late-return-child <KD19.dll>   (a host callback returning after the unload)
//   vst2_host_test --close-race-child <KD19.dll>   (editors closed by a worker while their thread runs)
//   vst2_host_test --close-in-call-child <case> <KD19.dll>   (closed from inside an edit call)
//   vst2_host_test --unload-in-call-child <g|w> <KD19.dll>   (unloaded from inside an edit call)
//   vst2_host_test --entry-close-child <call> <e|f> <g|w> <KD19.dll>   (closed inside a call of an entry)
//   vst2_host_test --fp-child <environment> <KD19.dll>   (every entry in a host's FP environment)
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

#include "aeffect.h"
#include "vst2_entry_table.h"
#include "vst2_fp_walk.h"
#include "win_check.h"
#include "win_host_scenarios.h"
#include "win_pixels.h"

namespace {

const char* dll_path = nullptr;
const char* golden_path = nullptr;

struct HostEvent {
  int opcode, index;
  float value;
  AEffect* effect;
};
std::vector<HostEvent> host_events;

VstIntPtr KD19_VST_CALL host_callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    case audioMasterSizeWindow:
      host_events.push_back({opcode, index, opt, effect});
      if (opcode == audioMasterBeginEdit) gesture_opened();
      return 1;
    default:
      return 0;
  }
}

struct Module {
  HMODULE dll = nullptr;
  AEffect* fx = nullptr;

  bool load(const char* path = dll_path) {
    dll = LoadLibraryA(path);
    if (dll == nullptr) return false;
    auto entry = reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(GetProcAddress(dll, "VSTPluginMain")));
    if (entry == nullptr) return false;
    fx = entry(host_callback);
    return fx != nullptr;
  }
  VstIntPtr call(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return fx->dispatcher(fx, opcode, index, value, ptr, opt);
  }
  void unload() {
    if (fx != nullptr) call(effClose);
    fx = nullptr;
    if (dll != nullptr) FreeLibrary(dll);
    dll = nullptr;
  }
};

HWND editor_window(HWND host) { return FindWindowExA(host, nullptr, "719F7B6E4DC8-UI", nullptr); }

int count(int opcode, int index, AEffect* effect = nullptr) {
  int n = 0;
  for (const HostEvent& e : host_events)
    n += e.opcode == opcode && e.index == index && (effect == nullptr || e.effect == effect);
  return n;
}

// The left input-gain and left threshold knobs in the window (the panel is
// 20 pixels in, its image 18 rows down).
constexpr int gain_l_x = 20 + 375, gain_l_y = 18 + 100, thresh_l_x = 20 + 500, thresh_l_y = 18 + 100;

// A left-button drag by window messages: press at (x, y), `steps` moves by
// (0, dy) with the button held, release.
void drag(HWND ed, int x, int y, int steps, int dy) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  SendMessageA(ed, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  keys[VK_LBUTTON] = 0x80;
  SetKeyboardState(keys);
  for (int step = 1; step <= steps; ++step) SendMessageA(ed, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y + dy * step));
  keys[VK_LBUTTON] = 0;
  SetKeyboardState(keys);
  SendMessageA(ed, WM_LBUTTONUP, 0, MAKELPARAM(x, y + dy * steps));
}

void effect_loads_and_processes_audio() {
  Module m;
  CHECK(m.load());
  if (m.fx == nullptr) return;
  CHECK_EQ(m.fx->magic, kEffectMagic);
  CHECK_EQ(m.fx->numParams, 11);
  CHECK_EQ(m.fx->numPrograms, 9);
  CHECK((m.fx->flags & effFlagsHasEditor) != 0);
  m.call(effOpen);
  m.call(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  m.call(effMainsChanged, 0, 1);
  CHECK(m.fx->getParameter(m.fx, 9) == 1.0f);

  std::vector<float> in(480), outl(480), outr(480);
  float peak = 0.0f;
  bool finite = true;
  for (int block = 0; block < 50; ++block) {
    for (int k = 0; k < 480; ++k) in[k] = 0.5f * std::sin(2.0f * 3.14159265f * 1000.0f * (block * 480 + k) / 48000.0f);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {outl.data(), outr.data()};
    m.fx->processReplacing(m.fx, ins, outs, 480);
    for (int k = 0; k < 480; ++k) {
      finite = finite && std::isfinite(outl[k]) && std::isfinite(outr[k]);
      peak = std::max(peak, std::fabs(outl[k]));
    }
  }
  CHECK(finite);
  CHECK(peak > 0.01f);
  char name[64] = {};
  m.call(effGetEffectName, 0, 0, name);
  CHECK(std::strcmp(name, "KD19") == 0);

  // Older hosts look for the entry under the name `main`.
  auto legacy = reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(GetProcAddress(m.dll, "main")));
  CHECK(legacy != nullptr);
  if (legacy != nullptr) {
    AEffect* second = legacy(host_callback);
    CHECK(second != nullptr && second != m.fx && second->magic == kEffectMagic);
    if (second != nullptr) second->dispatcher(second, effClose, 0, 0, nullptr, 0.0f);
  }
  m.unload();
}

void editor_shows_the_panel_and_takes_a_drag() {
  Golden golden;
  CHECK(read_golden(golden_path, &golden));
  Module m;
  CHECK(m.load());
  if (m.fx == nullptr) return;
  m.call(effOpen);
  HWND host = make_host_window(800, 400);
  CHECK(host != nullptr);

  ERect* rect = nullptr;
  m.call(effEditGetRect, 0, 0, &rect);
  CHECK(rect != nullptr);
  if (rect == nullptr) return;
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  CHECK_EQ(w, 702);
  CHECK_EQ(h, 364);
  m.call(effEditOpen, 0, 0, host);
  HWND ed = editor_window(host);
  CHECK(ed != nullptr && IsWindowVisible(ed));
  if (ed == nullptr) return;
  RECT client;
  GetClientRect(ed, &client);
  CHECK_EQ(client.right, 702);
  CHECK_EQ(client.bottom, 364);
  pump_for(400);

  std::vector<unsigned> img = grab_window(ed, w, h);
  int worst = 0;
  const int differing = panel_differences(img, w, 20, golden, &worst);
  if (differing != 0) std::printf("  %d panel pixels differ from the golden image, by up to %d\n", differing, worst);
  CHECK_EQ(differing, 0);
  // Background: a dark grey dot every 8 pixels left of the panel, the grip's
  // corner dot, and the last row the copy never writes.
  CHECK_EQ(img[0], 0x202020u);
  CHECK_EQ(img[1], 0u);
  CHECK_EQ(img[size_t(362) * w + 700], 0xC58E00u);

  // Drag the left input-gain knob (centre (375, 100) below the 18-row strip) up.
  host_events.clear();
  const int kx = 20 + 375, ky = 18 + 100;
  const float before = m.fx->getParameter(m.fx, 2);
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  SendMessageA(ed, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(kx, ky));
  keys[VK_LBUTTON] = 0x80;
  SetKeyboardState(keys);
  for (int step = 1; step <= 20; ++step) SendMessageA(ed, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(kx, ky - 4 * step));
  keys[VK_LBUTTON] = 0;
  SetKeyboardState(keys);
  SendMessageA(ed, WM_LBUTTONUP, 0, MAKELPARAM(kx, ky - 80));
  const float after = m.fx->getParameter(m.fx, 2);
  CHECK(after > before + 0.1f);
  CHECK_EQ(count(audioMasterBeginEdit, 2), 1);
  CHECK(count(audioMasterAutomate, 2) >= 5);
  // A release ends the edits of all ten parameters.
  CHECK_EQ(count(audioMasterEndEdit, 2), 1);
  CHECK_EQ(count(audioMasterEndEdit, 9), 1);
  bool ordered = !host_events.empty() && host_events.front().opcode == audioMasterBeginEdit;
  for (const HostEvent& e : host_events)
    if (e.opcode == audioMasterAutomate && e.index == 2) ordered = ordered && e.value > before;
  CHECK(ordered);
  pump_for(300);
  std::vector<unsigned> dragged = grab_window(ed, w, h);
  int knob_changed = 0;
  for (int y = ky - 40; y < ky + 40; ++y)
    for (int x = kx - 40; x < kx + 40; ++x) knob_changed += dragged[size_t(y) * w + x] != img[size_t(y) * w + x];
  CHECK(knob_changed > 50);

  // A wheel notch away from the user over the left threshold knob: begin,
  // one step up, end, in that order.
  host_events.clear();
  POINT screen = {20 + 500, 18 + 100};
  ClientToScreen(ed, &screen);
  SetCursorPos(screen.x, screen.y);
  const float threshold = m.fx->getParameter(m.fx, 4);
  SendMessageA(ed, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(screen.x, screen.y));
  CHECK(m.fx->getParameter(m.fx, 4) > threshold);
  CHECK(host_events.size() >= 3 && host_events[0].opcode == audioMasterBeginEdit && host_events[0].index == 4 &&
        host_events[1].opcode == audioMasterAutomate && host_events[1].index == 4 &&
        host_events[2].opcode == audioMasterEndEdit && host_events[2].index == 4);

  // A value from the host reaches the panel at the next timer tick.
  m.fx->setParameter(m.fx, 8, 0.0f);
  pump_for(300);
  std::vector<unsigned> mode = grab_window(ed, w, h);
  int mode_changed = 0;
  for (int y = 18 + 180 - 30; y < 18 + 180 + 30; ++y)
    for (int x = 20 + 600 - 30; x < 20 + 600 + 30; ++x)
      mode_changed += mode[size_t(y) * w + x] != dragged[size_t(y) * w + x];
  CHECK(mode_changed > 20);

  // Program-up: the first press only shows the current program's name, the
  // second steps to the next program.
  auto click = [ed](int x, int y) {
    SendMessageA(ed, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(ed, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  };
  CHECK_EQ(m.call(effGetProgram), 0);
  click(20 + 644, 9);
  CHECK_EQ(m.call(effGetProgram), 0);
  click(20 + 644, 9);
  CHECK_EQ(m.call(effGetProgram), 1);
  click(20 + 610, 9);
  CHECK_EQ(m.call(effGetProgram), 0);

  // The host's bypass paints the panel grey at the next tick, and in colour again after.
  const size_t probe = size_t(18 + 300) * w + 20 + 300;
  const unsigned colour = grab_window(ed, w, h)[probe];
  m.call(effSetBypass, 0, 1);
  pump_for(300);
  const unsigned grey = grab_window(ed, w, h)[probe];
  CHECK(((grey >> 16) & 255) == ((grey >> 8) & 255) && (grey & 255) == ((grey >> 8) & 255));
  CHECK(grey != colour);
  m.call(effSetBypass, 0, 0);
  pump_for(300);
  CHECK_EQ(grab_window(ed, w, h)[probe], colour);

  // Dragging the corner grip right and down grows the editor, its host window
  // and the size parameter; a double click on the empty panel shrinks it back.
  host_events.clear();
  RECT host_before;
  GetWindowRect(host, &host_before);
  SendMessageA(ed, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(w - 5, h - 5));
  keys[VK_LBUTTON] = 0x80;
  SetKeyboardState(keys);
  for (int step = 1; step <= 10; ++step)
    SendMessageA(ed, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(w - 5 + 10 * step, h - 5 + 10 * step));
  keys[VK_LBUTTON] = 0;
  SetKeyboardState(keys);
  SendMessageA(ed, WM_LBUTTONUP, 0, MAKELPARAM(w + 95, h + 95));
  const float grown = m.fx->getParameter(m.fx, 10);
  CHECK(grown > 0.1f && grown < 1.0f);
  CHECK(count(audioMasterAutomate, 10) >= 3);
  GetClientRect(ed, &client);
  CHECK(client.right > 702 && client.bottom > 364);
  CHECK(count(audioMasterSizeWindow, client.right) >= 1);
  RECT host_after;
  GetWindowRect(host, &host_after);
  CHECK_EQ(host_after.right - host_after.left - (host_before.right - host_before.left), client.right - 702);
  SendMessageA(ed, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 200));
  SendMessageA(ed, WM_LBUTTONUP, 0, MAKELPARAM(10, 200));
  CHECK(m.fx->getParameter(m.fx, 10) == 0.0f);
  GetClientRect(ed, &client);
  CHECK(client.right == 702 && client.bottom == 364);
  pump_for(200);

  // Close and reopen: the same window class and slot, the panel again.
  for (int round = 0; round < 5; ++round) {
    m.call(effEditClose);
    CHECK(!IsWindow(ed));
    m.call(effEditOpen, 0, 0, host);
    ed = editor_window(host);
    CHECK(ed != nullptr);
    if (ed == nullptr) break;
    pump_for(150);
  }
  if (ed != nullptr) {
    std::vector<unsigned> again = grab_window(ed, w, h);
    CHECK_EQ(again[size_t(362) * w + 700], 0xC58E00u);
    int same = 0;
    for (int y = ky - 40; y < ky + 40; ++y)
      for (int x = kx - 40; x < kx + 40; ++x) same += again[size_t(y) * w + x] == dragged[size_t(y) * w + x];
    CHECK(same > 80 * 80 - 20);
  }

  // The host destroys its window with the editor open; closing afterwards is harmless.
  DestroyWindow(host);
  CHECK(!IsWindow(ed));
  m.call(effEditClose);
  m.unload();
}

// The host destroys its window under an open editor and only then closes
// the editor. Meanwhile a second effect's editor may have taken the freed
// window slot: the late close must leave that panel alone, and the first
// editor must open again.
void a_late_close_leaves_other_panels_alone() {
  Module a, b;
  CHECK(a.load());
  CHECK(b.load());
  if (a.fx == nullptr || b.fx == nullptr) return;
  a.call(effOpen);
  b.call(effOpen);
  HWND host_a = make_host_window(800, 400);
  a.call(effEditOpen, 0, 0, host_a);
  CHECK(editor_window(host_a) != nullptr);
  pump_for(50);
  DestroyWindow(host_a);

  HWND host_b = make_host_window(800, 400);
  b.call(effEditOpen, 0, 0, host_b);
  HWND panel_b = editor_window(host_b);
  CHECK(panel_b != nullptr);
  a.call(effEditClose);
  pump_for(50);
  CHECK(IsWindow(panel_b));
  CHECK(editor_window(host_b) == panel_b);

  HWND host_a2 = make_host_window(800, 400);
  a.call(effEditOpen, 0, 0, host_a2);
  CHECK(editor_window(host_a2) != nullptr);
  CHECK(IsWindow(panel_b));
  pump_for(50);
  a.call(effEditClose);
  b.call(effEditClose);
  CHECK(!IsWindow(panel_b));
  a.unload();
  b.unload();
  DestroyWindow(host_a2);
  DestroyWindow(host_b);
}

// A module with one effect whose editor is open in a host window of its own.
struct OpenEditor {
  Module m;
  HWND host = nullptr, ed = nullptr;

  bool open(const char* path = dll_path) {
    if (!m.load(path)) return false;
    m.call(effOpen);
    host = make_host_window(800, 400);
    m.call(effEditOpen, 0, 0, host);
    ed = editor_window(host);
    return ed != nullptr;
  }
  float value(int index) { return m.fx->getParameter(m.fx, index); }
  void close() {
    if (m.fx != nullptr) m.call(effEditClose);
    m.unload();
    if (host != nullptr) DestroyWindow(host);
    host = ed = nullptr;
  }
};

// Unloaded after its panel painted, the module leaves the process (nothing
// may keep a reference on it), and loads again.
void module_reloads() {
  for (int round = 0; round < 2; ++round) {
    OpenEditor e;
    CHECK(e.open());
    pump_for(300);
    // Painted: the resize grip's corner dot of the background.
    if (e.ed != nullptr) CHECK_EQ(grab_window(e.ed, 702, 364)[size_t(362) * 702 + 700], 0xC58E00u);
    const HMODULE image = e.m.dll;
    e.close();
    CHECK(image != nullptr && module_goes(image));
    CHECK(GetModuleHandleA("KD19.dll") == nullptr);
  }
}

// Two copies of the module from two folders, each with an open panel: each
// draws its own panel and reports its own edits.
void two_copies_from_two_folders() {
  Golden golden;
  CHECK(read_golden(golden_path, &golden));
  const std::string paths[2] = {copy_into_folder(dll_path, "a"), copy_into_folder(dll_path, "b")};
  OpenEditor e[2];
  for (int i = 0; i < 2; ++i) CHECK(e[i].open(paths[i].c_str()));
  if (e[0].ed == nullptr || e[1].ed == nullptr) return;
  CHECK(e[0].m.dll != e[1].m.dll);
  pump_for(400);
  for (int i = 0; i < 2; ++i) {
    // Each window is of its own module's class.
    CHECK(reinterpret_cast<HMODULE>(GetClassLongPtrA(e[i].ed, GCLP_HMODULE)) == e[i].m.dll);
    int worst = 0;
    const int differing = panel_differences(grab_window(e[i].ed, 702, 364), 702, 20, golden, &worst);
    if (differing != 0) std::printf("  copy %d: %d panel pixels differ, by up to %d\n", i, differing, worst);
    CHECK_EQ(differing, 0);
  }
  for (int i = 0; i < 2; ++i) {
    host_events.clear();
    const float before = e[i].value(2);
    drag(e[i].ed, gain_l_x, gain_l_y, 10, -4);
    CHECK(e[i].value(2) > before + 0.05f);
    CHECK_EQ(count(audioMasterBeginEdit, 2, e[i].m.fx), 1);
    CHECK_EQ(count(audioMasterBeginEdit, 2, e[1 - i].m.fx), 0);
  }
  for (int i = 0; i < 2; ++i) {
    const HMODULE image = e[i].m.dll;
    e[i].close();
    CHECK(module_goes(image));
    remove_copy(paths[i]);
  }
}

// Another window takes the mouse capture while a knob is held: the knob's
// edit ends there, and a later drag of another knob moves only that one.
// A dialog's WM_CANCELMODE ends the edit the same way.
void capture_lost_mid_drag_ends_the_edit() {
  OpenEditor e;
  CHECK(e.open());
  HWND other = make_host_window(100, 100);
  if (e.ed != nullptr) {
    pump_for(100);
    host_events.clear();
    SendMessageA(e.ed, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(gain_l_x, gain_l_y));
    CHECK(GetCapture() == e.ed);
    SetCapture(other);
    CHECK(GetCapture() == other);
    CHECK_EQ(count(audioMasterBeginEdit, 2), 1);
    CHECK_EQ(count(audioMasterEndEdit, 2), 1);
    const float gain = e.value(2), threshold = e.value(4);
    ReleaseCapture();
    host_events.clear();
    drag(e.ed, thresh_l_x, thresh_l_y, 10, -4);
    CHECK(e.value(4) > threshold + 0.05f);
    CHECK(e.value(2) == gain);
    CHECK_EQ(count(audioMasterAutomate, 2), 0);
    CHECK_EQ(count(audioMasterBeginEdit, 4), 1);
    CHECK_EQ(count(audioMasterEndEdit, 4), 1);

    host_events.clear();
    SendMessageA(e.ed, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(gain_l_x, gain_l_y));
    SendMessageA(e.ed, WM_CANCELMODE, 0, 0);
    CHECK_EQ(count(audioMasterEndEdit, 2), 1);
    CHECK(GetCapture() != e.ed);
    // The button-up that may still come opens nothing.
    SendMessageA(e.ed, WM_LBUTTONUP, 0, MAKELPARAM(gain_l_x, gain_l_y));
    CHECK_EQ(count(audioMasterBeginEdit, 2), 1);
  }
  e.close();
  DestroyWindow(other);
}

// A file dropped on the panel, and GDI and USER objects over 40 openings.
void drops_and_gui_objects() {
  Module m;
  CHECK(m.load());
  if (m.fx == nullptr) return;
  m.call(effOpen);
  HWND host = make_host_window(800, 400);
  check_drops_and_gui_objects_over_openings(
      m.dll,
      [&] {
        m.call(effEditOpen, 0, 0, host);
        return editor_window(host);
      },
      [&] { m.call(effEditClose); }, pump_for);
  CHECK(gui_hooks::live().timers.empty());
  m.unload();
  DestroyWindow(host);
}

// A host selects programs on another thread while the panel's timer runs:
// the banner then shows the same name as after a selection on the panel's
// own thread.
void programs_from_another_thread() {
  OpenEditor e;
  CHECK(e.open());
  if (e.ed == nullptr) return;
  pump_for(100);
  auto banner = [&e]() {
    std::vector<unsigned> all = grab_window(e.ed, 702, 364);
    return std::vector<unsigned>(all.begin() + 20, all.begin() + size_t(18) * 702);
  };
  // The timer shows a selected program's name at its next tick.
  auto next_banner = [&banner](const std::vector<unsigned>& old) {
    std::vector<unsigned> now = banner();
    for (const DWORD start = GetTickCount(); now == old && GetTickCount() - start < 30000; now = banner()) pump_for(20);
    return now;
  };
  const std::vector<unsigned> caption = banner();
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        Module* m = static_cast<Module*>(p);
        for (int i = 0; i < 300; ++i) m->call(effSetProgram, 0, i % 2 == 0 ? 3 : 5);
        return 0;
      },
      &e.m, 0, nullptr);
  const DWORD start = GetTickCount();
  while (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT && GetTickCount() - start < 60000) pump_for(10);
  CloseHandle(thread);
  CHECK_EQ(e.m.call(effGetProgram), 5);
  pump_for(100);
  const std::vector<unsigned> from_thread = next_banner(caption);
  e.m.call(effSetProgram, 0, 3);
  const std::vector<unsigned> other = next_banner(from_thread);
  CHECK(other != from_thread);
  e.m.call(effSetProgram, 0, 5);
  CHECK(next_banner(other) == from_thread);
  e.close();
}

// At the screen's scale d (the child's dpi / 96) the editor asks for the
// smallest window of that scale and shows the whole panel magnified by d in
// its middle: the panel's pixels are the golden image's under the
// magnification.
int editor_at_screen_scale(int dpi) {
  SetProcessDPIAware();
  const float d = dpi / 96.0f;
  const int w = static_cast<int>(702 * d + 0.5f), h = static_cast<int>(364 * d + 0.5f);
  Golden golden;
  CHECK(read_golden(golden_path, &golden));
  Module m;
  CHECK(m.load());
  if (m.fx == nullptr) return win_check_failures();
  m.call(effOpen);
  ERect* rect = nullptr;
  m.call(effEditGetRect, 0, 0, &rect);
  CHECK(rect != nullptr && rect->right - rect->left == w && rect->bottom - rect->top == h);
  HWND host = make_host_window(w + 40, h + 40);
  m.call(effEditOpen, 0, 0, host);
  HWND ed = editor_window(host);
  CHECK(ed != nullptr);
  if (ed != nullptr) {
    check_panel_at_screen_scale(ed, dpi, golden);
    m.call(effEditClose);
  }
  m.unload();
  DestroyWindow(host);
  return win_check_failures();
}

void editors_at_screen_scales() { check_at_screen_scales(std::string("\"") + dll_path + "\" \"" + golden_path + "\""); }

// The program buttons look as they did at opening after they were pressed
// and released (the panel's strip shows through their edges).
void program_buttons_look_the_same_after_presses() {
  OpenEditor e;
  CHECK(e.open());
  if (e.ed == nullptr) return;
  pump_for(300);
  auto buttons = [&e]() {
    const std::vector<unsigned> all = grab_window(e.ed, 702, 364);
    std::vector<unsigned> out;
    for (int y = 0; y < 30; ++y)
      for (int x = 20 + 600; x < 20 + 662; ++x) out.push_back(all[size_t(y) * 702 + x]);
    return out;
  };
  const std::vector<unsigned> opening = buttons();
  for (int x : {20 + 610 + 16, 20 + 644 + 8})
    for (int press = 0; press < 2; ++press) {
      SendMessageA(e.ed, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 9 + 8));
      SendMessageA(e.ed, WM_LBUTTONUP, 0, MAKELPARAM(x, 9 + 8));
    }
  pump_for(300);
  CHECK(buttons() == opening);
  e.close();
}

// Runs `f` on a thread of its own and waits for it.
template <class F>
void on_another_thread(F f) {
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        (*static_cast<F*>(p))();
        return 0;
      },
      &f, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

// A host closes the editor on a thread that does not own its window: the
// window goes once its own thread dispatches messages, and a reopened
// editor is the only panel. Then the effect is closed off that thread with
// the panel open and the module unloaded, on this thread or on the other:
// the host's windows keep getting messages without reaching the module.
void closed_from_another_thread() {
  OpenEditor e;
  CHECK(e.open());
  if (e.ed == nullptr) return;
  pump_for(200);
  HWND first = e.ed;
  on_another_thread([&e] { e.m.call(effEditClose); });
  pump_for(300);
  CHECK(!IsWindow(first));
  e.m.call(effEditOpen, 0, 0, e.host);
  int panels = 0;
  for (HWND w = editor_window(e.host); w != nullptr; w = FindWindowExA(e.host, w, "719F7B6E4DC8-UI", nullptr)) ++panels;
  CHECK_EQ(panels, 1);
  e.close();

  for (bool unload_there : {false, true}) {
    OpenEditor o;
    CHECK(o.open());
    if (o.ed == nullptr) return;
    pump_for(200);
    const HMODULE image = o.m.dll;
    on_another_thread([&o, unload_there] {
      o.m.call(effClose);
      o.m.fx = nullptr;
      if (unload_there) o.m.unload();
    });
    o.m.unload();
    pump_for(300);
    CHECK(!IsWindow(o.ed));
    CHECK(module_goes(image));
    RedrawWindow(o.host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump_for(100);
    o.close();
  }
}

// The child of the unloading test: a second thread opens a panel and presses
// a knob; inside the window procedure the host's callback waits until this
// thread is unloading the module and then needs the loader lock itself
// (LoadLibraryA). The unloading must come back all the same.
HANDLE unloading = nullptr;

void load_a_library_while_unloading() {
  SetEvent(gesture_reached());
  WaitForSingleObject(unloading, INFINITE);
  Sleep(300);
  LoadLibraryA("user32.dll");
  Sleep(INFINITE);  // never back into the unloaded module
}

// A second thread opens a panel and presses a knob; `hook` runs inside the
// host's callback of the edit that opens. The panel's editor once that
// callback has begun (its thread in `thread`), null when it never did.
OpenEditor* press_on_a_second_thread(gesture_hook hook, HANDLE* thread) {
  static OpenEditor e;
  gesture_reached() = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  on_gesture() = hook;
  *thread = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        if (!e.open()) return 1;
        pump_for(200);
        SendMessageA(e.ed, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(gain_l_x, gain_l_y));
        return 0;
      },
      nullptr, 0, nullptr);
  if (*thread == nullptr || WaitForSingleObject(gesture_reached(), 60000) != WAIT_OBJECT_0) return nullptr;
  return &e;
}

int unload_child() {
  unloading = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = nullptr;
  OpenEditor* e = press_on_a_second_thread(load_a_library_while_unloading, &thread);
  if (e == nullptr) return 4;
  SetEvent(unloading);
  FreeLibrary(e->m.dll);
  ExitProcess(exit_child_code);
}

void unloading_with_a_thread_in_the_window_procedure() {
  const long code = run_self(std::string("--unload-child \"") + dll_path + "\"", 90000);
  if (code != exit_child_code) std::printf("  the child ended with %ld (-1: it hung)\n", code);
  CHECK_EQ(code, exit_child_code);
}

// The child of the close race: 320 editors, each closed and its effect
// deleted by a worker while this thread runs the panel's timer and paints
// it with the meters moving; every eighth round this thread turns a knob
// first and holds in the edit's first host callback (CloseRace). 0 when
// every panel went, nothing reached the host from a closed effect, no
// callback began after the editor's close came back and nothing crashed
// (freed memory is poisoned).
VstIntPtr KD19_VST_CALL race_host(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  if (opcode == audioMasterVersion) return 2400;
  close_race().host_called(effect, opcode == audioMasterBeginEdit);
  return 1;
}

int close_race_child() {
  crash_ends_the_process();
  Module m;
  if (!m.load() || !poison_frees(m.dll)) return 2;
  auto entry = reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(GetProcAddress(m.dll, "VSTPluginMain")));
  m.call(effClose);
  HWND host = make_host_window(800, 400);
  CloseRace& race = close_race();
  race.watch(m.dll);
  AEffect* fx = nullptr;
  const int stayed = close_while_the_owner_runs(
      320,
      [&]() -> HWND {
        race.phase = 0;
        race.closed = nullptr;
        fx = entry(race_host);
        fx->dispatcher(fx, effOpen, 0, 0, nullptr, 0.0f);
        fx->dispatcher(fx, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        fx->dispatcher(fx, effMainsChanged, 0, 1, nullptr, 0.0f);
        fx->dispatcher(fx, effEditOpen, 0, 0, host, 0.0f);
        return editor_window(host);
      },
      [&](HWND panel, int round, int step) {
        if (round % 8 != 0 || step != 0) return;
        POINT knob = {gain_l_x, gain_l_y};
        ClientToScreen(panel, &knob);
        SetCursorPos(knob.x, knob.y);
        race.hold = true;
        SendMessageA(panel, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(knob.x, knob.y));
      },
      [&](DWORD deadline) {
        std::vector<float> in(256), out(256);
        float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {out.data(), out.data()};
        for (int block = 0; static_cast<LONG>(GetTickCount() - deadline) < 0; ++block) {
          // Loud and quiet in turn: the meters swing at every tick.
          std::fill(in.begin(), in.end(), (block / 4) % 2 ? 0.9f : 0.001f);
          fx->processReplacing(fx, ins, outs, 256);
          Sleep(1);
        }
        race.phase = 1;
        fx->dispatcher(fx, effEditClose, 0, 0, nullptr, 0.0f);
        race.editor_closed = true;
        fx->dispatcher(fx, effClose, 0, 0, nullptr, 0.0f);
        race.closed = fx;
        race.phase = 2;
      },
      POINT{gain_l_x, gain_l_y});
  DestroyWindow(host);
  FreeLibrary(m.dll);
  if (race.late != 0) std::printf("  %d host calls from closed effects\n", race.late.load());
  if (race.entered != 0) std::printf("  %d callbacks began after the close\n", race.entered.load());
  return stayed + (race.late != 0 ? 100 : 0) + (race.entered != 0 ? 1000 : 0);
}

// A host closes the editor and deletes the effect on a worker while the
// window's own thread keeps painting and ticking.
void closed_and_deleted_by_a_worker_while_the_panel_runs() {
  const long code = run_self(std::string("--close-race-child \"") + dll_path + "\"", 400000);
  if (code != 0) std::printf("  the child ended with %ld (-1: it hung)\n", code);
  CHECK_EQ(code, 0);
}

// The child of the late-return test: a second thread opens a panel and
// presses a knob; inside the window procedure the host's callback takes its
// time: it comes back only after this thread has unloaded the module (more
// than the 2 s an unloading module waits for a thread inside its window
// procedure). That thread then returns through the panel's code, which must
// still be there; the module goes once no thread is inside it. 7 when all
// went so, 5 when the module stayed; a crash ends the process otherwise.
HANDLE unload_returned = nullptr;

void return_after_the_unload() {
  SetEvent(gesture_reached());
  WaitForSingleObject(unload_returned, 60000);
}

int late_return_child() {
  unload_returned = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = nullptr;
  OpenEditor* e = press_on_a_second_thread(return_after_the_unload, &thread);
  if (e == nullptr) return 4;
  const HMODULE image = e->m.dll;
  FreeLibrary(image);
  SetEvent(unload_returned);
  if (WaitForSingleObject(thread, 60000) != WAIT_OBJECT_0) return 6;
  return module_goes(image) ? exit_child_code : 5;
}

void a_host_callback_returns_after_the_unload() {
  const long code = run_self(std::string("--late-return-child \"") + dll_path + "\"", 90000);
  if (code != exit_child_code) std::printf("  the child ended with %ld (-1: it hung)\n", code);
  CHECK_EQ(code, exit_child_code);
}

// The child of the unload-in-call test: inside the edit call of a wheel
// notch the host closes the editor and the effect and lets go of its only
// reference on the module, on the panel's thread ('g') or on a worker that
// it waits for there ('w'; no longer than 4 s: a close that waits for the
// callback is a hang, 40). The module's own hand-over of the reference its
// panel kept is made to finish before the window procedure can return (a
// thread-pool work item runs at once; a thread the module starts is waited
// for, up to 2 s): the module must still be there when the window procedure
// returns into it, and go once no thread is inside. 7 when all went so, 5
// when the module stayed; a return into unmapped code crashes the child.
HMODULE unload_in_call_dll = nullptr;
AEffect* unload_in_call_fx = nullptr;

char unload_in_call_closer = 'g';
bool unload_in_call_hung = false;

DWORD WINAPI unload_in_call_unload(LPVOID p) {
  auto* fx = static_cast<AEffect*>(p);
  fx->dispatcher(fx, effEditClose, 0, 0, nullptr, 0.0f);
  fx->dispatcher(fx, effClose, 0, 0, nullptr, 0.0f);
  FreeLibrary(unload_in_call_dll);
  return 0;
}

VstIntPtr KD19_VST_CALL unload_in_call_host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  if (opcode == audioMasterVersion) return 2400;
  if (opcode == audioMasterBeginEdit && unload_in_call_fx != nullptr) {
    AEffect* fx = unload_in_call_fx;
    unload_in_call_fx = nullptr;
    if (unload_in_call_closer == 'g') {
      unload_in_call_unload(fx);
    } else {
      HANDLE worker = CreateThread(nullptr, 0, unload_in_call_unload, fx, 0, nullptr);
      unload_in_call_hung = worker == nullptr || WaitForSingleObject(worker, 4000) != WAIT_OBJECT_0;
      if (worker != nullptr) CloseHandle(worker);
    }
  }
  return 1;
}

BOOL WINAPI work_item_at_once(LPTHREAD_START_ROUTINE routine, PVOID context, ULONG) {
  routine(context);
  return TRUE;
}

HANDLE WINAPI thread_waited_for(LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE routine,
                                PVOID context, DWORD flags, LPDWORD id) {
  HANDLE thread = CreateThread(security, stack, routine, context, flags, id);
  if (thread != nullptr) WaitForSingleObject(thread, 2000);
  return thread;
}

int unload_in_call_child() {
  crash_ends_the_process();
  unload_in_call_dll = LoadLibraryA(dll_path);
  auto entry = unload_in_call_dll != nullptr ? reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(
                                                   GetProcAddress(unload_in_call_dll, "VSTPluginMain")))
                                             : nullptr;
  if (entry == nullptr) return 2;
  hook_import(unload_in_call_dll, "kernel32.dll", "QueueUserWorkItem", reinterpret_cast<void*>(work_item_at_once));
  hook_import(unload_in_call_dll, "kernel32.dll", "CreateThread", reinterpret_cast<void*>(thread_waited_for));
  AEffect* fx = entry(unload_in_call_host);
  fx->dispatcher(fx, effOpen, 0, 0, nullptr, 0.0f);
  HWND host = make_host_window(800, 400);
  fx->dispatcher(fx, effEditOpen, 0, 0, host, 0.0f);
  HWND ed = editor_window(host);
  if (ed == nullptr) return 3;
  pump_for(100);
  unload_in_call_fx = fx;
  POINT knob = {gain_l_x, gain_l_y};
  ClientToScreen(ed, &knob);
  SetCursorPos(knob.x, knob.y);
  SendMessageA(ed, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(knob.x, knob.y));
  for (const DWORD start = GetTickCount(); module_mapped(unload_in_call_dll) && GetTickCount() - start < 30000;)
    pump_for(10);
  const bool gone = !module_mapped(unload_in_call_dll);
  DestroyWindow(host);
  return unload_in_call_hung ? 40 : gone ? exit_child_code : 5;
}

void unloaded_from_inside_an_edit_call() {
  for (const char* closer : {"g", "w"}) {
    const long code = run_self(std::string("--unload-in-call-child ") + closer + " \"" + dll_path + "\"", 90000);
    if (code != exit_child_code)
      std::printf("  %s: the child ended with %ld (-1: it hung, 98: it crashed, 40: the close waited)\n", closer, code);
    CHECK_EQ(code, exit_child_code);
  }
}

// The child of the close-in-call test, case `row`: the host closes the
// editor (and the effect) from inside one of the edit calls of a wheel
// notch over the left input-gain knob. 0 when no call reached the host
// after the close and the panel's window went; crashes on a use of the
// freed editor or effect.
AEffect* in_call_fx = nullptr;
// The size reset of a double click on the panel's margin reaches the host
// as sizeWindow.
constexpr const char* vst2_own_gestures = "z";

VstIntPtr KD19_VST_CALL in_call_host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float) {
  if (opcode == audioMasterVersion) return 2400;
  close_in_call().host_called(opcode == audioMasterBeginEdit    ? 'b'
                              : opcode == audioMasterAutomate   ? 'p'
                              : opcode == audioMasterEndEdit    ? 'e'
                              : opcode == audioMasterSizeWindow ? 'z'
                                                                : '?',
                              std::to_string(index).c_str());
  return 1;
}

// A child's module: a crash ends the process, and the module's freed
// blocks are refilled; its entry, or null.
VstPluginMainProc load_refilled(HMODULE* dll) {
  crash_ends_the_process();
  *dll = LoadLibraryA(dll_path);
  auto entry = *dll != nullptr
                   ? reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(GetProcAddress(*dll, "VSTPluginMain")))
                   : nullptr;
  return entry != nullptr && fault_on_freed_memory(*dll) ? entry : nullptr;
}

int close_in_call_child(int row) {
  HMODULE dll = nullptr;
  const VstPluginMainProc entry = load_refilled(&dll);
  if (entry == nullptr) return 2;
  CloseInCall& host = close_in_call();
  host.row = close_in_call_cases(false, vst2_own_gestures).at(static_cast<size_t>(row));
  host.close = [](bool delete_effect) {
    in_call_fx->dispatcher(in_call_fx, effEditClose, 0, 0, nullptr, 0.0f);
    close_in_call().editor_closed = true;
    if (delete_effect) in_call_fx->dispatcher(in_call_fx, effClose, 0, 0, nullptr, 0.0f);
    if (delete_effect) in_call_fx = nullptr;
  };
  in_call_fx = entry(in_call_host);
  in_call_fx->dispatcher(in_call_fx, effOpen, 0, 0, nullptr, 0.0f);
  const int result = run_close_in_call(
      [](HWND window) {
        in_call_fx->dispatcher(in_call_fx, effEditOpen, 0, 0, window, 0.0f);
        return editor_window(window);
      },
      [] {
        if (in_call_fx != nullptr) in_call_fx->dispatcher(in_call_fx, effClose, 0, 0, nullptr, 0.0f);
      });
  FreeLibrary(dll);
  return result;
}

// The host closes the editor, and maybe deletes the effect, on the panel's
// own thread from inside an edit call the panel's input makes.
void closed_from_inside_an_edit_call() {
  check_close_in_call_cases("--close-in-call-child", std::string("\"") + dll_path + "\"", false, vst2_own_gestures);
}

// ---- Every entry of the record (vst2_entry_table.h) -------------------------------------

// The host of the entry tables: inside the first callback that the call
// under test makes on this thread, it does `action` ('n' nothing, 'e' closes
// the editor, 'f' closes the editor and the effect), itself ('g') or on a
// worker it waits for ('w'). Counts every callback, and those after the
// effect's close.
struct EntryClose {
  DWORD caller = 0;
  char action = 'n', closer = 'g';
  AEffect* fx = nullptr;
  bool seen = false;
  std::atomic<bool> closed{false};
  std::atomic<int> calls{0}, late{0};
};
EntryClose& entry_close() {
  static EntryClose e;
  return e;
}

DWORD WINAPI entry_close_now(LPVOID) {
  EntryClose& e = entry_close();
  e.fx->dispatcher(e.fx, effEditClose, 0, 0, nullptr, 0.0f);
  if (e.action == 'f') e.fx->dispatcher(e.fx, effClose, 0, 0, nullptr, 0.0f);
  e.closed = true;
  return 0;
}

VstIntPtr KD19_VST_CALL entry_host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  if (opcode == audioMasterVersion) return 2400;
  EntryClose& e = entry_close();
  ++e.calls;
  if (e.closed && e.action == 'f') ++e.late;
  if (GetCurrentThreadId() != e.caller || e.seen) return 1;
  e.seen = true;
  if (e.action == 'n') return 1;
  if (e.closer == 'g') {
    entry_close_now(nullptr);
    return 1;
  }
  HANDLE worker = CreateThread(nullptr, 0, entry_close_now, nullptr, 0, nullptr);
  if (worker == nullptr || WaitForSingleObject(worker, 10000) != WAIT_OBJECT_0) ExitProcess(5);
  CloseHandle(worker);
  return 1;
}

// Makes an effect of the module through `entry` with its editor open in
// `window` (or closed, for the call that opens it).
AEffect* entry_effect(VstPluginMainProc entry, HWND window, const Vst2EntryCall& call) {
  AEffect* fx = entry(entry_host);
  if (fx == nullptr) return nullptr;
  fx->dispatcher(fx, effOpen, 0, 0, nullptr, 0.0f);
  fx->dispatcher(fx, effSetSampleRate, 0, 0, nullptr, 48000.0f);
  fx->dispatcher(fx, effMainsChanged, 0, 1, nullptr, 0.0f);
  if (call.opcode != effEditOpen) fx->dispatcher(fx, effEditOpen, 0, 0, window, 0.0f);
  return fx;
}

// The child: call `index` of the table, closed inside by `action` from
// `closer`. 0 when the close came, nothing reached the host after the
// effect's close and the panel's window went; 10 when the call made no
// callback; a use of freed memory (refilled blocks) crashes it.
int entry_close_child(int index, char action, char closer) {
  HMODULE dll = nullptr;
  const VstPluginMainProc entry = load_refilled(&dll);
  if (entry == nullptr) return 2;
  const std::vector<Vst2EntryCall> calls = vst2_entry_calls();
  if (index < 0 || static_cast<size_t>(index) >= calls.size()) return 2;
  const Vst2EntryCall& call = calls[static_cast<size_t>(index)];
  HWND window = make_host_window(800, 400);
  EntryClose& e = entry_close();
  e.fx = entry_effect(entry, window, call);
  if (e.fx == nullptr) return 2;
  pump_for(100);
  e.caller = GetCurrentThreadId();
  e.action = action;
  e.closer = closer;
  Vst2EntryArgs args;
  args.parent = window;
  std::string told;
  call.call(e.fx, args, told);
  int result = 0;
  if (!e.seen)
    result = 10;
  else if (!e.closed)
    result = 3;
  else if (e.late != 0)
    result = 6;
  const DWORD start = GetTickCount();
  while (editor_window(window) != nullptr && GetTickCount() - start < 5000) pump_for(20);
  if (result == 0 && editor_window(window) != nullptr) result = 7;
  if (action != 'f') e.fx->dispatcher(e.fx, effClose, 0, 0, nullptr, 0.0f);
  pump_for(100);
  DestroyWindow(window);
  FreeLibrary(dll);
  return result;
}

// Every call a host can make (the record's list of entries, the dispatcher
// once per opcode), with the panel open, and the host doing nothing inside
// it: the calls that reach the host (a program change reports its values as
// edits) are then made again each in a child with freed blocks refilled,
// the host closing the editor, or the editor and the effect, inside the
// first callback, on the panel's thread or on a worker it waits for.
void every_entry_holds_the_effect_while_the_host_closes_inside() {
  HMODULE dll = LoadLibraryA(dll_path);
  CHECK(dll != nullptr);
  if (dll == nullptr) return;
  auto entry = reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(GetProcAddress(dll, "VSTPluginMain")));
  const std::vector<Vst2EntryCall> calls = vst2_entry_calls();
  std::vector<int> calling;
  HWND window = make_host_window(800, 400);
  for (size_t i = 0; i < calls.size(); ++i) {
    EntryClose& e = entry_close();
    e.seen = false;
    e.action = 'n';
    e.fx = entry_effect(entry, window, calls[i]);
    CHECK(e.fx != nullptr);
    if (e.fx == nullptr) break;
    e.caller = GetCurrentThreadId();
    Vst2EntryArgs args;
    args.parent = window;
    std::string told;
    calls[i].call(e.fx, args, told);
    if (e.seen) calling.push_back(static_cast<int>(i));
    e.fx->dispatcher(e.fx, effEditClose, 0, 0, nullptr, 0.0f);
    e.fx->dispatcher(e.fx, effClose, 0, 0, nullptr, 0.0f);
    pump_for(10);
  }
  DestroyWindow(window);
  FreeLibrary(dll);
  bool program_change = false;
  int rows = 0;
  for (int i : calling) {
    program_change = program_change || calls[static_cast<size_t>(i)].opcode == effSetProgram;
    for (char action : {'e', 'f'})
      for (char closer : {'g', 'w'}) {
        ++rows;
        const long code = run_self(std::string("--entry-close-child ") + std::to_string(i) + " " + action + " " +
                                       closer + " \"" + dll_path + "\"",
                                   60000);
        if (code != 0)
          std::printf("  %s, the host closes the %s on %s: the child ended with %ld\n",
                      calls[static_cast<size_t>(i)].name.c_str(), action == 'e' ? "editor" : "editor and the effect",
                      closer == 'g' ? "its thread" : "a worker", code);
        CHECK_EQ(code, 0);
      }
  }
  CHECK(program_change);
  std::printf("  %zu calls, %d close rows\n", calls.size(), rows);
}

// The child of the floating-point table: the walk under the default
// environment, then under environment `index`, each with a fresh effect
// whose editor exists but is closed; exits with vst2_fp_walk_and_compare's
// code, or 98 on a trap.
HMODULE fp_dll = nullptr;
AEffect* fp_make() {
  auto entry = reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(GetProcAddress(fp_dll, "VSTPluginMain")));
  AEffect* fx = entry != nullptr ? entry(entry_host) : nullptr;
  if (fx == nullptr) return nullptr;
  fx->dispatcher(fx, effOpen, 0, 0, nullptr, 0.0f);
  fx->dispatcher(fx, effSetSampleRate, 0, 0, nullptr, 48000.0f);
  fx->dispatcher(fx, effMainsChanged, 0, 1, nullptr, 0.0f);
  return fx;
}
void fp_close(AEffect* fx) { fx->dispatcher(fx, effClose, 0, 0, nullptr, 0.0f); }

int fp_child(int index) {
  crash_ends_the_process();
  fp_dll = LoadLibraryA(dll_path);
  if (fp_dll == nullptr || index < 0 || static_cast<size_t>(index) >= std::size(kHostEnvs)) return 2;
  const std::string expected = vst2_fp_walk(nullptr, fp_make, fp_close);
  vst2_fp_walk_and_compare(kHostEnvs[index], expected, fp_make, fp_close);
  return 2;
}

// One child (`flag` <index> <dll>) for each host environment of
// vst2_fp_walk.h; each must exit 0.
void a_child_in_each_hosts_fp_environment(const char* flag) {
  for (size_t i = 0; i < std::size(kHostEnvs); ++i) {
    const long code = run_self(std::string(flag) + " " + std::to_string(i) + " \"" + dll_path + "\"", 120000);
    if (code != 0) std::printf("  %s: the child ended with %ld\n", kHostEnvs[i].name, code);
    CHECK_EQ(code, 0);
  }
}

// Every entry of the record, by hosts in every environment of
// vst2_fp_walk.h: the same bits, no trap, the host's environment back.
void every_entry_in_the_hosts_fp_environment() { a_child_in_each_hosts_fp_environment("--fp-child"); }

// The panel's window procedure is a host entry too: the host's thread runs
// it from its own message loop, in the host's environment. A drag, a wheel
// turn, a double click, the timer and a paint, each message sent in host
// environment `index` of vst2_fp_walk.h to a fresh panel: the same edits,
// to the bit, as under the default environment, no trap, and the host's
// environment back after each message. Exits 0, 3 on a changed environment,
// 4 on different edits, 98 on a trap.
std::string window_messages_told(const HostEnv* env) {
  OpenEditor e;
  if (!e.open()) std::_Exit(2);
  pump_for(200);
  host_events.clear();
  const std::uint32_t mxcsr = env != nullptr ? env->mxcsr : kMxcsrDefault;
  const std::uint16_t x87 = env != nullptr ? env->x87 : kX87Default;
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  POINT knob = {thresh_l_x, thresh_l_y};
  ClientToScreen(e.ed, &knob);
  struct Message {
    UINT message;
    WPARAM w;
    LPARAM l;
    BYTE button;  // the left button's state while the message runs
  };
  std::vector<Message> messages = {{WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(gain_l_x, gain_l_y), 0x80}};
  for (int step = 1; step <= 7; ++step)
    messages.push_back({WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(gain_l_x, gain_l_y - 3 * step), 0x80});
  messages.push_back({WM_LBUTTONUP, 0, MAKELPARAM(gain_l_x, gain_l_y - 21), 0});
  messages.push_back({WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(knob.x, knob.y), 0});
  messages.push_back({WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), MAKELPARAM(knob.x, knob.y), 0});
  messages.push_back({WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(thresh_l_x, thresh_l_y), 0x80});
  messages.push_back({WM_LBUTTONUP, 0, MAKELPARAM(thresh_l_x, thresh_l_y), 0});
  messages.push_back({WM_TIMER, 1, 0, 0});
  messages.push_back({WM_PAINT, 0, 0, 0});
  for (const Message& m : messages) {
    keys[VK_LBUTTON] = m.button;
    SetKeyboardState(keys);
    if (m.message == WM_PAINT) InvalidateRect(e.ed, nullptr, FALSE);
    set_env(mxcsr, x87);
    SendMessageA(e.ed, m.message, m.w, m.l);
    const Seen seen = read_env();
    set_env(kMxcsrDefault, kX87Default);
    if (env != nullptr && (seen.mxcsr != mxcsr || seen.x87_control != x87 || (seen.x87_status & 0x3f) != 0)) {
      std::printf("%s after message %#x: MXCSR %#x (host's %#x), x87 control %#x (host's %#x), status %#x\n", env->name,
                  m.message, seen.mxcsr, mxcsr, seen.x87_control, x87, seen.x87_status);
      std::_Exit(3);
    }
  }
  std::string told;
  for (const HostEvent& h : host_events) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &h.value, sizeof bits);
    told += std::to_string(h.opcode) + " " + std::to_string(h.index) + " " + std::to_string(bits) + "\n";
  }
  e.close();
  return told;
}

int fp_window_child(int index) {
  crash_ends_the_process();
  if (index < 0 || static_cast<size_t>(index) >= std::size(kHostEnvs)) return 2;
  const std::string expected = window_messages_told(nullptr);
  if (expected.find(std::to_string(audioMasterAutomate) + " ") == std::string::npos) return 5;
  const std::string got = window_messages_told(&kHostEnvs[index]);
  if (got != expected) {
    std::printf("%s: the edits differ:\n%s-- against --\n%s", kHostEnvs[index].name, got.c_str(), expected.c_str());
    return 4;
  }
  return 0;
}

void every_window_message_in_the_hosts_fp_environment() { a_child_in_each_hosts_fp_environment("--fp-window-child"); }

// The child of the process-exit test: opens a panel and presses a knob,
// which opens an edit with the window procedure on the stack.
void open_and_press_a_knob() {
  static OpenEditor e;
  if (!e.open()) return;
  pump_for(200);
  SendMessageA(e.ed, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(gain_l_x, gain_l_y));
}

void process_exit_with_an_open_panel() { process_exits_with_a_thread_in_the_window_procedure(dll_path); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--exit-child") == 0) {
    dll_path = argv[3];
    return exit_child(argv[2], open_and_press_a_knob);
  }
  if (argc == 5 && std::strcmp(argv[1], "--dpi-child") == 0) {
    dll_path = argv[3];
    golden_path = argv[4];
    return editor_at_screen_scale(std::atoi(argv[2]));
  }
  if (argc == 3 && std::strcmp(argv[1], "--close-race-child") == 0) {
    dll_path = argv[2];
    return close_race_child();
  }
  if (argc == 4 && std::strcmp(argv[1], "--close-in-call-child") == 0) {
    dll_path = argv[3];
    return close_in_call_child(std::atoi(argv[2]));
  }
  if (argc == 3 && std::strcmp(argv[1], "--late-return-child") == 0) {
    dll_path = argv[2];
    return late_return_child();
  }
  if (argc == 4 && std::strcmp(argv[1], "--unload-in-call-child") == 0) {
    unload_in_call_closer = argv[2][0];
    dll_path = argv[3];
    return unload_in_call_child();
  }
  if (argc == 6 && std::strcmp(argv[1], "--entry-close-child") == 0) {
    dll_path = argv[5];
    return entry_close_child(std::atoi(argv[2]), argv[3][0], argv[4][0]);
  }
  if (argc == 4 && std::strcmp(argv[1], "--fp-child") == 0) {
    dll_path = argv[3];
    return fp_child(std::atoi(argv[2]));
  }
  if (argc == 4 && std::strcmp(argv[1], "--fp-window-child") == 0) {
    dll_path = argv[3];
    return fp_window_child(std::atoi(argv[2]));
  }
  if (argc == 3 && std::strcmp(argv[1], "--unload-child") == 0) {
    dll_path = argv[2];
    return unload_child();
  }
  if (argc < 3) {
    std::printf("usage: vst2_host_test <KD19.dll> <golden panel>\n");
    return 2;
  }
  dll_path = argv[1];
  golden_path = argv[2];
  RUN(effect_loads_and_processes_audio);
  RUN(editor_shows_the_panel_and_takes_a_drag);
  RUN(editors_at_screen_scales);
  RUN(program_buttons_look_the_same_after_presses);
  RUN(a_late_close_leaves_other_panels_alone);
  RUN(module_reloads);
  RUN(two_copies_from_two_folders);
  RUN(capture_lost_mid_drag_ends_the_edit);
  RUN(drops_and_gui_objects);
  RUN(programs_from_another_thread);
  RUN(closed_from_another_thread);
  RUN(closed_and_deleted_by_a_worker_while_the_panel_runs);
  RUN(closed_from_inside_an_edit_call);
  RUN(process_exit_with_an_open_panel);
  RUN(unloading_with_a_thread_in_the_window_procedure);
  RUN(a_host_callback_returns_after_the_unload);
  RUN(unloaded_from_inside_an_edit_call);
  RUN(every_entry_holds_the_effect_while_the_host_closes_inside);
  RUN(every_entry_in_the_hosts_fp_environment);
  RUN(every_window_message_in_the_hosts_fp_environment);
  std::printf("%d failure(s)\n", win_check_failures());
  return win_check_failures() == 0 ? 0 : 1;
}
