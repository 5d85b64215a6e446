// KD19-VST from its bundle folder in our own host: the bundle's start pins
// it, the editor opens the Cocoa panel in the host's view, the panel shows
// the effect's state and follows its meters on the 20 ms timer, the user's
// edits reach the host through the effect, the user resizes it, and it
// closes and opens again. GNUstep stands in for AppKit, on a private Xvfb.
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

#include "../mac/host_fp_envs.h"
#include "../mac/panel_input.h"
#include "../mac/run_loop_wait.h"
#include "../mac/screen_wait.h"
#include "QuillmarKD19VSTCocoaView.h"
#include "png_file.h"
#include "vst2_test_host.h"
#include "xvfb_server.h"

typedef QuillmarKD19VSTCocoaView View;

// Lets a test say that scroll events come from a device with natural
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

const std::string kExecutable = std::string(KD19_VST_BUNDLE) + "/Contents/MacOS/KD19-VST";

uint32_t rgb(const afx_pixmap* p, int x, int y) {
  const unsigned char* q = p->data + static_cast<size_t>(y) * p->rowstride + x * 4;
  return (q[0] << 16) | (q[1] << 8) | q[2];
}

// The host: the bundle's library loaded and started, a window whose content
// view is the parent the editor opens into, as large as the editor's
// rectangle asks.
struct HostWindow {
  Vst2TestHost host;
  NSWindow* window = nil;
  NSView* parent = nil;
  int w = 0, h = 0;

  HostWindow() {
    if (!host.load_library(kExecutable)) {
      ADD_FAILURE() << host.error();
      return;
    }
    host.start();
  }
  ~HostWindow() {
    if (host.effect() != nullptr) host.dispatch(effEditClose);
    host.unload();
    [window close];
  }
  // Opens the editor; with show, lets the window draw and the timer run.
  bool open(bool show_now = true) {
    const std::array<int, 4> r = host.editor_rect();
    h = r[2] - r[0];
    w = r[3] - r[1];
    if (window == nil) {
      window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, w, h)
                                           styleMask:NSBorderlessWindowMask
                                             backing:NSBackingStoreBuffered
                                               defer:NO];
      [window setReleasedWhenClosed:YES];
      parent = [window contentView];
      [window orderFrontRegardless];
    } else {
      [window setContentSize:NSMakeSize(w, h)];
    }
    if (host.dispatch(effEditOpen, 0, 0, parent) != 1) return false;
    if (show_now) show();
    return view() != nil;
  }
  View* view() const {
    NSArray* subviews = [parent subviews];
    return [subviews count] == 1 ? static_cast<View*>([subviews objectAtIndex:0]) : nil;
  }
  void show() {
    [window display];
    run_loop(0.1);
  }
  // An event at a point of the panel view (y down from its top).
  NSEvent* mouse(NSEventType type, double x, double y, int clicks = 1, double dx = 0, double dy = 0) {
    const NSPoint at = [view() convertPoint:NSMakePoint(x, y) toView:nil];
    return [NSEvent mouseEventWithType:type
                              location:at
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
  // What the window shows where the view is, 0xRRGGBB per pixel.
  bool grab(XProbeImage* out) {
    View* v = view();
    const NSRect r = [v convertRect:[v bounds] toView:nil];
    XProbe probe(std::getenv("DISPLAY"));
    const auto xid = reinterpret_cast<uintptr_t>([GSServerForWindow(window) windowDevice:[window windowNumber]]);
    return probe.ok() && probe.grab(xid, static_cast<int>(r.origin.x), h - static_cast<int>(r.origin.y + r.size.height),
                                    static_cast<int>(r.size.width), static_cast<int>(r.size.height), out);
  }
  // Pixels where the window differs from the view's back buffer (at 1x,
  // where the two are the same size); -1 when nothing could be read.
  int screen_differences(XProbeImage* shot) {
    return screen_differences_once_shown([&] {
      if (!grab(shot)) return -1;
      const afx_pixmap* back = view()->main_pixmap;
      int differing = 0;
      for (int y = 0; y < shot->height; ++y)
        for (int x = 0; x < shot->width; ++x) differing += shot->at(x, y) != rgb(back, x, y);
      return differing;
    });
  }
  std::vector<HostCall> calls_of(VstInt32 opcode) const { return host.calls_with(opcode); }
};

// The user closes and opens the editor `times` times, the window's loop
// running `pause` seconds each time, while a host thread calls host_call(i)
// for i = 0, 1, 2 ... until the user is done.
template <class Call>
void reopen_while(HostWindow& hw, int times, double pause, Call host_call) {
  std::atomic<bool> done{false};
  std::thread host_thread([&] {
    for (int i = 0; !done.load(); ++i) host_call(i);
  });
  for (int i = 0; i < times; ++i) {
    hw.host.dispatch(effEditClose);
    hw.host.dispatch(effEditOpen, 0, 0, hw.parent);
    run_loop(pause);
  }
  done.store(true);
  host_thread.join();
}

// Indices of the host calls of one kind, in order.
std::vector<int> indices(const std::vector<HostCall>& calls) {
  std::vector<int> out;
  for (const HostCall& c : calls) out.push_back(c.index);
  return out;
}

TEST(KD19VstBundle, StartPinsTheBundleAndTheEditorShowsThePanel) {
  {
    HostWindow hw;
    ASSERT_NE(hw.host.effect(), nullptr);
    // Meter selection at Bal and the needles at 0 (the meters' own scale), as
    // the panel's reference picture has them; open carries them to the view.
    hw.host.set(0, 0.0f);
    hw.host.set(1, 0.0f);
    hw.host.set(11, -1.0f / 65.0f);
    hw.host.set(12, -1.0f / 65.0f);
    ASSERT_TRUE(hw.open(false));
    EXPECT_EQ((std::array<int, 4>{0, 0, 366, 704}), hw.host.editor_rect());
    View* v = hw.view();
    EXPECT_EQ(NSWidth([v frame]), 702);
    EXPECT_EQ(NSHeight([v frame]), 364);
    EXPECT_EQ(v->_x_pos, 20);
    EXPECT_FLOAT_EQ(v->_magFactor, 1.0f);

    // Before the first tick the panel surface is the reference picture but
    // for the banner's text (this bundle's version).
    RgbaImage golden;
    ASSERT_TRUE(read_png(std::string(KD19_MAC_GOLDEN_DIR) + "/view_panel_start.png", &golden));
    ASSERT_EQ(golden.width, 662);
    ASSERT_EQ(golden.height, 364);
    int differing = 0, banner = 0;
    for (int y = 0; y < 364; ++y)
      for (int x = 0; x < 662; ++x) {
        const unsigned char* g = &golden.pixels[(static_cast<size_t>(y) * 662 + x) * 4];
        const bool same = rgb(v->IRTsurf, x, y) == static_cast<uint32_t>(g[0] << 16 | g[1] << 8 | g[2]);
        const bool in_banner = y < 19 && x >= 72 && x < 586;
        if (in_banner)
          banner += !same;
        else
          differing += !same;
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(banner, 100);
    // The window shows the back buffer: the panel 20 points in, the dotted
    // margin and the grip around it.
    hw.show();
    XProbeImage shot;
    EXPECT_EQ(hw.screen_differences(&shot), 0);
    EXPECT_EQ(shot.at(30, 100), rgb(v->IRTsurf, 10, 100));
    EXPECT_EQ(shot.at(700, 362), 0xc58e00u);
  }
  // The host has closed the effect and unloaded the library; the bundle's
  // start keeps it mapped for the life of the process.
  void* still = dlopen(kExecutable.c_str(), RTLD_NOLOAD | RTLD_LAZY);
  EXPECT_NE(still, nullptr);
  if (still != nullptr) dlclose(still);
}

// The effect stores the meters only; the view's 20 ms timer reads them.
TEST(KD19VstBundle, TimerPollsTheMetersFromTheEffect) {
  HostWindow hw;
  ASSERT_TRUE(hw.open());
  View* v = hw.view();
  EXPECT_TRUE(wait_ticks(v));
  EXPECT_FLOAT_EQ(v->TheVUMeterL->get_meter_value(), 1.0f);
  std::vector<unsigned char> before(v->IRTsurf->data, v->IRTsurf->data + v->IRTsurf->rowstride * 364);

  // Audio through the effect, switched in: the last frame's meters.
  hw.host.set(9, 1.0f);
  std::vector<float> left(4096), right(4096), out_l(4096), out_r(4096);
  for (int i = 0; i < 4096; ++i) left[i] = right[i] = (i % 64 < 32) ? 0.9f : -0.9f;
  float* in[2] = {left.data(), right.data()};
  float* out[2] = {out_l.data(), out_r.data()};
  for (int n = 0; n < 12; ++n) hw.host.process(in, out, 4096);
  EXPECT_TRUE(wait_ticks(v));
  const float moved = v->TheVUMeterL->get_meter_value();
  EXPECT_GT(moved, 1.0f);

  // A meter value set in the effect reaches the needle at the next tick.
  hw.host.set(11, 0.5f);
  hw.host.set(12, 1.15f);
  EXPECT_FLOAT_EQ(v->TheVUMeterL->get_meter_value(), moved);  // nothing pushed
  EXPECT_TRUE(wait_ticks(v));
  EXPECT_FLOAT_EQ(v->TheVUMeterL->get_meter_value(), 33.5f);
  EXPECT_FLOAT_EQ(v->TheVUMeterR->get_meter_value(), 75.75f);
  EXPECT_FALSE(std::equal(before.begin(), before.end(), v->IRTsurf->data));
  hw.show();
  XProbeImage shot;
  EXPECT_EQ(hw.screen_differences(&shot), 0);
}

TEST(KD19VstBundle, DragWheelAndSwitchReachTheHostThroughTheEffect) {
  HostWindow hw;
  ASSERT_TRUE(hw.open());
  View* v = hw.view();
  hw.host.clear_calls();
  const double x = 20 + 375, y = 118;  // left input gain
  [v mouseDown:hw.mouse(NSLeftMouseDown, x, y)];
  for (int i = 1; i <= 6; ++i) [v mouseDragged:hw.mouse(NSLeftMouseDragged, x, y - 10 * i)];
  [v mouseUp:hw.mouse(NSLeftMouseUp, x, y - 60)];
  const std::vector<HostCall> automated = hw.calls_of(audioMasterAutomate);
  ASSERT_EQ(automated.size(), 6u);
  EXPECT_EQ(automated.back().index, 2);
  const float value = v->TheInGainControlKnobL->get_rotary_control_value();
  EXPECT_GT(value, 29.7f);
  EXPECT_FLOAT_EQ(automated.back().opt, value / 99.0f);
  EXPECT_FLOAT_EQ(hw.host.get(2), value / 99.0f);  // the effect applied it
  EXPECT_EQ(indices(hw.calls_of(audioMasterBeginEdit)), std::vector<int>{2});
  EXPECT_EQ(indices(hw.calls_of(audioMasterEndEdit)), (std::vector<int>{2, 3, 4, 5, 6, 7, 0, 1, 8, 9}));

  // One wheel step up on the left threshold for a positive delta, also
  // when the system says the device scrolls naturally.
  hw.host.clear_calls();
  g_scroll_inverted = YES;
  [v scrollWheel:hw.mouse(NSScrollWheel, 20 + 500, 118, 1, 0, 1.0)];
  g_scroll_inverted = NO;
  EXPECT_EQ(indices(hw.calls_of(audioMasterBeginEdit)), std::vector<int>{4});
  EXPECT_EQ(indices(hw.calls_of(audioMasterEndEdit)), std::vector<int>{4});
  EXPECT_GT(hw.host.get(4), 0.0f);
  EXPECT_EQ(hw.host.param_display(4), "0.3");

  // The effect switch is a whole edit on the press.
  hw.host.clear_calls();
  [v mouseDown:hw.mouse(NSLeftMouseDown, 20 + 44, 118)];
  EXPECT_EQ(indices(hw.calls_of(audioMasterBeginEdit)), std::vector<int>{9});
  EXPECT_EQ(indices(hw.calls_of(audioMasterEndEdit)), std::vector<int>{9});
  [v mouseUp:hw.mouse(NSLeftMouseUp, 20 + 44, 118)];
  EXPECT_EQ(hw.host.param_display(9), "In ");
  EXPECT_STREQ(v->_parameter_display, " Effect In ");

  // Program down twice: the first press shows the program, the second steps
  // from 0 round to 8 through the effect.
  const double left = 20 + 610, top = 9;
  [v mouseDown:hw.mouse(NSLeftMouseDown, left, top)];
  [v mouseUp:hw.mouse(NSLeftMouseUp, left, top)];
  EXPECT_STREQ(v->_parameter_display, "01 User Preset 1");
  [v mouseDown:hw.mouse(NSLeftMouseDown, left, top)];
  [v mouseUp:hw.mouse(NSLeftMouseUp, left, top)];
  EXPECT_STREQ(v->_parameter_display, "09 Vox Background");
  EXPECT_EQ(hw.host.dispatch(effGetProgram), 8);
  EXPECT_FALSE(hw.calls_of(audioMasterUpdateDisplay).empty());
  EXPECT_FLOAT_EQ(v->TheThresholdControlKnobL->get_rotary_control_value(), 0.7f * 99.0f);
}

TEST(KD19VstBundle, HostValuesAndBypassReachThePanel) {
  HostWindow hw;
  ASSERT_TRUE(hw.open());
  View* v = hw.view();
  hw.host.set(5, 0.5f);
  hw.host.set(8, 1.0f);
  EXPECT_FLOAT_EQ(v->TheThresholdControlKnobR->get_rotary_control_value(), 49.5f);
  EXPECT_FLOAT_EQ(v->TheModeSwitch->get_rotary_control_value(), 99.0f);
  hw.host.set(9, 1.0f);
  EXPECT_FLOAT_EQ(v->ThePowerLamp->get_lamp_value(), 99.0f);
  hw.host.set(10, 0.5f);  // the size setting: kept, no resize
  EXPECT_FLOAT_EQ(v->fUISize, 0.5f);
  EXPECT_EQ(NSWidth([v frame]), 702);

  // The host bypasses the effect: at the next tick the whole panel is grey.
  hw.host.dispatch(effSetBypass, 0, 1);
  EXPECT_TRUE(wait_ticks(v));
  hw.show();
  XProbeImage shot;
  ASSERT_TRUE(hw.grab(&shot));
  int coloured = 0;
  for (int y = 0; y < 364; ++y)
    for (int x = 0; x < 702; ++x) {
      const uint32_t p = shot.at(x, y);
      coloured += ((p >> 16) & 255) != ((p >> 8) & 255) || ((p >> 8) & 255) != (p & 255);
    }
  EXPECT_EQ(coloured, 0);
  hw.host.dispatch(effSetBypass, 0, 0);
  EXPECT_TRUE(wait_ticks(v));
  hw.show();
  ASSERT_TRUE(hw.grab(&shot));
  EXPECT_EQ(shot.at(700, 362), 0xc58e00u);
}

// The grip drag resizes the view, the size setting and the host's window
// together; a double click on the background returns to the smallest size.
TEST(KD19VstBundle, UserResizesThePanel) {
  HostWindow hw;
  ASSERT_TRUE(hw.open());
  View* v = hw.view();
  hw.host.clear_calls();
  [v mouseDown:hw.mouse(NSLeftMouseDown, 670, 355)];  // left of the grip
  EXPECT_FALSE(v->_editor_focus);
  [v mouseUp:hw.mouse(NSLeftMouseUp, 670, 355)];
  [v mouseDown:hw.mouse(NSLeftMouseDown, 690, 355)];
  EXPECT_TRUE(v->_editor_focus);
  [v mouseDragged:hw.mouse(NSLeftMouseDragged, 730, 355, 1, 40, 0)];
  EXPECT_EQ(NSWidth([v frame]), 749);
  EXPECT_NEAR(hw.host.get(10), 40 * 1.25f / 702, 1e-6);
  std::vector<HostCall> sized = hw.calls_of(audioMasterSizeWindow);
  ASSERT_FALSE(sized.empty());
  EXPECT_EQ(sized.back().index, 749);
  EXPECT_EQ(sized.back().value, static_cast<int>(364 * (1 + hw.host.get(10)) + 0.5f));
  EXPECT_EQ(hw.host.editor_rect()[3], 751);
  // Up and to the left shrinks.
  [v mouseDragged:hw.mouse(NSLeftMouseDragged, 727, 359, 1, -3, 4)];
  EXPECT_LT(NSWidth([v frame]), 749);
  [v mouseUp:hw.mouse(NSLeftMouseUp, 727, 359)];
  EXPECT_FALSE(v->_editor_focus);

  // Magnified and offset, the window shows the resampled back buffer.
  hw.show();
  EXPECT_GT(v->_magFactor, 1.0f);
  EXPECT_EQ(v->main_pixmap->width, static_cast<unsigned>(NSWidth([v frame])));

  // A double click on a knob resets the knob only; on the background, the size.
  const double knob_x = v->_x_pos + 600 * v->_magFactor, knob_y = 90 * v->_magFactor;  // left time constant
  [v mouseDown:hw.mouse(NSLeftMouseDown, knob_x, knob_y, 2)];
  [v mouseUp:hw.mouse(NSLeftMouseUp, knob_x, knob_y, 2)];
  EXPECT_GT(hw.host.get(10), 0.0f);
  [v mouseDown:hw.mouse(NSLeftMouseDown, 5, 200, 2)];
  [v mouseUp:hw.mouse(NSLeftMouseUp, 5, 200, 2)];
  EXPECT_FLOAT_EQ(hw.host.get(10), 0.0f);
  EXPECT_EQ(NSWidth([v frame]), 702);
  EXPECT_EQ(NSHeight([v frame]), 364);
  EXPECT_EQ(hw.host.editor_rect()[3], 704);
}

// Closing removes and frees the view; values that arrive meanwhile are kept,
// and the next opening shows them in a new view.
TEST(KD19VstBundle, CloseAndOpenAgain) {
  HostWindow hw;
  ASSERT_TRUE(hw.open());
  hw.host.dispatch(effEditOpen, 0, 0, hw.parent);  // a second open changes nothing
  EXPECT_EQ([[hw.parent subviews] count], 1u);
  hw.host.dispatch(effEditClose);
  EXPECT_EQ([[hw.parent subviews] count], 0u);
  hw.host.set(2, 1.0f);
  hw.host.set(12, 0.7f);  // a meter while closed: only the effect keeps it
  hw.host.set(10, 1.0f);
  hw.host.dispatch(effSetProgram, 0, 3);
  EXPECT_EQ((std::array<int, 4>{0, 0, 730, 1366}), hw.host.editor_rect());
  ASSERT_TRUE(hw.open());
  View* v = hw.view();
  EXPECT_EQ(NSWidth([v frame]), 1364);
  EXPECT_EQ(NSHeight([v frame]), 728);
  EXPECT_FLOAT_EQ(v->_magFactor, 2.0f);
  EXPECT_EQ(v->_x_pos, 20);
  EXPECT_EQ(v->_curProgram, 3);
  // Program 3's record took the gain edit made before it was selected? No:
  // the edit went to program 0, and program 3 brings its own 0.3.
  EXPECT_FLOAT_EQ(v->TheInGainControlKnobL->get_rotary_control_value(), 0.3f * 99.0f);
  EXPECT_FLOAT_EQ(v->TheVUMeterR->get_meter_value(), 0.7f * 65.0f + 1.0f);
  EXPECT_TRUE(wait_ticks(v));
  hw.show();
  XProbeImage shot;
  ASSERT_TRUE(hw.grab(&shot));
  EXPECT_EQ(shot.width, 1364);
  // A flat part of the panel photograph stays flat when doubled.
  EXPECT_EQ(shot.at(20 + 2 * 331, 2 * 340), rgb(v->IRTsurf, 331, 340));
}

// The host automates from its own thread while the user opens and closes the
// editor: a closing view is never messaged after it is freed.
TEST(KD19VstBundle, ClosesWhileTheHostAutomatesFromAnotherThread) {
  HostWindow hw;
  ASSERT_TRUE(hw.open());
  reopen_while(hw, 30, 0.005, [&](int i) {
    hw.host.set(i % 8, static_cast<float>(i % 100) / 99.0f);
    hw.host.dispatch(effSetBypass, 0, i % 2);
  });
  ASSERT_NE(hw.view(), nil);
  hw.host.set(3, 1.0f);
  EXPECT_FLOAT_EQ(hw.view()->TheInGainControlKnobR->get_rotary_control_value(), 99.0f);
}

// The host changes the program from its own thread. While the user opens and
// closes the editor 40 times no closing view is messaged (run under the
// address sanitizer in the sanitizer stage); with the editor open the view
// takes the program on its own tick on the main thread, never on the host's
// thread, since showing it rebuilds the banner that the tick draws.
TEST(KD19VstBundle, ProgramChangesFromAnotherThread) {
  HostWindow hw;
  ASSERT_TRUE(hw.open());
  reopen_while(hw, 40, 0.002, [&](int i) { hw.host.dispatch(effSetProgram, 0, i % 9); });
  View* v = hw.view();
  ASSERT_NE(v, nil);

  hw.host.dispatch(effSetProgram, 0, 2);  // on the main thread: at once
  EXPECT_EQ(v->_curProgram, 2);
  hw.show();
  std::thread([&] { hw.host.dispatch(effSetProgram, 0, 5); }).join();
  EXPECT_EQ(v->_curProgram, 2);
  run_loop_until([&] { return v->_curProgram == 5; });
  EXPECT_EQ(v->_curProgram, 5);
  char name[64] = "";
  hw.host.dispatch(effGetProgramName, 0, 0, name);
  EXPECT_STREQ(v->_parameter_display, name);
  hw.show();
  XProbeImage shot;
  EXPECT_EQ(hw.screen_differences(&shot), 0);
}

// A host that, from inside a call the panel's input makes, closes the
// editor and maybe closes (deletes) the effect too, on the main thread where
// that call came from: a wheel step, a click on the effect switch (each an
// edit of its own), a drag (an edit from press to release), each edit call,
// and a program step's display update. The view's and the effect's code runs
// on no freed memory (the sanitizer stage), nothing reaches the host once it
// closed, the view goes, and an effect that lives on opens its panel again.
TEST(KD19VstBundle, TheHostClosesThePanelFromInsideACallItsInputMade) {
  enum Input { kWheel, kSwitch, kDrag, kProgramStep };
  struct Row {
    Input input;
    VstInt32 opcode;
    bool close_effect;
  };
  std::vector<Row> rows;
  for (Input in : {kWheel, kSwitch, kDrag})
    for (VstInt32 opcode : {audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit})
      for (bool close_effect : {false, true}) rows.push_back({in, opcode, close_effect});
  for (bool close_effect : {false, true}) rows.push_back({kProgramStep, audioMasterUpdateDisplay, close_effect});

  for (const Row& row : rows) {
    const char* inputs[] = {"wheel", "switch", "drag", "program step"};
    const std::string name = std::string(inputs[row.input]) + ", opcode " + std::to_string(row.opcode) +
                             (row.close_effect ? ", effect closed too" : "");
    HostWindow hw;
    ASSERT_TRUE(hw.open()) << name;
    View* v = hw.view();
    const double program_x = 20 + 610, program_y = 9;
    if (row.input == kProgramStep) {  // the first press only shows the program
      [v mouseDown:hw.mouse(NSLeftMouseDown, program_x, program_y)];
      [v mouseUp:hw.mouse(NSLeftMouseUp, program_x, program_y)];
    }
    AEffect* effect = hw.host.effect();
    bool closed = false;
    size_t calls_at_close = 0;
    hw.host.on_call = [&](const HostCall& c) {
      if (c.opcode != row.opcode || closed) return;
      closed = true;
      effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
      if (row.close_effect) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
      calls_at_close = hw.host.snapshot().size();
    };
    // Events reach the view only while it is in the window.
    const auto send = [&](SEL method, NSEventType type, double x, double y, double dy) {
      if (closed) return;
      [v performSelector:method withObject:hw.mouse(type, x, y, 1, 0, dy)];
    };
    send_panel_input(static_cast<PanelInput>(row.input), send);
    ASSERT_TRUE(closed) << name << ": the host call never came";
    const std::vector<HostCall> calls = hw.host.snapshot();
    for (size_t i = calls_at_close; i < calls.size(); ++i)
      ADD_FAILURE() << name << ": host call " << calls[i].opcode << " after the close";
    hw.host.on_call = nullptr;
    EXPECT_EQ([[hw.parent subviews] count], 0u) << name;
    if (row.close_effect) {
      hw.host.forget_effect();
      continue;
    }
    EXPECT_TRUE(hw.open()) << name << ": the effect's panel opens again";
  }
}

// Older Mac hosts look the entry up as main_macho: the same effect.
TEST(KD19VstBundle, OlderHostsStartItThroughMainMacho) {
  Vst2TestHost current, older;
  ASSERT_TRUE(current.load_library(kExecutable)) << current.error();
  ASSERT_TRUE(older.load_library(kExecutable, "main_macho")) << older.error();
  EXPECT_EQ(older.effect()->uniqueID, current.effect()->uniqueID);
  EXPECT_EQ(older.effect()->numParams, current.effect()->numParams);
  older.start();
  EXPECT_EQ(older.param_name(2), current.param_name(2));
  older.unload();
  current.unload();
}

// The editor's rectangle, two points larger each way than the view, follows
// the size setting: s = max(1, setting + 1), never limited upwards.
TEST(KD19VstBundle, EditorRectangleFollowsTheSizeSetting) {
  HostWindow hw;
  ASSERT_NE(hw.host.effect(), nullptr);
  const struct {
    float ui_size;
    int bottom, right;
  } cases[] = {{0.0f, 366, 704}, {1.0f, 730, 1366}, {0.5f, 548, 1035}, {-0.7f, 366, 704}, {1.2f, 803, 1498}};
  for (const auto& c : cases) {
    hw.host.set(10, c.ui_size);
    EXPECT_EQ((std::array<int, 4>{0, 0, c.bottom, c.right}), hw.host.editor_rect()) << c.ui_size;
  }
}

// Neither magnified nor offset, the view copies its panel surface to the
// window as it is, without the back buffer.
TEST(KD19VstBundle, UnmagnifiedPanelIsCopiedAsItIs) {
  HostWindow hw;
  ASSERT_NE(hw.host.effect(), nullptr);
  View* v = [[NSClassFromString(@"QuillmarKD19VSTCocoaView") alloc] initWithFrame:NSMakeRect(0, 0, 662, 364)];
  ASSERT_NE(v, nil);
  [v setScale:1.0f];
  EXPECT_EQ(v->_x_pos, 0);
  [v startEditorMain];
  NSWindow* window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 662, 364)
                                                 styleMask:NSBorderlessWindowMask
                                                   backing:NSBackingStoreBuffered
                                                     defer:NO];
  [window setContentView:v];
  [window orderFrontRegardless];
  [window display];
  EXPECT_TRUE(wait_ticks(v));
  // The back buffer keeps only its dotted background; the window shows the panel.
  EXPECT_EQ(rgb(v->main_pixmap, 300, 100), rgb(v->main_pixmap, 300 - 8, 100));
  XProbe probe(std::getenv("DISPLAY"));
  const auto xid = reinterpret_cast<uintptr_t>([GSServerForWindow(window) windowDevice:[window windowNumber]]);
  EXPECT_EQ(screen_differences_once_shown([&] {
              XProbeImage shot;
              if (!probe.ok() || !probe.grab(xid, 0, 0, 662, 364, &shot)) return -1;
              int differing = 0;
              for (int y = 0; y < 364; ++y)
                for (int x = 0; x < 662; ++x) differing += shot.at(x, y) != rgb(v->IRTsurf, x, y);
              return differing;
            }),
            0);
  [v stopEditor];
  [window close];
  [v release];
}

}  // namespace

// The host's floating-point environment is not the panel's: AppKit hands
// the panel a drag, a wheel step and timer ticks, and the editor its values
// and the effect switch, while the host runs in any rounding mode, with
// flush-to-zero and denormals-are-zero, or with every exception unmasked
// (inexact and denormal included). The controls, the meters and every pixel
// of the panel surface come out as under round-to-nearest, nothing traps,
// and the host gets its environment back, control bits and flags.
TEST(KD19VstBundle, PanelCallsGiveTheSameResultsInEveryHostEnvironment) {
  HostWindow hw;
  ASSERT_TRUE(hw.open());
  View* v = hw.view();
  ASSERT_NE(v, nil);
  const PanelEditEvents edits(
      [&](NSEventType type, double x, double y, double dy) { return hw.mouse(type, x, y, 1, 0, dy); });
  const auto calls = [&](std::vector<uint32_t>& out) {
    hw.host.clear_calls();
    for (int i = 0; i < 10; ++i)
      for (float f : {0.13f, 0.6161f, 0.37f}) [v setParameter:i:f];
    [v setHostEffEnable:1.0f];
    edits.send(v);
    [v guiUpdateCallback:nil];
    append_view_state(v, out);
    out.push_back(static_cast<uint32_t>(hw.calls_of(audioMasterAutomate).size()));
  };
  expect_same_in_every_host_fp_env(calls);
}
