// The editor object of an effect, created by the host through procedure 1.
#pragma once

#include "AAX.h"

class AAX_IEffectGUI {
public:
    virtual ~AAX_IEffectGUI() = default;
    virtual AAX_Result ParameterUpdated(AAX_CParamID inParamID) = 0;
};
