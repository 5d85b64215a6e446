// The editor object of an effect, created by the host through procedure 1.
// The host initialises it with the effect's parameter object and its own
// controller, offers and withdraws a view container, asks for the view's
// size and reports every parameter change.
#pragma once

#include "AAX.h"
#include "AAX_GUITypes.h"

class AAX_IController;
class AAX_IEffectParameters;
class AAX_IViewContainer;

class AAX_IEffectGUI {
public:
    virtual ~AAX_IEffectGUI() = default;
    // Either interface may be null; both stay valid until Uninitialize.
    virtual AAX_Result Initialize(AAX_IEffectParameters* iEffectParameters, AAX_IController* iController) = 0;
    virtual AAX_Result Uninitialize() = 0;
    virtual AAX_Result NotificationReceived(AAX_CTypeID inNotificationType, const void* inNotificationData,
                                            uint32_t inNotificationDataSize) = 0;
    // A container, or null when the host takes the current one away.
    virtual AAX_Result SetViewContainer(AAX_IViewContainer* iViewContainer) = 0;
    virtual AAX_Result GetViewSize(AAX_Point* oViewSize) const = 0;
    virtual AAX_Result TimerWakeup() = 0;
    virtual AAX_Result ParameterUpdated(AAX_CParamID inParamID) = 0;
};
