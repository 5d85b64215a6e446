// What a window shows reaches the X server some while after the view drew
// it, longer on a loaded machine: a check of the screen counts differing
// pixels until there are none, bounded so that a view that never shows the
// right picture fails instead of hanging.
#pragma once

#import <Foundation/Foundation.h>

#include <chrono>

// count() grabs the screen and gives the differing pixels (-1 when nothing
// could be read); the last count is returned.
template <typename Count>
int screen_differences_once_shown(Count count) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int differing = count();
  while (differing != 0 && std::chrono::steady_clock::now() < give_up) {
    [[NSRunLoop currentRunLoop] runUntilDate:[NSDate dateWithTimeIntervalSinceNow:0.01]];
    differing = count();
  }
  return differing;
}
