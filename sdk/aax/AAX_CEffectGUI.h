// Default editor object: keeps the host's interfaces, turns container changes
// into CreateViewContainer / DeleteViewContainer and pushes every parameter
// to ParameterUpdated once a container is set. An editor derives from it and
// supplies its view; it takes its view down in DeleteViewContainer, which a
// host may call with no view shown or twice in a row, and in its destructor.
#pragma once

#include "AAX_IEffectGUI.h"
#include "kd_host_entry.h"

class AAX_IController;
class AAX_IEffectParameters;

// The host's reference and every call running in the object hold it
// (KdHostObject): the plug-in's entry wrapper and the editor's window
// callbacks.
class AAX_CEffectGUI : public AAX_IEffectGUI, public KdHostObject {
public:
  AAX_CEffectGUI();
  ~AAX_CEffectGUI() override;
  AAX_CEffectGUI(const AAX_CEffectGUI&) = delete;
  AAX_CEffectGUI& operator=(const AAX_CEffectGUI&) = delete;

  // Asks the host's object for the controller and the effect's parameter
  // object (either may be missing), then CreateViewContents.
  AAX_Result Initialize(IACFUnknown* iController) override;
  // Takes a container away (SetViewContainer(nullptr)), then forgets the
  // interfaces.
  AAX_Result Uninitialize() override;
  AAX_Result NotificationReceived(AAX_CTypeID, const void*, uint32_t) override { return AAX_SUCCESS; }
  // Non-null: keep it, CreateViewContainer, UpdateAllParameters.
  // Null: DeleteViewContainer, whether or not a container was set, then
  // forget it.
  AAX_Result SetViewContainer(AAX_IViewContainer* iViewContainer) override;
  AAX_Result GetViewSize(AAX_Point*) const override { return AAX_SUCCESS; }
  AAX_Result TimerWakeup() override { return AAX_SUCCESS; }
  AAX_Result ParameterUpdated(AAX_CParamID) override { return AAX_SUCCESS; }

protected:
  virtual void CreateViewContents() = 0;
  virtual void CreateViewContainer() = 0;
  virtual void DeleteViewContainer() = 0;
  // ParameterUpdated for every parameter of the effect, in its order, while
  // the container stays (the host may take it away, uninitialize or delete
  // the object inside any of these calls: then no further call goes out).
  virtual AAX_Result UpdateAllParameters();

  AAX_IEffectParameters* GetEffectParameters() const { return mEffectParameters; }
  AAX_IViewContainer* GetViewContainer() const { return mViewContainer; }
  AAX_IController* GetController() const { return mController; }

private:
  AAX_IEffectParameters* mEffectParameters = nullptr;
  AAX_IController* mController = nullptr;
  AAX_IViewContainer* mViewContainer = nullptr;
};
