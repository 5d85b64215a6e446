// What KD19-VST's view does differently from the shared view; everything
// else (layout, surfaces, knobs and switches, banner countdown) is the
// shared view's, reached through super.
#include "QuillmarKD19VSTCocoaView.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "CEditorGUI.h"
#include "CPlug.h"
#include "control_texts.h"
#include "kd19_view_entry.h"
#include "vst_view_binding.h"
#include "vst_view_size.h"

// Helpers of the shared view that this subclass uses as they are.
@interface KD19_VIEW_CLASS (SharedHelpers)
- (void)recreate_main_pixmap;
- (CRotaryControlObject*)rotary:(int)index;
- (NSPoint)view_point:(NSEvent*)event;
- (void)panel_point:(NSEvent*)event:(int*)px:(int*)py;
- (void)report_complete_edit:(int)index;
@end

@interface QuillmarKD19VSTCocoaView (Input)
- (void)begin_input;
- (void)end_input;
@end

namespace {

// The knobs and switches in the order the shared view tries them.
const int kRotaryOrder[9] = {2, 3, 4, 5, 0, 1, 6, 7, 8};
constexpr int kProgramCount = 9;
// The resize grip: the bottom-right square of the view, in points.
constexpr int kGripPoints = 20;

// An input method's run, from its start to its end (see begin_input).
class InputRun {
public:
  explicit InputRun(QuillmarKD19VSTCocoaView* v) : view(v) { [view begin_input]; }
  ~InputRun() { [view end_input]; }
  InputRun(const InputRun&) = delete;
  InputRun& operator=(const InputRun&) = delete;

private:
  QuillmarKD19VSTCocoaView* view;
};

// This bundle's trampolines (kd19_view_entry.h).
struct VstViewEntries;

}  // namespace

@implementation QuillmarKD19VSTCocoaView

// Every method the editor (on the host's behalf, on any thread the host
// calls it on), AppKit or the view's timer calls: each runs behind the
// plug-in's door.
+ (void)initialize {
  if (self != [QuillmarKD19VSTCocoaView class]) return;
  using namespace kd19_view_entry;
  using T = VstViewEntries;
  kd19_shared_view_entries<T>(self);
  kd19_view_entries(self, {
                              method<T, 7, void, id>("guiUpdateCallback:"),
                              method<T, 8, void, int, float>("setParameter::"),
                              method<T, 9, void, void*>("setEffect:"),
                              method<T, 10, void, void*>("setEditor:"),
                              method<T, 11, void>("detachFromEffect"),
                              method<T, 12, void, int>("setProgram:"),
                              method<T, 13, void, float>("setHostEffEnable:"),
                              method<T, 14, void>("startEditorMain"),
                              method<T, 15, void>("stopEditor"),
                              method<T, 16, void>("viewDidChangeBackingProperties"),
                              method<T, 17, void>("viewDidEndLiveResize"),
                          });
}

- (id)initWithFrame:(NSRect)frame {
  self = [super initWithFrame:frame];
  if (self == nil) return nil;
  // The editor places the panel right after creation (setScale:), not the frame.
  _magFactor = 1.0f;
  _x_pos = 0;
  _y_pos = 0;
  mEffect = nullptr;
  mEditor = nullptr;
  _curProgram = 0;
  fUISize = 0.0f;
  _editor_focus = NO;
  _editor_dirty = NO;
  _input_depth = 0;
  _held_effect = nullptr;
  mBinding = new CVstViewBinding();
  return self;
}

- (void)dealloc {
  [self setController:nullptr];
  delete mBinding;
  mBinding = nullptr;
  [super dealloc];
}

// ---- From the editor

- (void)setEffect:(CPlug*)effect {
  mEffect = effect;
  mBinding->set_effect(effect);
  // Without an effect the panel works but reports nothing.
  [self setController:effect != nullptr ? mBinding : nullptr];
}

- (void)setEditor:(CEditorGUI*)editor {
  mEditor = editor;
  mBinding->set_editor(editor);
}

- (void)detachFromEffect {
  mEffect = nullptr;
  mEditor = nullptr;
  mBinding->set_effect(nullptr);
  mBinding->set_editor(nullptr);
}

- (void)setScale:(float)scale {
  _magFactor = scale;
  _y_pos = 0;
  _x_pos = (main_window_size_x - static_cast<int>(scale * 662.0f + 0.5f)) >> 1;
}

- (void)setHostEffEnable:(float)enable {
  _desaturate = !(enable > 0.5f);
  _editor_dirty = YES;
  [self signal_gui_update];
}

// The current program's name through the effect into _parameter_display.
- (void)read_program_name {
  char name[64] = "";
  if (mEffect != nullptr) mEffect->getProgramName(name);
  std::snprintf(_parameter_display, 64, "%s", name);
}

// A program change from the effect shows the program's name; the values the
// effect pushed just before have already asked for the tick that draws it.
- (void)setProgram:(int)program {
  _curProgram = program;
  if (IRTsurf == nullptr) return;
  [self read_program_name];
  TheTextBanner->set_text(_parameter_display);
  TheTextBanner->set_control_dirty(true);
  _display_revert_timer = KD19_VIEW_REVERT_TICKS;
  _preset_sel_awake = YES;
}

// Indices of the effect: 9 the effect switch, 10 the size setting, 11 and 12
// the meters (the tick redraws those anyway).
- (void)setParameter:(int)index:(float)fraction {
  if (index >= 0 && index <= 8) {
    [super setParameter:index:fraction];
  } else if (index == 9) {
    [super setParameter:11:fraction];
  } else if (index == 10) {
    [self control_update_ui_size:fraction];
  } else if (index == 11 || index == 12) {
    CAnalogueMeterObject* meter = index == 11 ? TheVUMeterL : TheVUMeterR;
    if (meter != nullptr) meter->set_analogue_meter_value(kd19_meter_control_value(fraction));
  }
}

// ---- Size

- (void)control_update_ui_size:(float)value {
  fUISize = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

// NSView's own: the view's size follows its size setting, not the frame the
// shared view would derive a magnification from.
- (void)setFrameSize:(NSSize)size {
  IMP plain = [NSView instanceMethodForSelector:_cmd];
  reinterpret_cast<void (*)(id, SEL, NSSize)>(reinterpret_cast<void (*)()>(plain))(self, _cmd, size);
}

- (void)control_redraw_ui_size {
  [GUICS lock];
  const float s = fUISize + 1.0f;
  const kd19_vst_view_size size = kd19_vst_view_size_for(fUISize);
  main_window_size_x = size.width;
  main_window_size_y = size.height;
  _x_pos = (main_window_size_x - static_cast<int>(662.0f * s + 0.5f)) >> 1;
  _y_pos = 0;
  _magFactor = s;
  [self recreate_main_pixmap];
  [GUICS unlock];
  [self setNeedsDisplay:YES];
  [self setFrameSize:NSMakeSize(main_window_size_x, main_window_size_y)];
  mBinding->size_window(main_window_size_x, main_window_size_y);
}

// ---- Timer

// The meters follow the audio here: the effect does not push them. A
// program another thread selected is shown here, on the main thread. These
// additions run before the shared tick, so the banner they set is drawn in
// the same tick.
- (void)guiUpdateCallback:(NSTimer*)timer {
  int program = 0;
  if (mEditor != nullptr && mEditor->take_pending_program(&program)) {
    [self setProgram:program];
    // The values pushed with the program may have been drawn by an earlier
    // tick already; the banner asks for its own.
    [self signal_gui_update];
  }
  if (_editor_dirty) {
    _editor_dirty = NO;
    [self setNeedsDisplay:YES];
  }
  if (mEffect != nullptr) {
    TheVUMeterL->set_analogue_meter_value(mEffect->get_vu_meter(0) * 65.0f + 1.0f);
    [self control_redraw_vu_meter_left];
    TheVUMeterR->set_analogue_meter_value(mEffect->get_vu_meter(1) * 65.0f + 1.0f);
    [self control_redraw_vu_meter_right];
  }
  [super guiUpdateCallback:timer];
}

// ---- Programs: nine, stepped through the effect; a stepping press also
// shows the name of the program it selected.

- (void)press_program_button:(CPushButtonLatchingObject*)button:(int)step {
  if (button != nullptr) button->set_control_dirty(true);
  if (_preset_sel_awake && controller != nullptr) {
    _curProgram = (_curProgram + step + kProgramCount) % kProgramCount;
    controller->selectProgram(_curProgram);
  }
  [self read_program_name];
  [self control_redraw_parameter_display_power];
  _display_revert_timer = KD19_VIEW_REVERT_TICKS;
  _preset_sel_awake = YES;
}

- (void)control_update_left_button {
  [self press_program_button:ThePresetButtonLEFT:-1];
}

- (void)control_update_right_button {
  [self press_program_button:ThePresetButtonRIGHT:1];
}

// ---- Mouse and wheel

// The host may close the editor, and close and delete the effect, on this
// thread from inside a call the input makes (an edit's begin, value or end,
// a program step). The outermost input method keeps the view alive and is
// an entry of the effect (kd_host_entry.h) until it returns, and the close
// detaches the view, so the input runs to its end on live objects, calling
// the host no more. Leaving is the last step: it runs what the close left
// for when no entry is in flight and deletes an effect the host deleted
// meanwhile.
- (void)begin_input {
  if (_input_depth++ != 0) return;
  [self retain];
  _held_effect = mEffect;
  if (_held_effect != nullptr) _held_effect->enter();
}

- (void)end_input {
  if (--_input_depth != 0) return;
  CPlug* held = _held_effect;
  _held_effect = nullptr;
  if (held != nullptr) held->leave();
  [self release];
}

- (BOOL)in_resize_grip:(NSPoint)p {
  return p.x > main_window_size_x - kGripPoints && p.y > main_window_size_y - kGripPoints;
}

// The grip lies in the margin right of the panel, where no control is, so
// testing it before the controls is the same as testing it after them.
- (void)mouseDown:(NSEvent*)event {
  const InputRun run(self);
  const NSPoint v = [self view_point:event];
  if (![self in_resize_grip:v]) {
    [super mouseDown:event];
    return;
  }
  TheGraphicsEngine->init_mouse(static_cast<float>(v.x), static_cast<float>(v.y));
  _editor_focus = YES;
}

// A drag on the grip resizes by the event's movement: right and down
// enlarge, left or up shrink; a drag as long as the view is wide changes the
// size setting by 1.25.
- (void)mouseDragged:(NSEvent*)event {
  const InputRun run(self);
  [super mouseDragged:event];
  if (!_editor_focus) return;
  const float dy = static_cast<float>([event deltaY]);
  const float dx = static_cast<float>([event deltaX]);
  float d = std::sqrt(dx * dx + dy * dy);
  if (dy < 0.0f || dx < 0.0f) d = -d;
  if (std::fabs(d) < 1.0f) return;
  const float k = 1.25f / static_cast<float>(main_window_size_x);
  const float v = d * k + (fUISize + 1.0f) - 1.0f;
  fUISize = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
  mBinding->set_ui_size(fUISize);
  [self control_redraw_ui_size];
}

- (BOOL)any_control_focused {
  for (int index : kRotaryOrder)
    if ([self rotary:index]->get_rotary_control_focus()) return YES;
  for (CPushButtonLatchingObject* b :
       {TheBypassSwitch, ThePresetButtonSTATUS, ThePresetButtonLEFT, ThePresetButtonRIGHT})
    if (b->get_pushbutton_latching_focus()) return YES;
  return NO;
}

// A grip drag ends with one more resize; a double click on the background
// (or the banner) returns the panel to its smallest size.
- (void)end_resize_drag {
  if (!_editor_focus) return;
  _editor_focus = NO;
  [self control_redraw_ui_size];
}

- (void)reset_ui_size {
  fUISize = 0.0f;
  mBinding->set_ui_size(0.0f);
  [self control_redraw_ui_size];
}

- (void)mouseUp:(NSEvent*)event {
  const InputRun run(self);
  BOOL background_double_click = NO;
  if ([event clickCount] == 2) background_double_click = ![self any_control_focused];
  [self end_resize_drag];
  [super mouseUp:event];
  if (background_double_click) [self reset_ui_size];
}

// One frame per event, up for a positive delta, whatever the system's
// scrolling direction.
- (void)scrollWheel:(NSEvent*)event {
  const InputRun run(self);
  const float delta = static_cast<float>([event deltaY]);
  if (delta == 0.0f) return;
  const int step = delta > 0.0f ? 1 : -1;
  int px, py;
  [self panel_point:event:&px:&py];
  for (int index : kRotaryOrder) {
    CRotaryControlObject* c = [self rotary:index];
    if (!c->test_rotary_control_clicked(px, py)) continue;
    c->set_rotary_control_has_focus(true);
    c->step_control(step);
    [self report_complete_edit:index];
    c->set_rotary_control_has_focus(false);
  }
}

// ---- Drawing: resampled into main_pixmap when magnified or offset,
// otherwise the panel surface itself, and never smoothed by the port.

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
    afx_pixmap* source = IRTsurf;
    if (stretch) {
      TheGraphicsEngine->afx_stretch_copy_pixmap_CATROM2(
          IRTsurf, main_pixmap, x, y, wp, hp, static_cast<int>(_x_pos * s + 0.5), static_cast<int>(_y_pos * s + 0.5),
          static_cast<float>(_magFactor * s));
      source = main_pixmap;
    }
    if (_desaturate)
      TheGraphicsEngine->afx_draw_mono_pixmap_to_view(source, port, x, y, r.origin.x, r.origin.y, wp, hp, w, h, s);
    else
      TheGraphicsEngine->afx_draw_pixmap_to_view(source, port, x, y, r.origin.x, r.origin.y, wp, hp, w, h);
  }
  kd19_view_port_end(port);
  [context restoreGraphicsState];
  [GUICS unlock];
}

@end
