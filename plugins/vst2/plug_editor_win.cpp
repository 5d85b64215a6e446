// KD19 for Windows: the module start and the editor of the effect. The
// module's engine pair is made when the DLL is loaded and shared by the
// editors of every effect the host makes from it.
#include "CEditorGUI.h"
#include "CPlug.h"
#include "afx_module_win32.h"
#include "afx_win32.h"

// Names this plug-in's window classes apart from other plug-ins' in one host.
static constexpr const char* kd19_gui_engine_id = "719F7B6E4DC8";

CPlugEditor* kd19_vst2_create_editor(CPlug* effect) { return new CEditorGUI(effect); }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  return afx_module_main(instance, reason, kd19_gui_engine_id);
}
