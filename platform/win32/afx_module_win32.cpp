#include "afx_module_win32.h"

#include <new>

#include "AFX_engine.h"
#include "AFX_font_engine.h"
#include "afx_win32.h"

AFX_engine* G_GUI_engine = nullptr;
AFX_font_engine* G_FONT_engine = nullptr;

namespace {

// The engine pair is made and deleted under this lock, held exclusively,
// and an ending thread reaches the engine only under it, held shared: a
// host's ExitDll on one thread never deletes the engine under a thread that
// is ending on another.
SRWLOCK engines_lock = SRWLOCK_INIT;

}  // namespace

bool afx_module_create_engines(const char* gui_engine_id) {
  AcquireSRWLockExclusive(&engines_lock);
  if (G_GUI_engine == nullptr) G_GUI_engine = new (std::nothrow) AFX_engine(gui_engine_id);
  if (G_GUI_engine != nullptr && G_FONT_engine == nullptr)
    G_FONT_engine = new (std::nothrow) AFX_font_engine(G_GUI_engine);
  const bool made = G_GUI_engine != nullptr && G_FONT_engine != nullptr;
  ReleaseSRWLockExclusive(&engines_lock);
  return made;
}

void afx_module_delete_engines(bool under_loader_lock) {
  AcquireSRWLockExclusive(&engines_lock);
  if (G_GUI_engine != nullptr) {
    G_GUI_engine->stop_engine(!under_loader_lock);
    delete G_FONT_engine;
    delete G_GUI_engine;
    G_FONT_engine = nullptr;
    G_GUI_engine = nullptr;
  }
  ReleaseSRWLockExclusive(&engines_lock);
}

int afx_module_main(HINSTANCE instance, unsigned long reason, void* reserved, const char* gui_engine_id) {
  module_instance = instance;
  if (reason == DLL_PROCESS_ATTACH)
    afx_module_create_engines(gui_engine_id);
  else if (reason == DLL_PROCESS_DETACH && reserved == nullptr)
    afx_module_delete_engines(true);
  else if (reason == DLL_THREAD_DETACH)
    afx_module_thread_ends();
  return TRUE;
}

// The ending thread holds the loader lock, and whoever holds the engines
// exclusively may wait for a thread inside a window procedure that waits for
// the loader lock in turn: so it only tries. The lock is taken exclusively
// only while the pair is made (no window of it exists yet) or deleted (the
// deletion lets every window go, this thread's too).
void afx_module_thread_ends() {
  if (!TryAcquireSRWLockShared(&engines_lock)) return;
  if (G_GUI_engine != nullptr) G_GUI_engine->thread_ends();
  ReleaseSRWLockShared(&engines_lock);
}
