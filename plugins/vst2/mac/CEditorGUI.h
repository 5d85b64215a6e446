// KD19-VST's editor: draws nothing itself. open() creates the Cocoa panel
// view, hands it the effect and the current values and puts it into the
// host's view; later changes from the effect are forwarded to it. While no
// view exists the cache below keeps receiving the effect's values, so the
// next open shows the current state. The view reports the user's changes to
// the effect itself.
#pragma once

#include <atomic>

#include "plug_editor.h"

#ifdef __OBJC__
@class QuillmarKD19VSTCocoaView;
#else
typedef struct objc_object QuillmarKD19VSTCocoaView;
#endif

class CPlug;

class CEditorGUI : public CPlugEditor {
public:
  explicit CEditorGUI(CPlug* effect);
  ~CEditorGUI() override;

  // The rectangle is two points larger each way than the view open makes;
  // both answer false, the effect's dispatcher answers 1.
  bool getRect(ERect** rect) override;
  // parent: the host's NSView.
  bool open(void* parent) override;
  void close() override;

  // From the effect, on whatever thread the host changes a parameter (also
  // the audio thread): the cache, then the view if one exists.
  void setParameter(int index, float value) override;
  // On the main thread straight to the view; from any other thread the view
  // takes it on its next tick, since showing a program rebuilds the banner
  // that the tick draws.
  void setProgram(int program) override;
  void setHostEffEnable(float value) override;
  // The macOS panel shows no title.
  void set_plugin_name(const char*) override {}
  // The view asks the host to resize through the effect; nothing to do here.
  void resizeParentWindow(int dx, int dy);

  // For the view's tick, on the main thread: the program that another
  // thread selected since the last tick, if any.
  bool take_pending_program(int* program);

  int get_view_width() const { return view_width; }
  int get_view_height() const { return view_height; }
  bool is_open() const { return editor_open != 0; }

private:
  // Cache entries: 0 ... 7 parameters 0 ... 7, then these.
  enum { kMeterLeft = 8, kMeterRight = 9, kMode = 10, kEffect = 11, kHostEnable = 12, kUiSize = 13, kCached = 14 };

  void sync_view_with_effect();
  void size_from_effect();
  // Sends a value to the view unless close() has withdrawn it. Every caller
  // runs inside one of the effect's host entries (kd_host_entry.h), which
  // keeps a withdrawn view alive until it returns.
  void forward(int index, float value);
  void forward_host_enable(float value);
  void forward_program(int program);
  static void release_view(void* view);

  CPlug* plug;
  ERect editor_rect;
  std::atomic<int> editor_program;
  std::atomic<bool> program_pending;
  std::atomic<float> editor_value[kCached];
  int editor_open;
  int view_width, view_height;
  float view_scale[2];
  QuillmarKD19VSTCocoaView* cocoa_view;
  // What other threads may message: the open view; close() withdraws it.
  std::atomic<QuillmarKD19VSTCocoaView*> shared_view;
};
