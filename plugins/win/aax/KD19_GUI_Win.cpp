// The editor creator of the Windows build: the Windows AAX editor, behind
// the plug-in's one door.
#include <new>

#include "CEditorGUI.h"
#include "KD19_GUI.h"
#include "KD19_HostEntry.h"

AAX_IEffectGUI* AAX_CALLBACK KD19_GUI_Create() {
  return kd19_module_entry([]() -> AAX_IEffectGUI* { return new (std::nothrow) KD19_HostGUI<CEditorGUI>; });
}
