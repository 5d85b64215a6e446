// The macOS KD19-VST3 bundle, built on GNUstep, as a macOS host uses it: the
// bundle is opened with CFBundle, entered with bundleEntry and asked for its
// factory; a processor and controller are made through the binary interface;
// the controller's "editor" plug view is attached to the content view of a
// real window on Xvfb. The tests look at what the window shows, at the
// front-panel view inside the parent, and at the edits the host's component
// handler receives.
// The test host names members "id", a type in Objective-C: renamed here.
#define id host_id
#include "vst3_test_host.h"
#undef id

#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>
#include <CoreFoundation/CoreFoundation.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "../mac/dealloc_watch.h"
#include "../mac/host_fp_envs.h"
#include "../mac/panel_input.h"
#include "../mac/run_loop_wait.h"
#include "front_panel_view.h"
#include "png_file.h"
#include "xvfb_server.h"

using namespace vst3host;

// The bundle's own view class; the declaration lets the tests read its state.
typedef KD19_VIEW_CLASS PanelView;

namespace {

const std::string kBundle = KD19_VST3_MAC_BUNDLE;
const std::string kExecutable = kBundle + "/Contents/MacOS/KD19-VST3";

using BundleEntry = bool (*)(CFBundleRef);
using BundleExit = bool (*)();

CFBundleRef open_bundle() {
  CFStringRef path = CFStringCreateWithCString(kCFAllocatorDefault, kBundle.c_str(), kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path, kCFURLPOSIXPathStyle, true);
  CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
  CFRelease(url);
  CFRelease(path);
  return bundle;
}

// The module as the host keeps it for the whole run.
IPluginFactory* factory() {
  static IPluginFactory* f = []() -> IPluginFactory* {
    CFBundleRef bundle = open_bundle();
    if (bundle == nullptr || !CFBundleLoadExecutable(bundle)) return nullptr;
    auto entry = reinterpret_cast<BundleEntry>(CFBundleGetFunctionPointerForName(bundle, CFSTR("bundleEntry")));
    auto get = reinterpret_cast<GetFactoryProc>(CFBundleGetFunctionPointerForName(bundle, CFSTR("GetPluginFactory")));
    if (entry == nullptr || get == nullptr || !entry(bundle)) return nullptr;
    return get();
  }();
  return f;
}

std::vector<std::string> without(const std::vector<std::string>& log, const char* prefix) {
  std::vector<std::string> kept;
  for (const std::string& line : log)
    if (line.rfind(prefix, 0) != 0) kept.push_back(line);
  return kept;
}

// A host window whose content view is the plug view's parent.
struct HostWindow {
  NSWindow* window = nil;
  NSView* parent = nil;
  int w, h;
  HostWindow(int width, int height) : w(width), h(height) {
    window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, w, h)
                                         styleMask:NSBorderlessWindowMask
                                           backing:NSBackingStoreBuffered
                                             defer:NO];
    parent = [window contentView];
    [window orderFrontRegardless];
  }
  ~HostWindow() { [window close]; }
  PanelView* panel() const {
    NSArray* views = [parent subviews];
    return [views count] == 1 ? (PanelView*)[views objectAtIndex:0] : nil;
  }
  void show() {
    [window display];
    run_loop(0.2);
  }
  NSEvent* mouse(NSEventType type, double x, double y, double delta_y = 0) {
    return [NSEvent mouseEventWithType:type
                              location:NSMakePoint(x, h - y)
                         modifierFlags:0
                             timestamp:0
                          windowNumber:[window windowNumber]
                               context:nil
                           eventNumber:0
                            clickCount:1
                              pressure:1.0f
                          buttonNumber:0
                                deltaX:0
                                deltaY:delta_y
                                deltaZ:0];
  }
  bool grab(XProbeImage* out) {
    XProbe probe(std::getenv("DISPLAY"));
    const auto xid = reinterpret_cast<uintptr_t>([GSServerForWindow(window) windowDevice:[window windowNumber]]);
    return probe.ok() && probe.grab(xid, 0, 0, w, h, out);
  }
};

// One plug-in instance with its controller's editor view.
struct Editor {
  PluginInstance plugin;
  IPlugView* view = nullptr;
  bool create() {
    if (!plugin.create(factory())) return false;
    view = plugin.controller->createView("editor");
    return view != nullptr;
  }
  ~Editor() {
    if (view != nullptr) view->release();
  }
  ViewRect size() const {
    ViewRect r{-1, -1, -1, -1};
    view->getSize(&r);
    return r;
  }
};

bool near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > 2) return false;
  return true;
}

bool inside(int x, int y, const int r[4]) { return x >= r[0] && x < r[0] + r[2] && y >= r[1] && y < r[1] + r[3]; }

}  // namespace

TEST(Vst3MacBundle, LayoutEntryPointsAndPinnedExecutable) {
  CFBundleRef bundle = open_bundle();
  ASSERT_NE(bundle, nullptr) << "no bundle at " << kBundle;
  char id[256];
  ASSERT_TRUE(CFStringGetCString(CFBundleGetIdentifier(bundle), id, sizeof id, kCFStringEncodingUTF8));
  EXPECT_STREQ(id, "com.quillmardsp.KD19-VST3");
  ASSERT_TRUE(CFBundleLoadExecutable(bundle));
  void* dl = dlopen(kExecutable.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(dl, nullptr);
  for (const char* name : {"GetPluginFactory", "bundleEntry", "bundleExit"})
    EXPECT_NE(dlsym(dl, name), nullptr) << name;
  for (const char* name : {"ModuleEntry", "_Z10InitModulev", "_Z23kd19_get_plugin_factoryv"})
    EXPECT_EQ(dlsym(dl, name), nullptr) << name;
  dlclose(dl);

  // The first entry takes one more reference on the executable, so the host
  // closing its own leaves the classes it still uses loaded.
  auto entry = reinterpret_cast<BundleEntry>(CFBundleGetFunctionPointerForName(bundle, CFSTR("bundleEntry")));
  auto exit_fn = reinterpret_cast<BundleExit>(CFBundleGetFunctionPointerForName(bundle, CFSTR("bundleExit")));
  ASSERT_TRUE(entry != nullptr && exit_fn != nullptr);
  EXPECT_TRUE(entry(bundle));
  EXPECT_TRUE(exit_fn());
  EXPECT_FALSE(exit_fn()) << "more exits than entries";
  CFBundleUnloadExecutable(bundle);
  CFRelease(bundle);
  dl = dlopen(kExecutable.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(dl, nullptr) << "the executable was unloaded";
  if (dl != nullptr) dlclose(dl);

  ASSERT_NE(factory(), nullptr);
  EXPECT_EQ(factory()->countClasses(), 2);
}

TEST(Vst3MacView, AttachesThePanelAndFollowsTheController) {
  Editor e;
  ASSERT_TRUE(e.create());
  IEditController* c = e.plugin.controller;
  EXPECT_EQ(c->createView("other"), nullptr);
  EXPECT_EQ(e.view->isPlatformTypeSupported("NSView"), kResultTrue);
  EXPECT_EQ(e.view->isPlatformTypeSupported("HWND"), kInvalidArgument);
  ViewRect r = e.size();
  EXPECT_EQ(r.right - r.left, 702);
  EXPECT_EQ(r.bottom - r.top, 364);

  // The controller holds the values the panel starts with before any host
  // value, so the window shows the panel golden image (but for the meters:
  // a host value puts the needle a step above rest).
  const std::pair<ParamID, double> start[] = {{0, 0.0}, {1, 0.0}, {2, 0.3},         {3, 0.3},  {4, 0.0}, {5, 0.0},
                                              {6, 0.0}, {7, 0.0}, {8, 64.0 / 99.0}, {11, 0.0}, {97, 0.0}};
  for (const auto& [tag, value] : start) c->setParamNormalized(tag, value);

  HostWindow host(702, 364);
  EXPECT_NE(e.view->attached(static_cast<void*>(host.parent), "HWND"), kResultOk);
  EXPECT_EQ([[host.parent subviews] count], 0u) << "no panel for a parent of another type";
  ASSERT_EQ(e.view->attached(static_cast<void*>(host.parent), "NSView"), kResultOk);
  PanelView* v = host.panel();
  ASSERT_NE(v, nil);
  EXPECT_STREQ([NSStringFromClass([v class]) UTF8String], "QuillmarKD19VST3CocoaView");
  EXPECT_EQ([v frame].size.width, 702);
  EXPECT_EQ([v frame].size.height, 364);
  EXPECT_EQ(v->_x_pos, 20);
  host.show();

  RgbaImage golden;
  ASSERT_TRUE(read_png(std::string(KD19_MAC_GOLDEN_DIR) + "/view_panel_start.png", &golden));
  ASSERT_EQ(golden.width, 662);
  int meter_l[4], meter_r[4];
  v->TheVUMeterL->get_invalid_area(&meter_l[0], &meter_l[1], &meter_l[2], &meter_l[3]);
  v->TheVUMeterR->get_invalid_area(&meter_r[0], &meter_r[1], &meter_r[2], &meter_r[3]);
  auto golden_at = [&golden](int x, int y) {
    const unsigned char* p = &golden.pixels[(static_cast<size_t>(y) * golden.width + x) * 4];
    return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
  };
  // The panel 20 points in; the window's last row keeps the background.
  // The controls the host values marked dirty were drawn again, and the
  // macOS controls erase by blending the opaque panel image, which lands a
  // unit short of it: a channel may differ by that much.
  auto differences = [&](const XProbeImage& shot, bool skip_meters) {
    int n = 0;
    for (int y = 0; y < 363; ++y)
      for (int x = 0; x < 662; ++x)
        if (!skip_meters || (!inside(x, y, meter_l) && !inside(x, y, meter_r)))
          n += !near(shot.at(20 + x, y), golden_at(x, y));
    return n;
  };
  XProbeImage shot;
  ASSERT_TRUE(host.grab(&shot));
  EXPECT_EQ(differences(shot, true), 0);
  EXPECT_EQ(shot.at(0, 0), 0x202020u);  // the dotted background left of the panel

  // Values the host sets on the controller reach the panel's controls, and
  // the window shows them after the next timer tick.
  c->setParamNormalized(2, 1.0);
  c->setParamNormalized(9, 1.0);
  EXPECT_FLOAT_EQ(v->TheInGainControlKnobL->get_rotary_control_value(), 99.0f);
  EXPECT_FLOAT_EQ(v->TheVUMeterL->get_meter_value(), 66.0f);
  EXPECT_TRUE(wait_ticks(v));
  host.show();
  XProbeImage turned;
  ASSERT_TRUE(host.grab(&turned));
  EXPECT_GT(differences(turned, true), 100) << "the left input-gain knob turned on screen";

  // A factory program chosen on the controller shows its name in the banner.
  e.plugin.handler.log.clear();
  c->setParamNormalized(12, 0.5);
  EXPECT_EQ(v->_curProgIdx, 3);
  EXPECT_STREQ(v->_parameter_display, "Factory Preset 3 - Kick Fast");
  EXPECT_FLOAT_EQ(v->TheInGainControlKnobL->get_rotary_control_value(),
                  static_cast<float>(c->getParamNormalized(2)) * 99.0f);
  EXPECT_EQ(e.view->removed(), kResultOk);
  EXPECT_EQ([[host.parent subviews] count], 0u);
}

// The user's drag and wheel turn reach the controller and, through its
// component handler, the host as begin, perform and end of an edit.
TEST(Vst3MacView, PanelEditsReachTheHost) {
  Editor e;
  ASSERT_TRUE(e.create());
  IEditController* c = e.plugin.controller;
  HostWindow host(702, 364);
  ASSERT_EQ(e.view->attached(static_cast<void*>(host.parent), "NSView"), kResultOk);
  PanelView* v = host.panel();
  ASSERT_NE(v, nil);
  host.show();
  ComponentHandler& handler = e.plugin.handler;
  handler.log.clear();
  handler.performed.clear();

  const double x = 20 + 375, y = 118;  // left input gain
  [v mouseDown:host.mouse(NSLeftMouseDown, x, y)];
  for (int i = 1; i <= 5; ++i) [v mouseDragged:host.mouse(NSLeftMouseDragged, x, y - 10 * i)];
  [v mouseUp:host.mouse(NSLeftMouseUp, x, y - 50)];
  const float value = v->TheInGainControlKnobL->get_rotary_control_value();
  ASSERT_EQ(handler.log.size(), 1u + 5u + 10u);
  EXPECT_EQ(handler.log[0], "begin 2");
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(handler.log[i], "perform 2");
  EXPECT_EQ(handler.log[6], "end 2");
  EXPECT_EQ(handler.log.back(), "end 11");
  EXPECT_FLOAT_EQ(static_cast<float>(handler.performed.back().second), value / 99.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(c->getParamNormalized(2)), value / 99.0f);
  EXPECT_GT(value, 0.3f * 99.0f);

  handler.log.clear();
  handler.performed.clear();
  [v scrollWheel:host.mouse(NSScrollWheel, 20 + 500, 118, 1.0)];  // left threshold, one frame up
  EXPECT_EQ(handler.log, (std::vector<std::string>{"begin 4", "perform 4", "end 4"}));
  const float threshold = v->TheThresholdControlKnobL->get_rotary_control_value();
  EXPECT_GT(threshold, 0.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(c->getParamNormalized(4)), threshold / 99.0f);

  // The program buttons: the first press names the current program, the
  // second selects the previous one on the controller, which tells the host.
  handler.log.clear();
  for (int i = 0; i < 2; ++i) {
    [v mouseDown:host.mouse(NSLeftMouseDown, 20 + 610, 9)];
    [v mouseUp:host.mouse(NSLeftMouseUp, 20 + 610, 9)];
    if (i == 0) {
      EXPECT_STREQ(v->_parameter_display, "Factory Preset 0 - Factory Defaults");
    }
  }
  EXPECT_EQ(v->_curProgIdx, 5);
  EXPECT_STREQ(v->_parameter_display, "Factory Preset 5 - Vox Background");
  // The step is the user's edit: "Preset" 1.0 (program 5 of 0 ... 5), then
  // the program's values, each reported to the host once, then the
  // program-list change; nothing asks the host to read the values again.
  // The order of the values' edits is the controller's own business.
  const std::vector<std::string> program = without(handler.log, "end");
  ASSERT_EQ(program.size(), 2u + 2 * 10 + 1);
  EXPECT_EQ(program[0], "begin 12");
  EXPECT_EQ(program[1], "perform 12");
  std::multiset<int> edited;
  for (size_t i = 2; i + 1 < program.size(); i += 2) {
    const std::string tag = program[i].substr(program[i].find(' ') + 1);
    EXPECT_EQ(program[i], "begin " + tag);
    EXPECT_EQ(program[i + 1], "perform " + tag);
    edited.insert(std::atoi(tag.c_str()));
  }
  EXPECT_EQ(edited, (std::multiset<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 11}));
  EXPECT_EQ(program.back(), "programlist 12 5");
  EXPECT_EQ(c->getParamNormalized(12), 1.0);
  e.view->removed();
}

// Sizes: the smallest is 702 x 364; a resize reaches the panel and the
// controller, so the next editor of the instance opens at that size; a
// second attach keeps the first panel; removing and attaching again makes a
// new panel with the controller's current values.
TEST(Vst3MacView, ResizeRemoveAndReattach) {
  Editor e;
  ASSERT_TRUE(e.create());
  IEditController* c = e.plugin.controller;
  EXPECT_EQ(e.view->canResize(), kResultTrue);
  const struct {
    ViewRect in, want;
  } constraints[] = {{{0, 0, 600, 300}, {0, 0, 702, 364}},
                     {{10, 20, 810, 420}, {10, 20, 810, 420}},
                     {{5, 5, 5, 900}, {5, 5, 707, 900}}};
  for (const auto& k : constraints) {
    ViewRect r = k.in;
    EXPECT_EQ(e.view->checkSizeConstraint(&r), kResultOk);
    EXPECT_EQ(r.right, k.want.right);
    EXPECT_EQ(r.bottom, k.want.bottom);
  }

  HostWindow host(1404, 728);
  ASSERT_EQ(e.view->attached(static_cast<void*>(host.parent), "NSView"), kResultOk);
  PanelView* v = host.panel();
  ASSERT_NE(v, nil);
  e.plugin.handler.log.clear();

  ViewRect small{0, 0, 600, 300};
  EXPECT_EQ(e.view->onSize(&small), kResultOk);
  EXPECT_EQ(e.size().right, 702);
  EXPECT_EQ(e.size().bottom, 364);
  EXPECT_EQ([v frame].size.width, 702);
  EXPECT_EQ(v->_x_pos, 20);
  const struct {
    int w, h;
    float mag;
    int x_pos;
  } sizes[] = {{1404, 728, 2.0f, 40}, {1404, 400, 400.0f / 364.0f, 338}};
  for (const auto& s : sizes) {
    ViewRect r{0, 0, s.w, s.h};
    EXPECT_EQ(e.view->onSize(&r), kResultOk);
    EXPECT_EQ([v frame].size.width, s.w);
    EXPECT_EQ([v frame].size.height, s.h);
    EXPECT_FLOAT_EQ(v->_magFactor, s.mag);
    EXPECT_EQ(v->_x_pos, s.x_pos);
    EXPECT_EQ(v->main_pixmap->width, static_cast<unsigned>(s.w));
    EXPECT_EQ(v->main_pixmap->height, static_cast<unsigned>(s.h));
  }
  EXPECT_TRUE(e.plugin.handler.log.empty()) << "sizes are no edits";

  // A second attach keeps the first panel.
  EXPECT_EQ(e.view->attached(static_cast<void*>(host.parent), "NSView"), kResultOk);
  EXPECT_EQ([[host.parent subviews] count], 1u);
  EXPECT_EQ(host.panel(), v);

  EXPECT_EQ(e.view->removed(), kResultOk);
  EXPECT_EQ([[host.parent subviews] count], 0u);
  c->setParamNormalized(12, 0.5);  // program 3, reaching no panel
  c->setParamNormalized(3, 0.7);
  ASSERT_EQ(e.view->attached(static_cast<void*>(host.parent), "NSView"), kResultOk);
  v = host.panel();
  ASSERT_NE(v, nil);
  EXPECT_FLOAT_EQ(v->TheInGainControlKnobR->get_rotary_control_value(), 0.7f * 99.0f);
  EXPECT_FLOAT_EQ(v->TheThresholdControlKnobL->get_rotary_control_value(), 0.6f * 99.0f);
  // The new panel knows the program but shows no program text for it.
  EXPECT_EQ(v->_curProgIdx, 3);
  EXPECT_EQ(std::string(v->_parameter_display).find("Factory Preset"), std::string::npos);
  EXPECT_EQ([v frame].size.width, 1404);
  host.show();
  XProbeImage shot;
  ASSERT_TRUE(host.grab(&shot));
  // The host's view is not flipped: the panel sits at its bottom.
  const int top = host.h - 400;
  int differing = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 1404; ++x) {
      const unsigned char* q = v->main_pixmap->data + static_cast<size_t>(y) * v->main_pixmap->rowstride + x * 4;
      differing += shot.at(x, top + y) != static_cast<uint32_t>(q[0] << 16 | q[1] << 8 | q[2]);
    }
  EXPECT_EQ(differing, 0) << "the window shows the resized panel";
  e.view->removed();
  e.view->release();
  e.view = nullptr;

  // The next editor of this instance opens at the size the user left.
  IPlugView* again = c->createView("editor");
  ASSERT_NE(again, nullptr);
  ViewRect r{};
  again->getSize(&r);
  EXPECT_EQ(r.right, 1404);
  EXPECT_EQ(r.bottom, 400);
  again->release();
}

// A host that, inside the value or the end an edit of the panel reports (a
// wheel step, a click on the effect switch, a drag, a program step), removes
// the view and maybe releases it too, on the main thread where the edit came
// from: the view lives until the entry that made the call returns and goes
// then, the panel's code runs on no freed memory (the sanitizer stage),
// nothing reaches the host once it closed, the panel leaves the window, and
// the instance opens an editor again.
TEST(Vst3MacView, TheHostRemovesTheViewInsideAnEdit) {
  enum Input { kWheel, kSwitch, kDrag, kProgramStep };
  // The call the host closes in: the edit's value, or its end (for the
  // switch and the drag the end comes with the button's release).
  enum CloseIn { kValue, kEnd };
  for (CloseIn close_in : {kValue, kEnd})
    for (Input input : {kWheel, kSwitch, kDrag, kProgramStep})
      for (bool release_view : {false, true}) {
        if (close_in == kEnd && input == kProgramStep) continue;  // the controller's report has no end
        const char* inputs[] = {"wheel", "switch", "drag", "program step"};
        const std::string name = std::string(inputs[input]) + (release_view ? ", view released" : ", view removed") +
                                 (close_in == kEnd ? ", inside the end" : "");
        NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
        Editor e;
        ASSERT_TRUE(e.create()) << name;
        HostWindow host(702, 364);
        ASSERT_EQ(e.view->attached(static_cast<void*>(host.parent), "NSView"), kResultOk) << name;
        // The window's list of subviews is a copy that holds the view until its
        // pool goes: it goes at once, so that the host's close is the view's
        // last release.
        NSAutoreleasePool* lookup = [[NSAutoreleasePool alloc] init];
        PanelView* v = host.panel();
        [lookup release];
        ASSERT_NE(v, nil) << name;
        ComponentHandler& handler = e.plugin.handler;
        const double program_x = 20 + 610, program_y = 9;
        if (input == kProgramStep) {  // the first press only shows the program
          [v mouseDown:host.mouse(NSLeftMouseDown, program_x, program_y)];
          [v mouseUp:host.mouse(NSLeftMouseUp, program_x, program_y)];
        }
        handler.log.clear();
        bool closed = false;
        size_t calls_at_close = 0;
        DeallocWatch::watch(v);
        const auto close = [&](ParamID) {
          if (closed) return;
          closed = true;
          // The host's close drains a pool of its own: what it lets go of
          // goes here, inside the entry that made this call.
          NSAutoreleasePool* close_pool = [[NSAutoreleasePool alloc] init];
          e.view->removed();
          if (release_view) {
            e.view->release();
            e.view = nullptr;
          }
          [close_pool release];
          EXPECT_FALSE(DeallocWatch::freed) << name << ": the view was freed inside its own entry";
          calls_at_close = handler.log.size();
        };
        (close_in == kValue ? handler.on_perform : handler.on_end) = close;
        // Events reach the panel only while it is in the window.
        const auto send = [&](SEL method, NSEventType type, double x, double y, double dy) {
          if (!closed) [v performSelector:method withObject:host.mouse(type, x, y, dy)];
        };
        send_panel_input(static_cast<PanelInput>(input), send);
        handler.on_perform = nullptr;
        handler.on_end = nullptr;
        // Its entry let go of it on the way out: it was the last.
        EXPECT_TRUE(DeallocWatch::freed) << name << ": the view outlived its close";
        DeallocWatch::watched = nil;
        ASSERT_TRUE(closed) << name << ": no edit reached the host";
        // A program step's values are the controller's report, not the panel's.
        if (input != kProgramStep)
          for (size_t i = calls_at_close; i < handler.log.size(); ++i)
            ADD_FAILURE() << name << ": " << handler.log[i] << " after the close";
        EXPECT_EQ([[host.parent subviews] count], 0u) << name;
        IPlugView* again = e.plugin.controller->createView("editor");
        ASSERT_NE(again, nullptr) << name;
        EXPECT_EQ(again->attached(static_cast<void*>(host.parent), "NSView"), kResultOk) << name;
        EXPECT_NE(host.panel(), nil) << name;
        again->removed();
        again->release();
        [pool release];
      }
}

// A host view that the host closes the plug view from while the plug view
// is being put into it (its subview notification, inside the attach).
@interface KD19ClosingParent : NSView
@end

namespace {
std::function<void()> closing_parent_added;
}

@implementation KD19ClosingParent
- (void)didAddSubview:(NSView*)view {
  [super didAddSubview:view];
  if (closing_parent_added) {
    auto once = std::move(closing_parent_added);
    closing_parent_added = nullptr;
    once();
  }
}
@end

// The host removes the view, and maybe releases it (its last reference),
// inside the attach that is adding the panel to its view: the attach ends
// removed (no panel left in the host's view, none of the controller's
// values reach a panel) and the view goes only once the attach returned.
TEST(Vst3MacView, AnAttachTheHostUndidWhileItWasMadeEndsRemoved) {
  for (bool release_view : {false, true}) {
    SCOPED_TRACE(release_view ? "removed and released" : "removed");
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    Editor e;
    ASSERT_TRUE(e.create());
    HostWindow host(702, 364);
    KD19ClosingParent* parent = [[KD19ClosingParent alloc] initWithFrame:NSMakeRect(0, 0, 702, 364)];
    [host.parent addSubview:parent];
    PanelView* added = nil;
    bool freed_inside = false;
    closing_parent_added = [&] {
      // The list of subviews is a copy that holds the panel until its pool goes.
      NSAutoreleasePool* lookup_pool = [[NSAutoreleasePool alloc] init];
      added = static_cast<PanelView*>([[parent subviews] lastObject]);
      [lookup_pool release];
      DeallocWatch::watch(added);
      NSAutoreleasePool* close_pool = [[NSAutoreleasePool alloc] init];
      e.view->removed();
      if (release_view) {
        e.view->release();
        e.view = nullptr;
      }
      [close_pool release];
      freed_inside = DeallocWatch::freed;
    };
    IPlugView* view = e.view;
    view->attached(static_cast<void*>(parent), "NSView");
    closing_parent_added = nullptr;
    ASSERT_NE(added, nil) << "the attach added no panel";
    EXPECT_FALSE(freed_inside) << "the panel was freed inside the attach";
    NSAutoreleasePool* lookup = [[NSAutoreleasePool alloc] init];
    EXPECT_EQ([[parent subviews] count], 0u) << "a panel stayed in the host's view";
    [lookup release];
    EXPECT_TRUE(DeallocWatch::freed) << "the panel outlived the attach it was removed in";
    DeallocWatch::watched = nil;
    // The controller's values reach no panel: the view left its list.
    e.plugin.controller->setParamNormalized(4, 0.75);
    [parent removeFromSuperview];
    [parent release];
    [pool release];
  }
}

// The host's floating-point environment is not the panel's: AppKit hands
// the panel a drag, a wheel step and timer ticks, and the plug view its
// values, while the host runs in any rounding mode, with flush-to-zero and
// denormals-are-zero, or with every exception unmasked (inexact and
// denormal included). The controls, the meters and every pixel of the panel
// surface come out as under round-to-nearest, nothing traps, and the host
// gets its environment back, control bits and flags.
TEST(Vst3MacView, PanelCallsGiveTheSameResultsInEveryHostEnvironment) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  Editor e;
  ASSERT_TRUE(e.create());
  HostWindow host(702, 364);
  ASSERT_EQ(e.view->attached(static_cast<void*>(host.parent), "NSView"), kResultOk);
  PanelView* v = host.panel();
  ASSERT_NE(v, nil);
  const PanelEditEvents edits(
      [&](NSEventType type, double x, double y, double dy) { return host.mouse(type, x, y, dy); });
  ComponentHandler& handler = e.plugin.handler;
  const auto calls = [&](std::vector<uint32_t>& out) {
    handler.log.clear();
    handler.performed.clear();
    for (int i = 0; i < 13; ++i)
      for (float f : {0.13f, 0.6161f, 0.37f}) [v setParameter:i:f];
    edits.send(v);
    [v guiUpdateCallback:nil];
    append_view_state(v, out);
    out.push_back(static_cast<uint32_t>(handler.log.size()));
  };
  expect_same_in_every_host_fp_env(calls);
  e.view->removed();
  [pool release];
}
