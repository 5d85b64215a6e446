// QuillmarKD19.dll: the module start (the engine pair of the module, with
// this deliverable's own window classes). The AAX entry points are the
// layer's (AAX_Exports.cpp).
#include "afx_module_win32.h"
#include "afx_win32.h"

static constexpr const char* kd19_gui_engine_id = "C1AF94F7AA88";

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return afx_module_main(instance, reason, reserved, kd19_gui_engine_id);
}
