/*
 * This build has no editor and returns null, so the host opens none.
 */
#include "KD19_GUI.h"

AAX_IEffectGUI* AAX_CALLBACK KD19_GUI_Create() { return nullptr; }
