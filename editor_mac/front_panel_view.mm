// The front-panel view: creation, layout, surfaces, the 20 ms timer with the
// banner's countdown, drawing and destruction. Input, host values and the
// control-update and control-redraw families are in front_panel_view_input.mm.
#include "front_panel_view.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "control_texts.h"
#include "kd19_resources.h"
#include "panel_layout.h"
#include "panel_controls.h"

namespace {

// 32 blanks: what the banner shows once its countdown has run out.
const char* const kBlankBanner = "                                ";

// The view's own settings where it differs from the layout table.
constexpr int kBannerX = 72;
constexpr float kViewStartMeterSel = 0.0f;

afx_pixbuf* decode(const unsigned char* data, unsigned int length) {
  return AFX_engine::afx_pixbuf_new_from_inline(data, length, 0);
}

template <class T>
void make(T*& object, AFX_engine* engine) {
  if (object == nullptr) object = new T(engine);
}

template <class T>
void destroy(T*& object) {
  delete object;
  object = nullptr;
}

void release(afx_pixbuf*& image) {
  AFX_engine::afx_pixbuf_destroy(image);
  image = nullptr;
}

}  // namespace

@implementation KD19_VIEW_CLASS

- (id)initWithFrame:(NSRect)frame {
  const kd19_view_placement p = kd19_view_place(frame.size.width, frame.size.height);
  _magFactor = p.magnification;
  main_window_size_x = p.size_x;
  main_window_size_y = p.size_y;
  _x_pos = p.x_pos;
  _y_pos = p.y_pos;
  TheGraphicsEngine = new AFX_engine();
  TheGraphicsEngine->afx_set_view_dimensions(kd19_back_buffer_width, kd19_back_buffer_height);
  TheFontEngine = new AFX_font_engine(TheGraphicsEngine);
  GUICS = [[NSLock alloc] init];
  self = [super initWithFrame:frame];
  if (self == nil) return nil;
  _retinaDisplayScale = 1.0f;
  NSScreen* screen = [NSScreen mainScreen];
  if (screen != nil && [screen respondsToSelector:@selector(backingScaleFactor)])
    _retinaDisplayScale = kd19_view_backing_scale([screen backingScaleFactor]);
  std::printf("** INFO ** " KD19_VIEW_LOG_TAG ": Using retinaDisplayScale of %f\n", _retinaDisplayScale);
  std::fflush(stdout);
  _curProgIdx = 0;
  [self initEditorMain];
  return self;
}

- (void)dealloc {
  if (GUIUpdateTimer != nil) {
    [GUIUpdateTimer invalidate];
    GUIUpdateTimer = nil;
  }
  [self cleanup_gui_objects];
  delete TheFontEngine;
  TheFontEngine = nullptr;
  delete TheGraphicsEngine;
  TheGraphicsEngine = nullptr;
  [GUICS release];
  GUICS = nil;
  [super dealloc];
}

- (BOOL)isFlipped {
  return YES;
}
- (BOOL)isOpaque {
  return YES;
}
- (BOOL)acceptsFirstResponder {
  return YES;
}
- (BOOL)acceptsFirstMouse:(NSEvent*)event {
  (void)event;
  return YES;
}
- (BOOL)mouseDownCanMoveWindow {
  return NO;
}

- (void)viewDidEndLiveResize {
  [self setNeedsDisplay:YES];
}

// Re-creates main_pixmap at the new size or scale; the caller holds GUICS.
- (void)recreate_main_pixmap {
  if (TheGraphicsEngine == nullptr || main_pixmap == nullptr) return;
  TheGraphicsEngine->afx_pixmap_destroy(main_pixmap);
  main_pixmap = nullptr;
  const kd19_view_buffer_args a = kd19_view_buffer(main_window_size_x, main_window_size_y, _retinaDisplayScale);
  main_pixmap = TheGraphicsEngine->afx_pixmap_create_fixed(a.w, a.h, 112, 112, 112, a.grip, a.margin, a.period, a.dot);
}

- (void)viewDidChangeBackingProperties {
  const double reported = [[self window] backingScaleFactor];
  std::printf("** INFO ** " KD19_VIEW_LOG_TAG ": backingScaleFactor changed to %f\n", reported);
  std::fflush(stdout);
  if (static_cast<float>(reported) == _retinaDisplayScale) return;
  [GUICS lock];
  _retinaDisplayScale = kd19_view_backing_scale(reported);
  [self recreate_main_pixmap];
  [GUICS unlock];
  [self setNeedsDisplay:YES];
}

// The size the host gives the view (the VST3 plug view passes its own on).
- (void)setFrameSize:(NSSize)size {
  [super setFrameSize:size];
  const kd19_view_placement p = kd19_view_place(size.width, size.height);
  _magFactor = p.magnification;
  [GUICS lock];
  main_window_size_x = p.size_x;
  main_window_size_y = p.size_y;
  _x_pos = p.x_pos;
  _y_pos = p.y_pos;
  [self recreate_main_pixmap];
  [GUICS unlock];
  [self setNeedsDisplay:YES];
}

- (void)setFrameOrigin:(NSPoint)origin {
  [super setFrameOrigin:origin];
}

- (void)initEditorMain {
  [self create_gui_objects];
  [self initEditor];
}

- (void)create_gui_objects {
  AFX_engine* e = TheGraphicsEngine;
  if (TheFrontPanel == nullptr) TheFrontPanel = new CFrontPanelObject(e);
  make(TheBypassSwitch, e);
  make(ThePowerLamp, e);
  make(TheMeterSelSwitchL, e);
  make(TheMeterSelSwitchR, e);
  make(TheInGainControlKnobL, e);
  make(TheInGainControlKnobR, e);
  make(TheThresholdControlKnobL, e);
  make(TheThresholdControlKnobR, e);
  make(TheTimeConstControlKnobL, e);
  make(TheTimeConstControlKnobR, e);
  make(TheModeSwitch, e);
  make(TheVUMeterL, e);
  make(TheVUMeterR, e);
  if (TheTextBanner == nullptr) TheTextBanner = new CBannerObject(e, TheFontEngine);
  make(ThePresetButtonSTATUS, e);
  make(ThePresetButtonLEFT, e);
  make(ThePresetButtonRIGHT, e);

#define KD19_DECODE(var, name) \
  if (var == nullptr) var = decode(kd19_img_##name, kd19_img_##name##_len)
  KD19_DECODE(front_panel_pixbuf, front_panel);
  KD19_DECODE(bypass_switch_pixbuf, bypass_switch);
  KD19_DECODE(power_lamp_pixbuf, power_lamp);
  KD19_DECODE(meter_sel_switchL_pixbuf, meter_sel_switch);
  KD19_DECODE(meter_sel_switchR_pixbuf, meter_sel_switch);
  KD19_DECODE(mode_switch_pixbuf, meter_sel_switch);
  KD19_DECODE(in_gain_controlL_pixbuf, in_gain_control);
  KD19_DECODE(in_gain_controlR_pixbuf, in_gain_control);
  KD19_DECODE(threshold_controlL_pixbuf, threshold_control);
  KD19_DECODE(threshold_controlR_pixbuf, threshold_control);
  KD19_DECODE(time_const_controlL_pixbuf, time_const_control);
  KD19_DECODE(time_const_controlR_pixbuf, time_const_control);
  KD19_DECODE(meter_backgroundL_pixbuf, meter_background);
  KD19_DECODE(meter_backgroundR_pixbuf, meter_background);
  KD19_DECODE(preset_button_status_pixbuf, preset_button_status);
  KD19_DECODE(preset_button_left_pixbuf, preset_button_left);
  KD19_DECODE(preset_button_right_pixbuf, preset_button_right);
#undef KD19_DECODE
}

- (void)initEditor {
  afx_pixbuf* panel = front_panel_pixbuf;
  kd19_apply_front_panel_layout(*TheFrontPanel, panel);
  CRotaryControlObject* rotary[kd19_rotary_count] = {
      TheMeterSelSwitchL,       TheMeterSelSwitchR,       TheInGainControlKnobL,
      TheInGainControlKnobR,    TheThresholdControlKnobL, TheThresholdControlKnobR,
      TheTimeConstControlKnobL, TheTimeConstControlKnobR, TheModeSwitch};
  afx_pixbuf* strips[kd19_rotary_count] = {
      meter_sel_switchL_pixbuf,   meter_sel_switchR_pixbuf,   in_gain_controlL_pixbuf,
      in_gain_controlR_pixbuf,    threshold_controlL_pixbuf,  threshold_controlR_pixbuf,
      time_const_controlL_pixbuf, time_const_controlR_pixbuf, mode_switch_pixbuf};
  for (int i = 0; i < kd19_rotary_count; ++i) {
    kd19_apply_layout(*rotary[i], kd19_rotary_layouts[i], strips[i], panel);
    rotary[i]->set_rotary_control_value(kd19_rotary_layouts[i].default_value);
  }
  // The meter selection starts at Bal before the host says otherwise.
  TheMeterSelSwitchL->set_rotary_control_value(kViewStartMeterSel);
  TheMeterSelSwitchR->set_rotary_control_value(kViewStartMeterSel);

  // Effect out, lamp dark and both meters at rest until the host pushes values.
  kd19_apply_layout(*TheBypassSwitch, *kd19_find_control_layout("TheBypassSwitch"), bypass_switch_pixbuf, panel);
  TheBypassSwitch->set_pushbutton_latching_value(0.0f);
  kd19_apply_layout(*ThePowerLamp, *kd19_find_control_layout("ThePowerLamp"), power_lamp_pixbuf, panel);
  ThePowerLamp->set_lamp_value(0.0f);
  kd19_apply_layout(*TheVUMeterL, *kd19_find_control_layout("TheVUMeterL"), meter_backgroundL_pixbuf, panel);
  kd19_apply_layout(*TheVUMeterR, *kd19_find_control_layout("TheVUMeterR"), meter_backgroundR_pixbuf, panel);
  TheVUMeterL->set_analogue_meter_value(0.0f);
  TheVUMeterR->set_analogue_meter_value(0.0f);
  kd19_apply_layout(*ThePresetButtonSTATUS, *kd19_find_control_layout("ThePresetButtonSTATUS"),
                    preset_button_status_pixbuf, panel);
  // The program buttons sit where the JACK editor has its preset buttons.
  kd19_apply_layout(*ThePresetButtonLEFT, *kd19_find_control_layout("ThePresetButtonSAVE"), preset_button_left_pixbuf,
                    panel);
  kd19_apply_layout(*ThePresetButtonRIGHT, *kd19_find_control_layout("ThePresetButtonLOAD"), preset_button_right_pixbuf,
                    panel);
  ThePresetButtonLEFT->set_pushbutton_latching_value(0.0f);
  ThePresetButtonRIGHT->set_pushbutton_latching_value(0.0f);

  kd19_apply_banner_layout(*TheTextBanner, panel, 0);
  TheTextBanner->set_x_pos(kBannerX);
  TheTextBanner->set_text(KD19_VIEW_VERSION_TEXT);
  _display_revert_timer = KD19_VIEW_REVERT_TICKS;
}

- (void)draw_editor_window_contents {
  [GUICS lock];
  if (main_pixmap == nullptr) {
    const kd19_view_buffer_args a = kd19_view_buffer(main_window_size_x, main_window_size_y, _retinaDisplayScale);
    main_pixmap =
        TheGraphicsEngine->afx_pixmap_create_fixed(a.w, a.h, 112, 112, 112, a.grip, a.margin, a.period, a.dot);
  }
  [GUICS unlock];
  if (IRTsurf == nullptr)
    IRTsurf = TheGraphicsEngine->afx_pixmap_create_fixed(kd19_back_buffer_width, kd19_back_buffer_height, 0, 0, 0, 20,
                                                         1, 8, 1);
  if (IRTsurf == nullptr) return;
  TheFrontPanel->draw_front_panel(IRTsurf);
  TheBypassSwitch->draw_pushbutton_latching(IRTsurf);
  TheInGainControlKnobL->draw_rotary_control(IRTsurf);
  TheInGainControlKnobR->draw_rotary_control(IRTsurf);
  TheThresholdControlKnobL->draw_rotary_control(IRTsurf);
  TheThresholdControlKnobR->draw_rotary_control(IRTsurf);
  TheMeterSelSwitchL->draw_rotary_control(IRTsurf);
  TheMeterSelSwitchR->draw_rotary_control(IRTsurf);
  TheTimeConstControlKnobL->draw_rotary_control(IRTsurf);
  TheTimeConstControlKnobR->draw_rotary_control(IRTsurf);
  TheVUMeterL->draw_analogue_meter(IRTsurf);
  TheVUMeterR->draw_analogue_meter(IRTsurf);
  TheModeSwitch->draw_rotary_control(IRTsurf);
  TheTextBanner->draw_banner(IRTsurf);
  ThePresetButtonSTATUS->draw_pushbutton_latching(IRTsurf);
  ThePresetButtonLEFT->draw_pushbutton_latching(IRTsurf);
  ThePresetButtonRIGHT->draw_pushbutton_latching(IRTsurf);
  ThePowerLamp->draw_lamp(IRTsurf);
  [self setNeedsDisplay:YES];
}

- (void)startEditorMain {
  [self draw_editor_window_contents];
  if (GUIUpdateTimer != nil) [GUIUpdateTimer invalidate];
  GUIUpdateTimer = [NSTimer scheduledTimerWithTimeInterval:0.02
                                                    target:self
                                                  selector:@selector(guiUpdateCallback:)
                                                  userInfo:nil
                                                   repeats:YES];
  // Keep ticking while the host runs a modal panel and while a control is held.
  NSRunLoop* loop = [NSRunLoop currentRunLoop];
  [loop addTimer:GUIUpdateTimer forMode:NSModalPanelRunLoopMode];
  [loop addTimer:GUIUpdateTimer forMode:NSDefaultRunLoopMode];
  [loop addTimer:GUIUpdateTimer forMode:NSEventTrackingRunLoopMode];
}

- (void)stopEditor {
  controller = nullptr;
  if (GUIUpdateTimer == nil) return;
  [GUIUpdateTimer invalidate];
  GUIUpdateTimer = nil;
}

- (void)guiUpdateCallback:(NSTimer*)timer {
  (void)timer;
  if (_display_revert_timer != 0) {
    --_display_revert_timer;
    if (_display_revert_timer == KD19_VIEW_REVERT_VERSION_AT) [self revert_text_display1];
    if (_display_revert_timer == KD19_VIEW_REVERT_BLANK_AT) [self revert_text_display2];
  }
  if (_gui_update_required == 0) return;
  if (TheInGainControlKnobL->get_control_dirty()) [self control_redraw_in_gain_left];
  if (TheInGainControlKnobR->get_control_dirty()) [self control_redraw_in_gain_right];
  if (TheThresholdControlKnobL->get_control_dirty()) [self control_redraw_threshold_left];
  if (TheThresholdControlKnobR->get_control_dirty()) [self control_redraw_threshold_right];
  if (TheMeterSelSwitchL->get_control_dirty()) [self control_redraw_meter_sel_left];
  if (TheMeterSelSwitchR->get_control_dirty()) [self control_redraw_meter_sel_right];
  if (TheTimeConstControlKnobL->get_control_dirty()) [self control_redraw_time_const_left];
  if (TheTimeConstControlKnobR->get_control_dirty()) [self control_redraw_time_const_right];
  if (TheModeSwitch->get_control_dirty()) [self control_redraw_mode];
  if (TheVUMeterL->get_control_dirty()) [self control_redraw_vu_meter_left];
  if (TheVUMeterR->get_control_dirty()) [self control_redraw_vu_meter_right];
  if (TheBypassSwitch->get_control_dirty()) [self control_redraw_bypass];
  if (TheTextBanner->get_control_dirty()) [self control_redraw_text_banner];
  if (ThePresetButtonSTATUS->get_control_dirty()) [self control_redraw_status];
  _gui_update_required = 0;
}

- (void)signal_gui_update {
  _gui_update_required = 1;
}

- (void)drawRect:(NSRect)dirty {
  (void)dirty;
  [GUICS lock];
  NSGraphicsContext* context = [NSGraphicsContext currentContext];
  [context saveGraphicsState];
  [context setCompositingOperation:NSCompositeCopy];
  CGContextRef port = kd19_view_port_begin();
  const NSRect* rects = nullptr;
  NSInteger count = 0;
  [self getRectsBeingDrawn:&rects count:&count];
  const kd19_view_placement p{_magFactor, main_window_size_x, main_window_size_y, _x_pos, _y_pos};
  const float s = _retinaDisplayScale;
  for (NSInteger i = 0; i < count && IRTsurf != nullptr && main_pixmap != nullptr; ++i) {
    const NSRect r = rects[i];
    const kd19_view_rect d = kd19_view_device_rect(r.origin.x, r.origin.y, r.size.width, r.size.height, p, s);
    const double w = static_cast<int>(r.size.width) > main_window_size_x ? main_window_size_x : r.size.width;
    const double h = static_cast<int>(r.size.height) > main_window_size_y ? main_window_size_y : r.size.height;
    TheGraphicsEngine->afx_stretch_copy_pixmap_CATROM2(IRTsurf, main_pixmap, d.x, d.y, d.w, d.h,
                                                       static_cast<int>(_x_pos * s + 0.5f),
                                                       static_cast<int>(_y_pos * s + 0.5f), _magFactor * s);
    if (_desaturate)
      TheGraphicsEngine->afx_draw_mono_pixmap_to_view(main_pixmap, port, d.x, d.y, r.origin.x, r.origin.y, d.w, d.h, w,
                                                      h, s);
    else
      TheGraphicsEngine->afx_draw_pixmap_to_view(main_pixmap, port, d.x, d.y, r.origin.x, r.origin.y, d.w, d.h, w, h);
  }
  kd19_view_port_end(port);
  [context restoreGraphicsState];
  [GUICS unlock];
}

- (void)cleanup_gui_objects {
  destroy(TheFrontPanel);
  destroy(TheBypassSwitch);
  destroy(ThePowerLamp);
  destroy(TheMeterSelSwitchL);
  destroy(TheMeterSelSwitchR);
  destroy(TheInGainControlKnobL);
  destroy(TheInGainControlKnobR);
  destroy(TheThresholdControlKnobL);
  destroy(TheThresholdControlKnobR);
  destroy(TheTimeConstControlKnobL);
  destroy(TheTimeConstControlKnobR);
  destroy(TheModeSwitch);
  destroy(TheVUMeterL);
  destroy(TheVUMeterR);
  destroy(TheTextBanner);
  destroy(ThePresetButtonSTATUS);
  destroy(ThePresetButtonLEFT);
  destroy(ThePresetButtonRIGHT);
  for (afx_pixbuf** image :
       {&front_panel_pixbuf, &bypass_switch_pixbuf, &power_lamp_pixbuf, &meter_sel_switchL_pixbuf,
        &meter_sel_switchR_pixbuf, &mode_switch_pixbuf, &in_gain_controlL_pixbuf, &in_gain_controlR_pixbuf,
        &threshold_controlL_pixbuf, &threshold_controlR_pixbuf, &time_const_controlL_pixbuf,
        &time_const_controlR_pixbuf, &meter_backgroundL_pixbuf, &meter_backgroundR_pixbuf, &preset_button_status_pixbuf,
        &preset_button_left_pixbuf, &preset_button_right_pixbuf})
    release(*image);
  if (TheGraphicsEngine != nullptr) {
    TheGraphicsEngine->afx_pixmap_destroy(main_pixmap);
    TheGraphicsEngine->afx_pixmap_destroy(IRTsurf);
  }
  main_pixmap = nullptr;
  IRTsurf = nullptr;
}

- (void)invalidate_panel_rect:(int)x:(int)y:(int)w:(int)h {
  const kd19_view_placement p{_magFactor, main_window_size_x, main_window_size_y, _x_pos, _y_pos};
  const kd19_view_rect r = kd19_view_invalid_rect(x, y, w, h, p);
  [self setNeedsDisplayInRect:NSMakeRect(r.x, r.y, r.w, r.h)];
}

- (void)control_redraw_parameter_display {
  if (TheTextBanner == nullptr) return;
  TheTextBanner->set_text(_parameter_display);
  TheTextBanner->set_control_dirty(true);
  _display_revert_timer = KD19_VIEW_REVERT_TICKS;
  _preset_sel_awake = NO;
  [self signal_gui_update];
}

- (void)control_redraw_parameter_display_power {
  [self control_redraw_parameter_display];
}

- (void)control_redraw_text_banner {
  if (IRTsurf == nullptr || TheTextBanner == nullptr) return;
  TheTextBanner->set_control_dirty(false);
  TheTextBanner->undraw_banner(IRTsurf);
  TheTextBanner->draw_banner(IRTsurf);
  int x, y, w, h;
  TheTextBanner->get_invalid_area(&x, &y, &w, &h);
  [self invalidate_panel_rect:x:y:w:h];
}

- (void)revert_text_display1 {
  if (TheTextBanner != nullptr) TheTextBanner->set_text(KD19_VIEW_VERSION_TEXT);
  [self control_redraw_text_banner];
  _preset_sel_awake = NO;
}

- (void)revert_text_display2 {
  if (TheTextBanner != nullptr) TheTextBanner->set_text(kBlankBanner);
  [self control_redraw_text_banner];
  _preset_sel_awake = NO;
  if (ThePresetButtonSTATUS != nullptr) {
    ThePresetButtonSTATUS->set_pushbutton_latching_value(0.0f);
    ThePresetButtonSTATUS->set_control_dirty(true);
    [self signal_gui_update];
  }
}

@end
