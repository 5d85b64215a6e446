#include "CPlugEditorView_win.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "CPlugController.h"
#include "afx_module_win32.h"
#include "host_entry.h"
#include "plug_params.h"

using namespace vst3;
using namespace kd19vst3;

namespace kd19win {

namespace {

constexpr const char* version_text_vst3 = "QuillmarDSP  :  KD19  V2.3.6 - 64Bit  (VST3)";
constexpr const char* blank_text_vst3 = "                                             ";  // 45 blanks

// A release ends the edits of the control tags in order, then the effect's.
constexpr int release_order_vst3[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

ParamID tag_of(int index) { return index == 9 ? static_cast<ParamID>(kTagEffect) : static_cast<ParamID>(index); }

int min_width(float d) { return static_cast<int>(d * 702.0f); }
int min_height(float d) { return static_cast<int>(d * 364.0f); }

}  // namespace

// ---- The panel's host: the edit controller ----------------------------------------

CVst3Panel::CVst3Panel(CPlugController* owner, float d) : controller(owner) {
  host_sized = true;
  program_count = kFactoryProgramCount;
  version_text = version_text_vst3;
  blank_text = blank_text_vst3;
  release_order = release_order_vst3;
  ui_scale = d;
  magnification = 0.0f;
}

// The panel has no user-interface size (index 10) in this build.
void CVst3Panel::host_begin_edit(int index) {
  if (controller != nullptr && index >= 0 && index <= 9) controller->beginEdit(tag_of(index));
}

void CVst3Panel::host_perform_edit(int index, float value) {
  if (controller == nullptr || index < 0 || index > 9) return;
  // Setting the value may ask the host to read the values again.
  controller->setParamNormalized(tag_of(index), value);
  if (host_closed_panel()) return;
  controller->performEdit(tag_of(index), value);
}

void CVst3Panel::host_end_edit(int index) {
  if (controller != nullptr && index >= 0 && index <= 9) controller->endEdit(tag_of(index));
}

void CVst3Panel::hold_host() { view->hold(); }
void CVst3Panel::let_go_of_host() { view->let_go(); }

// The controller loads the program, sends its values and name back and
// reports them to the host.
void CVst3Panel::host_set_program(int program) {
  if (controller != nullptr) controller->select_program_from_panel(program);
}

void CVst3Panel::host_program_name(char* name64) {
  char name[64] = {};
  const int index = get_program_index();
  if (controller != nullptr) controller->getFactoryPresetName(index, name);
  std::snprintf(name64, 64, "Factory Preset %d - %s", index, name);
}

// ---- The view ---------------------------------------------------------------------------

CPlugEditorView::CPlugEditorView(CPlugController* owner, const ViewRect* rect)
    : ::CPlugEditorView(owner, rect),
      controller(owner),
      panel(owner, G_GUI_engine != nullptr ? G_GUI_engine->get_optimum_scale_factor() : 1.0f),
      ui_scale(G_GUI_engine != nullptr ? G_GUI_engine->get_optimum_scale_factor() : 1.0f) {
  panel.set_view(this);
  // The controller's stored size starts at the unscaled 702 x 364: on a
  // scaled screen that is below the smallest panel, whose magnified picture
  // would be cut off, so it is raised to that minimum as onSize does.
  if (rect != nullptr) {
    view_width = std::max(rect->right - rect->left, min_width(ui_scale));
    view_height = std::max(rect->bottom - rect->top, min_height(ui_scale));
  } else {
    view_width = static_cast<int>(702.0f * ui_scale + 0.5f);
    view_height = static_cast<int>(364.0f * ui_scale + 0.5f);
  }
}

tresult PLUGIN_API CPlugEditorView::isPlatformTypeSupported(FIDString type) {
  return type != nullptr && std::strcmp(type, "HWND") == 0 ? kResultTrue : kInvalidArgument;
}

// Anything but an HWND is refused before the panel could take it for one.
tresult PLUGIN_API CPlugEditorView::attached(void* parent, FIDString type) {
  if (isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
  if (!panel.isOpen()) sync_ui_from_controller(parent);
  return ::CPlugEditorView::attached(parent, type);
}

tresult PLUGIN_API CPlugEditorView::removed() {
  panel.close();
  return ::CPlugEditorView::removed();
}

void CPlugEditorView::closing() noexcept { panel.close(); }

tresult PLUGIN_API CPlugEditorView::getSize(ViewRect* size) {
  if (size == nullptr) return kInvalidArgument;
  *size = ViewRect{0, 0, view_width, view_height};
  return kResultOk;
}

tresult PLUGIN_API CPlugEditorView::onSize(ViewRect* rect) {
  if (rect == nullptr) return kInvalidArgument;
  set_size(std::max(rect->right - rect->left, min_width(ui_scale)),
           std::max(rect->bottom - rect->top, min_height(ui_scale)));
  // The controller makes the next view at this size.
  if (controller != nullptr) {
    controller->setParamNormalized(kTagEditorWidth, view_width);
    controller->setParamNormalized(kTagEditorHeight, view_height);
  }
  panel.resize_view(view_width, view_height, magnification,
                    (view_width - static_cast<int>(magnification * 662.0f)) >> 1);
  return kResultOk;
}

// The panel magnified by the smaller of the two zooms, never below 1.
void CPlugEditorView::set_size(int w, int h) {
  const float d = ui_scale;
  const float zoom_x = std::max(1.0f, static_cast<float>(w) / (d * 702.0f));
  const float zoom_y = std::max(1.0f, static_cast<float>(h) / (d * 364.0f));
  magnification = d * std::min(zoom_x, zoom_y);
  view_width = w;
  view_height = h;
}

tresult PLUGIN_API CPlugEditorView::checkSizeConstraint(ViewRect* rect) {
  if (rect == nullptr) return kInvalidArgument;
  rect->right = rect->left + std::max(rect->right - rect->left, min_width(ui_scale));
  rect->bottom = rect->top + std::max(rect->bottom - rect->top, min_height(ui_scale));
  return kResultOk;
}

// The controller's values, then the panel opens (the first opening takes
// its magnification from the view's size; later ones keep the last one).
void CPlugEditorView::sync_ui_from_controller(void* parent) {
  if (controller != nullptr) {
    static constexpr ParamID order[] = {
        0, 1, 2, 3, 4, 5, 6, 7, kTagMeterL, kTagMeterR, kTagMode, kTagEffect, kTagHostBypass};
    for (ParamID tag : order) set_view_parameter(tag, static_cast<float>(controller->getParamNormalized(tag)));
    panel.set_program_index(program_index(controller->getParamNormalized(kTagPreset)));
  }
  if (magnification < 1.0f) set_size(view_width, view_height);
  panel.set_view_geometry(view_width, view_height, magnification,
                          (view_width - static_cast<int>(magnification * 662.0f)) >> 1);
  panel.open(parent);
}

void CPlugEditorView::set_view_parameter(ParamID tag, float value) {
  if (tag <= 8) {
    panel.setParameter(static_cast<int>(tag), value);
  } else if (tag == kTagMeterL || tag == kTagMeterR) {
    panel.setParameter(static_cast<int>(tag) + 2, value);
  } else if (tag == kTagEffect) {
    panel.setParameter(9, value);
  } else if (tag == kTagHostBypass) {
    // The panel greys itself while its effect is disabled: the host's
    // bypass switched on.
    host_bypass = value;
    panel.setHostEffEnable(value > 0.5f ? 0.0f : 1.0f);
  }
}

void CPlugEditorView::set_view_program_name(int index, const char*) {
  panel.setProgram(index);
  panel.signal_gui_update();
}

}  // namespace kd19win

CPlugEditorView* create_platform_view(CPlugController* controller, const vst3::ViewRect& rect) {
  return new (std::nothrow) kd19vst3::Guarded<kd19win::CPlugEditorView>(controller, &rect);
}
