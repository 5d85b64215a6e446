// The editor object of an effect, created by the host through procedure 1.
// The host initialises it with its controller object, through which the
// editor reaches the controller and the effect's parameter object, offers
// and withdraws a view container, asks for the view's size and reports every
// parameter change.
#pragma once

#include "AAX.h"
#include "AAX_GUITypes.h"
#include "AAX_IACFUnknown.h"

class AAX_IViewContainer;

class AAX_IEffectGUI {
public:
  virtual ~AAX_IEffectGUI() = default;
  // The host's controller object; what it answers for stays valid until
  // Uninitialize.
  virtual AAX_Result Initialize(IACFUnknown* iController) = 0;
  virtual AAX_Result Uninitialize() = 0;
  virtual AAX_Result NotificationReceived(AAX_CTypeID inNotificationType, const void* inNotificationData,
                                          uint32_t inNotificationDataSize) = 0;
  // A container, or null when the host takes the current one away.
  virtual AAX_Result SetViewContainer(AAX_IViewContainer* iViewContainer) = 0;
  virtual AAX_Result GetViewSize(AAX_Point* oViewSize) const = 0;
  virtual AAX_Result TimerWakeup() = 0;
  virtual AAX_Result ParameterUpdated(AAX_CParamID inParamID) = 0;
};
