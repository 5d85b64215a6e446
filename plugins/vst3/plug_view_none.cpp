// Builds without a plug view of their own (the Linux test bundle) answer the
// host's request for an editor with none.
#include "CPlugEditorView.h"

CPlugEditorView* create_platform_view(CPlugController*, const vst3::ViewRect&) { return nullptr; }
