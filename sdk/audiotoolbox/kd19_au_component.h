// What stands behind an AudioUnit handle in our stand-in of the Audio Unit
// calls: the unit's parameter store and the host's side of change gestures.
// A component (in the tests, a fake one) fills the table and hands out the
// address of a ComponentInstanceRecord as its AudioUnit.
#pragma once

#include "standin/AudioToolbox.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kd19_au_component {
  OSStatus (*get_parameter)(void* instance, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                            AudioUnitParameterValue* value);
  OSStatus (*set_parameter)(void* instance, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                            AudioUnitParameterValue value);
  // Begin and end gestures (AUEventListenerNotify); may be null.
  void (*gesture)(void* instance, const AudioUnitEvent* event);
} kd19_au_component;

struct ComponentInstanceRecord {
  const kd19_au_component* component;
  void* instance;
};

// Listeners alive and parameters registered with them, over all listeners:
// how a check sees that a view has cleaned up after itself.
int kd19_au_listener_count(void);
int kd19_au_registration_count(void);
// Changes queued for listeners whose timers have not handed them over yet:
// how a check waits for a delivery instead of guessing how long it takes.
int kd19_au_pending_count(void);

#ifdef __cplusplus
}
#endif
