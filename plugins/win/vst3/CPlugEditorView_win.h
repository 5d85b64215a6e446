// CPlugEditorView (Windows): the plug view the edit controller makes for a
// host's "editor" request. It carries the Windows panel (CEditorGUI) in a
// child window of the HWND the host attaches it to; the host sizes it, and
// the panel is resampled into whatever size it gets, centred horizontally.
// Edits go to the controller (begin, set and perform, end); the controller
// hands every parameter change and recalled program back through
// set_view_parameter and set_view_program_name.
//
// Threads: the host's user-interface thread for every call, as the
// controller calls its views synchronously; a host may remove the view on
// another thread, which only marks the panel closed (afx_holder).
#pragma once

#include "CEditorGUI.h"
#include "CPlugEditorView.h"

class CPlugController;

namespace kd19win {

class CPlugEditorView;

// The panel with the edit controller as its host. Index 9 of the panel (the
// effect switch) is tag 11 on the controller; indices 0 ... 8 are the tags.
class CVst3Panel : public CEditorGUI {
public:
  CVst3Panel(CPlugController* controller, float d);
  // The view that carries the panel: the panel's window and its callbacks
  // hold it (afx_holder) with the view's own holds, those every host entry
  // takes (host_entry.h), and with it the controller, which the view holds.
  void set_view(CPlugEditorView* carrier) { view = carrier; }

protected:
  void host_begin_edit(int index) override;
  void host_perform_edit(int index, float value) override;
  void host_end_edit(int index) override;
  void host_set_program(int program) override;
  void host_program_name(char* name64) override;
  float host_ui_size() override { return 0.0f; }
  // The view sets the geometry before every opening.
  void open_geometry() override {}
  void hold_host() override;
  void let_go_of_host() override;

private:
  CPlugController* controller;
  CPlugEditorView* view = nullptr;
};

class CPlugEditorView : public ::CPlugEditorView {
public:
  CPlugEditorView(CPlugController* controller, const vst3::ViewRect* rect);

  vst3::tresult PLUGIN_API isPlatformTypeSupported(vst3::FIDString type) override;
  vst3::tresult PLUGIN_API attached(void* parent, vst3::FIDString type) override;
  vst3::tresult PLUGIN_API removed() override;
  vst3::tresult PLUGIN_API getSize(vst3::ViewRect* size) override;
  vst3::tresult PLUGIN_API onSize(vst3::ViewRect* newSize) override;
  vst3::tresult PLUGIN_API canResize() override { return vst3::kResultTrue; }
  vst3::tresult PLUGIN_API checkSizeConstraint(vst3::ViewRect* rect) override;

  void set_view_parameter(vst3::ParamID tag, float value) override;
  void set_view_program_name(int index, const char* name) override;

  void sync_ui_from_controller(void* parent);

protected:
  // The host released the view, maybe while it is attached, inside a call
  // a callback of the panel makes or on another thread: the panel closes,
  // and the view goes when the last hold lets go.
  void closing() noexcept override;

private:
  void set_size(int w, int h);

  CPlugController* controller;
  CVst3Panel panel;
  float ui_scale;               // d: the screen's scale when the view was made
  float magnification = 0.0f;   // 0 until the first opening or resize
  int view_width, view_height;  // the window and back buffer always have this size
  float host_bypass = 0.0f;
};

}  // namespace kd19win
