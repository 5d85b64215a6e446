// AFX_engine, Win32 section: the window table, the window procedure, the
// window and global timers and the user-interface scale.
#include "afx_win32.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AFX_engine.h"
#include "afx_module_win32.h"
#include "kd_host_entry.h"

HINSTANCE module_instance = nullptr;

namespace {

// The engine the window procedure and the global timer reach; one per module.
AFX_engine* afx_active_engine = nullptr;
// Non-zero while the window procedure runs (it nests: DestroyWindow inside a
// callback sends WM_DESTROY), so that stop_engine on another thread can wait
// until no message of the module's windows is being handled.
std::atomic<int> afx_in_window_proc{0};

enum WindowKind { kind_ui, kind_splash, kind_icon };

// Posted to a window whose destruction another thread asked for: the thread
// that owns the window destroys it (DestroyWindow works only there).
constexpr UINT afx_destroy_message = WM_APP + 0x0D19;

// How long an unloading module, under the loader lock, lets a thread inside
// a window procedure finish before it goes on.
constexpr DWORD unload_wait_ms = 2000;

LRESULT CALLBACK afx_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// The module reference of a window that went is given back by a thread of
// the engine's own: once no thread is inside a window procedure of the
// module and the window's thread has left the module's code (the window
// procedure's last instructions run after it lets go), it frees the module
// and ends in one call that never returns into the module.
// The module the windows' references are taken on (the one whose code
// holds the window procedure).
std::atomic<HMODULE> afx_own_module{nullptr};

bool inside_module(HANDLE thread, HMODULE module) {
  if (thread == nullptr || WaitForSingleObject(thread, 0) == WAIT_OBJECT_0) return false;
  if (SuspendThread(thread) == static_cast<DWORD>(-1)) return false;
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_CONTROL;
  bool inside = true;
  if (GetThreadContext(thread, &context)) {
#if defined(_WIN64)
    const ULONG_PTR at = context.Rip;
#else
    const ULONG_PTR at = context.Eip;
#endif
    const auto base = reinterpret_cast<ULONG_PTR>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const char*>(module) + dos->e_lfanew);
    inside = at >= base && at - base < nt->OptionalHeader.SizeOfImage;
  }
  ResumeThread(thread);
  return inside;
}

// A stop of the module that waited for the window procedures is finished
// there too (afx_module_finish_stop).
DWORD WINAPI module_releaser(LPVOID window_thread) {
  HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | SYNCHRONIZE, FALSE,
                             static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(window_thread)));
  const HMODULE module = afx_own_module.load();
  for (int tries = 0; afx_in_window_proc.load(std::memory_order_seq_cst) != 0 || inside_module(thread, module) ||
                      !afx_module_finish_stop();
       ++tries)
    Sleep(tries < 100 ? 1 : 10);
  if (thread != nullptr) CloseHandle(thread);
  FreeLibraryAndExitThread(module, 0);
}

// A module reference the calling thread took, given back by a releaser
// thread; one that cannot be started keeps it (the module then stays
// loaded). False then.
bool release_module_reference() {
  HANDLE thread = CreateThread(nullptr, 0, module_releaser,
                               reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(GetCurrentThreadId())), 0, nullptr);
  if (thread != nullptr) CloseHandle(thread);
  return thread != nullptr;
}

// A new reference on the module whose code holds the window procedure (none
// for a program that has the engine in its own executable, which stays).
bool hold_own_module() {
  HMODULE self = nullptr;
  const auto code = reinterpret_cast<LPCSTR>(&afx_window_proc);
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, code,
                          &self) ||
      self == GetModuleHandleA(nullptr) || !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, code, &self))
    return false;
  afx_own_module.store(self);
  return true;
}

// The window procedure and the timer procedure are host entries
// (kd_host_entry.h): the host's thread runs them from its message loop, in
// its own floating-point environment, which every message then computes in
// the core's and gets back whole. What a message's callbacks use is held by
// the engine (afx_holder).
LRESULT CALLBACK afx_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  afx_in_window_proc.fetch_add(1, std::memory_order_seq_cst);
  LRESULT result;
  {
    const KdHostEntry<> entry;
    auto body = [&] {
      AFX_engine* engine = afx_active_engine;
      return engine != nullptr ? engine->window_message(hwnd, message, wparam, lparam)
                               : DefWindowProcA(hwnd, message, wparam, lparam);
    };
    result = kd_out_of_line(body);
  }
  // The last access to the module's data on the way out (see module_releaser).
  afx_in_window_proc.fetch_sub(1, std::memory_order_seq_cst);
  return result;
}

void CALLBACK afx_sched_timer_proc(HWND, UINT, UINT_PTR, DWORD) {
  const KdHostEntry<> entry;
  auto body = [] {
    if (afx_active_engine != nullptr) afx_active_engine->sched_timer_tick();
  };
  kd_out_of_line(body);
}

void register_class(const char* name, UINT style, HICON icon) {
  WNDCLASSA wc = {};
  wc.style = style;
  wc.lpfnWndProc = afx_window_proc;
  wc.hInstance = module_instance;
  wc.hIcon = icon;
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = name;
  // Registered before every creation; once registered it stays as it is.
  // A class left behind by an earlier copy of the module (it could not be
  // unregistered while a window of another thread still had it) is
  // replaced when its procedure is not this copy's.
  if (RegisterClassA(&wc) != 0) return;
  WNDCLASSA existing = {};
  if (GetClassInfoA(module_instance, name, &existing) && existing.lpfnWndProc != afx_window_proc &&
      UnregisterClassA(name, module_instance))
    RegisterClassA(&wc);
}

}  // namespace

AFX_engine::AFX_engine(const char* gui_engine_id) {
  for (int i = 0; i < AFX_MAX_WINDOWS; ++i) afx_window_init(i);
  afx_build_gamma_table();
  afx_active_engine = this;
  afx_in_window_proc.store(0);
  const char* id = gui_engine_id != nullptr ? gui_engine_id : "";
  std::snprintf(ui_class_name, 128, "%s-UI", id);
  std::snprintf(splash_class_name, 128, "%s-SPLASH", id);
}

AFX_engine::~AFX_engine() {
  if (sched_timer_id != 0) KillTimer(nullptr, static_cast<UINT_PTR>(sched_timer_id));
  sched_timer_id = 0;
  if (afx_active_engine == this) afx_active_engine = nullptr;
}

void AFX_engine::afx_window_init(int window) {
  afx_window_slot& s = windows[window];
  std::memset(&s, 0, sizeof s);
  s.scale = 1.0f;
  s.inverse_scale = 65536;
  s.erase_once = 1;
}

// ---- Windows -----------------------------------------------------------------

int AFX_engine::create_window_common(int x, int y, int width, int height, float scale, HWND parent, void* user_data,
                                     int kind) {
  const bool splash = kind == kind_splash;
  if (splash)
    register_class(splash_class_name, CS_OWNDC | CS_HREDRAW | CS_VREDRAW, nullptr);
  else
    // A class of this module only (not CS_GLOBALCLASS): a second copy of the
    // plug-in loaded from another folder registers its own class of the same
    // name, whose procedure reaches that copy's engine, instead of creating
    // its windows with the first copy's procedure and engine.
    register_class(ui_class_name, CS_OWNDC | CS_DBLCLKS,
                   kind == kind_icon ? LoadIconA(module_instance, "icon.ico") : nullptr);
  // A free slot first: a window whose user data named no slot would make the
  // window procedure reach outside the table.
  int slot = -1;
  for (int i = 0; i < AFX_MAX_WINDOWS && slot < 0; ++i)
    if (!windows[i].in_use) slot = i;
  if (slot < 0) return -1;

  const int w = static_cast<int>(width * scale + 0.5f);
  const int h = static_cast<int>(height * scale + 0.5f);
  int px = 0, py = 0;
  if (splash) {
    RECT area = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    px = (area.right - w - area.left) / 2;
    py = (area.bottom - h - area.top) / 2;
  }
  HWND hwnd = CreateWindowExA(0, splash ? splash_class_name : ui_class_name, nullptr, splash ? 0 : WS_CHILD, px, py, w,
                              h, splash ? nullptr : parent, nullptr, module_instance, nullptr);
  if (hwnd == nullptr) return -1;

  afx_window_init(slot);
  slot_closing[slot].store(0, std::memory_order_seq_cst);
  afx_window_slot& s = windows[slot];
  s.user_data = user_data;
  s.scale = scale;
  s.inverse_scale = static_cast<int>(1.0f / scale * 65536.0f);
  s.splash = splash ? 1 : 0;
  s.in_use = 1;
  s.width = w;
  s.height = h;
  s.x = x;
  s.y = y;
  s.hwnd = hwnd;
  s.owner_thread = GetCurrentThreadId();
  s.window_dc = GetDC(hwnd);
  s.memory_dc = CreateCompatibleDC(s.window_dc);
  s.memory_dc2 = CreateCompatibleDC(s.window_dc);
  s.module_held = hold_own_module() ? 1 : 0;
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, slot);
  return slot;
}

int AFX_engine::create_new_afx_window(int x, int y, int width, int height, float scale, HWND parent, void* user_data) {
  return create_window_common(x, y, width, height, scale, parent, user_data, kind_ui);
}

int AFX_engine::create_new_afx_icon_window(int x, int y, int width, int height, float scale, HWND parent,
                                           void* user_data) {
  return create_window_common(x, y, width, height, scale, parent, user_data, kind_icon);
}

int AFX_engine::create_new_afx_splash_window(int width, int height, float scale, void* user_data) {
  return create_window_common(0, 0, width, height, scale, nullptr, user_data, kind_splash);
}

void AFX_engine::show_afx_window(int window) { ShowWindow(windows[window].hwnd, SW_SHOW); }

void AFX_engine::set_afx_window_title(int window, const char* text) { SetWindowTextA(windows[window].hwnd, text); }

// A window takes dropped files only while someone receives them: the panels
// register no drop callback, and a window that showed the drop cursor would
// promise what it cannot keep.
void AFX_engine::select_afx_input_events(int window) {
  DragAcceptFiles(windows[window].hwnd, windows[window].callbacks.drop_files != nullptr);
}

void AFX_engine::register_drop_files_callback(int window, afx_drop_files_proc proc) {
  afx_window_slot& s = windows[window];
  s.callbacks.drop_files = proc;
  if (s.in_use) DragAcceptFiles(s.hwnd, proc != nullptr);
}

void AFX_engine::afx_window_resize(int window, int width, int height) {
  if (!windows[window].in_use) return;
  SetWindowPos(windows[window].hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE);
}

void AFX_engine::set_afx_window_scale_factor(int window, float scale) {
  if (windows[window].in_use) windows[window].scale = scale;
}

int AFX_engine::get_AFX_window_idx_for_X_window(HWND hwnd) {
  return static_cast<int>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

void AFX_engine::afx_window_grab(int window) { SetCapture(windows[window].hwnd); }

// Only a capture one of the engine's windows holds: a release that ends a
// gesture because another window took the mouse must not take it from that
// window in turn.
void AFX_engine::afx_window_ungrab() {
  HWND holder = GetCapture();
  if (holder == nullptr) return;
  const LONG_PTR slot = GetWindowLongPtrA(holder, GWLP_USERDATA);
  if (slot >= 0 && slot < AFX_MAX_WINDOWS && windows[slot].in_use && windows[slot].hwnd == holder) ReleaseCapture();
}

int AFX_engine::afx_get_pointer_position(int* x, int* y, int window) {
  POINT p;
  if (!GetCursorPos(&p)) return 0;
  const BOOL ok = ScreenToClient(windows[window].hwnd, &p);
  if (ok) {
    *x = p.x;
    *y = p.y;
  }
  return ok;
}

// Kills the window's timer and deletes the memory device contexts still held;
// destroy_native also releases the window's device context and destroys the
// window (whose WM_DESTROY then finds the slot free). The slot is free
// before anything leaves this thread; then the user's open gestures end
// (`end_gestures`: not for a thread that is ending, nor at unloading, where
// no call may go to the host), and the window's module reference and its
// hold on its user's objects go last (the hold may delete them).
void AFX_engine::release_slot(int window, bool destroy_native, bool end_gestures) {
  afx_window_slot& s = windows[window];
  if (!s.in_use) return;
  HWND hwnd = s.hwnd;
  HDC window_dc = s.window_dc;
  afx_holder* const holder = s.holder;
  const bool module_held = s.module_held != 0;
  if (s.timer_running) KillTimer(hwnd, 1);
  if (s.memory_dc != nullptr) DeleteDC(s.memory_dc);
  if (s.memory_dc2 != nullptr) DeleteDC(s.memory_dc2);
  afx_window_init(window);
  slot_closing[window].store(0, std::memory_order_seq_cst);
  if (destroy_native) {
    ReleaseDC(hwnd, window_dc);
    DestroyWindow(hwnd);
  }
  if (end_gestures && holder != nullptr) holder->end_gestures();
  if (module_held) release_module_reference();
  if (holder != nullptr) holder->let_go();
}

void AFX_engine::register_holder(int window, afx_holder* holder) {
  afx_window_slot& s = windows[window];
  if (!s.in_use || s.holder != nullptr || holder == nullptr) return;
  holder->hold();
  s.holder = holder;
}

void AFX_engine::free_afx_window(int window) { release_slot(window, false); }

namespace {

bool owned_by_this_thread(HWND hwnd) { return GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId(); }

}  // namespace

// The window goes on its own thread (DestroyWindow works only there), and
// only when none of its callbacks runs: at once when this is that thread
// and no callback of the window is on its stack; else the window is marked
// closing (no callback starts any more) and hidden, and its thread destroys
// it as its last callback returns, or when the posted message arrives.
// Nothing here waits for that thread.
void AFX_engine::destroy_afx_window(int window) {
  afx_window_slot& s = windows[window];
  if (!s.in_use) return;
  const bool own = !IsWindow(s.hwnd) || owned_by_this_thread(s.hwnd);
  if (own && slot_busy[window].load(std::memory_order_seq_cst) == 0) {
    release_slot(window, true);
    return;
  }
  HWND hwnd = s.hwnd;
  slot_closing[window].store(1, std::memory_order_seq_cst);
  ShowWindowAsync(hwnd, SW_HIDE);
  if (!own) PostMessageA(hwnd, afx_destroy_message, 0, 0);
}

// The window's thread: a callback starts only while the window is not
// closing; the one that leaves last destroys a window marked meanwhile.
bool AFX_engine::enter_callbacks(int window) {
  if (slot_closing[window].load(std::memory_order_seq_cst) != 0) return false;
  slot_busy[window].fetch_add(1, std::memory_order_seq_cst);
  return true;
}

void AFX_engine::leave_callbacks(int window) {
  if (slot_busy[window].fetch_sub(1, std::memory_order_seq_cst) == 1 &&
      slot_closing[window].load(std::memory_order_seq_cst) != 0)
    release_slot(window, true);
}

// The calling thread ends: its windows go with it, without messages to
// their procedures, so their slots, holds and module references go here.
void AFX_engine::thread_ends() {
  const unsigned long self = GetCurrentThreadId();
  for (int i = 0; i < AFX_MAX_WINDOWS; ++i)
    if (windows[i].in_use && windows[i].owner_thread == self) release_slot(i, IsWindow(windows[i].hwnd) != 0, false);
}

// A window of another thread at unloading: it gets the default procedure, so
// that no message reaches the unloaded module, and its own thread destroys
// it (the default handling of WM_CLOSE). Its slot is freed here.
void AFX_engine::detach_foreign_window(int window) {
  afx_window_slot& s = windows[window];
  if (IsWindow(s.hwnd)) {
    SetWindowLongPtrA(s.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcA));
    ShowWindowAsync(s.hwnd, SW_HIDE);
    PostMessageA(s.hwnd, WM_CLOSE, 0, 0);
  }
  release_slot(window, false, false);
}

bool AFX_engine::inside_window_procedure() { return afx_in_window_proc.load(std::memory_order_seq_cst) != 0; }

bool AFX_engine::finish_stop_later() {
  if (!hold_own_module()) return false;
  if (release_module_reference()) return true;
  FreeLibrary(afx_own_module.load());
  return false;
}

void AFX_engine::stop_engine(bool may_block) {
  for (int i = 0; i < AFX_MAX_WINDOWS; ++i) {
    if (!windows[i].in_use) continue;
    if (!IsWindow(windows[i].hwnd) || owned_by_this_thread(windows[i].hwnd))
      release_slot(i, true, false);
    else
      detach_foreign_window(i);
  }
  // A thread still inside a window procedure finishes before the module
  // goes. Under the loader lock that thread may be waiting for the lock
  // itself, so the wait is bounded there. (A window holds a reference on the
  // module: with one open the module is not unloaded at all.)
  const DWORD start = GetTickCount();
  while (afx_in_window_proc.load(std::memory_order_seq_cst) != 0) {
    if (!may_block && GetTickCount() - start >= unload_wait_ms) break;
    Sleep(1);
  }
  UnregisterClassA(ui_class_name, module_instance);
  UnregisterClassA(splash_class_name, module_instance);
}

// ---- The window procedure -----------------------------------------------------

long long AFX_engine::window_message(HWND hwnd, unsigned message, unsigned long long wparam, long long lparam) {
  const int slot = static_cast<int>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // Messages before the slot is filled in (creation) or after it was freed
  // belong to no slot of ours.
  if (slot < 0 || slot >= AFX_MAX_WINDOWS || windows[slot].hwnd != hwnd || !windows[slot].in_use) {
    if (message == WM_NCCALCSIZE && wparam != 0) {
      char name[256] = {};
      GetClassNameA(hwnd, name, 255);
      if (std::strcmp(name, splash_class_name) == 0) return 0;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
  }
  switch (message) {
    case afx_destroy_message:
      if (slot_closing[slot].load(std::memory_order_seq_cst) && slot_busy[slot].load(std::memory_order_seq_cst) == 0)
        release_slot(slot, true);
      return 0;
    case WM_DESTROY:
      free_afx_window(slot);
      return 0;
    default:
      break;
  }
  // The callbacks hold what they use until they return (afx_holder).
  const bool callbacks = enter_callbacks(slot);
  afx_holder* const holder = callbacks ? windows[slot].holder : nullptr;
  if (holder != nullptr) holder->hold();
  const long long result = dispatch_message(slot, hwnd, message, wparam, lparam, callbacks);
  if (holder != nullptr) holder->let_go();
  if (callbacks) leave_callbacks(slot);
  return result;
}

// A message of a window of ours; its callbacks are reached only when
// `callbacks` (a copy: a callback that destroys its own window resets the
// slot under the running callback).
long long AFX_engine::dispatch_message(int slot, HWND hwnd, unsigned message, unsigned long long wparam,
                                       long long lparam, bool callbacks) {
  afx_window_slot& s = windows[slot];
  const afx_window_callbacks cb = callbacks ? s.callbacks : afx_window_callbacks{};
  void* const user = callbacks ? s.user_data : nullptr;
  const int mx = GET_X_LPARAM(lparam), my = GET_Y_LPARAM(lparam);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      RECT r = {};
      GetUpdateRect(hwnd, &r, FALSE);
      // BeginPaint / EndPaint validate the update region also without a
      // callback, so that no WM_PAINT comes back without end.
      BeginPaint(hwnd, &ps);
      if (cb.expose != nullptr) cb.expose(r.left, r.top, r.right - r.left, r.bottom - r.top, slot, user);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      if (s.erase_once) {
        s.erase_once = 0;
        DefWindowProcA(hwnd, message, wparam, lparam);
      }
      return 1;
    case WM_NCCALCSIZE: {
      char name[256] = {};
      GetClassNameA(hwnd, name, 255);
      if (std::strcmp(name, splash_class_name) == 0) return 0;
      break;
    }
    case WM_TIMER:
      if (cb.timer != nullptr) cb.timer(user);
      return 0;
    case WM_MOUSEMOVE:
      if ((GetKeyState(VK_LBUTTON) & 0x8000) || (GetKeyState(VK_RBUTTON) & 0x8000))
        if (cb.motion != nullptr) cb.motion(mx, my, slot, user);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      s.button_held = 1;
      if (cb.button_press != nullptr) cb.button_press(mx, my, 0, slot, user);
      return 0;
    case WM_LBUTTONUP:
      // Cleared first: the release's own ReleaseCapture sends WM_CAPTURECHANGED.
      s.button_held = 0;
      if (cb.button_release != nullptr) cb.button_release(mx, my, 0, slot, user);
      return 0;
    case WM_LBUTTONDBLCLK:
      SetFocus(hwnd);
      s.button_held = 1;
      if (cb.double_click != nullptr) cb.double_click(mx, my, 0, slot, user);
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the mouse mid-drag: that button-up will never
      // come here, so the gesture ends now, as if the button went up.
      if (reinterpret_cast<HWND>(lparam) != hwnd) end_held_gesture(slot, cb.button_release, user);
      return 0;
    case WM_CANCELMODE:
      // A dialog or menu cancels the drag; the default handling then gives
      // up the capture.
      end_held_gesture(slot, cb.button_release, user);
      break;
    case WM_MOUSEWHEEL: {
      if (cb.button_press == nullptr) return 0;
      POINT p = {};
      GetCursorPos(&p);
      ScreenToClient(hwnd, &p);
      const int delta = GET_WHEEL_DELTA_WPARAM(wparam);
      if (delta == 0) return 0;
      cb.button_press(p.x, p.y, delta > 0 ? 2 : 3, slot, user);
      // The press may have closed the window (the host closed the editor,
      // and maybe deleted it, from inside the press's edit); its slot may
      // even hold another window by now.
      if (cb.button_release != nullptr && windows[slot].in_use && windows[slot].hwnd == hwnd)
        cb.button_release(p.x, p.y, 2, slot, user);
      return 0;
    }
    case WM_DROPFILES: {
      // The drop handle is the receiver's to free, whether or not anyone
      // takes the files.
      HDROP drop = reinterpret_cast<HDROP>(wparam);
      char* path = nullptr;
      if (cb.drop_files != nullptr) {
        const UINT n = DragQueryFileA(drop, 0, nullptr, 0);
        path = static_cast<char*>(std::malloc(n + 1));
        if (path != nullptr) DragQueryFileA(drop, 0, path, n + 1);
      }
      DragFinish(drop);
      if (path != nullptr) cb.drop_files(path, slot, user);
      std::free(path);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// Delivers the button release of a press whose button-up the window will not
// see, at the pointer's position.
void AFX_engine::end_held_gesture(int window, afx_button_proc release, void* user) {
  afx_window_slot& s = windows[window];
  if (!s.button_held) return;
  s.button_held = 0;
  if (release == nullptr) return;
  POINT p = {};
  GetCursorPos(&p);
  ScreenToClient(s.hwnd, &p);
  release(p.x, p.y, 0, window, user);
}

// ---- Timers -------------------------------------------------------------------

void AFX_engine::register_gui_update_callback(int window, afx_timer_proc proc) {
  afx_window_slot& s = windows[window];
  s.callbacks.timer = proc;
  if (SetTimer(s.hwnd, 1, static_cast<UINT>(gui_update_interval_ms), nullptr) != 0) s.timer_running = 1;
}

void AFX_engine::register_sched_event_callback(afx_sched_proc proc) {
  if (proc == nullptr) {
    sched_callback = nullptr;
    return;
  }
  if (sched_callback != nullptr) return;
  sched_callback = proc;
  // A timer that set_sched_callback_interval already started is re-armed, not
  // left running beside a second one.
  sched_timer_id = SetTimer(nullptr, static_cast<UINT_PTR>(sched_timer_id), static_cast<UINT>(sched_interval_ms),
                            afx_sched_timer_proc);
}

void AFX_engine::set_sched_callback_interval(int ms) {
  sched_interval_ms = ms;
  sched_timer_id =
      SetTimer(nullptr, static_cast<UINT_PTR>(sched_timer_id), static_cast<UINT>(ms), afx_sched_timer_proc);
}

void AFX_engine::sched_timer_tick() {
  if (sched_callback != nullptr && sched_callback()) return;
  if (sched_timer_id != 0) {
    KillTimer(nullptr, static_cast<UINT_PTR>(sched_timer_id));
    sched_timer_id = 0;
    sched_callback = nullptr;
  }
}

// ---- Scale --------------------------------------------------------------------

int AFX_engine::afx_get_screen_dpi() {
  HDC dc = GetDC(nullptr);
  const int x = GetDeviceCaps(dc, LOGPIXELSX), y = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return x > y ? x : y;
}

float afx_scale_for_dpi(int dpi) {
  if (dpi <= 96) return 1.0f;
  const float s = static_cast<float>(dpi) / 96.0f;
  return s > 2.0f ? 2.0f : s;
}

// IsProcessDPIAware is imported with the rest of user32 (every Windows
// version this plug-in runs on has it), not looked up with LoadLibraryExA:
// this runs inside window procedures too, and looking up a library takes the
// loader lock, which a thread unloading the module holds.
float AFX_engine::get_optimum_scale_factor() {
  if (cached_scale != 0.0f) return cached_scale;
  // A process that is not DPI-aware is scaled by the system already.
  cached_scale = !IsProcessDPIAware() ? 1.0f : afx_scale_for_dpi(afx_get_screen_dpi());
  return cached_scale;
}
