/*
 * Runs the default editor's lifecycle. Initialize takes the controller and parameter interfaces
 * from the host object and builds the contents. SetViewContainer opens or closes the view, and
 * UpdateAllParameters replays each parameter to ParameterUpdated. Construction and destruction
 * move the module's live-object count that ACFCanUnloadNow reads. The open and the replay stop as
 * soon as the host swaps the container or closes the object from inside a callback.
 */
#include "AAX_CEffectGUI.h"

#include "AAX_ACFEntries.h"
#include "AAX_CString.h"
#include "AAX_IEffectParameters.h"
#include "AAX_IViewContainer.h"

AAX_CEffectGUI::AAX_CEffectGUI() { AAX_ACF_ObjectCreated(); }

AAX_CEffectGUI::~AAX_CEffectGUI() { AAX_ACF_ObjectDestroyed(); }

AAX_Result AAX_CEffectGUI::Initialize(IACFUnknown* iController) {
  if (iController == nullptr) return AAX_ERROR_NULL_OBJECT;
  void* controller = nullptr;
  void* parameters = nullptr;
  // A failed query leaves the interface null, whatever the call wrote, so later calls see it as
  // missing.
  if (iController->QueryInterface(AAX_IID_Controller, &controller) != AAX_SUCCESS) controller = nullptr;
  if (iController->QueryInterface(AAX_IID_EffectParameters, &parameters) != AAX_SUCCESS) parameters = nullptr;
  mController = static_cast<AAX_IController*>(controller);
  mEffectParameters = static_cast<AAX_IEffectParameters*>(parameters);
  CreateViewContents();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::Uninitialize() {
  if (mViewContainer) SetViewContainer(nullptr);
  mEffectParameters = nullptr;
  mController = nullptr;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::SetViewContainer(AAX_IViewContainer* iViewContainer) {
  if (!iViewContainer) {
    DeleteViewContainer();
    mViewContainer = nullptr;
    return AAX_SUCCESS;
  }
  mViewContainer = iViewContainer;
  CreateViewContainer();
  // An open that the host closed (took the container away, uninitialized or
  // deleted the object) from inside one of the calls the editor made while
  // opening ends closed.
  if (mViewContainer != iViewContainer || closed_by_host()) {
    // The editor's own teardown still runs here, even if the host already cleared the container
    // pointer.
    DeleteViewContainer();
    return AAX_SUCCESS;
  }
  return UpdateAllParameters();
}

AAX_Result AAX_CEffectGUI::UpdateAllParameters() {
  if (!mEffectParameters) return AAX_ERROR_NULL_OBJECT;
  // Kept so that a container swapped or removed by the host during the loop ends the loop.
  AAX_IViewContainer* const container = mViewContainer;
  int32_t count = 0;
  if (AAX_Result r = mEffectParameters->GetNumberOfParameters(&count); r != AAX_SUCCESS) return r;
  for (int32_t i = 0; i < count; ++i) {
    if (!mEffectParameters || mViewContainer != container || closed_by_host()) break;
    AAX_CString id;
    // An index whose identifier cannot be read is skipped rather than ending the update with an
    // error.
    if (mEffectParameters->GetParameterIDFromIndex(i, &id) != AAX_SUCCESS) continue;
    if (!mEffectParameters || mViewContainer != container || closed_by_host()) break;
    ParameterUpdated(id.Get());
  }
  return AAX_SUCCESS;
}
