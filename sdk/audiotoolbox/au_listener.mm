// The Audio Unit parameter calls over a component table, and parameter
// listeners that deliver on the run loop they were created for. A change may
// be announced on any thread; it waits in the listener's queue, where a newer
// value of the same parameter replaces an older one, until the listener's
// repeating timer (its notification interval) hands the queue to its callback
// on the listener's run loop.
// AppKit for the names of its run-loop modes, which are among the common ones.
#import <AppKit/AppKit.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "kd19_au_component.h"

// A name of our own that stands for all common modes; any other mode is an
// NSString, as the platform's strings are.
static const char kCommonModes[] = "kCFRunLoopCommonModes";
const CFStringRef kCFRunLoopCommonModes = reinterpret_cast<CFStringRef>(kCommonModes);

CFRunLoopRef CFRunLoopGetCurrent(void) { return reinterpret_cast<CFRunLoopRef>([NSRunLoop currentRunLoop]); }

namespace {

// A coalescing interval below this would only keep the run loop busy.
constexpr double kShortestInterval = 0.005;

bool same_parameter(const AudioUnitParameter& a, const AudioUnitParameter& b) {
  return a.mAudioUnit == b.mAudioUnit && a.mParameterID == b.mParameterID && a.mScope == b.mScope &&
         a.mElement == b.mElement;
}

struct Registration {
  void* object;
  AudioUnitParameter parameter;
};

struct Pending {
  Registration registration;
  AudioUnitParameterValue value;
};

}  // namespace

@interface KD19AUListenerTicker : NSObject {
@public
  AUParameterListenerRef listener;
}
- (void)tick:(NSTimer*)timer;
@end

struct AUListenerBase {
  AUParameterListenerProc proc = nullptr;
  void* user_data = nullptr;
  NSTimer* timer = nil;
  KD19AUListenerTicker* ticker = nil;
  std::vector<Registration> registrations;  // guarded by g_lock
  std::vector<Pending> pending;             // guarded by g_lock
  bool delivering = false;                  // run-loop thread only
  bool disposed = false;                    // run-loop thread only
};

namespace {

std::mutex g_lock;
std::vector<AUListenerBase*> g_listeners;

void destroy(AUListenerBase* l) {
  [l->ticker release];
  delete l;
}

void deliver(AUListenerBase* l) {
  std::vector<Pending> batch;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    batch.swap(l->pending);
  }
  l->delivering = true;
  for (const Pending& p : batch) {
    if (l->disposed) break;  // the callback disposed of its own listener
    l->proc(l->user_data, p.registration.object, &p.registration.parameter, p.value);
  }
  l->delivering = false;
  if (l->disposed) destroy(l);
}

// Queues value for every registration of the parameter but the sender's:
// the sending listener's registration with the sending object, or all of
// the sending listener's registrations when the sending object is null.
void announce(AUParameterListenerRef sender, void* sending_object, const AudioUnitParameter& parameter,
              AudioUnitParameterValue value) {
  std::lock_guard<std::mutex> guard(g_lock);
  for (AUListenerBase* l : g_listeners) {
    for (const Registration& r : l->registrations) {
      if (!same_parameter(r.parameter, parameter)) continue;
      if (l == sender && (sending_object == nullptr || r.object == sending_object)) continue;
      auto queued = std::find_if(l->pending.begin(), l->pending.end(), [&](const Pending& p) {
        return p.registration.object == r.object && same_parameter(p.registration.parameter, parameter);
      });
      if (queued != l->pending.end())
        queued->value = value;
      else
        l->pending.push_back(Pending{r, value});
    }
  }
}

bool listed(AUParameterListenerRef listener) {
  return std::find(g_listeners.begin(), g_listeners.end(), listener) != g_listeners.end();
}

}  // namespace

@implementation KD19AUListenerTicker
- (void)tick:(NSTimer*)timer {
  (void)timer;
  deliver(listener);
}
@end

extern "C" {

OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                               AudioUnitParameterValue* value) {
  if (unit == nullptr || value == nullptr || unit->component == nullptr || unit->component->get_parameter == nullptr)
    return kAudio_ParamError;
  return unit->component->get_parameter(unit->instance, id, scope, element, value);
}

OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                               AudioUnitParameterValue value, UInt32) {
  if (unit == nullptr || unit->component == nullptr || unit->component->set_parameter == nullptr)
    return kAudio_ParamError;
  return unit->component->set_parameter(unit->instance, id, scope, element, value);
}

OSStatus AUListenerCreate(AUParameterListenerProc proc, void* user_data, CFRunLoopRef run_loop, CFStringRef mode,
                          Float32 interval, AUParameterListenerRef* out) {
  if (proc == nullptr || out == nullptr) return kAudio_ParamError;
  NSRunLoop* loop = run_loop != nullptr ? reinterpret_cast<NSRunLoop*>(run_loop) : [NSRunLoop currentRunLoop];
  AUListenerBase* l = new AUListenerBase;
  l->proc = proc;
  l->user_data = user_data;
  l->ticker = [[KD19AUListenerTicker alloc] init];
  l->ticker->listener = l;
  l->timer = [NSTimer timerWithTimeInterval:std::max(static_cast<double>(interval), kShortestInterval)
                                     target:l->ticker
                                   selector:@selector(tick:)
                                   userInfo:nil
                                    repeats:YES];
  // GNUstep's run loop takes the common modes only by their own names.
  if (mode == nullptr || mode == kCFRunLoopCommonModes)
    for (NSString* common : {NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode})
      [loop addTimer:l->timer forMode:common];
  else
    [loop addTimer:l->timer forMode:static_cast<NSString*>(const_cast<void*>(static_cast<const void*>(mode)))];
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_listeners.push_back(l);
  }
  *out = l;
  return noErr;
}

OSStatus AUListenerDispose(AUParameterListenerRef listener) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (listener == nullptr || !listed(listener)) return kAudio_ParamError;
    g_listeners.erase(std::find(g_listeners.begin(), g_listeners.end(), listener));
  }
  [listener->timer invalidate];
  listener->timer = nil;
  listener->disposed = true;
  // Disposed from inside its own callback: the delivery frees it when done.
  if (!listener->delivering) destroy(listener);
  return noErr;
}

OSStatus AUListenerAddParameter(AUParameterListenerRef listener, void* object, const AudioUnitParameter* parameter) {
  if (parameter == nullptr) return kAudio_ParamError;
  std::lock_guard<std::mutex> guard(g_lock);
  if (listener == nullptr || !listed(listener)) return kAudio_ParamError;
  listener->registrations.push_back(Registration{object, *parameter});
  return noErr;
}

OSStatus AUListenerRemoveParameter(AUParameterListenerRef listener, void* object, const AudioUnitParameter* parameter) {
  if (parameter == nullptr) return kAudio_ParamError;
  std::lock_guard<std::mutex> guard(g_lock);
  if (listener == nullptr || !listed(listener)) return kAudio_ParamError;
  auto& regs = listener->registrations;
  auto found = std::find_if(regs.begin(), regs.end(), [&](const Registration& r) {
    return r.object == object && same_parameter(r.parameter, *parameter);
  });
  if (found == regs.end()) return kAudioUnitErr_InvalidParameter;
  regs.erase(found);
  auto& queue = listener->pending;
  queue.erase(std::remove_if(queue.begin(), queue.end(),
                             [&](const Pending& p) {
                               return p.registration.object == object &&
                                      same_parameter(p.registration.parameter, *parameter);
                             }),
              queue.end());
  return noErr;
}

OSStatus AUParameterSet(AUParameterListenerRef sender, void* sending_object, const AudioUnitParameter* parameter,
                        AudioUnitParameterValue value, UInt32 offset) {
  if (parameter == nullptr) return kAudio_ParamError;
  const OSStatus status = AudioUnitSetParameter(parameter->mAudioUnit, parameter->mParameterID, parameter->mScope,
                                                parameter->mElement, value, offset);
  if (status != noErr) return status;
  announce(sender, sending_object, *parameter, value);
  return noErr;
}

OSStatus AUParameterListenerNotify(AUParameterListenerRef sender, void* sending_object,
                                   const AudioUnitParameter* parameter) {
  if (parameter == nullptr) return kAudio_ParamError;
  AudioUnitParameterValue value = 0.0f;
  const OSStatus status = AudioUnitGetParameter(parameter->mAudioUnit, parameter->mParameterID, parameter->mScope,
                                                parameter->mElement, &value);
  if (status != noErr) return status;
  announce(sender, sending_object, *parameter, value);
  return noErr;
}

OSStatus AUEventListenerNotify(AUEventListenerRef sender, void* object, const AudioUnitEvent* event) {
  if (event == nullptr) return kAudio_ParamError;
  switch (event->mEventType) {
    case kAudioUnitEvent_ParameterValueChange:
      return AUParameterListenerNotify(sender, object, &event->mArgument.mParameter);
    case kAudioUnitEvent_BeginParameterChangeGesture:
    case kAudioUnitEvent_EndParameterChangeGesture: {
      const AudioUnit unit = event->mArgument.mParameter.mAudioUnit;
      if (unit == nullptr || unit->component == nullptr) return kAudio_ParamError;
      if (unit->component->gesture != nullptr) unit->component->gesture(unit->instance, event);
      return noErr;
    }
    default:
      return noErr;
  }
}

int kd19_au_listener_count(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  return static_cast<int>(g_listeners.size());
}

int kd19_au_pending_count(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  size_t n = 0;
  for (const AUListenerBase* l : g_listeners) n += l->pending.size();
  return static_cast<int>(n);
}

int kd19_au_registration_count(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  size_t n = 0;
  for (const AUListenerBase* l : g_listeners) n += l->registrations.size();
  return static_cast<int>(n);
}

}  // extern "C"
