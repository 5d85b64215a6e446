// The front-panel view of the macOS plug-ins: an NSView that owns its drawing
// engine, font engine, panel controls, decoded panel images, the 662 x 364
// panel surface IRTsurf, the back buffer main_pixmap in the view's device
// pixels, and a repeating 20 ms timer. Everything runs on the main thread;
// GUICS guards main_pixmap between drawRect: and the code that re-creates it.
//
// Use: alloc, initWithFrame:, setController:, setParameter:: for the current
// values, startEditorMain, then addSubview: on the host's view; on close
// stopEditor, removeFromSuperview, release.
//
// The host may close the view, and delete what reports to it, inside any
// call the view makes to the host (an edit's begin, value or end, a program
// step, a meter read). Every variant keeps one rule for that: each bundle
// puts every method the host or AppKit calls (drawing, timer tick, mouse and
// wheel methods, the adapter's own calls) behind one trampoline
// (kd19_view_entry.h), which makes a KD19ViewHold, keeping the view alive
// until the entry returns (the last release then happens there), and runs
// the call in the core's floating-point environment; stopEditor forgets
// everything that reaches the host (the binding here, a variant's own
// interfaces in its override), and the code reads those afresh before each
// call. So an entry runs to its end on a live view and calls the host no
// more once it closed; nothing waits.
#pragma once

#include "kd19_objc_mrr.h"

#import <AppKit/AppKit.h>

#include "AFX_engine.h"
#include "AFX_font_engine.h"
#include "CAnalogueMeterObject.h"
#include "CBannerObject.h"
#include "CFrontPanelObject.h"
#include "CLampObject.h"
#include "CPushButtonLatchingObject.h"
#include "CRotaryControlObject.h"
#include "FrontPanelHostBinding.h"
#include "front_panel_geometry.h"
#include "front_panel_variant.h"

// Ticks of the banner countdown (20 ms each).
enum {
  KD19_VIEW_REVERT_TICKS = 1250,       // a parameter text, then the version text
  KD19_VIEW_REVERT_VERSION_AT = 1125,  // 2.5 s after a text: the version text
  KD19_VIEW_REVERT_BLANK_AT = 125,     // 2.5 s before the end: blank, STATUS released
  KD19_VIEW_STATUS_TICKS = 250,
};

@interface KD19_VIEW_CLASS : NSView {
@public
  NSTimer* GUIUpdateTimer;
  NSLock* GUICS;
  int main_window_size_x, main_window_size_y;
  int _display_revert_timer;
  int _gui_update_required;
  int _curProgIdx;
  int _x_pos, _y_pos;
  BOOL _desaturate;
  BOOL _preset_sel_awake;
  char _parameter_display[256];
  float _magFactor;
  float _retinaDisplayScale;

  AFX_engine* TheGraphicsEngine;
  AFX_font_engine* TheFontEngine;
  CFrontPanelObject* TheFrontPanel;
  CRotaryControlObject* TheInGainControlKnobL;
  CRotaryControlObject* TheInGainControlKnobR;
  CRotaryControlObject* TheThresholdControlKnobL;
  CRotaryControlObject* TheThresholdControlKnobR;
  CRotaryControlObject* TheMeterSelSwitchL;
  CRotaryControlObject* TheMeterSelSwitchR;
  CRotaryControlObject* TheTimeConstControlKnobL;
  CRotaryControlObject* TheTimeConstControlKnobR;
  CRotaryControlObject* TheModeSwitch;
  CAnalogueMeterObject* TheVUMeterL;
  CAnalogueMeterObject* TheVUMeterR;
  CPushButtonLatchingObject* TheBypassSwitch;
  CLampObject* ThePowerLamp;
  CBannerObject* TheTextBanner;
  CPushButtonLatchingObject* ThePresetButtonSTATUS;
  CPushButtonLatchingObject* ThePresetButtonLEFT;
  CPushButtonLatchingObject* ThePresetButtonRIGHT;
  FrontPanelHostBinding* controller;

  afx_pixbuf* front_panel_pixbuf;
  afx_pixbuf* bypass_switch_pixbuf;
  afx_pixbuf* power_lamp_pixbuf;
  afx_pixbuf* meter_sel_switchL_pixbuf;
  afx_pixbuf* meter_sel_switchR_pixbuf;
  afx_pixbuf* mode_switch_pixbuf;
  afx_pixbuf* in_gain_controlL_pixbuf;
  afx_pixbuf* in_gain_controlR_pixbuf;
  afx_pixbuf* threshold_controlL_pixbuf;
  afx_pixbuf* threshold_controlR_pixbuf;
  afx_pixbuf* time_const_controlL_pixbuf;
  afx_pixbuf* time_const_controlR_pixbuf;
  afx_pixbuf* meter_backgroundL_pixbuf;
  afx_pixbuf* meter_backgroundR_pixbuf;
  afx_pixbuf* preset_button_status_pixbuf;
  afx_pixbuf* preset_button_left_pixbuf;
  afx_pixbuf* preset_button_right_pixbuf;

  afx_pixmap* IRTsurf;
  afx_pixmap* main_pixmap;
}

// ---- Life cycle, layout, timer and drawing
- (id)initWithFrame:(NSRect)frame;
- (void)initEditorMain;
- (void)create_gui_objects;
- (void)initEditor;
- (void)draw_editor_window_contents;
- (void)startEditorMain;
- (void)stopEditor;
- (void)guiUpdateCallback:(NSTimer*)timer;
- (void)signal_gui_update;
- (void)cleanup_gui_objects;
- (void)control_redraw_parameter_display;
- (void)control_redraw_parameter_display_power;
- (void)control_redraw_text_banner;
- (void)revert_text_display1;
- (void)revert_text_display2;
- (void)viewDidChangeBackingProperties;
// Asks for a redraw of a rectangle of IRTsurf pixels, scaled into the view.
- (void)invalidate_panel_rect:(int)x:(int)y:(int)w:(int)h;
- (void)setFrameSize:(NSSize)size;
- (void)setFrameOrigin:(NSPoint)origin;
@end

@interface KD19_VIEW_CLASS (Input)
// ---- Binding and the VST3 build's own methods
- (void)setController:(FrontPanelHostBinding*)binding;
- (void)setProgramName:(int)index:(const char*)name;

// ---- Values from the host and from AppKit
- (void)setParameter:(int)index:(float)fraction;
- (void)mouseDown:(NSEvent*)event;
- (void)mouseDragged:(NSEvent*)event;
- (void)mouseUp:(NSEvent*)event;
- (void)scrollWheel:(NSEvent*)event;

// ---- Conversions
- (int)convert_fract_to_switch_value:(int)n:(float)fraction;
- (float)convert_switch_position_to_fract:(int)n:(int)position;

// ---- Control updates (value to text and dirty flag)
- (void)control_update_in_gain_left;
- (void)control_update_in_gain_right;
- (void)control_update_threshold_left;
- (void)control_update_threshold_right;
- (void)control_update_time_const_left;
- (void)control_update_time_const_right;
- (void)control_update_meter_sel_left;
- (void)control_update_meter_sel_right;
- (void)control_update_mode;
- (void)control_update_bypass;
- (void)control_update_status;
- (void)control_update_left_button;
- (void)control_update_right_button;

// ---- Control redraws (into IRTsurf, then invalidate)
- (void)control_redraw_in_gain_left;
- (void)control_redraw_in_gain_right;
- (void)control_redraw_threshold_left;
- (void)control_redraw_threshold_right;
- (void)control_redraw_meter_sel_left;
- (void)control_redraw_meter_sel_right;
- (void)control_redraw_time_const_left;
- (void)control_redraw_time_const_right;
- (void)control_redraw_mode;
- (void)control_redraw_vu_meter_left;
- (void)control_redraw_vu_meter_right;
- (void)control_redraw_bypass;
- (void)control_redraw_status;
- (void)control_redraw_left_button;
- (void)control_redraw_right_button;
@end

// The CoreGraphics context of the view being drawn (drawRect: only), and its
// release when drawing is done.
CGContextRef kd19_view_port_begin(void);
void kd19_view_port_end(CGContextRef port);

// Keeps a view alive for the scope of an entry from which the host can be
// reached (see above).
class KD19ViewHold {
public:
  explicit KD19ViewHold(NSView* view) : view_([view retain]) {}
  ~KD19ViewHold() { [view_ release]; }
  KD19ViewHold(const KD19ViewHold&) = delete;
  KD19ViewHold& operator=(const KD19ViewHold&) = delete;

private:
  NSView* view_;
};
