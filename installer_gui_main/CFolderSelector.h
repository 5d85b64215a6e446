// The installer's folder chooser: the file-open browser's window in its
// folder-choosing form (640 x 432, files only shown, OK confirms the folder
// being listed, a utility window kept above the others).
#pragma once

#include "CLoadFileSelector.h"

class CFolderSelector : public CLoadFileSelector {
public:
  CFolderSelector(AFX_engine* engine, AFX_font_engine* font_engine)
      : CLoadFileSelector(engine, font_engine, kFolderSelectorGeometry) {}
};
