// The Audio Unit's front-panel view: the shared Cocoa view bound to a unit
// through a parameter listener, with a POWER button and a resize grip where
// the other bundles have program buttons; its factory, which the host
// instantiates from the bundle; and the timer target that lets the view's
// timer run without keeping the view alive.
//
// The factory makes, binds, scales and starts the view; the host holds it
// and releases it when done, which disposes of the listener.
#pragma once

#import <AppKit/AppKit.h>

#include "kd19_AUCocoaUIView.h"
#include "kd19_AudioToolbox.h"
#include "au_parameters.h"
#include "front_panel_view.h"

@class QuillmarKD19TimerTarget;

@interface QuillmarKD19CocoaView : QuillmarKD19CocoaViewBase {
@public
  AudioUnit mAU;
  AUParameterListenerRef mParameterListener;
  AudioUnitParameter parameter[kd19_au_parameter_count];
  QuillmarKD19TimerTarget* TheGUIUpdateTarget;
  float fUISize;
  BOOL _editor_focus;
  BOOL _editor_dirty;
  CPushButtonLatchingObject* ThePowerButton;
  afx_pixbuf* power_button_pixbuf;
}

// ---- Life cycle, layout, timer and drawing (au_view.mm)
- (void)setScale:(float)s;
- (void)guiUpdateCallback;
- (void)control_redraw_ui_size;
@end

@interface QuillmarKD19CocoaView (Listening)
// ---- Binding to the unit (au_view_listening.mm)
- (void)setAU:(AudioUnit)unit;
- (void)_addListeners;
- (void)_removeListeners;
- (void)_synchronizeUIWithParameterValues;
- (void)_parameterListener:(void*)object parameter:(const AudioUnitParameter*)record value:(float)x;
- (void)setParameterAutomated:(int)param:(float)fraction;
- (void)beginEdit:(int)param;
- (void)endEdit:(int)param;
- (void)dump_params;
@end

@interface QuillmarKD19CocoaView (Input)
// ---- Input and the controls this view has of its own (au_view_input.mm)
- (void)control_update_power;
- (void)control_redraw_power;
@end

@interface QuillmarKD19TimerTarget : NSObject {
@public
  QuillmarKD19CocoaView* CallbackTarget;  // not retained
}
- (id)init;
- (void)SetCallback:(QuillmarKD19CocoaView*)view;
- (void)TimerCallback:(NSTimer*)timer;
@end

// The bundle's principal class, the one symbol it exports.
#if defined(__APPLE__)
__attribute__((visibility("default")))
#endif
@interface QuillmarKD19CocoaViewFactory : NSObject<AUCocoaUIBase> {
  QuillmarKD19CocoaView* PluginMainView;
}
@end

// Members of the shared view that its source keeps to itself; this view
// reuses them.
@interface QuillmarKD19CocoaViewBase (Shared)
- (void)recreate_main_pixmap;
- (CRotaryControlObject*)rotary:(int)index;
- (void)control_update:(int)index;
- (void)control_redraw:(int)index;
- (NSPoint)view_point:(NSEvent*)event;
- (void)panel_point:(NSEvent*)event:(int*)px:(int*)py;
- (void)redraw_button:(CPushButtonLatchingObject*)b;
- (void)report_value:(int)index:(float)value;
- (void)report_complete_edit:(int)index;
@end

// The shared view numbers its knobs and switches as the X11 editor does
// (meter selection first); the unit's ids 0 ... 8 start with the input gain.
inline int kd19_au_shared_index(int param) {
  static const int shared[kd19_au_rotary_count] = {2, 3, 4, 5, 0, 1, 6, 7, 8};
  return param >= 0 && param < kd19_au_rotary_count ? shared[param] : -1;
}
inline int kd19_au_id_of_shared(int index) {
  static const int ids[kd19_au_rotary_count] = {4, 5, 0, 1, 2, 3, 6, 7, 8};
  return index >= 0 && index < kd19_au_rotary_count ? ids[index] : -1;
}
