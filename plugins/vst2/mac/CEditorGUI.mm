#include "CEditorGUI.h"

#import <AppKit/AppKit.h>

#include "CPlug.h"
#include "QuillmarKD19VSTCocoaView.h"
#include "vst_view_size.h"

namespace {
constexpr std::memory_order kRelaxed = std::memory_order_relaxed;
}

CPlugEditor* kd19_vst2_create_editor(CPlug* effect) { return new CEditorGUI(effect); }

CEditorGUI::CEditorGUI(CPlug* effect)
    : CPlugEditor(effect),
      plug(effect),
      editor_rect{},
      editor_program(0),
      program_pending(false),
      editor_open(0),
      view_width(0),
      view_height(0),
      view_scale{1.0f, 1.0f},
      cocoa_view(nil),
      shared_view(nil) {
  for (int i = 0; i < 8; ++i) editor_value[i].store(effect->getParameter(i), kRelaxed);
  editor_value[kMeterLeft].store(effect->get_vu_meter(0), kRelaxed);
  editor_value[kMeterRight].store(effect->get_vu_meter(1), kRelaxed);
  editor_value[kMode].store(effect->getParameter(8), kRelaxed);
  editor_value[kEffect].store(effect->getParameter(9), kRelaxed);
  editor_value[kHostEnable].store(effect->get_host_eff_enable(), kRelaxed);
  size_from_effect();
}

CEditorGUI::~CEditorGUI() {
  if (editor_open) close();
}

// The size setting as the effect has it now, and the view size it gives.
void CEditorGUI::size_from_effect() {
  const float ui_size = plug->get_ui_size();
  editor_value[kUiSize].store(ui_size, kRelaxed);
  const kd19_vst_view_size size = kd19_vst_view_size_for(ui_size);
  view_scale[0] = view_scale[1] = size.scale;
  view_width = size.width;
  view_height = size.height;
}

bool CEditorGUI::getRect(ERect** rect) {
  const kd19_vst_view_size size = kd19_vst_view_size_for(plug->get_ui_size());
  editor_rect.top = 0;
  editor_rect.left = 0;
  editor_rect.bottom = static_cast<std::int16_t>(size.height + 2);
  editor_rect.right = static_cast<std::int16_t>(size.width + 2);
  if (rect != nullptr) *rect = &editor_rect;
  return false;
}

bool CEditorGUI::open(void* parent) {
  if (editor_open) return false;
  size_from_effect();
  cocoa_view = [[QuillmarKD19VSTCocoaView alloc] initWithFrame:NSMakeRect(0, 0, view_width, view_height)];
  // From here on a change on another thread reaches the view, so none made
  // while the view takes the cached values is lost.
  shared_view.store(cocoa_view);
  sync_view_with_effect();
  [static_cast<NSView*>(parent) addSubview:cocoa_view];
  editor_open = 1;
  return false;
}

void CEditorGUI::sync_view_with_effect() {
  QuillmarKD19VSTCocoaView* v = cocoa_view;
  editor_value[kMeterLeft].store(plug->get_vu_meter(0), kRelaxed);
  editor_value[kMeterRight].store(plug->get_vu_meter(1), kRelaxed);
  [v setEffect:plug];
  [v setEditor:this];
  [v setScale:view_scale[1]];
  [v setParameter:10:editor_value[kUiSize].load(kRelaxed)];
  for (int i = 0; i < 8; ++i) [v setParameter:i:editor_value[i].load(kRelaxed)];
  [v setParameter:11:editor_value[kMeterLeft].load(kRelaxed)];
  [v setParameter:12:editor_value[kMeterRight].load(kRelaxed)];
  [v setParameter:8:editor_value[kMode].load(kRelaxed)];
  [v setParameter:9:editor_value[kEffect].load(kRelaxed)];
  [v setHostEffEnable:editor_value[kHostEnable].load(kRelaxed)];
  // A program another thread selected before now is the one shown.
  program_pending.store(false);
  [v setProgram:editor_program.load()];
  [v startEditorMain];
}

// The view's last reference goes once nothing that may message it runs: a
// parameter change on another thread that found the view before close()
// withdrew it is a host entry of the effect, and so is the panel's own
// input (the view's begin_input). On the main thread, where AppKit's
// objects are let go.
void CEditorGUI::release_view(void* view) {
  QuillmarKD19VSTCocoaView* v = static_cast<QuillmarKD19VSTCocoaView*>(view);
  if ([NSThread isMainThread])
    [v release];
  else
    [v performSelectorOnMainThread:@selector(release) withObject:nil waitUntilDone:NO];
}

void CEditorGUI::close() {
  if (!editor_open) return;
  // Withdrawn: a change that starts on another thread from here on finds no
  // view; one already messaging it is an entry in flight (release_view).
  shared_view.store(nil);
  [cocoa_view stopEditor];
  // Input on the view may be running below this close (a host closing the
  // editor inside a call the input made): it must reach the effect no more.
  [cocoa_view detachFromEffect];
  [cocoa_view removeFromSuperview];
  plug->defer(release_view, cocoa_view);
  editor_open = 0;
  cocoa_view = nil;
}

void CEditorGUI::forward(int index, float value) {
  if (QuillmarKD19VSTCocoaView* v = shared_view.load()) [v setParameter:index:value];
}

void CEditorGUI::setParameter(int index, float value) {
  if (index >= 0 && index <= 7)
    editor_value[index].store(value, kRelaxed);
  else if (index == 8)
    editor_value[kMode].store(value, kRelaxed);
  else if (index == 9)
    editor_value[kEffect].store(value, kRelaxed);
  else if (index == 10)
    editor_value[kUiSize].store(value, kRelaxed);
  else if (index != 11 && index != 12)
    return;
  forward(index, value);
}

void CEditorGUI::forward_program(int program) {
  if (QuillmarKD19VSTCocoaView* v = shared_view.load()) [v setProgram:program];
}

void CEditorGUI::setProgram(int program) {
  editor_program.store(program);
  if ([NSThread isMainThread])
    forward_program(program);
  else
    program_pending.store(true);
}

bool CEditorGUI::take_pending_program(int* program) {
  if (!program_pending.exchange(false)) return false;
  *program = editor_program.load();
  return true;
}

void CEditorGUI::forward_host_enable(float value) {
  if (QuillmarKD19VSTCocoaView* v = shared_view.load()) [v setHostEffEnable:value];
}

void CEditorGUI::setHostEffEnable(float value) {
  const float v = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
  editor_value[kHostEnable].store(v, kRelaxed);
  forward_host_enable(v);
}

void CEditorGUI::resizeParentWindow(int, int) {}
