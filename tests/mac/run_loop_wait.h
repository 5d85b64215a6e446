// Running the main run loop from a test until what a view's timer does has
// happened. On a loaded machine a timer fires far later than its interval,
// so a test never runs the loop for a fixed while and then judges: it runs
// it in short slices until the state holds, bounded only so that a view that
// never gets there fails the test instead of hanging it.
//
// Include it in one file of a test program (it defines an Objective-C class).
#pragma once

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <chrono>
#include <map>

inline void run_loop(double seconds) {
  [[NSRunLoop currentRunLoop] runUntilDate:[NSDate dateWithTimeIntervalSinceNow:seconds]];
}

// Runs the loop until done() holds or ten seconds have gone; done() again.
// A timer's tick runs whole inside one slice, so done() never sees half of it.
template <class Done>
bool run_loop_until(Done done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < limit) run_loop(0.005);
  return done();
}

// Ticks of the front-panel views' timers, per view: the first look at a view
// wraps guiUpdateCallback: of its class, which the view's timer calls, in a
// counter. The count goes up when a tick has returned (the view may be gone
// by then; only its address is kept).
namespace kd19_ticks {
inline std::map<Class, IMP>& originals() {
  static std::map<Class, IMP> m;
  return m;
}
inline std::map<const void*, long>& counts() {
  static std::map<const void*, long> m;
  return m;
}
inline void counted_tick(id self, SEL sel, id timer) {
  Class c = object_getClass(self);
  while (c != Nil && originals().count(c) == 0) c = class_getSuperclass(c);
  if (c == Nil) return;
  const void* at = (const void*)self;
  reinterpret_cast<void (*)(id, SEL, id)>(reinterpret_cast<void (*)()>(originals()[c]))(self, sel, timer);
  ++counts()[at];
}
inline void count_ticks_of_class(Class c) {
  if (originals().count(c) != 0) return;
  SEL sel = sel_registerName("guiUpdateCallback:");
  Method m = class_getInstanceMethod(c, sel);
  if (m == nullptr) return;
  // The class's own method, not one it inherits from the shared view.
  class_addMethod(c, sel, method_getImplementation(m), method_getTypeEncoding(m));
  m = class_getInstanceMethod(c, sel);
  originals()[c] = method_setImplementation(m, reinterpret_cast<IMP>(reinterpret_cast<void (*)()>(counted_tick)));
}
}  // namespace kd19_ticks

// Ticks of the view's timer counted so far (from its first look here).
inline long view_ticks(id view) {
  kd19_ticks::count_ticks_of_class(object_getClass(view));
  return kd19_ticks::counts()[(const void*)view];
}

// Runs the loop until the view's timer has ticked n more times, so that what
// was set before the call has been taken, polled or drawn by a whole tick.
inline bool wait_ticks(id view, int n = 2) {
  const long start = view_ticks(view);
  return run_loop_until([&] { return kd19_ticks::counts()[(const void*)view] >= start + n; });
}

// A barrier for checks that nothing happens after a view stopped: a timer of
// the test's own at the views' 20 ms interval, started now, fires three
// times. A view timer still scheduled was due as often in that time, and
// the loop fires every due timer in the pass that finds it due.
@interface KD19TestTickBarrier : NSObject {
@public
  int fired;
}
- (void)tick:(NSTimer*)timer;
@end
@implementation KD19TestTickBarrier
- (void)tick:(NSTimer*)timer {
  (void)timer;
  ++fired;
}
@end

inline bool run_loop_past_view_ticks() {
  KD19TestTickBarrier* barrier = [[KD19TestTickBarrier alloc] init];
  NSTimer* timer = [NSTimer timerWithTimeInterval:0.02
                                           target:barrier
                                         selector:@selector(tick:)
                                         userInfo:nil
                                          repeats:YES];
  [[NSRunLoop currentRunLoop] addTimer:timer forMode:NSDefaultRunLoopMode];
  const bool ok = run_loop_until([&] { return barrier->fired >= 3; });
  [timer invalidate];
  [barrier release];
  return ok;
}
