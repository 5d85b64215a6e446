// The Audio Unit view's life cycle, layout, timer and drawing where they
// differ from the shared view: the POWER button, the banner's place, the
// start values, a timer that does not keep the view alive, the size chosen
// with the grip, and a drawing pass without interpolation.
#include "QuillmarKD19CocoaView.h"

#include <algorithm>

#include "kd19_resources.h"
#include "kd19_view_entry.h"
#include "panel_controls.h"
#include "panel_layout.h"

namespace {

constexpr int kBannerX = 78;
constexpr int kBannerWidth = 538;
constexpr float kStartMode = 49.5f;
constexpr float kStartMeters = 67.0f;

// This bundle's trampolines (kd19_view_entry.h).
struct AuViewEntries;

}  // namespace

@implementation QuillmarKD19CocoaView

// Every method the host, AppKit on its behalf, the view's timer or the
// unit's parameter listener calls: each runs behind the plug-in's door.
+ (void)initialize {
  if (self != [QuillmarKD19CocoaView class]) return;
  using namespace kd19_view_entry;
  using T = AuViewEntries;
  kd19_shared_view_entries<T>(self);
  kd19_view_entries(self, {
                              method<T, 7, void>("guiUpdateCallback"),
                              method<T, 8, void, void*, const void*, float>("_parameterListener:parameter:value:"),
                              method<T, 9, void, void*>("setAU:"),
                              method<T, 10, void>("startEditorMain"),
                              method<T, 11, void>("stopEditor"),
                              method<T, 12, void>("viewDidChangeBackingProperties"),
                              method<T, 13, void>("viewDidEndLiveResize"),
                              method<T, 14, void, id>("guiUpdateCallback:"),
                          });
}

- (id)initWithFrame:(NSRect)frame {
  self = [super initWithFrame:frame];
  if (self == nil) return nil;
  for (int i = 0; i < kd19_au_parameter_count; ++i)
    parameter[i] = AudioUnitParameter{nullptr, static_cast<AudioUnitParameterID>(i), kAudioUnitScope_Global, 0};
  mAU = nullptr;
  // The factory sets the magnification and the panel's place (setScale:).
  _magFactor = 1.0f;
  _x_pos = 0;
  _y_pos = 0;
  _gui_update_required = 0;
  TheGUIUpdateTarget = [[QuillmarKD19TimerTarget alloc] init];
  [TheGUIUpdateTarget SetCallback:self];
  return self;
}

- (void)dealloc {
  // Also for a view made for a null unit: its listener's timer holds the
  // view as user data.
  [self _removeListeners];
  mAU = nullptr;
  if (GUIUpdateTimer != nil) [GUIUpdateTimer invalidate];
  GUIUpdateTimer = nil;
  [TheGUIUpdateTarget release];
  TheGUIUpdateTarget = nil;
  [super dealloc];
}

- (void)create_gui_objects {
  [super create_gui_objects];
  if (ThePowerButton == nullptr) ThePowerButton = new CPushButtonLatchingObject(TheGraphicsEngine);
  if (power_button_pixbuf == nullptr)
    power_button_pixbuf = AFX_engine::afx_pixbuf_new_from_inline(kd19_img_power_button, kd19_img_power_button_len, 0);
}

- (void)initEditor {
  [super initEditor];
  // The shared view lays out program buttons; this panel has POWER instead,
  // where the JACK editor has its load button.
  delete ThePresetButtonLEFT;
  delete ThePresetButtonRIGHT;
  ThePresetButtonLEFT = ThePresetButtonRIGHT = nullptr;
  AFX_engine::afx_pixbuf_destroy(preset_button_left_pixbuf);
  AFX_engine::afx_pixbuf_destroy(preset_button_right_pixbuf);
  preset_button_left_pixbuf = preset_button_right_pixbuf = nullptr;
  kd19_apply_layout(*ThePowerButton, *kd19_find_control_layout("ThePresetButtonLOAD"), power_button_pixbuf,
                    front_panel_pixbuf);
  ThePowerButton->set_pushbutton_latching_value(99.0f);

  kd19_apply_banner_layout(*TheTextBanner, front_panel_pixbuf, 0, kBannerWidth);
  TheTextBanner->set_x_pos(kBannerX);
  TheTextBanner->set_text(KD19_VIEW_VERSION_TEXT);
  TheModeSwitch->set_rotary_control_value(kStartMode);
  TheVUMeterL->set_analogue_meter_value(kStartMeters);
  TheVUMeterR->set_analogue_meter_value(kStartMeters);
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
  for (int param = 0; param < kd19_au_mode; ++param)
    [self rotary:kd19_au_shared_index(param)]->draw_rotary_control(IRTsurf);
  TheVUMeterL->draw_analogue_meter(IRTsurf);
  TheVUMeterR->draw_analogue_meter(IRTsurf);
  TheModeSwitch->draw_rotary_control(IRTsurf);
  TheTextBanner->draw_banner(IRTsurf);
  ThePresetButtonSTATUS->draw_pushbutton_latching(IRTsurf);
  ThePowerButton->draw_pushbutton_latching(IRTsurf);
  ThePowerLamp->draw_lamp(IRTsurf);
  [self setNeedsDisplay:YES];
}

- (void)startEditorMain {
  [self draw_editor_window_contents];
  if (GUIUpdateTimer != nil) [GUIUpdateTimer invalidate];
  // The target, not the view: a timer retains its target, and the view must
  // go away when the host releases it.
  GUIUpdateTimer = [NSTimer scheduledTimerWithTimeInterval:0.02
                                                    target:TheGUIUpdateTarget
                                                  selector:@selector(TimerCallback:)
                                                  userInfo:nil
                                                   repeats:YES];
  NSRunLoop* loop = [NSRunLoop currentRunLoop];
  [loop addTimer:GUIUpdateTimer forMode:NSModalPanelRunLoopMode];
  [loop addTimer:GUIUpdateTimer forMode:NSDefaultRunLoopMode];
  [loop addTimer:GUIUpdateTimer forMode:NSEventTrackingRunLoopMode];
}

- (void)guiUpdateCallback:(NSTimer*)timer {
  (void)timer;
  [self guiUpdateCallback];
}

- (void)guiUpdateCallback {
  if (_display_revert_timer != 0) {
    --_display_revert_timer;
    if (_display_revert_timer == KD19_VIEW_REVERT_VERSION_AT) [self revert_text_display1];
    if (_display_revert_timer == KD19_VIEW_REVERT_BLANK_AT) [self revert_text_display2];
  }
  if (_editor_dirty) {
    _editor_dirty = NO;
    [self setNeedsDisplay:YES];
  }
  if (_gui_update_required == 0) return;
  // The meters are not here: the listener draws them as their values come.
  for (int param = 0; param < kd19_au_rotary_count; ++param) {
    const int index = kd19_au_shared_index(param);
    if ([self rotary:index]->get_control_dirty()) [self control_redraw:index];
  }
  if (TheBypassSwitch->get_control_dirty()) [self control_redraw_bypass];
  if (ThePowerButton->get_control_dirty()) [self control_redraw_power];
  if (ThePresetButtonSTATUS->get_control_dirty()) [self control_redraw_status];
  if (TheTextBanner->get_control_dirty()) [self control_redraw_text_banner];
  _gui_update_required = 0;
}

- (void)drawRect:(NSRect)dirty {
  (void)dirty;
  [GUICS lock];
  NSGraphicsContext* context = [NSGraphicsContext currentContext];
  [context saveGraphicsState];
  [context setCompositingOperation:NSCompositeCopy];
  CGContextRef port = kd19_view_port_begin();
  CGContextSetInterpolationQuality(port, kCGInterpolationNone);
  const NSRect* rects = nullptr;
  NSInteger count = 0;
  [self getRectsBeingDrawn:&rects count:&count];
  const double s = _retinaDisplayScale;
  const bool stretch = _magFactor > 1.0f || _x_pos != 0 || _y_pos != 0;
  for (NSInteger i = 0; i < count && IRTsurf != nullptr && main_pixmap != nullptr; ++i) {
    const NSRect r = rects[i];
    const double w = static_cast<int>(r.size.width) > main_window_size_x ? main_window_size_x : r.size.width;
    const double h = static_cast<int>(r.size.height) > main_window_size_y ? main_window_size_y : r.size.height;
    const int x = static_cast<int>(r.origin.x * s + 0.5), y = static_cast<int>(r.origin.y * s + 0.5);
    const int wp = static_cast<int>(w * s + 0.5), hp = static_cast<int>(h * s + 0.5);
    if (stretch) {
      TheGraphicsEngine->afx_stretch_copy_pixmap_CATROM2(IRTsurf, main_pixmap, x, y, wp, hp,
                                                         static_cast<int>(_x_pos * s + 0.5),
                                                         static_cast<int>(_y_pos * s + 0.5), _magFactor * s);
      TheGraphicsEngine->afx_draw_pixmap_to_view(main_pixmap, port, x, y, r.origin.x, r.origin.y, wp, hp, w, h);
    } else {
      TheGraphicsEngine->afx_draw_pixmap_to_view(IRTsurf, port, x, y, r.origin.x, r.origin.y, wp, hp, w, h);
    }
  }
  kd19_view_port_end(port);
  [context restoreGraphicsState];
  [GUICS unlock];
}

// The view sizes itself (control_redraw_ui_size); its frame only follows.
- (void)setFrameSize:(NSSize)size {
  typedef void (*SetFrameSize)(id, SEL, NSSize);
  const SetFrameSize plain =
      reinterpret_cast<SetFrameSize>(reinterpret_cast<void (*)()>([NSView instanceMethodForSelector:_cmd]));
  plain(self, _cmd, size);
}

- (void)setScale:(float)s {
  _magFactor = s;
  _y_pos = 0;
  _x_pos = kd19_au_panel_x(main_window_size_x, s);
}

- (void)control_redraw_ui_size {
  [GUICS lock];
  const float a = fUISize + 1.0f;
  const kd19_au_view_size size = kd19_au_view_frame(a);
  main_window_size_x = size.w;
  main_window_size_y = size.h;
  _x_pos = kd19_au_panel_x(size.w, a);
  _y_pos = 0;
  _magFactor = a;
  [self recreate_main_pixmap];
  [GUICS unlock];
  [self setNeedsDisplay:YES];
  [self setFrameSize:NSMakeSize(size.w, size.h)];
}

- (void)cleanup_gui_objects {
  delete ThePowerButton;
  ThePowerButton = nullptr;
  AFX_engine::afx_pixbuf_destroy(power_button_pixbuf);
  [super cleanup_gui_objects];
}

@end

@implementation QuillmarKD19TimerTarget

- (id)init {
  self = [super init];
  if (self != nil) CallbackTarget = nil;
  return self;
}

- (void)SetCallback:(QuillmarKD19CocoaView*)view {
  CallbackTarget = view;
}

- (void)TimerCallback:(NSTimer*)timer {
  (void)timer;
  [CallbackTarget guiUpdateCallback];
}

@end
