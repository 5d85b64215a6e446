// The VST3 build's front-panel view in a real GNUstep window on Xvfb: what
// it draws into its surfaces and what the window shows, input through
// synthesized events, values from the host, the binding's reports, the
// program buttons and the 20 ms timer's banner countdown.
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>
#include <gtest/gtest.h>
#include <objc/runtime.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "front_panel_view.h"
#include "png_file.h"
#include "run_loop_wait.h"
#include "screen_wait.h"
#include "scaled_window.h"
#include "xvfb_server.h"

typedef QuillmarKD19VST3CocoaView View;

// Lets a test say whether scroll events come from a device with natural
// scrolling (GNUstep's events do not know).
static BOOL g_scroll_inverted = NO;
@interface NSEvent (KD19NaturalScrolling)
- (BOOL)isDirectionInvertedFromDevice;
@end
@implementation NSEvent (KD19NaturalScrolling)
- (BOOL)isDirectionInvertedFromDevice {
  return g_scroll_inverted;
}
@end

namespace {

// What the view hands the window system: each image's size in pixels and
// the rectangle of the view it fills, in points.
struct DrawnImage {
  int pixels_wide, pixels_high;
  NSRect rect;
};
std::vector<DrawnImage> g_drawn;
IMP g_draw_in_rect = nullptr;
BOOL record_draw(id self, SEL sel, NSRect rect, NSRect from, NSCompositingOperation op, CGFloat fraction,
                 BOOL respect_flipped, NSDictionary* hints) {
  g_drawn.push_back(DrawnImage{static_cast<int>([self pixelsWide]), static_cast<int>([self pixelsHigh]), rect});
  return reinterpret_cast<BOOL (*)(id, SEL, NSRect, NSRect, NSCompositingOperation, CGFloat, BOOL, NSDictionary*)>(
      reinterpret_cast<void (*)()>(g_draw_in_rect))(self, sel, rect, from, op, fraction, respect_flipped, hints);
}

struct RecordingBinding : FrontPanelHostBinding {
  std::vector<std::string> calls;
  std::vector<float> values;  // setParameterAutomated's fractions, in order
  void beginEdit(int i) override { calls.push_back("begin " + std::to_string(i)); }
  void setParameterAutomated(int i, float f) override {
    calls.push_back("set " + std::to_string(i));
    values.push_back(f);
  }
  void endEdit(int i) override { calls.push_back("end " + std::to_string(i)); }
  void selectProgram(int i) override { calls.push_back("select " + std::to_string(i)); }
  void programName(int i, char* name, std::size_t size) override {
    calls.push_back("name " + std::to_string(i));
    std::snprintf(name, size, "Program %c", 'A' + i);
  }
  void clear() {
    calls.clear();
    values.clear();
  }
};

// A borderless window whose content is the view, started as an adapter does.
struct PanelWindow {
  NSWindow* window = nil;
  View* view = nil;
  RecordingBinding binding;
  int w, h;
  PanelWindow(int width, int height, CGFloat backing_scale = 1.0) : w(width), h(height) {
    window = kd19_scaled_window(w, h, backing_scale);
    view = [[View alloc] initWithFrame:NSMakeRect(0, 0, w, h)];
    [view setController:&binding];
    [view startEditorMain];
    [window setContentView:view];
    [window orderFrontRegardless];
    show();
  }
  ~PanelWindow() {
    [view stopEditor];
    [view removeFromSuperview];
    [view release];
    [window close];
  }
  void show() {
    [window display];
    run_loop(0.2);
  }
  // An event at a view point (y down from the top of the view).
  NSEvent* mouse(NSEventType type, double x, double y, int clicks = 1, double delta_y = 0) {
    return [NSEvent mouseEventWithType:type
                              location:NSMakePoint(x, h - y)
                         modifierFlags:0
                             timestamp:0
                          windowNumber:[window windowNumber]
                               context:nil
                           eventNumber:0
                            clickCount:clicks
                              pressure:1.0f
                          buttonNumber:0
                                deltaX:0
                                deltaY:delta_y
                                deltaZ:0];
  }
  // A panel-surface point (panel image 18 rows down) at magnification 1.
  double vx(int panel_x) const { return panel_x + view->_x_pos; }
  // What the window shows, 0xRRGGBB per pixel.
  bool grab(XProbeImage* out) {
    XProbe probe(std::getenv("DISPLAY"));
    const auto xid = reinterpret_cast<uintptr_t>([GSServerForWindow(window) windowDevice:[window windowNumber]]);
    return probe.ok() && probe.grab(xid, 0, 0, w, h, out);
  }
};

uint32_t rgb(const afx_pixmap* p, int x, int y) {
  const unsigned char* q = p->data + static_cast<size_t>(y) * p->rowstride + x * 4;
  return (q[0] << 16) | (q[1] << 8) | q[2];
}

RgbaImage image_of(const afx_pixmap* p) {
  return RgbaImage{static_cast<int>(p->width), static_cast<int>(p->height),
                   std::vector<unsigned char>(p->data, p->data + static_cast<size_t>(p->rowstride) * p->height)};
}

// Pixels where the window differs from the back buffer.
int screen_differences(PanelWindow& pw) {
  return screen_differences_once_shown([&] {
    XProbeImage shot;
    if (!pw.grab(&shot)) return -1;
    int differing = 0;
    for (int y = 0; y < pw.h; ++y)
      for (int x = 0; x < pw.w; ++x) differing += shot.at(x, y) != rgb(pw.view->main_pixmap, x, y);
    return differing;
  });
}

// The view's panel at its start values, pixel for pixel. On a difference the
// actual image is written beside the golden one; KD19_UPDATE_GOLDEN=1
// rewrites it.
void expect_matches_golden(const afx_pixmap* surface, const char* name) {
  const std::string golden = std::string(KD19_MAC_GOLDEN_DIR) + "/" + name + ".png";
  const std::string actual_path = std::string(KD19_MAC_GOLDEN_DIR) + "/" + name + ".actual.png";
  const RgbaImage actual = image_of(surface);
  if (const char* u = std::getenv("KD19_UPDATE_GOLDEN"); u != nullptr && std::strcmp(u, "1") == 0) {
    ASSERT_TRUE(write_png(golden, actual));
    return;
  }
  RgbaImage want;
  const bool read = read_png(golden, &want);
  if (read && want.width == actual.width && want.height == actual.height && want.pixels == actual.pixels) {
    std::remove(actual_path.c_str());
    return;
  }
  write_png(actual_path, actual);
  ADD_FAILURE() << "the view's panel differs from " << golden << "; actual written to " << actual_path;
}

TEST(CocoaView, ShowsThePanelInItsWindow) {
  PanelWindow pw(702, 364);
  View* v = pw.view;
  ASSERT_NE(v->IRTsurf, nullptr);
  ASSERT_NE(v->main_pixmap, nullptr);
  EXPECT_EQ(v->_x_pos, 20);
  EXPECT_FLOAT_EQ(v->_magFactor, 1.0f);
  expect_matches_golden(v->IRTsurf, "view_panel_start");

  // At 1x the back buffer holds the panel 20 points in, all but the last
  // row and column, which keep the dotted background and its resize grip.
  int differing = 0;
  for (int y = 0; y < 363; ++y)
    for (int x = 0; x < 662; ++x) differing += rgb(v->main_pixmap, 20 + x, y) != rgb(v->IRTsurf, x, y);
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(rgb(v->main_pixmap, 0, 0), 0x202020u);
  EXPECT_EQ(rgb(v->main_pixmap, 1, 0), 0u);
  EXPECT_EQ(rgb(v->main_pixmap, 700, 362), 0xc58e00u);
  EXPECT_EQ(screen_differences(pw), 0);

  // Host values change nothing until the timer has redrawn them.
  std::vector<unsigned char> before(v->IRTsurf->data, v->IRTsurf->data + v->IRTsurf->rowstride * 364);
  [v setParameter:2:1.0f];
  [v setParameter:9:1.0f];
  EXPECT_TRUE(std::equal(before.begin(), before.end(), v->IRTsurf->data));
  EXPECT_TRUE(wait_ticks(v));
  EXPECT_FALSE(std::equal(before.begin(), before.end(), v->IRTsurf->data));
  pw.show();
  EXPECT_EQ(screen_differences(pw), 0);
  // The left input-gain knob (319, 62, 112 x 112 in the surface) turned.
  int changed = 0;
  for (int y = 62; y < 174; ++y)
    for (int x = 319; x < 431; ++x)
      changed += rgb(v->main_pixmap, 20 + x, y) !=
                 static_cast<uint32_t>(before[(y * 662 + x) * 4] << 16 | before[(y * 662 + x) * 4 + 1] << 8 |
                                       before[(y * 662 + x) * 4 + 2]);
  EXPECT_GT(changed, 100);
}

// At 2x every device pixel of the window comes from the resampled panel.
TEST(CocoaView, MagnifiedViewShowsTheResampledPanel) {
  PanelWindow pw(1404, 728);
  View* v = pw.view;
  EXPECT_FLOAT_EQ(v->_magFactor, 2.0f);
  EXPECT_EQ(v->_x_pos, 40);
  EXPECT_EQ(v->main_pixmap->width, 1404u);
  // A flat part of the panel photograph stays flat when doubled.
  EXPECT_EQ(rgb(v->main_pixmap, 40 + 2 * 331, 2 * 340), rgb(v->IRTsurf, 331, 340));
  EXPECT_EQ(screen_differences(pw), 0);

  // The host makes the view wider than high: the height limits the
  // magnification, the panel stays centred, the back buffer follows.
  [v setFrameSize:NSMakeSize(1404, 400)];
  EXPECT_FLOAT_EQ(v->_magFactor, 400.0f / 364.0f);
  EXPECT_EQ(v->_x_pos, 338);
  EXPECT_EQ(v->main_pixmap->width, 1404u);
  EXPECT_EQ(v->main_pixmap->height, 400u);
}

// Moved to a screen of backing scale 2, the view re-makes its back buffer in
// device pixels and hands the window twice as many pixels as points; the
// window (1 pixel per point here) shows them at 1x, so each of its pixels is
// one of the four device pixels that cover it.
TEST(CocoaView, BackingScaleTwoDrawsTwiceThePixels) {
  PanelWindow pw(702, 364, 2.0);
  View* v = pw.view;
  EXPECT_FLOAT_EQ(v->_retinaDisplayScale, 1.0f);  // the main screen's
  [v viewDidChangeBackingProperties];
  EXPECT_FLOAT_EQ(v->_retinaDisplayScale, 2.0f);
  ASSERT_EQ(v->main_pixmap->width, 1404u);
  ASSERT_EQ(v->main_pixmap->height, 728u);

  // The image class's own method (not the one it inherits) is replaced.
  const SEL draw = @selector(drawInRect:fromRect:operation:fraction:respectFlipped:hints:);
  Method m = class_getInstanceMethod([NSBitmapImageRep class], draw);
  ASSERT_NE(m, nullptr);
  class_addMethod([NSBitmapImageRep class], draw, method_getImplementation(m), method_getTypeEncoding(m));
  m = class_getInstanceMethod([NSBitmapImageRep class], draw);
  g_draw_in_rect = method_setImplementation(m, reinterpret_cast<IMP>(reinterpret_cast<void (*)()>(record_draw)));
  g_drawn.clear();
  [v setNeedsDisplay:YES];
  pw.show();
  method_setImplementation(m, g_draw_in_rect);
  ASSERT_FALSE(g_drawn.empty());
  for (const DrawnImage& d : g_drawn) {
    EXPECT_EQ(d.pixels_wide, 2 * static_cast<int>(d.rect.size.width));
    EXPECT_EQ(d.pixels_high, 2 * static_cast<int>(d.rect.size.height));
  }

  // The back buffer: the panel resampled at 2, 40 device pixels in, on the
  // background with its grip at twice the size.
  afx_pixmap* want = v->TheGraphicsEngine->afx_pixmap_create_fixed(1404, 728, 112, 112, 112, 40, 2, 16, 2);
  v->TheGraphicsEngine->afx_stretch_copy_pixmap_CATROM2(v->IRTsurf, want, 0, 0, 1404, 728, 40, 0, 2.0f);
  EXPECT_TRUE(std::equal(want->data, want->data + static_cast<size_t>(want->rowstride) * 728, v->main_pixmap->data));
  v->TheGraphicsEngine->afx_pixmap_destroy(want);

  XProbeImage shot;
  ASSERT_TRUE(pw.grab(&shot));
  EXPECT_EQ(differences_at_scale_2(shot, v->main_pixmap, pw.w, pw.h), 0);

  // Back on a screen of scale 1 the buffer is the view's size again.
  static_cast<KD19ScaledWindow*>(pw.window)->backing_scale = 1.0;
  [v viewDidChangeBackingProperties];
  EXPECT_EQ(v->main_pixmap->width, 702u);
  pw.show();
  EXPECT_EQ(screen_differences(pw), 0);
}

TEST(CocoaView, DragReportsTheKnobAndShowsItsText) {
  PanelWindow pw(702, 364);
  View* v = pw.view;
  const double x = pw.vx(375), y = 118;  // left input gain
  [v mouseDown:pw.mouse(NSLeftMouseDown, x, y)];
  EXPECT_EQ(pw.binding.calls, (std::vector<std::string>{"begin 2"}));
  EXPECT_STREQ(v->_parameter_display, "Left-Lat Input Gain  -14 dB");
  EXPECT_TRUE(v->TheInGainControlKnobL->get_rotary_control_focus());
  for (int i = 1; i <= 6; ++i) [v mouseDragged:pw.mouse(NSLeftMouseDragged, x, y - 10 * i)];
  ASSERT_EQ(pw.binding.values.size(), 6u);
  const float value = v->TheInGainControlKnobL->get_rotary_control_value();
  EXPECT_GT(value, 29.7f);
  EXPECT_FLOAT_EQ(pw.binding.values.back(), value / 99.0f);
  char want[65];
  std::snprintf(want, sizeof want, "Left-Lat Input Gain  -%d dB", 20 - static_cast<int>(value / 100.0f * 21.0f));
  EXPECT_STREQ(v->_parameter_display, want);
  // A host value for the knob the mouse holds is dropped.
  [v setParameter:2:0.0f];
  EXPECT_FLOAT_EQ(v->TheInGainControlKnobL->get_rotary_control_value(), value);
  pw.binding.clear();
  [v mouseUp:pw.mouse(NSLeftMouseUp, x, y - 60)];
  EXPECT_EQ(pw.binding.calls, (std::vector<std::string>{"end 2", "end 3", "end 4", "end 5", "end 6", "end 7", "end 0",
                                                        "end 1", "end 8", "end 11"}));
  EXPECT_FALSE(v->TheInGainControlKnobL->get_rotary_control_focus());
  [v setParameter:2:0.0f];
  EXPECT_FLOAT_EQ(v->TheInGainControlKnobL->get_rotary_control_value(), 0.0f);
}

TEST(CocoaView, WheelStepsOneFrameWhicheverWayTheDeviceScrolls) {
  PanelWindow pw(702, 364);
  View* v = pw.view;
  const double x = pw.vx(500), y = 118;  // left threshold, 39 frames, at 0
  [v scrollWheel:pw.mouse(NSScrollWheel, x, y, 1, 0.0)];
  EXPECT_TRUE(pw.binding.calls.empty());
  [v scrollWheel:pw.mouse(NSScrollWheel, x, y, 1, 1.0)];
  EXPECT_EQ(pw.binding.calls, (std::vector<std::string>{"begin 4", "set 4", "end 4"}));
  const float one_up = v->TheThresholdControlKnobL->get_rotary_control_value();
  EXPECT_GT(one_up, 0.0f);
  EXPECT_FLOAT_EQ(pw.binding.values[0], one_up / 99.0f);
  EXPECT_FALSE(v->TheThresholdControlKnobL->get_rotary_control_focus());
  g_scroll_inverted = YES;
  [v scrollWheel:pw.mouse(NSScrollWheel, x, y, 1, -1.0)];  // the same finger movement, naturally scrolled
  [v scrollWheel:pw.mouse(NSScrollWheel, x, y, 1, 1.0)];
  g_scroll_inverted = NO;
  EXPECT_FLOAT_EQ(v->TheThresholdControlKnobL->get_rotary_control_value(), one_up);
  [v scrollWheel:pw.mouse(NSScrollWheel, 2, 2, 1, 1.0)];  // over no control
  EXPECT_EQ(pw.binding.calls.size(), 9u);
}

TEST(CocoaView, DoubleClickSetsTheDefault) {
  PanelWindow pw(702, 364);
  View* v = pw.view;
  const struct {
    int panel_x, panel_y, index;
    float host, want;
    const char* text;
  } cases[] = {{600, 90, 6, 1.0f, 0.0f, "Left-Lat Time Const  1"}, {600, 198, 8, 0.0f, 64.0f, "Mode  Linked"}};
  for (const auto& c : cases) {
    [v setParameter:c.index:c.host];
    pw.binding.clear();
    const double x = pw.vx(c.panel_x), y = c.panel_y;
    [v mouseDown:pw.mouse(NSLeftMouseDown, x, y, 2)];
    [v mouseUp:pw.mouse(NSLeftMouseUp, x, y, 2)];
    ASSERT_GE(pw.binding.calls.size(), 4u) << c.text;
    const std::string i = std::to_string(c.index);
    EXPECT_EQ(std::vector<std::string>(pw.binding.calls.begin(), pw.binding.calls.begin() + 4),
              (std::vector<std::string>{"begin " + i, "begin " + i, "set " + i, "end " + i}));
    EXPECT_FLOAT_EQ(pw.binding.values[0], c.want / 99.0f) << c.text;
    EXPECT_STREQ(v->_parameter_display, c.text);
  }
}

TEST(CocoaView, BypassSwitchAndHostValues) {
  PanelWindow pw(702, 364);
  View* v = pw.view;
  [v mouseDown:pw.mouse(NSLeftMouseDown, pw.vx(44), 118)];
  EXPECT_EQ(pw.binding.calls, (std::vector<std::string>{"begin 11", "set 11"}));
  EXPECT_FLOAT_EQ(pw.binding.values[0], 1.0f);
  EXPECT_STREQ(v->_parameter_display, " Effect In ");
  EXPECT_FLOAT_EQ(v->ThePowerLamp->get_lamp_value(), 99.0f);
  [v mouseUp:pw.mouse(NSLeftMouseUp, pw.vx(44), 118)];
  [v setParameter:11:0.2f];
  EXPECT_FLOAT_EQ(v->TheBypassSwitch->get_pushbutton_latching_value(), 0.0f);
  EXPECT_FLOAT_EQ(v->ThePowerLamp->get_lamp_value(), 0.0f);
  [v setParameter:10:1.15f];
  EXPECT_FLOAT_EQ(v->TheVUMeterR->get_meter_value(), 75.75f);
  [v setParameter:97:1.0f];
  EXPECT_TRUE(v->_desaturate);
  [v setParameter:55:1.0f];  // no such index: ignored
}

// The first press shows the current program's name, the next one within the
// banner's time steps down (wrapping from 0 to 5), up steps back.
TEST(CocoaView, ProgramButtons) {
  PanelWindow pw(702, 364);
  View* v = pw.view;
  const double left = pw.vx(610), right = pw.vx(644), y = 9;
  [v mouseDown:pw.mouse(NSLeftMouseDown, left, y)];
  EXPECT_FLOAT_EQ(v->ThePresetButtonLEFT->get_pushbutton_latching_value(), 99.0f);
  [v mouseUp:pw.mouse(NSLeftMouseUp, left, y)];
  EXPECT_FLOAT_EQ(v->ThePresetButtonLEFT->get_pushbutton_latching_value(), 0.0f);
  EXPECT_STREQ(v->_parameter_display, "Factory Preset 0 - Program A");
  [v mouseDown:pw.mouse(NSLeftMouseDown, left, y)];
  [v mouseUp:pw.mouse(NSLeftMouseUp, left, y)];
  [v mouseDown:pw.mouse(NSLeftMouseDown, right, y)];
  [v mouseUp:pw.mouse(NSLeftMouseUp, right, y)];
  const std::vector<std::string> want = {"name 0", "select 5", "select 0"};
  std::vector<std::string> got;
  for (const std::string& c : pw.binding.calls)
    if (c.rfind("end", 0) != 0) got.push_back(c);
  EXPECT_EQ(got, want);
  // After another banner text the next press only shows the name again.
  [v setProgramName:3:"Kick Fast"];
  EXPECT_STREQ(v->_parameter_display, "Factory Preset 3 - Kick Fast");
  [v mouseDown:pw.mouse(NSLeftMouseDown, pw.vx(500), 118)];
  [v mouseUp:pw.mouse(NSLeftMouseUp, pw.vx(500), 118)];
  pw.binding.clear();
  [v mouseDown:pw.mouse(NSLeftMouseDown, right, y)];
  EXPECT_EQ(pw.binding.calls, (std::vector<std::string>{"name 3"}));
}

// Ticks: 125 after a change the version text comes back, 125 before the end
// of the countdown the banner goes blank; STATUS shows the version text for
// 125 ticks, then the banner goes blank and STATUS springs back.
// The macOS controls erase by blending the opaque panel image, which lands
// a step short of it, so one text drawn over another may differ by a unit.
bool same_text(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::abs(a[i] - b[i]) > 2) return false;
  return true;
}

TEST(CocoaView, TimerRevertsTheBannerAndReleasesStatus) {
  PanelWindow pw(702, 364);
  View* v = pw.view;
  const int ticks = v->_display_revert_timer;
  // The 20 ms timer runs, and not much faster: 0.3 s of the loop hold fewer
  // than 40 ticks. On a loaded machine it fires late, so its fourth tick is
  // waited for.
  run_loop(0.3);
  run_loop_until([&] { return v->_display_revert_timer < ticks - 3; });
  EXPECT_LT(v->_display_revert_timer, ticks - 3);
  EXPECT_GT(v->_display_revert_timer, ticks - 40);
  [v stopEditor];
  const int stopped = v->_display_revert_timer;
  EXPECT_TRUE(run_loop_past_view_ticks());
  EXPECT_EQ(v->_display_revert_timer, stopped);

  auto banner_pixels = [v] {
    std::vector<unsigned char> b;
    for (int y = 1; y < 19; ++y)
      b.insert(b.end(), v->IRTsurf->data + y * v->IRTsurf->rowstride + 72 * 4,
               v->IRTsurf->data + y * v->IRTsurf->rowstride + (72 + 514) * 4);
    return b;
  };
  const std::vector<unsigned char> start = banner_pixels();
  [v mouseDown:pw.mouse(NSLeftMouseDown, pw.vx(500), 118)];
  [v mouseUp:pw.mouse(NSLeftMouseUp, pw.vx(500), 118)];
  EXPECT_EQ(v->_display_revert_timer, 1250);
  [v guiUpdateCallback:nil];
  const std::vector<unsigned char> threshold = banner_pixels();
  EXPECT_FALSE(same_text(threshold, start));
  for (int i = 0; i < 123; ++i) [v guiUpdateCallback:nil];
  EXPECT_TRUE(same_text(banner_pixels(), threshold));
  [v guiUpdateCallback:nil];  // 1125: the version text again
  const std::vector<unsigned char> version = banner_pixels();
  EXPECT_FALSE(same_text(version, threshold));
  for (int i = 0; i < 999; ++i) [v guiUpdateCallback:nil];
  EXPECT_TRUE(same_text(banner_pixels(), version));
  [v guiUpdateCallback:nil];  // 125: blank
  const std::vector<unsigned char> blank = banner_pixels();
  EXPECT_FALSE(same_text(blank, version));

  [v mouseDown:pw.mouse(NSLeftMouseDown, pw.vx(52), 9)];
  [v mouseUp:pw.mouse(NSLeftMouseUp, pw.vx(52), 9)];
  EXPECT_FLOAT_EQ(v->ThePresetButtonSTATUS->get_pushbutton_latching_value(), 99.0f);
  EXPECT_EQ(v->_display_revert_timer, 250);
  EXPECT_STREQ(v->_parameter_display, KD19_VIEW_VERSION_TEXT);
  [v guiUpdateCallback:nil];
  EXPECT_TRUE(same_text(banner_pixels(), version));
  for (int i = 0; i < 123; ++i) [v guiUpdateCallback:nil];
  EXPECT_TRUE(same_text(banner_pixels(), version));
  EXPECT_FLOAT_EQ(v->ThePresetButtonSTATUS->get_pushbutton_latching_value(), 99.0f);
  [v guiUpdateCallback:nil];
  EXPECT_TRUE(same_text(banner_pixels(), blank));
  EXPECT_FLOAT_EQ(v->ThePresetButtonSTATUS->get_pushbutton_latching_value(), 0.0f);
  EXPECT_EQ(v->_display_revert_timer, 125);
}

}  // namespace
