#include "AAX_CEffectGUI.h"

#include "AAX_CString.h"
#include "AAX_IEffectParameters.h"
#include "AAX_IViewContainer.h"

AAX_Result AAX_CEffectGUI::Initialize(AAX_IEffectParameters* iEffectParameters, AAX_IController* iController)
{
    mEffectParameters = iEffectParameters;
    mController = iController;
    CreateViewContents();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::Uninitialize()
{
    if (mViewContainer) {
        DeleteViewContainer();
        mViewContainer = nullptr;
    }
    DeleteViewContents();
    mEffectParameters = nullptr;
    mController = nullptr;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::SetViewContainer(AAX_IViewContainer* iViewContainer)
{
    if (!iViewContainer) {
        if (mViewContainer)
            DeleteViewContainer();
        mViewContainer = nullptr;
        return AAX_SUCCESS;
    }
    mViewContainer = iViewContainer;
    CreateViewContainer();
    return UpdateAllParameters();
}

AAX_Result AAX_CEffectGUI::UpdateAllParameters()
{
    if (!mEffectParameters)
        return AAX_ERROR_NULL_OBJECT;
    int32_t count = 0;
    if (AAX_Result r = mEffectParameters->GetNumberOfParameters(&count); r != AAX_SUCCESS)
        return r;
    for (int32_t i = 0; i < count; ++i) {
        AAX_CString id;
        if (mEffectParameters->GetParameterIDFromIndex(i, &id) == AAX_SUCCESS)
            ParameterUpdated(id.Get());
    }
    return AAX_SUCCESS;
}
