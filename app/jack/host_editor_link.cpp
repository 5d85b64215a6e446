/*
 * Moves the latest meter pair from the audio thread's mailbox to the editor, emptying the mailbox
 * even when there is no editor.
 */
#include "host_editor_link.h"

#include "host_parameters.h"

bool host_forward_meters(CMeterMailbox& meters, CHostEditorLink* editor) {
  float left = 0.0f, right = 0.0f;
  if (!meters.take(&left, &right) || editor == nullptr) return false;
  editor->setParameter(host_param_meter_left, left);
  editor->setParameter(host_param_meter_right, right);
  return true;
}
