/*
 * Gives FakeUnit a table of three callbacks that the AudioUnit handle from unit() leads to, with
 * the FakeUnit itself passed back as self. Reads and writes accept parameters 0 to 13 in global
 * scope, element 0. Each write is logged in sets before the meters 11 and 12 refuse it. Each
 * gesture is logged in gestures before on_gesture runs. change() alters a value directly and then
 * notifies the unit's parameter listeners.
 */
#include "fake_unit.h"

namespace {

OSStatus get_parameter(void* self, AudioUnitParameterID param, AudioUnitScope scope, AudioUnitElement element,
                       AudioUnitParameterValue* value) {
  FakeUnit* u = static_cast<FakeUnit*>(self);
  // The parameter ID is unsigned, so this one test also refuses anything that would index past
  // values[13].
  if (param >= 14 || scope != kAudioUnitScope_Global || element != 0) return kAudioUnitErr_InvalidParameter;
  if (param == 13 && u->size_fails) return kAudioUnitErr_InvalidParameter;
  *value = u->values[param];
  return noErr;
}

OSStatus set_parameter(void* self, AudioUnitParameterID param, AudioUnitScope scope, AudioUnitElement element,
                       AudioUnitParameterValue value) {
  FakeUnit* u = static_cast<FakeUnit*>(self);
  if (param >= 14 || scope != kAudioUnitScope_Global || element != 0) return kAudioUnitErr_InvalidParameter;
  // Logged before the meter check, so sets also shows refused writes to 11 and 12.
  u->sets.emplace_back(static_cast<int>(param), value);
  if (param == 11 || param == 12) return kAudioUnitErr_InvalidParameter;  // the meters are read-only
  u->values[param] = value;
  return noErr;
}

void gesture(void* self, const AudioUnitEvent* event) {
  // Every event type other than a begin gesture is labelled "end ".
  const char* kind = event->mEventType == kAudioUnitEvent_BeginParameterChangeGesture ? "begin " : "end ";
  FakeUnit* unit = static_cast<FakeUnit*>(self);
  unit->gestures.push_back(kind + std::to_string(event->mArgument.mParameter.mParameterID));
  // Runs after the push, so the hook finds this gesture at gestures.back().
  if (unit->on_gesture) unit->on_gesture(unit->gestures.back());
}

const kd19_au_component kComponent = {get_parameter, set_parameter, gesture};

}  // namespace

// record keeps this object's own address as its instance.
FakeUnit::FakeUnit() : record{&kComponent, this} {}

void FakeUnit::change(int param, float value) {
  values[param] = value;
  const AudioUnitParameter p{unit(), static_cast<AudioUnitParameterID>(param), kAudioUnitScope_Global, 0};
  // With no sending listener and no object, every listener of the parameter is told.
  AUParameterListenerNotify(nullptr, nullptr, &p);
}
