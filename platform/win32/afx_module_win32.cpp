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
// The host stopped the module (ExitDll) while a thread was inside a window
// procedure of it: maybe the very thread that stopped it, from inside a
// call a panel's callback made, or a thread that waits for the one that
// did. Deleting the pair would pull the engine from under that callback,
// and waiting for it would wait for ever; so a thread of the engine's own
// deletes it once no thread is inside one (afx_module_finish_stop), unless
// the module is started again first.
bool stop_pending = false;

void delete_engines(bool may_block) {
  G_GUI_engine->stop_engine(may_block);
  delete G_FONT_engine;
  delete G_GUI_engine;
  G_FONT_engine = nullptr;
  G_GUI_engine = nullptr;
}

}  // namespace

bool afx_module_create_engines(const char* gui_engine_id) {
  AcquireSRWLockExclusive(&engines_lock);
  stop_pending = false;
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
    if (!under_loader_lock && AFX_engine::inside_window_procedure()) {
      if (!stop_pending) stop_pending = G_GUI_engine->finish_stop_later();
      if (!stop_pending) delete_engines(true);
    } else {
      delete_engines(!under_loader_lock);
    }
  }
  ReleaseSRWLockExclusive(&engines_lock);
}

bool afx_module_finish_stop() {
  AcquireSRWLockExclusive(&engines_lock);
  const bool done = !stop_pending || G_GUI_engine == nullptr || !AFX_engine::inside_window_procedure();
  if (stop_pending && done && G_GUI_engine != nullptr) delete_engines(false);
  if (done) stop_pending = false;
  ReleaseSRWLockExclusive(&engines_lock);
  return done;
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
