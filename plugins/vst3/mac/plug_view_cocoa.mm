// The plug view of the macOS bundle: the host attaches it to an NSView of its
// window, resizes it and removes it. While attached it owns the front-panel
// view (QuillmarKD19VST3CocoaView), filled with the controller's current
// values and added to the host's view; it passes size changes on to the panel
// and to the controller (tags 98 and 99, so the next editor of the instance
// opens at the same size) and carries the controller's parameter and program
// changes to the panel. The panel reports the user's changes to the
// controller through ControllerBinding.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CPlugController.h"
#include "CPlugEditorView.h"
#include "front_panel_view.h"
#include "host_entry.h"
#include "kd19_view_entry.h"
#include "plug_params.h"

using namespace vst3;
using namespace kd19vst3;

namespace {

// The values the panel is filled with at attach time, in this order: the
// meters reach it before the mode.
constexpr ParamID kAttachOrder[] = {
    0, 1, 2, 3, 4, 5, 6, 7, kTagMeterL, kTagMeterR, kTagMode, kTagEffect, kTagHostBypass};
constexpr int kAttachCount = sizeof(kAttachOrder) / sizeof(kAttachOrder[0]);

// How the panel reports to the edit controller. Each report is a call
// from the user's side that reaches the host, made as a host entry of the
// plug view and the controller (kd_host_entry.h): both are held while it
// runs, a removal of the view or a terminate of the controller inside it
// happens as it returns, and it runs in the core's floating-point
// environment. Once the host removed or released the view, nothing more
// goes out.
class ControllerBinding final : public FrontPanelHostBinding {
public:
  ControllerBinding(CPlugEditorView* v, CPlugController* c) : view(v), controller(c) {}
  void beginEdit(int index) override {
    report([&] { controller->beginEdit(static_cast<ParamID>(index)); });
  }
  void setParameterAutomated(int index, float fraction) override {
    report([&] {
      controller->setParamNormalized(static_cast<ParamID>(index), fraction);
      if (!view_closed()) controller->performEdit(static_cast<ParamID>(index), fraction);
    });
  }
  void endEdit(int index) override {
    report([&] { controller->endEdit(static_cast<ParamID>(index)); });
  }
  // The controller loads the program, pushes its values back to the panel
  // and reports them to the host.
  void selectProgram(int index) override {
    report([&] { controller->select_program_from_panel(index); });
  }
  void programName(int index, char* name, std::size_t size) override {
    char buffer[64];
    controller->getFactoryPresetName(index, buffer);
    std::snprintf(name, size, "%s", buffer);
  }

private:
  bool view_closed() const { return view->host_closed() || (view->deferred.load() & FObject::kDeferRemoved) != 0; }
  template <class Body>
  void report(Body&& body) {
    if (view_closed()) return;
    const KdHostEntry<FObject, FObject> entry(view, controller);
    auto call = [&] {
      body();
      return 0;
    };
    kd_out_of_line(call);
  }
  CPlugEditorView* view;
  CPlugController* controller;
};

// This bundle's trampolines (kd19_view_entry.h).
struct Vst3ViewEntries;

// The panel's class, with every method this plug view (on the host's
// behalf), AppKit or the panel's timer calls behind the plug-in's door; the
// list is put in place before the first panel is made.
Class panel_class() {
  static const bool listed = [] {
    using namespace kd19_view_entry;
    using T = Vst3ViewEntries;
    const Class panel = [KD19_VIEW_CLASS class];
    kd19_shared_view_entries<T>(panel);
    kd19_view_entries(panel, {
                                 method<T, 7, void, id>("guiUpdateCallback:"),
                                 method<T, 8, void, int, float>("setParameter::"),
                                 method<T, 9, void, int, const char*>("setProgramName::"),
                                 method<T, 10, void, void*>("setController:"),
                                 method<T, 11, void>("startEditorMain"),
                                 method<T, 12, void>("stopEditor"),
                                 method<T, 13, void>("viewDidChangeBackingProperties"),
                                 method<T, 14, void>("viewDidEndLiveResize"),
                             });
    return true;
  }();
  (void)listed;
  return [KD19_VIEW_CLASS class];
}

class CPlugEditorViewCocoa : public CPlugEditorView {
public:
  CPlugEditorViewCocoa(CPlugController* c, const ViewRect* rect)
      : CPlugEditorView(c, rect), controller(c), binding(this, c) {
    if (rect != nullptr) {
      width = rect->right - rect->left;
      height = rect->bottom - rect->top;
    }
  }
  ~CPlugEditorViewCocoa() override { detach_cocoa_view(); }

  tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override {
    return type != nullptr && std::strcmp(type, kPlatformTypeNSView) == 0 ? kResultTrue : kInvalidArgument;
  }

  // A parent of any other type is no NSView: nothing is created for it, and
  // the base refuses it.
  tresult PLUGIN_API attached(void* parent, FIDString type) override {
    if (isPlatformTypeSupported(type) == kResultTrue) attach_cocoa_view(static_cast<NSView*>(parent));
    return CPlugEditorView::attached(parent, type);
  }

  tresult PLUGIN_API removed() override {
    detach_cocoa_view();
    return CPlugEditorView::removed();
  }

  tresult PLUGIN_API getSize(ViewRect* rect) override {
    if (rect == nullptr) return kInvalidArgument;
    *rect = ViewRect{0, 0, width, height};
    return kResultOk;
  }

  tresult PLUGIN_API onSize(ViewRect* rect) override {
    if (rect == nullptr) return kInvalidArgument;
    width = std::max(kMinEditorWidth, rect->right - rect->left);
    height = std::max(kMinEditorHeight, rect->bottom - rect->top);
    if (controller != nullptr) {
      controller->setParamNormalized(kTagEditorWidth, width);
      controller->setParamNormalized(kTagEditorHeight, height);
    }
    if (panel != nil) [panel setFrameSize:NSMakeSize(width, height)];
    return kResultOk;
  }

  tresult PLUGIN_API canResize() override { return kResultTrue; }

  // No largest size; the smallest is the panel with its margins.
  tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override {
    if (rect == nullptr) return kInvalidArgument;
    rect->right = rect->left + std::max(kMinEditorWidth, rect->right - rect->left);
    rect->bottom = rect->top + std::max(kMinEditorHeight, rect->bottom - rect->top);
    return kResultOk;
  }

  void set_view_parameter(ParamID tag, float value) override {
    if (panel != nil) [panel setParameter:static_cast<int>(tag):value];
  }

  void set_view_program_name(int index, const char* name) override {
    if (panel != nil) [panel setProgramName:index:name];
  }

private:
  bool attach_cocoa_view(NSView* parent) {
    if (attached_flag) return false;
    panel =
        [[panel_class() alloc] initWithFrame:NSMakeRect(0, 0, static_cast<float>(width), static_cast<float>(height))];
    [panel setController:(controller != nullptr ? &binding : nullptr)];
    int program = 0;
    if (controller != nullptr) {
      for (int i = 0; i < kAttachCount; ++i)
        cached[i] = static_cast<float>(controller->getParamNormalized(kAttachOrder[i]));
      program = program_index(controller->getParamNormalized(kTagPreset));
    }
    for (int i = 0; i < kAttachCount; ++i) [panel setParameter:static_cast<int>(kAttachOrder[i]):cached[i]];
    [panel setProgramName:program:nullptr];
    [panel startEditorMain];
    [parent addSubview:panel];
    attached_flag = true;
    return true;
  }

  void detach_cocoa_view() {
    if (!attached_flag) return;
    [panel stopEditor];
    [panel removeFromSuperview];
    [panel release];
    panel = nil;
    attached_flag = false;
  }

  CPlugController* controller;
  ControllerBinding binding;
  bool attached_flag = false;
  int32 width = kMinEditorWidth;
  int32 height = kMinEditorHeight;
  KD19_VIEW_CLASS* panel = nil;
  float cached[kAttachCount] = {};
};

}  // namespace

CPlugEditorView* create_platform_view(CPlugController* controller, const ViewRect& rect) {
  return new kd19vst3::Guarded<CPlugEditorViewCocoa>(controller, &rect);
}
