#include "afx_module_win32.h"

#include <new>

#include "AFX_engine.h"
#include "AFX_font_engine.h"
#include "afx_win32.h"

AFX_engine* G_GUI_engine = nullptr;
AFX_font_engine* G_FONT_engine = nullptr;

bool afx_module_create_engines(const char* gui_engine_id) {
  if (G_GUI_engine == nullptr) G_GUI_engine = new (std::nothrow) AFX_engine(gui_engine_id);
  if (G_GUI_engine != nullptr && G_FONT_engine == nullptr)
    G_FONT_engine = new (std::nothrow) AFX_font_engine(G_GUI_engine);
  return G_GUI_engine != nullptr && G_FONT_engine != nullptr;
}

void afx_module_delete_engines(bool under_loader_lock) {
  if (G_GUI_engine == nullptr) return;
  G_GUI_engine->stop_engine(!under_loader_lock);
  delete G_FONT_engine;
  delete G_GUI_engine;
  G_FONT_engine = nullptr;
  G_GUI_engine = nullptr;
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

void afx_module_thread_ends() {
  if (G_GUI_engine != nullptr) G_GUI_engine->thread_ends();
}
