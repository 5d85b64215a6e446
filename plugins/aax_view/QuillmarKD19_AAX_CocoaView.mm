// The AAX view: creation at magnification 1, drawing straight from the panel
// surface, the meter poll on each tick, values pushed by the plug-in and the
// six factory programs. Mouse and wheel are in QuillmarKD19_AAX_CocoaView_input.mm.
#import "QuillmarKD19_AAX_CocoaView.h"

#include <cstdio>

#include "AAX_IController.h"
#include "KD19_Defs.h"
#include "aax_view_binding.h"
#include "aax_view_private.h"
#include "kd19_view_entry.h"

namespace {

// Meter selection and mode at their middle position until the host says otherwise.
constexpr float kStartMeterSel = 64.0f;

// A host meter tap (0 ... 1.15) as the needle's value.
float needle_value(float tap) { return tap * 65.0f + 1.0f; }

// Order in which a program reaches the host.
const int kProgramApplyOrder[10] = {2, 3, 0, 1, 6, 7, 4, 5, 8, 9};

// NSView's own implementation of a selector, past the shared view's.
template <class Fn>
Fn nsview_method(SEL selector) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>([NSView instanceMethodForSelector:selector]));
}

// This bundle's trampolines (kd19_view_entry.h).
struct AaxViewEntries;

}  // namespace

@implementation QuillmarKD19_AAX_CocoaView

// Every method the host, AppKit on its behalf, the view's timer or the
// plug-in's GUI object calls: each runs behind the plug-in's door.
+ (void)initialize {
  if (self != [QuillmarKD19_AAX_CocoaView class]) return;
  using namespace kd19_view_entry;
  using T = AaxViewEntries;
  kd19_shared_view_entries<T>(self);
  kd19_view_entries(self, {
                              method<T, 7, void, id>("guiUpdateCallback:"),
                              method<T, 8, void, int, float>("setParameter::"),
                              method<T, 9, void, void*>("setEffectParameterPtr:"),
                              method<T, 10, void, void*>("setViewContainerPtr:"),
                              method<T, 11, void, void*>("setEffectControllerPtr:"),
                              method<T, 12, void>("startEditorMain"),
                              method<T, 13, void>("stopEditor"),
                              method<T, 14, void>("viewDidChangeBackingProperties"),
                              method<T, 15, void>("viewDidEndLiveResize"),
                          });
}

// The shared initialiser reads the screen's backing scale, makes a lock and
// logs; this view draws in view points with no lock and says nothing, so it
// sets itself up here and runs only NSView's initialiser.
- (id)initWithFrame:(NSRect)frame {
  const kd19_view_placement p = kd19_view_place(frame.size.width, frame.size.height);
  main_window_size_x = p.size_x;
  main_window_size_y = p.size_y;
  _magFactor = 1.0f;
  _retinaDisplayScale = 1.0f;
  TheGraphicsEngine = new AFX_engine();
  TheFontEngine = new AFX_font_engine(TheGraphicsEngine);
  TheGraphicsEngine->afx_set_view_dimensions(662, 364);
  self = nsview_method<id (*)(id, SEL, NSRect)>(@selector(initWithFrame:))(self, @selector(initWithFrame:), frame);
  if (self == nil) return nil;
  _programs = new CPlugProgram[KD19_AAX_PROGRAM_COUNT];
  [self initFactoryPresets];
  [self initEditorMain];
  return self;
}

- (void)dealloc {
  delete[] _programs;
  _programs = nullptr;
  [super dealloc];
}

- (void)initEditor {
  [super initEditor];
  TheMeterSelSwitchL->set_rotary_control_value(kStartMeterSel);
  TheMeterSelSwitchR->set_rotary_control_value(kStartMeterSel);
  TheVUMeterL->set_analogue_meter_value(fMtrL);
  TheVUMeterR->set_analogue_meter_value(fMtrR);
}

// The host never rescales this view: no backing-scale changes, and a new
// frame leaves the panel at 1:1 in the top-left corner.
- (void)viewDidChangeBackingProperties {
}

- (void)setFrameSize:(NSSize)size {
  nsview_method<void (*)(id, SEL, NSSize)>(@selector(setFrameSize:))(self, @selector(setFrameSize:), size);
}

// ---- Drawing

- (void)draw_editor_window_contents {
  if (main_pixmap == nullptr)
    main_pixmap =
        TheGraphicsEngine->afx_pixmap_create_fixed(main_window_size_x, main_window_size_y, 0, 0, 0, 20, 1, 8, 1);
  [super draw_editor_window_contents];
}

- (void)drawRect:(NSRect)dirty {
  (void)dirty;
  NSGraphicsContext* context = [NSGraphicsContext currentContext];
  [context saveGraphicsState];
  [context setCompositingOperation:NSCompositeCopy];
  CGContextRef port = kd19_view_port_begin();
  const NSRect* rects = nullptr;
  NSInteger count = 0;
  [self getRectsBeingDrawn:&rects count:&count];
  const bool direct = !(_magFactor > 1.0f) && _x_pos == 0 && _y_pos == 0;
  for (NSInteger i = 0; i < count && IRTsurf != nullptr && main_pixmap != nullptr; ++i) {
    const NSRect r = rects[i];
    const int x = static_cast<int>(r.origin.x), y = static_cast<int>(r.origin.y);
    const int w =
        static_cast<int>(r.size.width) > main_window_size_x ? main_window_size_x : static_cast<int>(r.size.width);
    const int h =
        static_cast<int>(r.size.height) > main_window_size_y ? main_window_size_y : static_cast<int>(r.size.height);
    afx_pixmap* source = IRTsurf;
    if (!direct) {
      TheGraphicsEngine->afx_stretch_copy_pixmap(IRTsurf, main_pixmap, x, y, w, h, _x_pos, _y_pos, _magFactor);
      source = main_pixmap;
    }
    TheGraphicsEngine->afx_draw_pixmap_to_view(source, port, x, y, r.origin.x, r.origin.y, w, h, r.size.width,
                                               r.size.height);
  }
  kd19_view_port_end(port);
  [context restoreGraphicsState];
}

- (void)setScale:(float)scale {
  _magFactor = scale;
  _y_pos = 0;
  _x_pos = (main_window_size_x - static_cast<int>(scale * 662.0f + 0.5f)) >> 1;
}

// ---- Timer: the meters are read from the host on every tick; a read the
// host reports as failed counts as 0 (the needle's rest), whatever the host
// left in the value.

- (void)guiUpdateCallback:(NSTimer*)timer {
  float taps[2] = {0.0f, 0.0f};
  for (int i = 0; i < 2 && mController != nullptr; ++i)
    if (mController->GetCurrentMeterValue(cKD19_MeterID[i], &taps[i]) != AAX_SUCCESS) taps[i] = 0.0f;
  if (GUIUpdateTimer == nil) return;  // closed inside a read
  if (mController != nullptr) {
    [self control_update_vu_meter_left:taps[0]];
    [self control_update_vu_meter_right:taps[1]];
  }
  [super guiUpdateCallback:timer];
}

- (void)stopEditor {
  [super stopEditor];
  mEffectParameters = nullptr;
  mController = nullptr;
  mViewContainer = nullptr;
}

- (void)update_meter:(CAnalogueMeterObject*)meter:(float)tap {
  if (meter != nullptr) {
    meter->set_analogue_meter_value(needle_value(tap));
    meter->set_control_dirty(true);
  }
  [self signal_gui_update];
}

- (void)control_update_vu_meter_left:(float)tap {
  [self update_meter:TheVUMeterL:tap];
}

- (void)control_update_vu_meter_right:(float)tap {
  [self update_meter:TheVUMeterR:tap];
}

// ---- From the plug-in

- (void)setEffectParameterPtr:(AAX_IEffectParameters*)parameters {
  mEffectParameters = parameters;
}

- (void)setViewContainerPtr:(AAX_IViewContainer*)container {
  mViewContainer = container;
}

- (void)setEffectControllerPtr:(AAX_IController*)hostController {
  mController = hostController;
}

// Sets the effect switch and its lamp from a host fraction.
- (void)set_effect_switch:(float)fraction {
  const float v = fraction > 0.5f ? 99.0f : 0.0f;
  TheBypassSwitch->set_pushbutton_latching_value(v);
  ThePowerLamp->set_lamp_value(v);
  TheBypassSwitch->set_control_dirty(true);
}

- (void)setParameter:(int)index:(float)fraction {
  if (index >= 0 && index <= 8) {
    // The knobs and switches are numbered as in the shared view.
    [super setParameter:index:fraction];
  } else if (index == KD19_AAX_VIEW_EFFECT_IN) {
    if (TheBypassSwitch == nullptr || ThePowerLamp == nullptr) return;
    [self set_effect_switch:fraction];
    [self signal_gui_update];
  } else if (index == KD19_AAX_VIEW_METER_L || index == KD19_AAX_VIEW_METER_R) {
    // Drawn by the next poll.
    float& last = index == KD19_AAX_VIEW_METER_L ? fMtrL : fMtrR;
    last = needle_value(fraction);
    CAnalogueMeterObject* m = index == KD19_AAX_VIEW_METER_L ? TheVUMeterL : TheVUMeterR;
    if (m != nullptr) m->set_analogue_meter_value(last);
  }
}

// ---- Programs

- (float)normalize_control_value:(float)x {
  return x * 0.1f;
}

- (void)initFactoryPresets {
  struct Preset {
    const char* format;
    int gain, time_const, mode;
    float thresh_left, thresh_right;
  };
  static const Preset kPresets[KD19_AAX_PROGRAM_COUNT] = {
      {nullptr, 6, 0, 1, 0.0f, 0.0f},
      {"%02d Master Buss Light", 6, 1, 1, 3.9f, 3.9f},
      {"%02d Master Buss Heavy", 8, 1, 1, 6.8f, 6.8f},
      {"%02d Kick Fast", 12, 0, 1, 6.0f, 6.0f},
      {"%02d Vox Smooth", 8, 2, 1, 3.9f, 3.9f},
      {"%02d Vox Background", 6, 2, 2, 7.0f, 3.0f},
  };
  for (int i = 0; i < KD19_AAX_PROGRAM_COUNT; ++i) {
    const Preset& p = kPresets[i];
    CPlugProgram& r = _programs[i];
    r.meter_sel_left = r.meter_sel_right = [self convert_switch_position_to_fract:3:1];
    r.input_gain_left = r.input_gain_right = [self convert_switch_position_to_fract:21:p.gain];
    r.threshold_left = [self normalize_control_value:p.thresh_left];
    r.threshold_right = [self normalize_control_value:p.thresh_right];
    r.time_const_left = r.time_const_right = [self convert_switch_position_to_fract:6:p.time_const];
    r.mode = [self convert_switch_position_to_fract:3:p.mode];
    r.bypass_switch = 1.0f;
    if (p.format == nullptr) {
      r.set_program_name("Manual");
    } else {
      char name[64];
      std::snprintf(name, sizeof name, p.format, i);
      r.set_program_name(name);
    }
  }
}

// Applies the current program (the argument is not used) to the host and the panel.
- (void)setProgram:(int)unused {
  (void)unused;
  const CPlugProgram& program = _programs[_curProgram];
  for (int index : kProgramApplyOrder) {
    const float value = program.get_value(index);
    kd19_aax_complete_edit(mEffectParameters, index, value);
    if (index == KD19_AAX_VIEW_EFFECT_IN) {
      [self set_effect_switch:value];
    } else {
      CRotaryControlObject* c = [self rotary:index];
      c->set_rotary_control_value(value * 99.0f);
      c->set_control_dirty(true);
    }
  }
  [self signal_gui_update];
}

// The first press shows the current program's name; each further press while
// it shows steps through programs 1 ... 5 (0 is only the one at creation).
- (void)program_button:(CPushButtonLatchingObject*)button:(BOOL)up {
  if (button == nullptr) return;
  button->set_control_dirty(true);
  if (_preset_sel_awake) {
    if (up)
      _curProgram = _curProgram == 5 ? 1 : _curProgram + 1;
    else
      _curProgram = _curProgram <= 1 ? 5 : _curProgram - 1;
    [self setProgram:_curProgram];
  }
  std::snprintf(_parameter_display, 65, "%s", _programs[_curProgram].name);
  [self control_redraw_parameter_display];
  _display_revert_timer = KD19_VIEW_REVERT_TICKS;
  _preset_sel_awake = YES;
}

- (void)control_update_left_button {
  [self program_button:ThePresetButtonLEFT:NO];
}

- (void)control_update_right_button {
  [self program_button:ThePresetButtonRIGHT:YES];
}

@end
