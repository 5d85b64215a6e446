// The editor creator of the Windows build: the Windows AAX editor.
#include <new>

#include "CEditorGUI.h"
#include "KD19_GUI.h"

AAX_IEffectGUI* AAX_CALLBACK KD19_GUI_Create() { return new (std::nothrow) CEditorGUI; }
