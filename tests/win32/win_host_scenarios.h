// What the Windows host tests share for the ways hosts really treat a
// plug-in module: counting the GDI and USER objects the module makes by
// hooking its imports (Wine's GetGuiResources answers 0), checking that an
// unloaded module is really gone from the process, copies of the module in
// folders of their own, a dropped-file handle, and running this test program
// again as a child process that must end by itself.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "win_check.h"
#include "win_pixels.h"

// ---- Import hooks -------------------------------------------------------------------------

// Points every import of `function` from `dll` in `module`'s import table at
// `replacement`; returns what the table held before (null when the module
// does not import it).
inline void* hook_import(HMODULE module, const char* dll, const char* function, void* replacement) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return nullptr;
  void* original = nullptr;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name != 0; ++d) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
        base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0) continue;
      DWORD protection = 0;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
      if (original == nullptr) original = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
    }
  }
  return original;
}

// The windows, device contexts, GDI objects and window timers a module holds,
// from its own calls; and how often it finished a dropped-file handle.
struct GuiObjects {
  std::set<HWND> windows;
  long dcs = 0;  // GetDC and CreateCompatibleDC less ReleaseDC and DeleteDC
  std::set<HGDIOBJ> gdi_objects;
  std::set<std::pair<HWND, UINT_PTR>> timers;
  int drag_finishes = 0;

  bool same_as(const GuiObjects& o) const {
    return windows.size() == o.windows.size() && dcs == o.dcs && gdi_objects.size() == o.gdi_objects.size() &&
           timers.size() == o.timers.size();
  }
  void print(const char* label) const {
    std::printf("  %s: %d windows, %ld device contexts, %d GDI objects, %d timers\n", label, int(windows.size()), dcs,
                int(gdi_objects.size()), int(timers.size()));
  }
};

namespace gui_hooks {

inline GuiObjects& live() {
  static GuiObjects objects;
  return objects;
}

template <class F>
F& original() {
  static F f = nullptr;
  return f;
}

using CreateWindowExAProc = HWND(WINAPI*)(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE,
                                          LPVOID);
using DestroyWindowProc = BOOL(WINAPI*)(HWND);
using GetDCProc = HDC(WINAPI*)(HWND);
using ReleaseDCProc = int(WINAPI*)(HWND, HDC);
using CreateCompatibleDCProc = HDC(WINAPI*)(HDC);
using DeleteDCProc = BOOL(WINAPI*)(HDC);
using CreateDIBSectionProc = HBITMAP(WINAPI*)(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD);
using CreateSolidBrushProc = HBRUSH(WINAPI*)(COLORREF);
using DeleteObjectProc = BOOL(WINAPI*)(HGDIOBJ);
using SetTimerProc = UINT_PTR(WINAPI*)(HWND, UINT_PTR, UINT, TIMERPROC);
using KillTimerProc = BOOL(WINAPI*)(HWND, UINT_PTR);
using DragFinishProc = void(WINAPI*)(HDROP);

inline HWND WINAPI create_window(DWORD ex, LPCSTR cls, LPCSTR name, DWORD style, int x, int y, int w, int h,
                                 HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  HWND hwnd = original<CreateWindowExAProc>()(ex, cls, name, style, x, y, w, h, parent, menu, instance, param);
  if (hwnd != nullptr) live().windows.insert(hwnd);
  return hwnd;
}
inline BOOL WINAPI destroy_window(HWND hwnd) {
  live().windows.erase(hwnd);
  return original<DestroyWindowProc>()(hwnd);
}
inline HDC WINAPI get_dc(HWND hwnd) {
  HDC dc = original<GetDCProc>()(hwnd);
  if (dc != nullptr) ++live().dcs;
  return dc;
}
inline int WINAPI release_dc(HWND hwnd, HDC dc) {
  if (dc != nullptr) --live().dcs;
  return original<ReleaseDCProc>()(hwnd, dc);
}
inline HDC WINAPI create_compatible_dc(HDC dc) {
  HDC made = original<CreateCompatibleDCProc>()(dc);
  if (made != nullptr) ++live().dcs;
  return made;
}
inline BOOL WINAPI delete_dc(HDC dc) {
  if (dc != nullptr) --live().dcs;
  return original<DeleteDCProc>()(dc);
}
inline HBITMAP WINAPI create_dib_section(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                         DWORD offset) {
  HBITMAP b = original<CreateDIBSectionProc>()(dc, info, usage, bits, section, offset);
  if (b != nullptr) live().gdi_objects.insert(b);
  return b;
}
inline HBRUSH WINAPI create_solid_brush(COLORREF colour) {
  HBRUSH b = original<CreateSolidBrushProc>()(colour);
  if (b != nullptr) live().gdi_objects.insert(b);
  return b;
}
inline BOOL WINAPI delete_object(HGDIOBJ object) {
  live().gdi_objects.erase(object);
  return original<DeleteObjectProc>()(object);
}
inline UINT_PTR WINAPI set_timer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc) {
  const UINT_PTR made = original<SetTimerProc>()(hwnd, id, ms, proc);
  if (made != 0) live().timers.insert({hwnd, hwnd != nullptr ? id : made});
  return made;
}
inline BOOL WINAPI kill_timer(HWND hwnd, UINT_PTR id) {
  live().timers.erase({hwnd, id});
  return original<KillTimerProc>()(hwnd, id);
}
inline void WINAPI drag_finish(HDROP drop) {
  ++live().drag_finishes;
  original<DragFinishProc>()(drop);
}

template <class F>
void hook(HMODULE module, const char* dll, const char* name, F replacement) {
  void* was = hook_import(module, dll, name, reinterpret_cast<void*>(replacement));
  if (was != nullptr) original<F>() = reinterpret_cast<F>(was);
}

}  // namespace gui_hooks

// Counts, from now on, what `module` makes and frees (gui_hooks::live()).
// The module keeps calling the hooks until it is unloaded.
inline void count_gui_objects(HMODULE module) {
  using namespace gui_hooks;
  live() = GuiObjects();
  hook<CreateWindowExAProc>(module, "user32.dll", "CreateWindowExA", create_window);
  hook<DestroyWindowProc>(module, "user32.dll", "DestroyWindow", destroy_window);
  hook<GetDCProc>(module, "user32.dll", "GetDC", get_dc);
  hook<ReleaseDCProc>(module, "user32.dll", "ReleaseDC", release_dc);
  hook<SetTimerProc>(module, "user32.dll", "SetTimer", set_timer);
  hook<KillTimerProc>(module, "user32.dll", "KillTimer", kill_timer);
  hook<CreateCompatibleDCProc>(module, "gdi32.dll", "CreateCompatibleDC", create_compatible_dc);
  hook<DeleteDCProc>(module, "gdi32.dll", "DeleteDC", delete_dc);
  hook<CreateDIBSectionProc>(module, "gdi32.dll", "CreateDIBSection", create_dib_section);
  hook<CreateSolidBrushProc>(module, "gdi32.dll", "CreateSolidBrush", create_solid_brush);
  hook<DeleteObjectProc>(module, "gdi32.dll", "DeleteObject", delete_object);
  hook<DragFinishProc>(module, "shell32.dll", "DragFinish", drag_finish);
}

// ---- Module life ------------------------------------------------------------------------

// Whether the image a module handle named is still mapped in the process
// (after FreeLibrary a module that something still references stays).
inline bool module_mapped(HMODULE module) {
  HMODULE found = nullptr;
  return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(module), &found) != 0;
}

// The module leaves the process: at once, or, where a thread had called out
// of it from inside its window procedure, as soon as the reference the
// module kept then is given back (by a thread-pool thread).
inline bool module_goes(HMODULE module) {
  for (const DWORD start = GetTickCount(); module_mapped(module); Sleep(1))
    if (GetTickCount() - start > 30000) return false;
  return true;
}

// A copy of the file `path` as `<temp>\kd19-<pid>-<folder>\<its name>`.
inline std::string copy_into_folder(const char* path, const char* folder) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  char dir[MAX_PATH + 64];
  std::snprintf(dir, sizeof dir, "%skd19-%lu-%s", temp, GetCurrentProcessId(), folder);
  CreateDirectoryA(dir, nullptr);
  const char* name = path;
  for (const char* p = path; *p != 0; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  const std::string copy = std::string(dir) + "\\" + name;
  return CopyFileA(path, copy.c_str(), FALSE) ? copy : std::string();
}

inline void remove_copy(const std::string& copy) {
  DeleteFileA(copy.c_str());
  const size_t slash = copy.find_last_of('\\');
  if (slash != std::string::npos) RemoveDirectoryA(copy.substr(0, slash).c_str());
}

// ---- Dropped files ----------------------------------------------------------------------

// A drop of one file at (10, 10), as the shell hands it to a window that
// accepts files: the receiver frees it with DragFinish.
inline HDROP make_drop(const char* file) {
  const size_t n = std::strlen(file);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + n + 2);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->pt.x = 10;
  drop->pt.y = 10;
  std::memcpy(reinterpret_cast<char*>(drop + 1), file, n);
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

// Opens (`open` returns the panel's window, null on failure) and closes a
// module's panel 40 times, with `pump(ms)` dispatching the messages between.
// The panel takes no dropped files, and a drop that reaches it anyway is
// finished (its handle freed); the module's GDI and USER objects stay level
// from the first closing on, and a closed panel holds no window and no
// device context.
template <class Open, class Close, class Pump>
void check_drops_and_gui_objects_over_openings(HMODULE module, Open open, Close close, Pump pump) {
  count_gui_objects(module);
  GuiObjects& live = gui_hooks::live();
  GuiObjects after_first;
  for (int round = 0; round < 40; ++round) {
    HWND panel = open();
    CHECK(panel != nullptr);
    if (panel == nullptr) break;
    pump(round == 0 ? 200 : 20);
    if (round == 0) {
      CHECK((GetWindowLongA(panel, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) == 0);
      PostMessageA(panel, WM_DROPFILES, reinterpret_cast<WPARAM>(make_drop("C:\\dropped.wav")), 0);
      pump(100);
      CHECK_EQ(live.drag_finishes, 1);
    }
    close();
    CHECK(live.windows.empty());
    if (round == 0) after_first = live;
  }
  if (!live.same_as(after_first)) {
    after_first.print("after the first closing");
    live.print("after the last");
  }
  CHECK(live.same_as(after_first));
  CHECK_EQ(live.dcs, 0);
}

// ---- Screen scale ------------------------------------------------------------------------

// The screen's dpi for the processes started from now on, where the display
// settings keep it (Wine reads it at each process start); returns the value
// it replaces (96 when none was set).
inline DWORD set_screen_dpi(DWORD dpi) {
  DWORD old = 96;
  const struct {
    HKEY root;
    const char* path;
  } places[] = {{HKEY_CURRENT_CONFIG, "Software\\Fonts"}, {HKEY_CURRENT_USER, "Control Panel\\Desktop"}};
  for (const auto& place : places) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(place.root, place.path, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      continue;
    DWORD was = 0, size = sizeof was;
    if (place.root == HKEY_CURRENT_CONFIG &&
        RegQueryValueExA(key, "LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&was), &size) == ERROR_SUCCESS)
      old = was;
    RegSetValueExA(key, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    RegCloseKey(key);
  }
  return old;
}

// ---- This program as a child process ---------------------------------------------------

// Runs this test program again with `arguments`; its exit code, or -1 when
// it has not ended after `bound_ms` (it is then terminated).
inline long run_self(const std::string& arguments, DWORD bound_ms) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string command = std::string("\"") + self + "\" " + arguments;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return -2;
  long code = -1;
  if (WaitForSingleObject(process.hProcess, bound_ms) == WAIT_OBJECT_0) {
    DWORD exit_code = 0;
    GetExitCodeProcess(process.hProcess, &exit_code);
    code = static_cast<long>(exit_code);
  } else {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 30000);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// The panel window `ed` at the screen scale d = dpi / 96: its size is the
// smallest window of that scale, and after a while of painting it shows the
// golden panel magnified by d in its middle, top-aligned.
inline void check_panel_at_screen_scale(HWND ed, int dpi, const Golden& golden) {
  const float d = dpi / 96.0f;
  const int w = static_cast<int>(702 * d + 0.5f), h = static_cast<int>(364 * d + 0.5f);
  RECT client = {};
  GetClientRect(ed, &client);
  CHECK(client.right == w && client.bottom == h);
  pump_for(500);
  const int left = (w - static_cast<int>(662 * d + 0.5f)) >> 1;
  const int differing = scaled_panel_differences(grab_window(ed, w, h), w, h, left, d, golden, 48);
  if (differing * 10 > compared_panel_pixels)
    std::printf("  %d dpi: %d of %d panel pixels differ from the magnified golden image\n", dpi, differing,
                compared_panel_pixels);
  CHECK(differing * 10 <= compared_panel_pixels);
}

// Runs this program again as `--dpi-child <dpi> <arguments>` with the screen
// at 96, 144 and 192 dpi (100, 150 and 200 % scale); each child returns its
// number of failures. The dpi the prefix had is put back after each.
inline void check_at_screen_scales(const std::string& arguments) {
  for (DWORD dpi : {96ul, 144ul, 192ul}) {
    const DWORD was = set_screen_dpi(dpi);
    const long code = run_self("--dpi-child " + std::to_string(dpi) + " " + arguments, 300000);
    set_screen_dpi(was);
    if (code != 0) std::printf("  at %lu dpi: the child ended with %ld\n", dpi, code);
    CHECK_EQ(code, 0);
  }
}

// How the child programs of the process-exit test end their process: from
// inside the panel's window procedure on the thread that runs it ("self"),
// or from the main thread while a second user-interface thread is held
// inside its panel's window procedure ("other").
constexpr int exit_child_code = 7;

// What a child does when the panel opens an edit (its window procedure is
// on the stack then): the host callbacks of the tests call it when set.
typedef void (*gesture_hook)();
inline gesture_hook& on_gesture() {
  static gesture_hook hook = nullptr;
  return hook;
}
inline void gesture_opened() {
  if (on_gesture() != nullptr) on_gesture()();
}

inline HANDLE& gesture_reached() {
  static HANDLE event = nullptr;
  return event;
}

inline void exit_now() { ExitProcess(exit_child_code); }

inline DWORD WINAPI run_on_thread(LPVOID f) {
  reinterpret_cast<void (*)()>(f)();
  return 0;
}

inline void hold_forever() {
  SetEvent(gesture_reached());
  Sleep(INFINITE);
}

// The child's side: `open_and_press` opens a panel on the calling thread and
// presses a control that opens an edit. In "self" the press ends the process
// from inside the window procedure; in "other" a second thread does the
// opening and stays inside its window procedure while this thread ends the
// process. Returns only when something went wrong.
inline int exit_child(const char* mode, void (*open_and_press)()) {
  if (std::strcmp(mode, "self") == 0) {
    on_gesture() = exit_now;
    open_and_press();
    return 3;  // the press never opened an edit
  }
  gesture_reached() = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  on_gesture() = hold_forever;
  HANDLE thread = CreateThread(nullptr, 0, run_on_thread, reinterpret_cast<LPVOID>(open_and_press), 0, nullptr);
  if (thread == nullptr || WaitForSingleObject(gesture_reached(), 60000) != WAIT_OBJECT_0) return 4;
  ExitProcess(exit_child_code);
}

// The parent's side: both ways end within the bound with the child's code.
inline void process_exits_with_a_thread_in_the_window_procedure(const char* dll_path) {
  for (const char* mode : {"self", "other"}) {
    const long code = run_self(std::string("--exit-child ") + mode + " \"" + dll_path + "\"", 90000);
    if (code != exit_child_code) std::printf("  %s: the child ended with %ld (-1: it hung)\n", mode, code);
    CHECK_EQ(code, exit_child_code);
  }
}

// ---- A worker closes and deletes panels while their own thread keeps running -----------

// What the host's callback sees during that race: a worker announces it
// begins closing (1), that the editor's close came back (`editor_closed`)
// and that the effect's close came back (2); every call the closed effect
// makes after that is late. A host thread that holds in an edit's first
// callback waits, inside the panel's callback, for the close to begin and
// then for it to end, but no longer than `hold_ms`: a close that waits for
// the callback comes back only after the hold.
//
// Once the editor's close has come back, no callback of the panel may start
// any more: whatever this thread sends the panel from then on (a tick, a
// paint, a wheel notch) must neither draw (the module's BitBlt, counted
// through its import) nor reach the host. `entered` counts what did.
struct CloseRace {
  std::atomic<int> phase{0};
  std::atomic<void*> closed{nullptr};
  std::atomic<int> late{0};
  std::atomic<bool> hold{false};
  std::atomic<bool> editor_closed{false};
  // Set by the panel's thread while it sends what it sent after the close.
  std::atomic<bool> after_close{false};
  DWORD owner = 0;
  std::atomic<int> entered{0};
  static constexpr DWORD hold_ms = 300;

  void host_called(void* effect, bool edit_begins) {
    if (effect != nullptr && effect == closed.load()) late.fetch_add(1);
    note_entry();
    if (!edit_begins || !hold.exchange(false)) return;
    for (const DWORD start = GetTickCount(); phase.load() < 1 && GetTickCount() - start < 5000;) Sleep(0);
    for (const DWORD start = GetTickCount(); phase.load() < 2 && GetTickCount() - start < hold_ms;) Sleep(0);
  }
  void note_entry() {
    if (after_close.load() && GetCurrentThreadId() == owner) entered.fetch_add(1);
  }
  // Counts the module's presentations from now on.
  void watch(HMODULE module);
};

inline CloseRace& close_race() {
  static CloseRace race;
  return race;
}

namespace race_hooks {
using BitBltProc = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, DWORD);
inline BitBltProc& original() {
  static BitBltProc f = nullptr;
  return f;
}
inline BOOL WINAPI bit_blt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  close_race().note_entry();
  return original()(dst, x, y, w, h, src, sx, sy, rop);
}
}  // namespace race_hooks

inline void CloseRace::watch(HMODULE module) {
  void* was = hook_import(module, "gdi32.dll", "BitBlt", reinterpret_cast<void*>(race_hooks::bit_blt));
  if (was != nullptr) race_hooks::original() = reinterpret_cast<race_hooks::BitBltProc>(was);
}

// `rounds` times: `open` makes a panel on this thread and returns its window;
// a worker then runs `feed_and_close(deadline)`, which feeds the effect audio
// (the meters move) until GetTickCount() reaches the deadline, 0 ... 150 ms
// on, and then closes and deletes the panel and its effect there. This thread
// meanwhile runs the panel's timer, repaints it and dispatches its messages
// without pausing (each time after `poke(panel, round, step)`, step 0, 1, ...),
// and after the worker is done dispatches them until the window has gone;
// once the editor's close has come back it also turns the wheel over the
// panel (`wheel_at`, window pixels) on each pass. Returns the rounds whose
// window stayed (the process crashes or hangs where a callback outlives its
// editor: run it as a child); close_race().entered counts what started in
// the panel after its close came back.
template <class Open, class Poke, class FeedAndClose>
int close_while_the_owner_runs(int rounds, Open open, Poke poke, FeedAndClose feed_and_close, POINT wheel_at) {
  struct Shared {
    FeedAndClose* work;
    HANDLE go, done;
    DWORD deadline;
    bool stop;
  } shared{&feed_and_close, CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr),
           0, false};
  HANDLE worker = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* sh = static_cast<Shared*>(p);
        for (;;) {
          WaitForSingleObject(sh->go, INFINITE);
          if (sh->stop) return 0;
          (*sh->work)(sh->deadline);
          SetEvent(sh->done);
        }
      },
      &shared, 0, nullptr);
  CloseRace& race = close_race();
  race.owner = GetCurrentThreadId();
  int stayed = 0;
  unsigned seed = 12345;
  // What this thread sends the panel's window on each pass: a paint, a
  // tick and, once the editor's close has come back, a wheel notch over the
  // panel, counting what starts then. Sent messages run at once; what was
  // posted to the window (its destruction among it) waits for the pump. A
  // pass before the close stops as soon as the close begins (a callback
  // entered then races the close fairly); false then.
  auto send = [&race, wheel_at](HWND panel, bool after_close) {
    race.after_close = after_close;
    bool whole = true;
    for (UINT message : {UINT(WM_PAINT), UINT(WM_TIMER), UINT(WM_MOUSEWHEEL)}) {
      if (!after_close && race.phase.load() >= 1) {
        whole = false;
        break;
      }
      if (message == WM_PAINT) {
        InvalidateRect(panel, nullptr, FALSE);
        SendMessageA(panel, WM_PAINT, 0, 0);
      } else if (message == WM_TIMER) {
        SendMessageA(panel, WM_TIMER, 1, 0);
      } else if (after_close) {
        POINT p = wheel_at;
        ClientToScreen(panel, &p);
        SetCursorPos(p.x, p.y);
        SendMessageA(panel, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(p.x, p.y));
      }
    }
    race.after_close = false;
    return whole;
  };
  auto pump = []() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  };
  for (int round = 0; round < rounds; ++round) {
    race.editor_closed = false;
    HWND panel = open();
    if (panel == nullptr) {
      ++stayed;
      break;
    }
    seed = seed * 1103515245u + 12345u;
    shared.deadline = GetTickCount() + (seed >> 16) % 151;
    SetEvent(shared.go);
    bool checked = false;
    for (int step = 0; WaitForSingleObject(shared.done, 0) == WAIT_TIMEOUT; ++step) {
      poke(panel, round, step);
      if (checked) {
        send(panel, true);
      } else if (race.phase.load() >= 1 || !send(panel, false)) {
        // The close has begun: nothing is sent or dispatched to the window
        // before the close has come back (a close that waited for this
        // thread comes back after the bound), and then a pass is counted.
        checked = true;
        for (const DWORD start = GetTickCount(); !race.editor_closed.load() && GetTickCount() - start < 5000;) Sleep(0);
        send(panel, true);
      }
      pump();
    }
    if (IsWindow(panel)) send(panel, true);
    const DWORD start = GetTickCount();
    while (IsWindow(panel) && GetTickCount() - start < 30000) pump_for(5);
    if (IsWindow(panel)) ++stayed;
  }
  shared.stop = true;
  SetEvent(shared.go);
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
  CloseHandle(shared.go);
  CloseHandle(shared.done);
  return stayed;
}

// ---- The host closes the editor from inside a call the panel's input makes ------------

// Freed memory of `module` is filled with 0xFE and never handed back (the
// module's imports of msvcrt's free are replaced): an object used after
// its deletion then holds no pointer that works, and the process crashes
// at the first use. False when the module does not free through msvcrt.
inline bool poison_frees(HMODULE module) {
  using FreeProc = void(__cdecl*)(void*);
  using MsizeProc = size_t(__cdecl*)(void*);
  static MsizeProc msize = nullptr;
  msize =
      reinterpret_cast<MsizeProc>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "_msize")));
  if (msize == nullptr) return false;
  const FreeProc poisoned = [](void* p) {
    if (p != nullptr) std::memset(p, 0xFE, msize(p));
  };
  return hook_import(module, "msvcrt.dll", "free", reinterpret_cast<void*>(poisoned)) != nullptr;
}

// Stricter, for a child that opens few panels: every block `module`
// allocates through msvcrt gets pages of its own, and a freed block's pages
// are decommitted (never handed out again), so that any read or write of
// freed memory faults, a flag or count as well as a pointer. (Blocks that
// msvcrt made itself, such as _strdup's, go back to it.) False when the
// module does not allocate through msvcrt.
namespace freed_pages {
constexpr size_t header = 16;
constexpr ULONG_PTR tag = 0x6b643139f7eeu;
inline bool ours(void* p) {
  const auto at = reinterpret_cast<ULONG_PTR>(p);
  return (at & 0xFFFF) == header && *reinterpret_cast<ULONG_PTR*>(at - header) == (at ^ tag);
}
inline size_t size_of(void* p) {
  return *reinterpret_cast<size_t*>(static_cast<char*>(p) - header + sizeof(ULONG_PTR));
}
inline void* __cdecl allocate(size_t n) {
  char* base = static_cast<char*>(VirtualAlloc(nullptr, n + header, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (base == nullptr) return nullptr;
  *reinterpret_cast<ULONG_PTR*>(base) = reinterpret_cast<ULONG_PTR>(base + header) ^ tag;
  *reinterpret_cast<size_t*>(base + sizeof(ULONG_PTR)) = n;
  return base + header;
}
using FreeProc = void(__cdecl*)(void*);
using ReallocProc = void*(__cdecl*)(void*, size_t);
inline FreeProc& msvcrt_free() {
  static FreeProc f = nullptr;
  return f;
}
inline ReallocProc& msvcrt_realloc() {
  static ReallocProc f = nullptr;
  return f;
}
inline void __cdecl release(void* p) {
  if (p == nullptr) return;
  if (!ours(p)) {
    msvcrt_free()(p);
    return;
  }
  VirtualFree(static_cast<char*>(p) - header, size_of(p) + header, MEM_DECOMMIT);
}
inline void* __cdecl zeroed(size_t count, size_t size) { return allocate(count * size); }
inline void* __cdecl resize(void* p, size_t n) {
  if (p != nullptr && !ours(p)) return msvcrt_realloc()(p, n);
  void* q = allocate(n);
  if (q != nullptr && p != nullptr) std::memcpy(q, p, size_of(p) < n ? size_of(p) : n);
  release(p);
  return q;
}
}  // namespace freed_pages

inline bool fault_on_freed_memory(HMODULE module) {
  using namespace freed_pages;
  HMODULE crt = GetModuleHandleA("msvcrt.dll");
  if (crt == nullptr) return false;
  msvcrt_free() = reinterpret_cast<FreeProc>(reinterpret_cast<void*>(GetProcAddress(crt, "free")));
  msvcrt_realloc() = reinterpret_cast<ReallocProc>(reinterpret_cast<void*>(GetProcAddress(crt, "realloc")));
  if (msvcrt_free() == nullptr || msvcrt_realloc() == nullptr) return false;
  const bool hooked = hook_import(module, "msvcrt.dll", "malloc", reinterpret_cast<void*>(&allocate)) != nullptr &&
                      hook_import(module, "msvcrt.dll", "free", reinterpret_cast<void*>(&release)) != nullptr;
  hook_import(module, "msvcrt.dll", "calloc", reinterpret_cast<void*>(&zeroed));
  hook_import(module, "msvcrt.dll", "realloc", reinterpret_cast<void*>(&resize));
  return hooked;
}

// A crash ends the process at once with code 98, instead of waiting for a
// debugger. (A function of its own: on x86 the filter is stdcall, which no
// lambda converts to.)
inline LONG WINAPI exit_on_crash(EXCEPTION_POINTERS*) { ExitProcess(98); }
inline void crash_ends_the_process() { SetUnhandledExceptionFilter(exit_on_crash); }

// One case: the host call in whose handler the host closes the editor, the
// thread that closes, whether the host deletes the effect (VST3: the
// controller and the component) right after, and the gesture that makes the
// call.
// - call: an edit's "begin", "perform" (VST2: the automated value) or "end",
//   or the gesture's own call below.
// - gesture: a wheel notch over a knob, that notch dispatched by the host to
//   the panel from inside the first edit call of another one (the panel's
//   callbacks then run twice on the stack), or a press on the program-up
//   button, whose program the effect (VST3: the controller) reports as edits
//   from its own code under the panel's (the program display update). Where
//   the effect stays open, its own report of a program is no call of the
//   closed editor, so that gesture comes with the deletion only; the AAX
//   editor sends a program itself (`editor_steps`), so there it comes with
//   both. The gestures of one format only: 'z' a double click on the
//   panel's margin, which sizes the window back (VST2: the call is
//   sizeWindow); 'm' a timer tick, which reads the meters (AAX: the call is
//   the meter read); 'c' a press on a knob, which offers the click to the
//   host first (AAX: the call is that offer). The gesture of every format
//   'h': a knob pressed and held (its edit begun), which the host closes
//   after the press came back (call 'a').
// - closer: the panel's own thread inside the call ('g'), or a worker the
//   host starts there and waits for, without pumping ('w') or pumping its
//   messages ('x'), as hosts that hand a close to another thread do. The
//   host waits no longer than `CloseInCall::wait_ms` (a close that waits for
//   the callback would wait as long as the host does: it counts as a hang).
// - host: what else the host does in that call ('-': nothing). 'o': it asks a
//   second instance something (`ask_other`) while another thread closes a
//   third instance's editor (`close_third`), as a host that serves several
//   instances from one thread does; 'u': the close also deletes the effect
//   and unloads the module (the host lets go of its last reference), in the
//   wheel notch's begin, after the held knob and in each of the format's
//   own gestures' calls.
struct CloseInCallCase {
  char call;  // 'b', 'p', 'e', 'a' (after the gesture), or the gesture's own call
  bool delete_effect;
  char gesture;  // 'w' wheel notch, 'n' nested notch, 'p' program-up, 'h' held knob, or 'z', 'm', 'c'
  char closer;   // 'g', 'w', 'x'
  char host = '-';
};

inline std::vector<CloseInCallCase> close_in_call_cases(bool editor_steps = false, const char* own_gestures = "",
                                                        const char* host_behaviours = "") {
  std::vector<CloseInCallCase> cases;
  for (char gesture : {'w', 'n', 'p'})
    for (bool delete_effect : {false, true})
      for (char call : {'b', 'p', 'e'})
        if (delete_effect || editor_steps || gesture != 'p') cases.push_back({call, delete_effect, gesture, 'g'});
  for (char closer : {'w', 'x'})
    for (char gesture : {'w', 'n', 'p'})
      for (bool delete_effect : {false, true})
        for (char call : {'b', 'e'})
          if (delete_effect || editor_steps || gesture != 'p') cases.push_back({call, delete_effect, gesture, closer});
  for (const char* g = own_gestures; *g != 0; ++g)
    for (char closer : {'g', 'w', 'x'})
      for (bool delete_effect : {false, true}) cases.push_back({*g, delete_effect, *g, closer});
  for (char closer : {'g', 'w', 'x'})
    for (bool delete_effect : {false, true}) cases.push_back({'a', delete_effect, 'h', closer});
  // A host that unloads does so in the format's own calls too (the AAX
  // meter read comes from the window's timer, not from input).
  for (const char* h = host_behaviours; *h != 0; ++h) {
    const std::string gestures = std::string("wh") + (*h == 'u' ? own_gestures : "");
    for (char gesture : gestures)
      for (char closer : {'g', 'w', 'x'})
        cases.push_back({gesture == 'h' ? 'a' : gesture == 'w' ? 'b' : gesture, *h == 'u', gesture, closer, *h});
  }
  return cases;
}

// The host's side of one case, on `panel` (the panel `left` pixels in, 18
// rows of strip above it): a wheel notch over the left input-gain knob makes
// begin, perform and end of that knob, then the release ends every edit; a
// press on program-up (after a first one that only shows the program's
// name) reports every value of the next program as begin, perform, end.
// The host closes in the first begin or perform, or in the second end, of
// the gesture that closes, or in the first of the gesture's own call, or
// after the gesture. Every call after its close is late but the end of an
// edit the host saw begin and not end (`param` names it), which must come,
// once, unless the host deleted the effect: a host in Touch or Latch would
// keep the control held. `close` is the host's close; it sets
// `editor_closed` once the editor's close has come back.
struct CloseInCall {
  static constexpr DWORD wait_ms = 4000;
  CloseInCallCase row{};
  HWND panel = nullptr;
  int left = 20;
  void (*close)(bool delete_effect) = nullptr;
  bool armed = false, inner_sent = false, closed = false, hung = false;
  int late = 0;
  std::set<std::string> open_edits;
  // The host's close, with the effect's deletion, came back.
  std::atomic<bool> effect_gone{false};
  int calls[128] = {};
  HANDLE worker = nullptr;
  // Host behaviour 'o': the second instance's question (on this thread),
  // the third instance's close (on a thread of its own) and its panel.
  void (*ask_other)() = nullptr;
  void (*close_third)() = nullptr;
  HWND third_panel = nullptr;
  HANDLE third_closer = nullptr;

  void press_program_up() const {
    SendMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(left + 644, 9));
    SendMessageA(panel, WM_LBUTTONUP, 0, MAKELPARAM(left + 644, 9));
  }
  void send_notch() const {
    POINT knob = {left + 375, 18 + 100};
    ClientToScreen(panel, &knob);
    SetCursorPos(knob.x, knob.y);
    SendMessageA(panel, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(knob.x, knob.y));
  }
  void send_gesture() const {
    switch (row.gesture) {
      case 'p':
        press_program_up();
        break;
      case 'z':
        SendMessageA(panel, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 200));
        SendMessageA(panel, WM_LBUTTONUP, 0, MAKELPARAM(5, 200));
        break;
      case 'm':
        SendMessageA(panel, WM_TIMER, 1, 0);
        break;
      case 'c':
        SendMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(left + 375, 18 + 100));
        SendMessageA(panel, WM_LBUTTONUP, 0, MAKELPARAM(left + 375, 18 + 100));
        break;
      case 'h':
        SendMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(left + 375, 18 + 100));
        break;
      default:
        send_notch();
    }
  }
  // (A function of its own: on x86 a thread's start is stdcall, which no
  // lambda converts to.)
  static DWORD WINAPI close_on_worker(LPVOID p) {
    auto* self = static_cast<CloseInCall*>(p);
    self->close(self->row.delete_effect);
    self->effect_gone = self->row.delete_effect;
    return 0;
  }
  static DWORD WINAPI close_third_on_worker(LPVOID p) {
    static_cast<CloseInCall*>(p)->close_third();
    return 0;
  }
  // The host's close, by the case's thread; a worker's is waited for here.
  void close_now() {
    if (row.host == 'o') {
      third_closer = CreateThread(nullptr, 0, close_third_on_worker, this, 0, nullptr);
      ask_other();
    }
    close_own();
    if (row.host == 'o') ask_other();
  }
  void close_own() {
    if (row.closer == 'g') {
      close(row.delete_effect);
      effect_gone = row.delete_effect;
      return;
    }
    worker = CreateThread(nullptr, 0, close_on_worker, this, 0, nullptr);
    if (worker == nullptr) return;
    const DWORD start = GetTickCount();
    for (;;) {
      const DWORD spent = GetTickCount() - start;
      if (spent >= wait_ms) {
        hung = true;
        return;
      }
      const DWORD got = row.closer == 'w' ? WaitForSingleObject(worker, wait_ms - spent)
                                          : MsgWaitForMultipleObjects(1, &worker, FALSE, wait_ms - spent, QS_ALLINPUT);
      if (got == WAIT_OBJECT_0) return;
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
  }
  // Set by the host's close right after the editor's close came back.
  std::atomic<bool> editor_closed{false};
  void host_called(char kind, const char* param = nullptr) {
    if (!armed) return;
    // On the panel's thread the close is there as soon as the host decides;
    // a worker's only once the editor's close has come back (until then the
    // panel runs on, and may well call while the host waits).
    const bool after_close = row.closer == 'g' ? closed : editor_closed.load();
    if (param != nullptr && kind == 'b') open_edits.insert(param);
    const bool ends_open_edit = param != nullptr && kind == 'e' && open_edits.erase(param) != 0;
    if (after_close) {
      if (!ends_open_edit || effect_gone) ++late;
      return;
    }
    if (closed) return;
    if (row.gesture == 'n' && !inner_sent && (kind == 'b' || kind == 'p' || kind == 'e')) {
      inner_sent = true;
      send_notch();
      return;
    }
    const int n = ++calls[kind & 127];
    if (kind == row.call && n == (kind == 'e' ? 2 : 1)) {
      closed = true;
      close_now();
    }
  }
  // The gesture on the open panel: 0 when the host closed, no call came
  // after that, nothing hung and the panel's window went (waited for while
  // the messages are dispatched).
  int run() {
    pump_for(100);
    if (row.gesture == 'p') press_program_up();
    armed = true;
    send_gesture();
    if (row.call == 'a') {
      closed = true;
      close_now();
    }
    for (const DWORD start = GetTickCount(); IsWindow(panel) && GetTickCount() - start < 10000;) pump_for(10);
    if (worker != nullptr) {
      WaitForSingleObject(worker, 30000);
      CloseHandle(worker);
    }
    bool third_stayed = false;
    if (third_closer != nullptr) {
      WaitForSingleObject(third_closer, 30000);
      CloseHandle(third_closer);
      for (const DWORD start = GetTickCount(); IsWindow(third_panel) && GetTickCount() - start < 10000;) pump_for(10);
      third_stayed = IsWindow(third_panel) != 0;
      if (third_stayed) std::printf("  the third instance's panel stayed\n");
    }
    const int left_open = row.delete_effect ? 0 : static_cast<int>(open_edits.size());
    if (late != 0) std::printf("  %d host calls after the close\n", late);
    if (left_open != 0) std::printf("  %d edits the host saw begin never ended\n", left_open);
    if (hung) std::printf("  the host waited %lu ms for the close in vain\n", wait_ms);
    return (closed ? 0 : 10) + (IsWindow(panel) || third_stayed ? 20 : 0) + (hung ? 40 : 0) + late +
           (left_open != 0 ? 80 : 0);
  }
};

inline CloseInCall& close_in_call() {
  static CloseInCall state;
  return state;
}

// The child's gesture: `open(window)` opens the panel in a new host window
// and returns the panel's window (null: the child ends with 3), and
// `finish()` deletes what the host left after the gesture. The child's exit
// code.
template <class Open, class Finish>
int run_close_in_call(Open open, Finish finish) {
  CloseInCall& host = close_in_call();
  HWND window = make_host_window(800, 400);
  host.panel = open(window);
  if (host.panel == nullptr) return 3;
  const int result = host.run();
  finish();
  DestroyWindow(window);
  return result;
}

// Runs each case in a child (`<self> <flag> <case> <arguments>`), which
// returns 0 when no call reached the host after its close, nothing hung and
// the panel went; a use of freed memory crashes it.
inline void check_close_in_call_cases(const char* flag, const std::string& arguments, bool editor_steps = false,
                                      const char* own_gestures = "", const char* host_behaviours = "") {
  const std::vector<CloseInCallCase> cases = close_in_call_cases(editor_steps, own_gestures, host_behaviours);
  for (size_t i = 0; i < cases.size(); ++i) {
    const long code = run_self(std::string(flag) + " " + std::to_string(i) + " " + arguments, 90000);
    if (code != 0) {
      const CloseInCallCase& c = cases[i];
      const char* gesture = c.gesture == 'w'   ? "wheel notch"
                            : c.gesture == 'n' ? "nested wheel notch"
                            : c.gesture == 'h' ? "held knob"
                            : c.gesture == 'p' ? "program step"
                            : c.gesture == 'z' ? "size reset"
                            : c.gesture == 'm' ? "meter read"
                                               : "click offer";
      const char* call = c.call == 'b'   ? "begin"
                         : c.call == 'p' ? "perform"
                         : c.call == 'e' ? "end"
                         : c.call == 'a' ? "no"
                                         : "its own";
      const char* closer = c.closer == 'g' ? "its own thread" : c.closer == 'w' ? "a waited worker" : "a pumped worker";
      const char* host = c.host == 'o'   ? ", asking another instance while a third closes"
                         : c.host == 'u' ? ", unloading"
                                         : "";
      std::printf("  closed in %s call of a %s%s%s by %s: the child ended with %ld (-1: it hung)\n", call, gesture,
                  c.delete_effect ? ", effect deleted" : "", host, closer, code);
    }
    CHECK_EQ(code, 0);
  }
}
