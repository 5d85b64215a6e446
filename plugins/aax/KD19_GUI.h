// Creation procedure of the effects' editor object. Each platform build
// supplies its own editor; a build without one returns null, which a host
// takes as "no editor".
#pragma once

#include "AAX.h"

class AAX_IEffectGUI;

AAX_IEffectGUI* AAX_CALLBACK KD19_GUI_Create();
