// CPlugEditorView: what the edit controller needs from a plug view. Each
// platform's plug view derives from it and shows the values the controller
// forwards; the controller keeps the attached ones in its list.
#pragma once

#include "vst3_helpers.h"

class CPlugEditorView : public vst3::EditorView {
public:
  using vst3::EditorView::EditorView;

  // A parameter value (normalized, tags as the controller's) for the panel.
  virtual void set_view_parameter(vst3::ParamID tag, float value) {
    (void)tag;
    (void)value;
  }
  // The current factory program and its name (null: index only).
  virtual void set_view_program_name(int index, const char* name) {
    (void)index;
    (void)name;
  }
};

class CPlugController;

// The platform's plug view for the controller, or null where the build has
// none (the Linux test bundle).
CPlugEditorView* create_platform_view(CPlugController* controller, const vst3::ViewRect& rect);
