// Our own declarations of the Audio Unit parameter and listener calls that a
// Cocoa view of an Audio Unit makes, for builds where the platform's
// AudioUnit and AudioToolbox frameworks are missing. Names, types, constants
// and the layout of the records are the platform's; what stands behind the
// calls is ours (au_listener.mm): a unit is reached through the table of
// kd19_au_component.h, and listeners deliver on a Foundation run loop.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t OSStatus;
typedef uint32_t UInt32;
typedef float Float32;

typedef struct ComponentInstanceRecord* AudioUnit;
typedef UInt32 AudioUnitParameterID;
typedef UInt32 AudioUnitScope;
typedef UInt32 AudioUnitElement;
typedef UInt32 AudioUnitPropertyID;
typedef Float32 AudioUnitParameterValue;

enum {
  noErr = 0,
  kAudio_ParamError = -50,
  kAudioUnitErr_InvalidProperty = -10879,
  kAudioUnitErr_InvalidParameter = -10878,
  kAudioUnitErr_InvalidElement = -10877,
  kAudioUnitErr_InvalidScope = -10866,
};

enum { kAudioUnitScope_Global = 0, kAudioUnitScope_Input = 1, kAudioUnitScope_Output = 2 };

typedef struct AudioUnitParameter {
  AudioUnit mAudioUnit;
  AudioUnitParameterID mParameterID;
  AudioUnitScope mScope;
  AudioUnitElement mElement;
} AudioUnitParameter;

typedef struct AudioUnitProperty {
  AudioUnit mAudioUnit;
  AudioUnitPropertyID mPropertyID;
  AudioUnitScope mScope;
  AudioUnitElement mElement;
} AudioUnitProperty;

typedef UInt32 AudioUnitEventType;
enum {
  kAudioUnitEvent_ParameterValueChange = 0,
  kAudioUnitEvent_BeginParameterChangeGesture = 1,
  kAudioUnitEvent_EndParameterChangeGesture = 2,
  kAudioUnitEvent_PropertyChange = 3,
};

typedef struct AudioUnitEvent {
  AudioUnitEventType mEventType;
  union {
    AudioUnitParameter mParameter;
    AudioUnitProperty mProperty;
  } mArgument;
} AudioUnitEvent;

typedef struct AUListenerBase* AUParameterListenerRef;
typedef struct AUListenerBase* AUEventListenerRef;
typedef void (*AUParameterListenerProc)(void* inUserData, void* inObject, const AudioUnitParameter* inParameter,
                                        AudioUnitParameterValue inValue);

// The run loop a listener delivers on, and its modes (an NSRunLoop and an
// NSString here; kCFRunLoopCommonModes stands for all common modes).
typedef struct __CFRunLoop* CFRunLoopRef;
typedef const struct __CFString* CFStringRef;
extern const CFStringRef kCFRunLoopCommonModes;
CFRunLoopRef CFRunLoopGetCurrent(void);

OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue* outValue);
OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                               UInt32 inBufferOffsetInFrames);

OSStatus AUListenerCreate(AUParameterListenerProc inProc, void* inUserData, CFRunLoopRef inRunLoop,
                          CFStringRef inRunLoopMode, Float32 inNotificationInterval,
                          AUParameterListenerRef* outListener);
OSStatus AUListenerDispose(AUParameterListenerRef inListener);
OSStatus AUListenerAddParameter(AUParameterListenerRef inListener, void* inObject,
                                const AudioUnitParameter* inParameter);
OSStatus AUListenerRemoveParameter(AUParameterListenerRef inListener, void* inObject,
                                   const AudioUnitParameter* inParameter);

// Sets a parameter on its unit and tells every listener of it but the
// sender: the sending listener's registration with the sending object, or,
// with a null sending object, all of the sending listener's registrations.
OSStatus AUParameterSet(AUParameterListenerRef inSendingListener, void* inSendingObject,
                        const AudioUnitParameter* inParameter, AudioUnitParameterValue inValue,
                        UInt32 inBufferOffsetInFrames);
// Tells every listener of a parameter but the sender (as for AUParameterSet)
// its current value.
OSStatus AUParameterListenerNotify(AUParameterListenerRef inSendingListener, void* inSendingObject,
                                   const AudioUnitParameter* inParameter);
// Value changes go to the parameter's listeners, change gestures to the host.
OSStatus AUEventListenerNotify(AUEventListenerRef inSendingListener, void* inSendingObject,
                               const AudioUnitEvent* inEvent);

#ifdef __cplusplus
}
#endif
