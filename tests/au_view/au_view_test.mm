// The Audio Unit view as a host gets it from the factory, in a real GNUstep
// window on Xvfb, bound to a fake unit: size and pixels, values arriving
// through the listener, edits written to the unit with their gestures, the
// grip, and the listener's end when the host lets the view go.
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>
#include <gtest/gtest.h>
#include <objc/runtime.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QuillmarKD19CocoaView.h"
#include "dealloc_watch.h"
#include "fake_unit.h"
#include "png_file.h"
#include "run_loop.h"
#include "../mac/host_fp_envs.h"
#include "../mac/screen_wait.h"
#include "scaled_window.h"
#include "xvfb_server.h"

typedef QuillmarKD19CocoaView View;
typedef std::vector<std::string> Calls;

namespace {

// The view from the factory, held by a borderless window as a host holds it.
struct HostWindow {
  NSWindow* window = nil;
  View* view = nil;
  int w = 0, h = 0;

  explicit HostWindow(FakeUnit& unit, CGFloat backing_scale = 1.0) {
    QuillmarKD19CocoaViewFactory* factory = [[QuillmarKD19CocoaViewFactory alloc] init];
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    view = [static_cast<View*>([factory uiViewForAudioUnit:unit.unit() withSize:NSMakeSize(100, 100)]) retain];
    [pool release];
    [factory release];
    w = static_cast<int>([view frame].size.width);
    h = static_cast<int>([view frame].size.height);
    window = kd19_scaled_window(w, h, backing_scale);
    [window setContentView:view];
    [window orderFrontRegardless];
    show();
  }
  ~HostWindow() {
    close_view();
    [window close];
  }
  // The host takes the view out of its window and lets go of it.
  void close_view() {
    if (view == nil) return;
    [window setContentView:nil];
    [view release];
    view = nil;
  }
  void show() {
    [window display];
    run_loop(0.2);
  }
  NSEvent* mouse(NSEventType type, double x, double y, int clicks = 1, double dx = 0, double dy = 0) {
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
                                deltaX:dx
                                deltaY:dy
                                deltaZ:0];
  }
  // A click (down and up) at a panel-surface point at magnification 1.
  void click(int px, int py, int clicks = 1) {
    [view mouseDown:mouse(NSLeftMouseDown, px + 20, py, clicks)];
    [view mouseUp:mouse(NSLeftMouseUp, px + 20, py, clicks)];
  }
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

// Pixels where the window differs from the back buffer.
int screen_differences(HostWindow& hw) {
  return screen_differences_once_shown([&] {
    XProbeImage shot;
    if (!hw.grab(&shot)) return -1;
    int differing = 0;
    for (int y = 0; y < hw.h; ++y)
      for (int x = 0; x < hw.w; ++x) differing += shot.at(x, y) != rgb(hw.view->main_pixmap, x, y);
    return differing;
  });
}

std::vector<unsigned char> pixels(const afx_pixmap* p) {
  return std::vector<unsigned char>(p->data, p->data + static_cast<size_t>(p->rowstride) * p->height);
}

// Pixels that differ inside a rectangle of the panel surface.
int changed_in(const afx_pixmap* p, const std::vector<unsigned char>& before, int x0, int y0, int w, int h) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      n += std::memcmp(p->data + static_cast<size_t>(y) * p->rowstride + x * 4,
                       before.data() + static_cast<size_t>(y) * p->rowstride + x * 4, 3) != 0;
  return n;
}

// The banner's rows of the panel surface.
std::vector<unsigned char> banner_pixels(const afx_pixmap* p) {
  std::vector<unsigned char> b;
  for (int y = 1; y < 19; ++y)
    b.insert(b.end(), p->data + y * p->rowstride + 78 * 4, p->data + y * p->rowstride + (78 + 538) * 4);
  return b;
}

// The panel at the fake unit's start values, pixel for pixel; on a
// difference the actual image is written beside the golden one, and
// KD19_UPDATE_GOLDEN=1 rewrites it.
void expect_matches_golden(const afx_pixmap* surface, const char* name) {
  const std::string golden = std::string(KD19_AU_GOLDEN_DIR) + "/" + name + ".png";
  const std::string actual_path = std::string(KD19_AU_GOLDEN_DIR) + "/" + name + ".actual.png";
  const RgbaImage actual{static_cast<int>(surface->width), static_cast<int>(surface->height), pixels(surface)};
  if (const char* u = std::getenv("KD19_UPDATE_GOLDEN"); u != nullptr && std::strcmp(u, "1") == 0) {
    ASSERT_TRUE(write_png(golden, actual));
    return;
  }
  RgbaImage want;
  if (read_png(golden, &want) && want.width == actual.width && want.height == actual.height &&
      want.pixels == actual.pixels) {
    std::remove(actual_path.c_str());
    return;
  }
  write_png(actual_path, actual);
  ADD_FAILURE() << "the view's panel differs from " << golden << "; actual written to " << actual_path;
}

TEST(AuView, FactoryOpensTheViewAtTheSizeTheUnitKept) {
  QuillmarKD19CocoaViewFactory* factory = [[QuillmarKD19CocoaViewFactory alloc] init];
  EXPECT_EQ([factory interfaceVersion], 0u);
  EXPECT_STREQ([[factory description] UTF8String], "KD19");
  [factory release];
  const struct {
    float size;
    bool fails;
    int w, h;
    float mag, ui_size;
  } cases[] = {{1.0f, false, 702, 364, 1.0f, 0.0f},
               {1.5f, false, 1033, 546, 1.5f, 0.5f},
               {0.5f, false, 702, 364, 1.0f, 0.0f},
               {1.5f, true, 702, 364, 1.0f, 0.5f}};
  for (const auto& c : cases) {
    FakeUnit unit;
    unit.values[13] = c.size;
    unit.size_fails = c.fails;
    HostWindow hw(unit);
    View* v = hw.view;
    EXPECT_EQ(hw.w, c.w) << c.size;
    EXPECT_EQ(hw.h, c.h) << c.size;
    EXPECT_FLOAT_EQ(v->_magFactor, c.mag) << c.size;
    EXPECT_EQ(v->_x_pos, 20) << c.size;
    EXPECT_FLOAT_EQ(v->fUISize, c.fails ? 0.0f : c.ui_size) << c.size;
    EXPECT_EQ(kd19_au_listener_count(), 1);
    EXPECT_EQ(kd19_au_registration_count(), 14);
    // The unit's values were written back once each, in order, all but the
    // read-only meters, and shown.
    ASSERT_EQ(unit.sets.size(), c.fails ? 11u : 12u);
    for (size_t i = 0; i < unit.sets.size(); ++i) {
      const int want = i < 11 ? static_cast<int>(i) : 13;
      EXPECT_EQ(unit.sets[i], std::make_pair(want, unit.values[want]));
    }
    EXPECT_FLOAT_EQ(v->TheInGainControlKnobL->get_rotary_control_value(), 14.0f / 20.0f * 99.0f);
    EXPECT_FLOAT_EQ(v->TheModeSwitch->get_rotary_control_value(), 49.5f);
    EXPECT_TRUE(unit.gestures.empty());
  }
  EXPECT_EQ(kd19_au_listener_count(), 0);
}

TEST(AuView, ShowsThePanelAtItsMagnification) {
  FakeUnit unit;
  {
    HostWindow hw(unit);
    View* v = hw.view;
    expect_matches_golden(v->IRTsurf, "au_view_panel_start");
    int differing = 0;
    for (int y = 0; y < 363; ++y)
      for (int x = 0; x < 662; ++x) differing += rgb(v->main_pixmap, 20 + x, y) != rgb(v->IRTsurf, x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(screen_differences(hw), 0);
  }
  unit.values[13] = 1.5f;
  HostWindow hw(unit);
  View* v = hw.view;
  expect_matches_golden(v->IRTsurf, "au_view_panel_start");
  ASSERT_EQ(v->main_pixmap->width, 1033u);
  ASSERT_EQ(v->main_pixmap->height, 546u);
  // The back buffer is the panel resampled at 1.5, 20 points in.
  afx_pixmap* want = v->TheGraphicsEngine->afx_pixmap_create_fixed(1033, 546, 112, 112, 112, 20, 1, 8, 1);
  v->TheGraphicsEngine->afx_stretch_copy_pixmap_CATROM2(v->IRTsurf, want, 0, 0, 1033, 546, 20, 0, 1.5f);
  EXPECT_EQ(pixels(v->main_pixmap), pixels(want));
  v->TheGraphicsEngine->afx_pixmap_destroy(want);
  EXPECT_EQ(screen_differences(hw), 0);
}

TEST(AuView, ListenerAppliesAndDrawsUnitValuesAtOnce) {
  FakeUnit unit;
  HostWindow hw(unit);
  View* v = hw.view;
  [v stopEditor];  // only the listener draws from here on
  const std::string banner = v->_parameter_display;
  std::vector<unsigned char> before = pixels(v->IRTsurf);
  unit.change(0, 20.0f);
  unit.change(3, 5.0f);
  unit.change(7, 5.0f);
  unit.change(8, 2.0f);
  unit.change(4, 1.0f);
  unit.change(11, 3.0f);
  unit.change(12, -20.0f);
  unit.change(13, 2.5f);
  settle_listeners();
  EXPECT_FLOAT_EQ(v->TheInGainControlKnobL->get_rotary_control_value(), 99.0f);
  EXPECT_FLOAT_EQ(v->TheThresholdControlKnobR->get_rotary_control_value(), 49.5f);
  EXPECT_FLOAT_EQ(v->TheTimeConstControlKnobR->get_rotary_control_value(), 99.0f);
  EXPECT_FLOAT_EQ(v->TheModeSwitch->get_rotary_control_value(), 99.0f);
  EXPECT_FLOAT_EQ(v->TheMeterSelSwitchL->get_rotary_control_value(), 49.5f);
  EXPECT_FLOAT_EQ(v->TheVUMeterL->get_meter_value(), 75.75f);
  EXPECT_FLOAT_EQ(v->TheVUMeterR->get_meter_value(), 1.0f);
  EXPECT_FLOAT_EQ(v->fUISize, 1.0f);
  EXPECT_EQ(hw.w, 702);  // the size only changes with the grip
  EXPECT_EQ(v->_parameter_display, banner);
  EXPECT_GT(changed_in(v->IRTsurf, before, 319, 62, 112, 112), 100);  // left input gain
  EXPECT_GT(changed_in(v->IRTsurf, before, 71, 21, 158, 158), 100);   // left meter
  EXPECT_EQ(unit.sets.size(), 12u);                                   // nothing written back

  // Effect switch, POWER and lamp: lit only with the effect in and the power on.
  const struct {
    int id;
    float value, bypass, power, lamp;
  } steps[] = {{9, 1.0f, 0.0f, 99.0f, 0.0f},
               {9, 0.0f, 99.0f, 99.0f, 99.0f},
               {10, 0.0f, 99.0f, 0.0f, 0.0f},
               {9, 0.0f, 99.0f, 0.0f, 0.0f},
               {10, 1.0f, 99.0f, 99.0f, 99.0f}};
  for (const auto& s : steps) {
    unit.change(s.id, s.value);
    settle_listeners();
    EXPECT_FLOAT_EQ(v->TheBypassSwitch->get_pushbutton_latching_value(), s.bypass) << s.id << " " << s.value;
    EXPECT_FLOAT_EQ(v->ThePowerButton->get_pushbutton_latching_value(), s.power) << s.id << " " << s.value;
    EXPECT_FLOAT_EQ(v->ThePowerLamp->get_lamp_value(), s.lamp) << s.id << " " << s.value;
  }

  // Held controls keep what the user does; POWER follows the unit even held.
  [v mouseDown:hw.mouse(NSLeftMouseDown, 20 + 500, 118)];  // left threshold
  unit.change(2, 10.0f);
  settle_listeners();
  EXPECT_FLOAT_EQ(v->TheThresholdControlKnobL->get_rotary_control_value(), 0.0f);
  [v mouseUp:hw.mouse(NSLeftMouseUp, 20 + 500, 118)];
  [v mouseDown:hw.mouse(NSLeftMouseDown, 20 + 44, 118)];  // effect switch: now out
  unit.change(9, 0.0f);
  settle_listeners();
  EXPECT_FLOAT_EQ(v->TheBypassSwitch->get_pushbutton_latching_value(), 0.0f);
  [v mouseUp:hw.mouse(NSLeftMouseUp, 20 + 44, 118)];
  [v mouseDown:hw.mouse(NSLeftMouseDown, 20 + 644, 9)];  // POWER: now off
  unit.change(10, 1.0f);
  settle_listeners();
  EXPECT_FLOAT_EQ(v->ThePowerButton->get_pushbutton_latching_value(), 99.0f);
  [v mouseUp:hw.mouse(NSLeftMouseUp, 20 + 644, 9)];
}

TEST(AuView, EditsGoToTheUnitWithTheirGestures) {
  FakeUnit unit;
  HostWindow hw(unit);
  View* v = hw.view;
  // A host's own listener of the left threshold hears the view's edits.
  std::vector<float> heard;
  AUParameterListenerRef host = nullptr;
  ASSERT_EQ(AUListenerCreate([](void* user, void*, const AudioUnitParameter*,
                                AudioUnitParameterValue x) { static_cast<std::vector<float>*>(user)->push_back(x); },
                             &heard, CFRunLoopGetCurrent(), kCFRunLoopCommonModes, 0.02f, &host),
            noErr);
  const AudioUnitParameter threshold{unit.unit(), 2, 0, 0};
  AUListenerAddParameter(host, nullptr, &threshold);
  unit.clear();

  const double x = 20 + 500, y = 118;  // left threshold
  [v mouseDown:hw.mouse(NSLeftMouseDown, x, y)];
  EXPECT_EQ(unit.gestures, (Calls{"begin 2"}));
  for (int i = 1; i <= 6; ++i) [v mouseDragged:hw.mouse(NSLeftMouseDragged, x, y - 10 * i)];
  const float value = v->TheThresholdControlKnobL->get_rotary_control_value();
  EXPECT_GT(value, 10.0f);
  ASSERT_EQ(unit.sets.size(), 6u);
  EXPECT_EQ(unit.sets.back().first, 2);
  EXPECT_FLOAT_EQ(unit.sets.back().second, value / 99.0f * 10.0f);
  settle_listeners();
  ASSERT_FALSE(heard.empty());
  EXPECT_FLOAT_EQ(heard.back(), unit.values[2]);
  EXPECT_FLOAT_EQ(v->TheThresholdControlKnobL->get_rotary_control_value(), value);  // no echo
  [v mouseUp:hw.mouse(NSLeftMouseUp, x, y - 60)];
  EXPECT_EQ(unit.gestures, (Calls{"begin 2", "end 9", "end 10", "end 0", "end 1", "end 2", "end 3", "end 4", "end 5",
                                  "end 6", "end 7", "end 8"}));

  // A wheel step on the right input gain is one whole edit.
  unit.clear();
  [v scrollWheel:hw.mouse(NSScrollWheel, 20 + 375, 272, 1, 0, 1.0)];
  EXPECT_EQ(unit.gestures, (Calls{"begin 1", "end 1"}));
  ASSERT_EQ(unit.sets.size(), 1u);
  EXPECT_EQ(unit.sets[0].first, 1);
  EXPECT_FLOAT_EQ(unit.sets[0].second, v->TheInGainControlKnobR->get_rotary_control_value() / 99.0f * 20.0f);

  // A double click on the right threshold: begin, set, end of id 3.
  unit.clear();
  hw.click(500, 272, 2);
  ASSERT_GE(unit.gestures.size(), 3u);
  EXPECT_EQ(Calls(unit.gestures.begin(), unit.gestures.begin() + 2), (Calls{"begin 3", "begin 3"}));
  EXPECT_EQ(unit.gestures[2], "end 3");
  EXPECT_EQ(unit.sets, (std::vector<std::pair<int, float>>{{3, 0.0f}}));
  EXPECT_STREQ(v->_parameter_display, "Right-Vert Threshold  0.0");

  // The effect switch and POWER; with the power off, knobs leave the banner.
  unit.clear();
  hw.click(44, 118);
  EXPECT_EQ(unit.sets, (std::vector<std::pair<int, float>>{{9, 1.0f}}));  // the effect goes out: bypassed
  EXPECT_STREQ(v->_parameter_display, " Effect  Out");
  hw.click(644, 9);
  EXPECT_EQ(unit.sets.back(), std::make_pair(10, 0.0f));
  EXPECT_STREQ(v->_parameter_display, " Power  Off ");
  [v guiUpdateCallback];
  const std::vector<unsigned char> shown = banner_pixels(v->IRTsurf);
  hw.click(375, 118, 2);  // left input gain to its default
  EXPECT_EQ(unit.sets.back(), std::make_pair(0, static_cast<float>(29.7f / 99.0f * 20.0f)));
  [v guiUpdateCallback];
  EXPECT_EQ(banner_pixels(v->IRTsurf), shown);
  EXPECT_FLOAT_EQ(v->ThePowerLamp->get_lamp_value(), 0.0f);
  for (const auto& s : unit.sets) EXPECT_TRUE(s.first != 11 && s.first != 12);
  AUListenerDispose(host);
}

TEST(AuView, GripSizesTheViewAndTheUnitKeepsIt) {
  FakeUnit unit;
  HostWindow hw(unit);
  View* v = hw.view;
  unit.clear();
  [v mouseDown:hw.mouse(NSLeftMouseDown, 695, 355)];
  EXPECT_TRUE(v->_editor_focus);
  [v mouseDragged:hw.mouse(NSLeftMouseDragged, 695, 355, 1, 0.5, 0.5)];  // under a point: nothing
  EXPECT_TRUE(unit.sets.empty());
  [v mouseDragged:hw.mouse(NSLeftMouseDragged, 725, 395, 1, 30, 40)];
  const float grown = 50.0f * (1.25f / 702.0f);
  EXPECT_FLOAT_EQ(v->fUISize, grown);
  ASSERT_EQ(unit.sets.size(), 1u);
  EXPECT_EQ(unit.sets[0].first, 13);
  EXPECT_FLOAT_EQ(unit.sets[0].second, grown + 1.0f);
  const kd19_au_view_size size = kd19_au_view_frame(grown + 1.0f);
  EXPECT_EQ(static_cast<int>([v frame].size.width), size.w);
  EXPECT_EQ(static_cast<int>([v frame].size.height), size.h);
  EXPECT_EQ(v->main_pixmap->width, static_cast<unsigned>(size.w));
  EXPECT_FLOAT_EQ(v->_magFactor, grown + 1.0f);
  unit.change(13, 2.0f);  // the unit's value while the grip is held is dropped
  settle_listeners();
  EXPECT_FLOAT_EQ(v->fUISize, grown);
  [v mouseDragged:hw.mouse(NSLeftMouseDragged, 695, 435, 1, -30, 40)];
  // The step scales with the width the view has now.
  EXPECT_FLOAT_EQ(v->fUISize, -50.0f * (1.25f / static_cast<float>(size.w)) + (grown + 1.0f) - 1.0f);
  [v mouseUp:hw.mouse(NSLeftMouseUp, 695, 435)];
  EXPECT_FALSE(v->_editor_focus);

  // To full size, then a double click on empty panel space returns to 1.
  unit.change(13, 2.0f);
  settle_listeners();
  [v mouseDown:hw.mouse(NSLeftMouseDown, 695, 355)];
  [v mouseDragged:hw.mouse(NSLeftMouseDragged, 1000, 800, 1, 300, 400)];
  [v mouseUp:hw.mouse(NSLeftMouseUp, 1000, 800)];
  EXPECT_EQ(static_cast<int>([v frame].size.width), 1364);
  EXPECT_EQ(static_cast<int>([v frame].size.height), 728);
  EXPECT_EQ(v->_x_pos, 20);
  unit.clear();
  [v mouseDown:hw.mouse(NSLeftMouseDown, 40, 300, 2)];
  [v mouseUp:hw.mouse(NSLeftMouseUp, 40, 300, 2)];
  EXPECT_EQ(unit.sets, (std::vector<std::pair<int, float>>{{13, 1.0f}}));
  EXPECT_EQ(static_cast<int>([v frame].size.width), 702);
  EXPECT_EQ(static_cast<int>([v frame].size.height), 364);
  EXPECT_FLOAT_EQ(v->_magFactor, 1.0f);
}

// On a screen of backing scale 2 the view's back buffer holds the panel
// resampled at twice the magnification, and the window (1 pixel per point
// here) shows one of the four device pixels under each of its pixels.
TEST(AuView, BackingScaleTwoDrawsTwiceThePixels) {
  FakeUnit unit;
  HostWindow hw(unit, 2.0);
  View* v = hw.view;
  [v viewDidChangeBackingProperties];
  EXPECT_EQ(v->_retinaDisplayScale, 2.0);
  ASSERT_EQ(v->main_pixmap->width, 1404u);
  ASSERT_EQ(v->main_pixmap->height, 728u);
  hw.show();
  afx_pixmap* want = v->TheGraphicsEngine->afx_pixmap_create_fixed(1404, 728, 112, 112, 112, 40, 2, 16, 2);
  v->TheGraphicsEngine->afx_stretch_copy_pixmap_CATROM2(v->IRTsurf, want, 0, 0, 1404, 728, 40, 0, 2.0f);
  EXPECT_EQ(pixels(v->main_pixmap), pixels(want));
  v->TheGraphicsEngine->afx_pixmap_destroy(want);
  XProbeImage shot;
  ASSERT_TRUE(hw.grab(&shot));
  EXPECT_EQ(differences_at_scale_2(shot, v->main_pixmap, hw.w, hw.h), 0);
}

// A host may ask for a view before it has a unit: the view for a null unit
// has a listener all the same (whose timer holds the view), and releasing
// the view disposes of it.
TEST(AuView, ViewForANullUnitLeavesNothingBehind) {
  QuillmarKD19CocoaViewFactory* factory = [[QuillmarKD19CocoaViewFactory alloc] init];
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  View* view = [static_cast<View*>([factory uiViewForAudioUnit:nullptr withSize:NSMakeSize(100, 100)]) retain];
  [pool release];
  [factory release];
  ASSERT_NE(view, nil);
  EXPECT_EQ(view->mAU, nullptr);
  EXPECT_EQ(kd19_au_listener_count(), 1);
  run_loop(0.1);  // the view's and the listener's timers run
  [view release];
  EXPECT_EQ(kd19_au_listener_count(), 0);
  EXPECT_EQ(kd19_au_registration_count(), 0);
  run_loop(0.1);
}

// Counts what the listener hands the view (the view's own calls of the
// method name no object either, so the count is taken only around writes).
int g_delivered = 0;
IMP g_parameter_listener = nullptr;
void count_delivery(id self, SEL sel, void* object, const AudioUnitParameter* record, float value) {
  ++g_delivered;
  reinterpret_cast<void (*)(id, SEL, void*, const AudioUnitParameter*, float)>(
      reinterpret_cast<void (*)()>(g_parameter_listener))(self, sel, object, record, value);
}

// The view writes the unit past its own listener: a host's listener hears
// each edit, the view does not hear it back, even for a control it no longer
// holds.
TEST(AuView, OwnWritesAreNotHeardBack) {
  FakeUnit unit;
  HostWindow hw(unit);
  View* v = hw.view;
  Method m = class_getInstanceMethod([View class], @selector(_parameterListener:parameter:value:));
  ASSERT_NE(m, nullptr);
  g_parameter_listener =
      method_setImplementation(m, reinterpret_cast<IMP>(reinterpret_cast<void (*)()>(count_delivery)));
  settle_listeners();
  g_delivered = 0;
  [v scrollWheel:hw.mouse(NSScrollWheel, 20 + 500, 272, 1, 0, 1.0)];  // right threshold, one step
  hw.click(600, 90);                                                  // left time constant
  [v setParameterAutomated:kd19_au_power:0.0f];
  settle_listeners();
  EXPECT_EQ(g_delivered, 0);
  EXPECT_FALSE(unit.sets.empty());
  unit.change(7, 2.0f);  // the unit's own change still arrives
  settle_listeners();
  EXPECT_EQ(g_delivered, 1);
  method_setImplementation(m, g_parameter_listener);
}

TEST(AuView, ViewGoingAwayDisposesOfItsListener) {
  FakeUnit unit;
  {
    HostWindow hw(unit);
    run_loop(0.1);  // the view's timer runs
    EXPECT_EQ(kd19_au_listener_count(), 1);
    unit.change(0, 3.0f);  // pending for the view when it goes
  }
  EXPECT_EQ(kd19_au_listener_count(), 0);
  EXPECT_EQ(kd19_au_registration_count(), 0);
  unit.change(1, 3.0f);
  run_loop(0.1);  // nothing is delivered to the view that is gone
}

}  // namespace

// A host whose listener of the view's gestures closes the view (takes it out
// of its window and lets go of it) inside the begin a press makes or the end
// a release makes: the view lives until that entry returns, and goes then.
TEST(AuView, TheHostClosesTheViewInsideAGesture) {
  for (const char* call : {"begin 2", "end 2"}) {
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    FakeUnit unit;
    HostWindow hw(unit);
    View* v = hw.view;
    DeallocWatch::watch(v);
    bool closed = false;
    unit.on_gesture = [&](const std::string& what) {
      if (closed || what != call) return;
      closed = true;
      // The host's close drains a pool of its own: what it lets go of goes
      // here, inside the entry that made this call.
      NSAutoreleasePool* close_pool = [[NSAutoreleasePool alloc] init];
      hw.close_view();
      [close_pool release];
      EXPECT_FALSE(DeallocWatch::freed) << call << ": the view was freed inside its own entry";
    };
    const double x = 20 + 500, y = 118;  // left threshold
    [v mouseDown:hw.mouse(NSLeftMouseDown, x, y)];
    if (!closed) [v mouseUp:hw.mouse(NSLeftMouseUp, x, y)];
    unit.on_gesture = nullptr;
    EXPECT_TRUE(closed) << call << ": the gesture never came";
    // The entry let go of it on the way out: it was the last.
    EXPECT_TRUE(DeallocWatch::freed) << call << ": the view outlived its close";
    DeallocWatch::watched = nil;
    [pool release];
  }
}

// The host's floating-point environment is not the view's: the unit's
// listener hands the view values and meter readings, and its timer ticks,
// while the host runs in any rounding mode, with flush-to-zero and
// denormals-are-zero, or with every exception unmasked (inexact and
// denormal included). The controls, the meters and every pixel of the panel
// surface come out as under round-to-nearest, nothing traps, and the host
// gets its environment back, control bits and flags.
TEST(AuView, ListenerAndTimerGiveTheSameResultsInEveryHostEnvironment) {
  FakeUnit unit;
  HostWindow hw(unit);
  View* v = hw.view;
  ASSERT_NE(v, nil);
  const auto calls = [&](std::vector<uint32_t>& out) {
    const float values[14] = {13.0f, 7.0f, 3.7f, 6.161f, 1.0f, 2.0f, 4.0f, 5.0f, 1.0f, 0.0f, 1.0f, -7.3f, 2.9f, 1.37f};
    for (int id = 0; id < 14; ++id) {
      const AudioUnitParameter record{unit.unit(), static_cast<AudioUnitParameterID>(id), 0, 0};
      [v _parameterListener:nullptr parameter:&record value:values[id]];
    }
    [v guiUpdateCallback];
    append_view_state(v, out);
  };
  expect_same_in_every_host_fp_env(calls);
}
