// CFrontPanelObject: copies the bare panel image into the back buffer.
#pragma once

#include "afx_control_blit.h"

// Holds where and how large the bare panel is drawn; it owns nothing, since the engine and image
// pointers are only stored.
class CFrontPanelObject {
public:
  explicit CFrontPanelObject(AFX_engine* engine) : engine(engine) {}
  ~CFrontPanelObject() = default;

  void set_front_panel_width(int v) { width = v; }
  void set_front_panel_height(int v) { height = v; }
  void set_front_panel_offset_x(int v) { offset_x = v; }
  void set_front_panel_offset_y(int v) { offset_y = v; }
  void set_front_panel_pixbuf(afx_pixbuf* p) { pixbuf = p; }

  void draw_front_panel(afx_control_target* target) const {
    // Until the width and height are set they stay 0, and afx_clip_blit then rejects the copy.
    afx_control_copy(engine, pixbuf, target, 0, 0, offset_x, offset_y, width, height);
  }

private:
  int width = 0, height = 0;
  int offset_x = 0, offset_y = 0;
  afx_pixbuf* pixbuf = nullptr;
  AFX_engine* engine;
};
