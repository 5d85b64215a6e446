// The Audio Unit view's binding to its unit: one parameter listener on the
// main run loop that applies and draws each value as it arrives (coalesced
// to one per parameter every 20 ms), the user's changes written to the unit
// past that listener, and the change gestures the host records.
#include <cstdio>

#include "QuillmarKD19CocoaView.h"

namespace {

// How often the listener hands changes over, at most, per parameter: the
// view's own timer period.
constexpr Float32 kNotificationInterval = 0.02f;

// A failing call of the unit or the listener: reported, and the method goes on.
void report_failure(const char* what, OSStatus status) {
  std::printf("** ERROR ** KD19-AU: %s failed (%d)\n", what, static_cast<int>(status));
  std::fflush(stdout);
}

void ParameterListenerDispatcher(void* context, void* object, const AudioUnitParameter* record, float value) {
  [static_cast<QuillmarKD19CocoaView*>(context) _parameterListener:object parameter:record value:value];
}

bool on(float control_value) { return control_value / 99.0f > 0.5f; }

// The object the view names when it writes or announces a value. A
// notification skips the sender's registration made with the same object,
// or, for a null object, every registration of the sending listener; the
// view registers its parameters with a null object, so it sends with a null
// object too and never hears its own writes back.
void* const kSendingObject = nullptr;

}  // namespace

@implementation QuillmarKD19CocoaView (Listening)

- (void)setAU:(AudioUnit)unit {
  // A view bound to a null unit has a listener too.
  if (mParameterListener != nullptr) [self _removeListeners];
  mAU = unit;
  [self _addListeners];
  [self _synchronizeUIWithParameterValues];
}

- (void)_addListeners {
  const OSStatus created = AUListenerCreate(ParameterListenerDispatcher, self, CFRunLoopGetCurrent(),
                                            kCFRunLoopCommonModes, kNotificationInterval, &mParameterListener);
  if (created != noErr) {
    report_failure("[QuillmarKD19_CocoaView _addListeners] AUListenerCreate()", created);
    mParameterListener = nullptr;
    return;
  }
  for (AudioUnitParameter& record : parameter) {
    record.mAudioUnit = mAU;
    const OSStatus added = AUListenerAddParameter(mParameterListener, nullptr, &record);
    if (added != noErr) report_failure("[QuillmarKD19_CocoaView _addListeners] AUListenerAddParameter()", added);
  }
}

- (void)_removeListeners {
  if (mParameterListener == nullptr) return;
  for (AudioUnitParameter& record : parameter) {
    const OSStatus removed = AUListenerRemoveParameter(mParameterListener, nullptr, &record);
    if (removed != noErr)
      report_failure("[QuillmarKD19_CocoaView _removeListeners] AUListenerRemoveParameter()", removed);
  }
  const OSStatus disposed = AUListenerDispose(mParameterListener);
  if (disposed != noErr) report_failure("[QuillmarKD19_CocoaView _removeListeners] AUListenerDispose()", disposed);
  mParameterListener = nullptr;
}

- (void)_synchronizeUIWithParameterValues {
  for (AudioUnitParameter& record : parameter) {
    AudioUnitParameterValue value = 0.0f;
    OSStatus status = AudioUnitGetParameter(mAU, record.mParameterID, kAudioUnitScope_Global, 0, &value);
    if (status != noErr) {
      report_failure("[QuillmarKD19_CocoaView synchronizeUIWithParameterValues] (x.1)", status);
      continue;
    }
    // Written back and announced with this view's listener as the sender,
    // so every other listener hears the value and this one does not. The
    // meters are the unit's to write: a unit may refuse them.
    const bool meter = record.mParameterID == kd19_au_meter_left || record.mParameterID == kd19_au_meter_right;
    status = meter ? noErr : AUParameterSet(mParameterListener, kSendingObject, &record, value, 0);
    if (status != noErr) report_failure("[QuillmarKD19_CocoaView synchronizeUIWithParameterValues] (x.2)", status);
    status = AUParameterListenerNotify(mParameterListener, kSendingObject, &record);
    if (status != noErr) report_failure("[QuillmarKD19_CocoaView synchronizeUIWithParameterValues] (x.3)", status);
    [self _parameterListener:nil parameter:&record value:value];
  }
}

- (void)_parameterListener:(void*)object parameter:(const AudioUnitParameter*)record value:(float)x {
  (void)object;
  const int param = static_cast<int>(record->mParameterID);
  if (param >= 0 && param < kd19_au_rotary_count) {
    const int index = kd19_au_shared_index(param);
    CRotaryControlObject* c = [self rotary:index];
    if (c == nullptr || c->get_rotary_control_focus()) return;  // the user holds it
    c->set_rotary_control_value(kd19_au_control_value(param, x));
    [self control_redraw:index];
    return;
  }
  switch (param) {
    case kd19_au_bypass:
      if (TheBypassSwitch == nullptr || TheBypassSwitch->get_pushbutton_latching_focus()) return;
      TheBypassSwitch->set_pushbutton_latching_value(x > 0.5f ? 0.0f : 99.0f);
      ThePowerLamp->set_lamp_value(x < 0.5f && on(ThePowerButton->get_pushbutton_latching_value()) ? 99.0f : 0.0f);
      [self control_redraw_bypass];
      return;
    case kd19_au_power:
      if (ThePowerButton == nullptr) return;
      ThePowerButton->set_pushbutton_latching_value(x > 0.5f ? 99.0f : 0.0f);
      ThePowerLamp->set_lamp_value(x > 0.5f && on(TheBypassSwitch->get_pushbutton_latching_value()) ? 99.0f : 0.0f);
      [self control_redraw_power];
      return;
    case kd19_au_meter_left:
    case kd19_au_meter_right: {
      CAnalogueMeterObject* m = param == kd19_au_meter_left ? TheVUMeterL : TheVUMeterR;
      if (m == nullptr) return;
      m->set_analogue_meter_value(kd19_au_meter_value(x));
      if (param == kd19_au_meter_left)
        [self control_redraw_vu_meter_left];
      else
        [self control_redraw_vu_meter_right];
      return;
    }
    case kd19_au_ui_size:
      if (!_editor_focus) fUISize = kd19_au_size_fraction(x);
      return;
    default:
      return;
  }
}

- (void)setParameterAutomated:(int)param:(float)fraction {
  float value = 0.0f;
  if (param < 0 || param >= kd19_au_parameter_count || !kd19_au_unit_value(param, fraction, &value)) return;
  AUParameterSet(mParameterListener, kSendingObject, &parameter[param], value, 0);
}

- (void)gesture:(AudioUnitEventType)type:(int)param {
  if (mAU == nullptr) return;
  AudioUnitEvent event{};
  event.mEventType = type;
  event.mArgument.mParameter =
      AudioUnitParameter{mAU, static_cast<AudioUnitParameterID>(param), kAudioUnitScope_Global, 0};
  AUEventListenerNotify(nullptr, nullptr, &event);
}

- (void)beginEdit:(int)param {
  [self gesture:kAudioUnitEvent_BeginParameterChangeGesture:param];
}

- (void)endEdit:(int)param {
  [self gesture:kAudioUnitEvent_EndParameterChangeGesture:param];
}

- (void)dump_params {
  static const char* const kLines[kd19_au_rotary_count] = {
      "Input Gain Left = %f\n", "Input Gain Right = %f\n", "Threshold Left = %f\n",
      "Threshold Right = %f\n", "Meter Sel Left = %f\n",   "Meter Sel Right = %f\n",
      "Time Const Left = %f\n", "Time Const Right = %f\n", "Mode = %f\n"};
  std::puts("Parameter Settings Dump:\n");
  float values[kd19_au_parameter_count] = {};
  for (int param = 0; param < kd19_au_parameter_count; ++param) {
    const OSStatus status =
        AudioUnitGetParameter(mAU, static_cast<AudioUnitParameterID>(param), kAudioUnitScope_Global, 0, &values[param]);
    if (status != noErr) report_failure("[QuillmarKD19_CocoaView synchronizeUIWithParameterValues] (x.1)", status);
  }
  for (int param = 0; param < kd19_au_rotary_count; ++param)
    std::printf(kLines[param], static_cast<double>(values[param]));
  std::printf("\n");
  std::fflush(stdout);
}

@end
