// Builds without a panel: no editor, so the host offers no editor window.
#include "plug_editor.h"

CPlugEditor* kd19_vst2_create_editor(CPlug*) { return nullptr; }
