// How KD19-VST's panel view reports the user's changes: straight to the
// effect through its VST 2.4 edit calls, which also tell the host. The view
// numbers the effect switch 11 and the effect 9; everything else is the same.
#pragma once

#include <cstddef>

#include "FrontPanelHostBinding.h"

class CPlug;
class CEditorGUI;

class CVstViewBinding final : public FrontPanelHostBinding {
public:
  void set_effect(CPlug* e) { effect = e; }
  void set_editor(CEditorGUI* e) { editor = e; }

  void beginEdit(int index) override;
  // The effect switch is reported as a whole edit on the press itself.
  void setParameterAutomated(int index, float fraction) override;
  void endEdit(int index) override;
  // Selects program 0 ... 8 and has the host refresh its program display.
  void selectProgram(int index) override;
  // The current program's name (the effect keeps no other at hand).
  void programName(int index, char* name, std::size_t size) override;

  // The size setting (parameter 10) and the host window that follows it.
  void set_ui_size(float value);
  void size_window(int width, int height);

private:
  CPlug* effect = nullptr;
  CEditorGUI* editor = nullptr;
};
