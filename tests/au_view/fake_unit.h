// A stand-in for the Audio Unit that names the view: fourteen global
// parameters (the meters 11 and 12 read-only), a record of what was written to it and of the change
// gestures, and changes of its own announced to its listeners.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kd19_au_component.h"

struct FakeUnit {
  float values[14] = {14, 14, 0, 0, 0, 0, 0, 0, 1, 0, 1, -20, -20, 1};
  bool size_fails = false;                             // reading parameter 13 fails
  std::vector<std::pair<int, float>> sets;             // (param, value) in order
  std::vector<std::string> gestures;                   // "begin 2", "end 9", ...
  std::function<void(const std::string&)> on_gesture;  // called inside every gesture, once recorded
  ComponentInstanceRecord record;

  FakeUnit();
  AudioUnit unit() { return &record; }
  // The unit changes a parameter by itself and tells its listeners.
  void change(int param, float value);
  void clear() {
    sets.clear();
    gestures.clear();
  }
};
