// How a front-panel view reports the user's changes to its plug-in format.
// Each format fills it (the VST3 build with its edit controller); the view
// does not own it. Indices are the view's control indices (0 ... 8 knobs and
// switches, 11 effect in); fractions are control value / 99.
#pragma once

#include <cstddef>

class FrontPanelHostBinding {
public:
  virtual ~FrontPanelHostBinding() = default;
  // The user starts changing a parameter.
  virtual void beginEdit(int index) = 0;
  // A new value, to be applied and recorded as automation.
  virtual void setParameterAutomated(int index, float fraction) = 0;
  // The user has finished.
  virtual void endEdit(int index) = 0;
  // The program buttons: select factory program 0 ... 5, and the name of one
  // (copied into name, terminated, at most size bytes).
  virtual void selectProgram(int index) = 0;
  virtual void programName(int index, char* name, std::size_t size) = 0;
};
