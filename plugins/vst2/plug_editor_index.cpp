/*
 * Converts between the view's parameter numbering and the effect's: 0 ... 8 match on both sides,
 * the rest are swapped by table, and values are scaled into 0 ... 1.
 */
#include "plug_editor.h"

int kd19_vst2_index_from_editor(int editor_index) {
  if (editor_index >= 0 && editor_index <= 8) return editor_index;
  switch (editor_index) {
    case 9:
      return 11;  // left meter
    case 10:
      return 12;  // right meter
    case 11:
      return 9;  // effect in
    default:
      return -1;
  }
}

// Reverses the table above, e.g. effect 12 (right meter) gives editor 10.
int kd19_editor_index_from_vst2(int vst2_index) {
  if (vst2_index >= 0 && vst2_index <= 8) return vst2_index;
  switch (vst2_index) {
    case 9:
      return 11;
    case 11:
      return 9;
    case 12:
      return 10;
    default:
      return -1;  // 10, the UI size, is the host window's business
  }
}

float kd19_vst2_fraction_from_editor(int editor_index, float value) {
  switch (editor_index) {
    case 0:
    case 1:
    case 8:
      return value / 2.0f;
    case 2:
    case 3:
      return value / 20.0f;
    case 4:
    case 5:
      return value / 10.0f;
    case 6:
    case 7:
      // Range 1 ... 6: editor value 3.5 gives (3.5 - 1) / 5 = 0.5.
      return (value - 1.0f) / 5.0f;
    case 11:
      // The switch becomes exactly 0 or 1.
      return value > 0.5f ? 1.0f : 0.0f;
    default:
      return value;  // the meters are fractions already
  }
}
