// Running the current run loop from a test: for a while, or until every
// listener's timer has handed over what was queued for it.
#pragma once

#import <Foundation/Foundation.h>

#include "kd19_au_component.h"

inline void run_loop(double seconds) {
  [[NSRunLoop currentRunLoop] runUntilDate:[NSDate dateWithTimeIntervalSinceNow:seconds]];
}

// A delivery comes when a listener's timer fires, which on a loaded machine
// may take far longer than its interval: wait for the queue itself, bounded
// only so that a listener that never delivers fails the test instead of
// hanging it. Each delivery runs whole inside the pass that took the queue.
inline void settle_listeners() {
  for (int i = 0; i < 2000 && kd19_au_pending_count() > 0; ++i) run_loop(0.005);
}
