#include "plug_editor.h"

int kd19_vst2_index_from_editor(int editor_index)
{
    if (editor_index >= 0 && editor_index <= 8)
        return editor_index;
    switch (editor_index) {
    case 9: return 11;  // left meter
    case 10: return 12; // right meter
    case 11: return 9;  // effect in
    default: return -1;
    }
}

int kd19_editor_index_from_vst2(int vst2_index)
{
    if (vst2_index >= 0 && vst2_index <= 8)
        return vst2_index;
    switch (vst2_index) {
    case 9: return 11;
    case 11: return 9;
    case 12: return 10;
    default: return -1; // 10, the UI size, is the host window's business
    }
}
