/*
 * Passes the panel view's edits to the effect: each index is turned from the view's numbering into
 * the effect's before the effect's edit call, and every call does nothing while no effect is set.
 */
#include "vst_view_binding.h"

#include <cstdio>

#include "CEditorGUI.h"
#include "CPlug.h"
#include "plug_editor.h"

namespace {
constexpr int kViewEffectSwitch = 11;
}

void CVstViewBinding::beginEdit(int index) {
  if (effect != nullptr) effect->beginEdit(kd19_vst2_index_from_editor(index));
}

void CVstViewBinding::setParameterAutomated(int index, float fraction) {
  if (effect == nullptr) return;
  const int vst = kd19_vst2_index_from_editor(index);
  effect->setParameterAutomated(vst, fraction);
  // The host may have closed the editor inside that call.
  if (index == kViewEffectSwitch && effect != nullptr) effect->endEdit(vst);
}

void CVstViewBinding::endEdit(int index) {
  if (effect != nullptr) effect->endEdit(kd19_vst2_index_from_editor(index));
}

void CVstViewBinding::selectProgram(int index) {
  if (effect == nullptr) return;
  effect->setProgram(index);
  // Checked again, as with the switch above, since the effect pointer may be cleared while
  // setProgram runs.
  if (effect != nullptr) effect->updateDisplay();
}

void CVstViewBinding::programName(int, char* name, std::size_t size) {
  // With no room nothing is written; with no effect the name stays empty.
  if (size == 0) return;
  name[0] = '\0';
  if (effect == nullptr) return;
  char current[64] = "";
  effect->getProgramName(current);
  // snprintf cuts the name to size and always ends it with a terminator.
  std::snprintf(name, size, "%s", current);
}

void CVstViewBinding::set_ui_size(float value) {
  // Already the effect's number: the view's numbering has no size index to translate.
  if (effect != nullptr) effect->setParameterAutomated(10, value);
}

void CVstViewBinding::size_window(int width, int height) {
  if (effect != nullptr) effect->sizeWindow(width, height);
  if (editor != nullptr) editor->resizeParentWindow(width, height);
}
