// Module hooks of KD19-VST3 for Windows. The host calls InitDll after
// loading the DLL and ExitDll before unloading it; they make and delete the
// module's engine pair, which every plug view of the module shares.
#include "AFX_engine.h"
#include "afx_module_win32.h"
#include "afx_win32.h"

namespace {

// Names this plug-in's window classes apart from other plug-ins' in one host.
constexpr const char* kd19_vst3_gui_engine_id = "F01F4A97AFEF";

HINSTANCE dll_instance = nullptr;

}  // namespace

// Only keeps the module handle (nothing may be created under the loader
// lock), and lets the windows of an ending thread go.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) dll_instance = instance;
  if (reason == DLL_THREAD_DETACH) afx_module_thread_ends();
  return TRUE;
}

bool InitModule() {
  module_instance = dll_instance;
  return afx_module_create_engines(kd19_vst3_gui_engine_id);
}

bool DeinitModule() {
  afx_module_delete_engines();
  return true;
}
