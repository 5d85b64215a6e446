// The macOS AAX plug-in bundle QuillmarKD19 with its view bundle
// QuillmarKD19GUI under GNUstep on Xvfb. A small host loads the plug-in's
// executable, describes its effects, makes one stereo instance and its GUI
// object, and offers a container view in a real window. What the plug-in
// sends the view is recorded by hooking the view bundle's classes once the
// plug-in has loaded them.
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <objc/runtime.h>

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../mac/host_fp_envs.h"
#include "AAX_ACFEntries.h"
#include "AAX_CString.h"
#include "AAX_IEffectGUI.h"
#include "AAX_IViewContainer.h"
#include "KD19_Defs.h"
#include "../mac/dealloc_watch.h"
#include "QuillmarKD19_AAX_CocoaView.h"
#include "fake_host.h"
#include "host_unknown.h"
#include "png_file.h"
#include "recording_collection.h"
#include "../mac/run_loop_wait.h"
#include "../mac/screen_wait.h"
#include "xvfb_server.h"

typedef QuillmarKD19_AAX_CocoaView View;

namespace {

// Every message of interest, in order: "uiViewForAAX", "setParameter 2 0.30",
// "addSubview", "Touch GainL", ...
std::vector<std::string> g_log;

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
  char text[128];
  va_list a;
  va_start(a, f);
  std::vsnprintf(text, sizeof text, f, a);
  va_end(a);
  return text;
}

std::vector<std::string> log_from(size_t first) { return {g_log.begin() + first, g_log.end()}; }

// Every call the view makes to the host, for the tables of host behaviours,
// and what the host does inside each (after it was recorded).
std::vector<std::string> g_host_calls;
std::function<void(const std::string&)> g_on_host_call;
void host_call(const std::string& what) {
  g_host_calls.push_back(what);
  if (g_on_host_call) g_on_host_call(what);
}

// ---- Hooks on the view bundle's classes (installed once they are loaded)

std::map<std::string, IMP> g_original;

// Function pointers of other signatures, as the runtime hands them around.
template <class To, class From>
To fn_cast(From f) {
  return reinterpret_cast<To>(reinterpret_cast<void (*)()>(f));
}

IMP original(id self, SEL sel) {
  (void)self;
  return g_original.at(sel_getName(sel));
}

id hook_object(id self, SEL sel) {
  g_log.push_back(sel_getName(sel));
  return fn_cast<id (*)(id, SEL)>(original(self, sel))(self, sel);
}
void hook_void(id self, SEL sel) {
  g_log.push_back(sel_getName(sel));
  fn_cast<void (*)(id, SEL)>(original(self, sel))(self, sel);
}
void hook_pointer(id self, SEL sel, void* p) {
  g_log.push_back(fmt("%s %s", sel_getName(sel), p != nullptr ? "set" : "null"));
  fn_cast<void (*)(id, SEL, void*)>(original(self, sel))(self, sel, p);
}
void hook_parameter(id self, SEL sel, int index, float value) {
  g_log.push_back(fmt("setParameter %d %.2f", index, value));
  fn_cast<void (*)(id, SEL, int, float)>(original(self, sel))(self, sel, index, value);
}

void hook(const char* class_name, const char* selector, IMP replacement) {
  if (g_original.count(selector) != 0) return;
  Class c = objc_getClass(class_name);
  ASSERT_NE(c, Nil) << class_name;
  Method m = class_getInstanceMethod(c, sel_registerName(selector));
  ASSERT_NE(m, nullptr) << selector;
  // Hook the class's own method, not one it inherits (dealloc, release).
  class_addMethod(c, sel_registerName(selector), method_getImplementation(m), method_getTypeEncoding(m));
  m = class_getInstanceMethod(c, sel_registerName(selector));
  g_original[selector] = method_setImplementation(m, replacement);
}

void hook_view_bundle() {
  hook("QuillmarKD19_AAX_ViewFactory", "uiViewForAAX", fn_cast<IMP>(hook_object));
  hook("QuillmarKD19_AAX_ViewFactory", "release", fn_cast<IMP>(hook_void));
  hook("QuillmarKD19_AAX_CocoaView", "setEffectParameterPtr:", fn_cast<IMP>(hook_pointer));
  hook("QuillmarKD19_AAX_CocoaView", "setViewContainerPtr:", fn_cast<IMP>(hook_pointer));
  hook("QuillmarKD19_AAX_CocoaView", "setEffectControllerPtr:", fn_cast<IMP>(hook_pointer));
  hook("QuillmarKD19_AAX_CocoaView", "setParameter::", fn_cast<IMP>(hook_parameter));
  hook("QuillmarKD19_AAX_CocoaView", "startEditorMain", fn_cast<IMP>(hook_void));
  hook("QuillmarKD19_AAX_CocoaView", "stopEditor", fn_cast<IMP>(hook_void));
  hook("QuillmarKD19_AAX_CocoaView", "dealloc", fn_cast<IMP>(hook_void));
}

}  // namespace

// The host's container view: records what is added to it.
@interface KD19TestContainer : NSView
@end
@implementation KD19TestContainer
- (void)addSubview:(NSView*)view {
  g_log.push_back("addSubview");
  [super addSubview:view];
}
@end

namespace {

// The host's side of the effect parameters: what the view calls is recorded
// and passed on to the plug-in's parameter object.
class HostParameters : public AAX_IEffectParameters {
public:
  explicit HostParameters(AAX_IEffectParameters& p) : p_(p) {}
  AAX_Result TouchParameter(AAX_CParamID id) override {
    g_log.push_back(fmt("Touch %s", id));
    const AAX_Result r = p_.TouchParameter(id);
    host_call("Touch");
    return r;
  }
  AAX_Result ReleaseParameter(AAX_CParamID id) override {
    g_log.push_back(fmt("Release %s", id));
    const AAX_Result r = p_.ReleaseParameter(id);
    host_call("Release");
    return r;
  }
  AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double v) override {
    g_log.push_back(fmt("Set %s %.2f", id, v));
    const AAX_Result r = p_.SetParameterNormalizedValue(id, v);
    host_call("Set");
    return r;
  }
  AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* v) const override {
    const AAX_Result r = fail_reads ? AAX_ERROR_UNIMPLEMENTED : p_.GetParameterNormalizedValue(id, v);
    host_call("Value");
    return r;
  }
  bool fail_reads = false;

  AAX_Result Initialize(AAX_IController* c) override { return p_.Initialize(c); }
  AAX_Result Uninitialize() override { return p_.Uninitialize(); }
  AAX_Result GetNumberOfParameters(int32_t* n) const override {
    const AAX_Result r = p_.GetNumberOfParameters(n);
    host_call("Count");
    return r;
  }
  AAX_Result GetMasterBypassParameter(AAX_IString* s) const override { return p_.GetMasterBypassParameter(s); }
  AAX_Result GetParameterIsAutomatable(AAX_CParamID id, AAX_CBoolean* a) const override {
    return p_.GetParameterIsAutomatable(id, a);
  }
  AAX_Result GetParameterNumberOfSteps(AAX_CParamID id, int32_t* n) const override {
    return p_.GetParameterNumberOfSteps(id, n);
  }
  AAX_Result GetParameterName(AAX_CParamID id, AAX_IString* s) const override { return p_.GetParameterName(id, s); }
  AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID id, double* v) const override {
    return p_.GetParameterDefaultNormalizedValue(id, v);
  }
  AAX_Result GetParameterType(AAX_CParamID id, AAX_EParameterType* t) const override {
    return p_.GetParameterType(id, t);
  }
  AAX_Result GetParameterIndex(AAX_CParamID id, int32_t* i) const override { return p_.GetParameterIndex(id, i); }
  AAX_Result GetParameterIDFromIndex(int32_t i, AAX_IString* s) const override {
    const AAX_Result r = p_.GetParameterIDFromIndex(i, s);
    host_call("Id");
    return r;
  }
  AAX_Result GetParameterValueString(AAX_CParamID id, AAX_IString* s, int32_t n) const override {
    return p_.GetParameterValueString(id, s, n);
  }
  AAX_Result GetParameterStringFromValue(AAX_CParamID id, double v, AAX_IString* s, int32_t n) const override {
    return p_.GetParameterStringFromValue(id, v, s, n);
  }
  AAX_Result GetParameterValueFromString(AAX_CParamID id, double* v, const AAX_IString& s) const override {
    return p_.GetParameterValueFromString(id, v, s);
  }
  AAX_Result GenerateCoefficients() override { return p_.GenerateCoefficients(); }
  AAX_Result ResetFieldData(AAX_CFieldIndex f, void* d, uint32_t n) const override {
    return p_.ResetFieldData(f, d, n);
  }
  AAX_Result GetNumberOfChunks(int32_t* n) const override { return p_.GetNumberOfChunks(n); }
  AAX_Result GetChunkIDFromIndex(int32_t i, AAX_CTypeID* c) const override { return p_.GetChunkIDFromIndex(i, c); }
  AAX_Result GetChunkSize(AAX_CTypeID c, uint32_t* n) const override { return p_.GetChunkSize(c, n); }
  AAX_Result GetChunk(AAX_CTypeID c, AAX_SPlugInChunk* k) const override { return p_.GetChunk(c, k); }
  AAX_Result SetChunk(AAX_CTypeID c, const AAX_SPlugInChunk* k) override { return p_.SetChunk(c, k); }

private:
  AAX_IEffectParameters& p_;
};

// The host's view container: an NSView in a window, and the mouse-down hook.
class HostContainer : public AAX_IViewContainer {
public:
  HostContainer(NSView* view, int32_t type) : view_(view), type_(type) {}
  int32_t GetType() override { return type_; }
  void* GetPtr() override { return view_; }
  AAX_Result GetModifiers(uint32_t* m) override {
    *m = 0;
    return AAX_SUCCESS;
  }
  AAX_Result SetViewSize(AAX_Point&) override { return AAX_SUCCESS; }
  AAX_Result HandleParameterMouseDown(AAX_CParamID id, uint32_t modifiers) override {
    g_log.push_back(fmt("MouseDown %s %u", id, modifiers));
    host_call("MouseDown");
    return take_clicks ? AAX_SUCCESS : AAX_ERROR_UNIMPLEMENTED;
  }
  AAX_Result HandleParameterMouseDrag(AAX_CParamID, uint32_t) override { return AAX_ERROR_UNIMPLEMENTED; }
  AAX_Result HandleParameterMouseUp(AAX_CParamID, uint32_t) override { return AAX_ERROR_UNIMPLEMENTED; }
  bool take_clicks = false;

private:
  NSView* view_;
  int32_t type_;
};

// The host's controller: its meter reads are host calls too.
class MeterHost : public FakeHost {
public:
  using FakeHost::FakeHost;
  AAX_Result GetCurrentMeterValue(AAX_CTypeID id, float* value) const override {
    const AAX_Result r = FakeHost::GetCurrentMeterValue(id, value);
    host_call("Meter");
    return r;
  }
};

// The plug-in bundle as a host opens it: its bundle object (so that it can
// find itself by identifier), its executable and its effect descriptions.
struct PluginModule {
  RecordingCollection collection;
  const RecEffect* stereo = nullptr;
  PluginModule() {
    // Kept for the process, as a host keeps the bundles it has loaded.
    NSBundle* bundle = [[NSBundle bundleWithPath:@KD19_AAX_PLUGIN_BUNDLE] retain];
    const char* exe = bundle != nil ? [[bundle executablePath] UTF8String] : nullptr;
    void* handle = exe != nullptr ? dlopen(exe, RTLD_NOW | RTLD_LOCAL) : nullptr;  // kept for the process
    if (handle == nullptr) {
      std::fprintf(stderr, "aax gui test: cannot load %s: %s\n", exe ? exe : "(no bundle)", dlerror());
      return;
    }
    // The plain C entry points a host looks up.
    auto startup = reinterpret_cast<AAX_ACFStartupProc>(dlsym(handle, "ACFStartup"));
    auto describe = reinterpret_cast<AAX_ACFRegisterPluginProc>(dlsym(handle, "ACFRegisterPlugin"));
    can_unload = reinterpret_cast<AAX_ACFCanUnloadNowProc>(dlsym(handle, "ACFCanUnloadNow"));
    if (startup == nullptr || describe == nullptr || startup(nullptr) != AAX_SUCCESS ||
        describe(nullptr, &collection) != AAX_SUCCESS)
      return;
    stereo = collection.effects.at(kEffectID_KD19Stereo);
  }
  AAX_ACFCanUnloadNowProc can_unload = nullptr;
};

PluginModule& module() {
  static PluginModule m;
  return m;
}

// One instance with its GUI object, and a window whose content view is the
// host's container.
struct Session {
  std::unique_ptr<FakeHost> host;
  std::unique_ptr<HostParameters> params;
  std::unique_ptr<HostUnknown> host_object;
  AAX_IEffectGUI* gui = nullptr;
  NSWindow* window = nil;
  KD19TestContainer* container_view = nil;
  std::unique_ptr<HostContainer> container;

  explicit Session(bool with_controller, int32_t container_type = AAX_eViewContainer_Type_NSView) {
    const RecEffect* effect = module().stereo;
    if (effect == nullptr) return;
    host = std::make_unique<MeterHost>(*effect, 48000.0f);
    host->set_tap(0, 0.0f);
    host->set_tap(1, 0.0f);
    params = std::make_unique<HostParameters>(host->params());
    auto create = reinterpret_cast<AAX_IEffectGUI* (*)()>(effect->proc_ptrs.at(AAX_eProcPtrID_Create_EffectGUI));
    gui = create();
    window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 662, 364)
                                         styleMask:NSBorderlessWindowMask
                                           backing:NSBackingStoreBuffered
                                             defer:NO];
    container_view = [[KD19TestContainer alloc] initWithFrame:NSMakeRect(0, 0, 662, 364)];
    [window setContentView:container_view];
    [window orderFrontRegardless];
    container = std::make_unique<HostContainer>(container_view, container_type);
    host_object = std::make_unique<HostUnknown>(params.get(), with_controller ? host.get() : nullptr);
    gui->Initialize(host_object.get());
    hook_view_bundle();
  }
  ~Session() {
    if (gui != nullptr) {
      gui->Uninitialize();
      delete gui;
    }
    [container_view release];
    [window close];
  }
  bool ok() const { return gui != nullptr; }
  void open() { gui->SetViewContainer(container.get()); }
  View* view() const {
    NSArray* subviews = [container_view subviews];
    return [subviews count] == 1 ? static_cast<View*>([subviews objectAtIndex:0]) : nil;
  }
  void show() {
    [window display];
    run_loop(0.2);
  }
  NSEvent* mouse(NSEventType type, double x, double y, int clicks = 1, unsigned flags = 0, double delta_y = 0) {
    return [NSEvent mouseEventWithType:type
                              location:NSMakePoint(x, 364 - y)
                         modifierFlags:flags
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
  // A click-and-drag of `rise` points upwards.
  void drag(double x, double y, int rise) {
    View* v = view();
    [v mouseDown:mouse(NSLeftMouseDown, x, y)];
    for (int i = 1; i <= rise / 10; ++i) [v mouseDragged:mouse(NSLeftMouseDragged, x, y - 10 * i)];
    [v mouseUp:mouse(NSLeftMouseUp, x, y - rise)];
  }
  void click(double x, double y) {
    [view() mouseDown:mouse(NSLeftMouseDown, x, y)];
    [view() mouseUp:mouse(NSLeftMouseUp, x, y)];
  }
  double value(const char* id) const {
    double v = -1;
    host->params().GetParameterNormalizedValue(id, &v);
    return v;
  }
};

uint32_t rgb(const afx_pixmap* p, int x, int y) {
  const unsigned char* q = p->data + static_cast<size_t>(y) * p->rowstride + x * 4;
  return (q[0] << 16) | (q[1] << 8) | q[2];
}

// Pixels of the window that differ from an image of the view's size (the
// panel surface when the view draws 1:1).
int screen_differences(Session& s, const afx_pixmap* want = nullptr) {
  if (want == nullptr) want = s.view()->IRTsurf;
  XProbe probe(std::getenv("DISPLAY"));
  const auto xid = reinterpret_cast<uintptr_t>([GSServerForWindow(s.window) windowDevice:[s.window windowNumber]]);
  return screen_differences_once_shown([&] {
    XProbeImage shot;
    if (!probe.ok() || !probe.grab(xid, 0, 0, 662, 364, &shot)) return -1;
    int differing = 0;
    for (int y = 0; y < 364; ++y)
      for (int x = 0; x < 662; ++x) differing += shot.at(x, y) != rgb(want, x, y);
    return differing;
  });
}

int count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// The panel surface against the committed golden image.
void expect_matches_golden(const afx_pixmap* surface, const char* name) {
  const RgbaImage actual{
      static_cast<int>(surface->width), static_cast<int>(surface->height),
      std::vector<unsigned char>(surface->data, surface->data + surface->rowstride * surface->height)};
  EXPECT_EQ(compare_with_golden(KD19_AAX_GOLDEN_DIR, name, actual), "");
}

}  // namespace

// Opening: the plug-in loads the view bundle, sends the protocol in its order,
// and the container shows the panel 1:1; closing stops and removes the view
// and releases the factory.
TEST(AaxGui, OpenSendsTheProtocolAndShowsThePanel) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  Session s(true);
  ASSERT_TRUE(s.ok());
  s.host->params().SetParameterNormalizedValue(GainL, 0.5);
  s.host->params().SetParameterNormalizedValue(In, 1.0);
  s.host->set_tap(0, 1.0f);
  s.host->set_tap(1, 0.5f);
  const size_t first = g_log.size();
  s.open();
  const std::vector<std::string> want = {"uiViewForAAX",
                                         "setEffectParameterPtr: set",
                                         "setViewContainerPtr: set",
                                         "setEffectControllerPtr: set",
                                         "setParameter 2 0.50",
                                         "setParameter 3 0.30",
                                         "setParameter 0 0.50",
                                         "setParameter 1 0.50",
                                         "setParameter 6 0.00",
                                         "setParameter 7 0.00",
                                         "setParameter 4 0.00",
                                         "setParameter 5 0.00",
                                         "setParameter 8 0.50",
                                         "setParameter 9 1.00",
                                         "setParameter 10 1.00",
                                         "setParameter 11 0.50",
                                         "startEditorMain",
                                         "addSubview"};
  std::vector<std::string> got = log_from(first);
  ASSERT_GE(got.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + want.size()), want);
  // Then the host pushes every parameter once more; the bypass has no control.
  EXPECT_EQ(got.size(), want.size() + 10);

  View* v = s.view();
  ASSERT_NE(v, nil);
  AAX_Point size;
  EXPECT_EQ(s.gui->GetViewSize(&size), AAX_SUCCESS);
  EXPECT_EQ(size.horz, 662.0f);
  EXPECT_EQ(size.vert, 364.0f);
  EXPECT_FLOAT_EQ(v->_magFactor, 1.0f);
  EXPECT_EQ(v->_x_pos, 0);
  EXPECT_EQ(s.gui->ParameterUpdated(MasterBypassID), AAX_ERROR_INVALID_PARAMETER_ID);
  EXPECT_EQ(s.gui->ParameterUpdated(GainL), AAX_SUCCESS);

  // Host values and meters drawn by the timer; the window shows the surface 1:1.
  s.host->set_tap(0, 0.0f);
  s.host->set_tap(1, 0.0f);
  s.host->params().SetParameterNormalizedValue(GainL, 0.3);
  s.gui->ParameterUpdated(GainL);
  EXPECT_TRUE(wait_ticks(v));
  s.show();
  expect_matches_golden(v->IRTsurf, "aax_view_panel_start");
  EXPECT_EQ(screen_differences(s), 0);

  const size_t before_close = g_log.size();
  s.gui->SetViewContainer(nullptr);
  [pool release];
  pool = [[NSAutoreleasePool alloc] init];
  EXPECT_EQ(log_from(before_close), (std::vector<std::string>{"stopEditor", "release", "dealloc"}));
  EXPECT_EQ([[s.container_view subviews] count], 0u);
  EXPECT_EQ(s.gui->GetViewSize(&size), AAX_SUCCESS);
  // A second close does nothing; a new container offered to the same GUI
  // object (a host that keeps it across closing and opening its window)
  // loads the factory again and shows the panel in the container.
  const size_t after_close = g_log.size();
  s.gui->SetViewContainer(nullptr);
  EXPECT_EQ(g_log.size(), after_close);
  s.open();
  got = log_from(after_close);
  ASSERT_GE(got.size(), want.size());
  EXPECT_EQ(got[0], "uiViewForAAX");
  EXPECT_EQ(count(got, "startEditorMain"), 1);
  EXPECT_EQ(count(got, "addSubview"), 1);
  ASSERT_NE(s.view(), nil);
  EXPECT_TRUE(wait_ticks(s.view()));
  s.show();
  EXPECT_EQ(screen_differences(s), 0);
  const size_t before_reclose = g_log.size();
  s.gui->SetViewContainer(nullptr);
  [pool release];
  pool = [[NSAutoreleasePool alloc] init];
  EXPECT_EQ(log_from(before_reclose), (std::vector<std::string>{"stopEditor", "release", "dealloc"}));
  [pool release];
}

// Without a controller the meters are not sent; a container of another kind
// shows nothing; a host that cannot read values still gets 0 for a control.
TEST(AaxGui, MetersOnlyWithAControllerAndOnlyAnNSViewContainer) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  {
    Session s(false);
    ASSERT_TRUE(s.ok());
    const size_t first = g_log.size();
    s.open();
    std::vector<std::string> got = log_from(first);
    EXPECT_EQ(std::count(got.begin(), got.end(), "setEffectControllerPtr: null"), 1);
    for (const std::string& line : got)
      EXPECT_TRUE(line.rfind("setParameter 10 ", 0) != 0 && line.rfind("setParameter 11 ", 0) != 0) << line;
    ASSERT_NE(s.view(), nil);
    EXPECT_EQ(s.view()->fMtrL, 0.0f);
    s.params->fail_reads = true;
    const size_t before = g_log.size();
    EXPECT_EQ(s.gui->ParameterUpdated(GainL), AAX_SUCCESS);
    EXPECT_EQ(g_log.size(), before);  // nothing read, nothing sent
  }
  size_t first = 0;
  {
    Session s(true, AAX_eViewContainer_Type_HWND);
    ASSERT_TRUE(s.ok());
    s.open();
    EXPECT_EQ(s.view(), nil);
    AAX_Point size;
    size.horz = 7;
    s.gui->GetViewSize(&size);
    EXPECT_EQ(size.horz, 7.0f);
    first = g_log.size();
  }
  // The factory that made no view is released with the GUI object.
  EXPECT_EQ(log_from(first), (std::vector<std::string>{"release"}));
  [pool release];
}

// Edits in the view reach the host as touch / value / release; the container
// may take a click first; the program buttons push a whole program.
TEST(AaxGui, EditsReachTheHost) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  Session s(true);
  ASSERT_TRUE(s.ok());
  s.open();
  s.show();

  // One wheel step: position 6 of 21 becomes 7, a whole gesture for the host.
  size_t first = g_log.size();
  [s.view() scrollWheel:s.mouse(NSScrollWheel, 375, 118, 1, 0, 1.0)];
  EXPECT_EQ(log_from(first), (std::vector<std::string>{"Touch GainL", "Set GainL 0.35", "Release GainL"}));
  EXPECT_FLOAT_EQ(s.view()->TheInGainControlKnobL->get_rotary_control_value(), 34.65f);

  first = g_log.size();
  s.drag(375, 118, 40);
  std::vector<std::string> got = log_from(first);
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got.front(), "MouseDown GainL 0");
  EXPECT_EQ(got[1], "Touch GainL");
  EXPECT_EQ(got.back(), "Release GainL");
  for (size_t i = 2; i + 1 < got.size(); ++i) EXPECT_EQ(got[i].rfind("Set GainL ", 0), 0u) << got[i];
  EXPECT_GT(s.value(GainL), 0.35);

  first = g_log.size();
  s.click(44, 118);
  EXPECT_EQ(log_from(first), (std::vector<std::string>{"MouseDown In 0", "Touch In", "Set In 1.00", "Release In"}));
  EXPECT_EQ(s.value(In), 1.0);
  EXPECT_EQ(s.view()->ThePowerLamp->get_lamp_value(), 99.0f);

  // A double click sets the default as a whole gesture inside the held one,
  // so the knob is released twice.
  first = g_log.size();
  [s.view() mouseDown:s.mouse(NSLeftMouseDown, 500, 118, 2)];
  [s.view() mouseUp:s.mouse(NSLeftMouseUp, 500, 118, 2)];
  got = log_from(first);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0], "MouseDown ThreshL 0");
  EXPECT_EQ(got[1], "Touch ThreshL");
  EXPECT_EQ(got[2], "Touch ThreshL");
  EXPECT_EQ(got[3].rfind("Set ThreshL ", 0), 0u) << got[3];
  EXPECT_EQ(got[4], "Release ThreshL");
  EXPECT_EQ(got[5], "Release ThreshL");

  // Command-click taken by the host: the mode switch is neither touched nor held.
  s.container->take_clicks = true;
  first = g_log.size();
  [s.view() mouseDown:s.mouse(NSLeftMouseDown, 600, 198, 1, NSCommandKeyMask | NSAlternateKeyMask)];
  [s.view() mouseDragged:s.mouse(NSLeftMouseDragged, 600, 150)];
  [s.view() mouseUp:s.mouse(NSLeftMouseUp, 600, 150)];
  EXPECT_EQ(log_from(first), (std::vector<std::string>{"MouseDown Mode 12"}));
  s.container->take_clicks = false;

  // Program buttons: the first press names the program, the second applies
  // program 1 to the host parameter by parameter.
  s.click(644, 9);
  EXPECT_STREQ(s.view()->_parameter_display, "Manual");
  first = g_log.size();
  s.click(644, 9);
  got = log_from(first);
  ASSERT_EQ(got.size(), 30u);
  EXPECT_EQ(got[0], "Touch GainL");
  EXPECT_EQ(got[1], "Set GainL 0.30");
  EXPECT_EQ(got[19], "Set ThreshL 0.39");
  EXPECT_EQ(got[29], "Release In");
  EXPECT_STREQ(s.view()->_parameter_display, "01 Master Buss Light");
  EXPECT_NEAR(s.value(TCLeft), 0.2, 1e-6);
  [pool release];
}

// Host values and meters reach the view: a pushed value turns the knob once
// the timer has run, a polled meter moves its needle; a held knob ignores the host.
TEST(AaxGui, HostValuesAndMetersReachTheView) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  Session s(true);
  ASSERT_TRUE(s.ok());
  s.open();
  s.show();
  View* v = s.view();
  ASSERT_NE(v, nil);
  std::vector<unsigned char> before(v->IRTsurf->data, v->IRTsurf->data + v->IRTsurf->rowstride * 364);

  s.host->params().SetParameterNormalizedValue(ThreshR, 1.0);
  EXPECT_EQ(s.gui->ParameterUpdated(ThreshR), AAX_SUCCESS);
  s.host->set_tap(0, 1.0f);
  s.host->set_tap(1, 1.15f);
  EXPECT_TRUE(wait_ticks(v));
  EXPECT_FLOAT_EQ(v->TheThresholdControlKnobR->get_rotary_control_value(), 99.0f);
  EXPECT_FLOAT_EQ(v->TheVUMeterL->get_meter_value(), 66.0f);
  EXPECT_FLOAT_EQ(v->TheVUMeterR->get_meter_value(), 75.75f);
  EXPECT_FALSE(std::equal(before.begin(), before.end(), v->IRTsurf->data));
  s.show();
  EXPECT_EQ(screen_differences(s), 0);

  // The knob held by the mouse keeps its value against the host.
  [v mouseDown:s.mouse(NSLeftMouseDown, 375, 118)];
  [v setParameter:2:1.0f];
  const float held = v->TheInGainControlKnobL->get_rotary_control_value();
  [v mouseUp:s.mouse(NSLeftMouseUp, 375, 118)];
  EXPECT_NE(held, 99.0f);
  // 0.5 is not above one half: the effect goes out.
  [v setParameter:9:0.51f];
  EXPECT_EQ(v->TheBypassSwitch->get_pushbutton_latching_value(), 99.0f);
  [v setParameter:9:0.5f];
  EXPECT_EQ(v->TheBypassSwitch->get_pushbutton_latching_value(), 0.0f);
  [pool release];
}

// A meter read that the host reports as failed puts the needle at its rest
// (a tap of 0), whatever value the host left behind.
TEST(AaxGui, FailedMeterReadRestsTheNeedle) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  Session s(true);
  ASSERT_TRUE(s.ok());
  s.open();
  View* v = s.view();
  ASSERT_NE(v, nil);
  s.host->set_tap(0, 1.0f);
  s.host->set_tap(1, 1.15f);
  EXPECT_TRUE(wait_ticks(v));
  EXPECT_FLOAT_EQ(v->TheVUMeterL->get_meter_value(), 66.0f);
  EXPECT_FLOAT_EQ(v->TheVUMeterR->get_meter_value(), 75.75f);
  s.host->fail_meter_reads(true);
  EXPECT_TRUE(wait_ticks(v));
  EXPECT_FLOAT_EQ(v->TheVUMeterL->get_meter_value(), 1.0f);
  EXPECT_FLOAT_EQ(v->TheVUMeterR->get_meter_value(), 1.0f);
  [pool release];
}

// The plug-in bundle's parameter object refuses a private-data block of the wrong size.
TEST(AaxGui, WrongSizePrivateDataIsRefused) {
  Session s(false);
  ASSERT_TRUE(s.ok());
  const RecComponent& comp = s.host->component();
  std::vector<std::max_align_t> block(comp.private_size / sizeof(std::max_align_t) + 2);
  EXPECT_EQ(s.host->params().ResetFieldData(comp.private_data, block.data(), uint32_t(comp.private_size - 1)),
            kKD19_ErrPrivateDataSize);
  EXPECT_EQ(s.host->params().ResetFieldData(comp.private_data, nullptr, uint32_t(comp.private_size)),
            kKD19_ErrPrivateDataSize);
}

// Modifier bits of AppKit events.
TEST(AaxGui, ModifierBits) {
  Session s(false);
  ASSERT_TRUE(s.ok());
  s.open();
  View* v = s.view();
  ASSERT_NE(v, nil);
  EXPECT_EQ([v GetAAXModifiersFromNSEvent:s.mouse(NSLeftMouseDown, 1, 1, 1, NSCommandKeyMask | NSAlternateKeyMask)],
            12u);
  EXPECT_EQ([v GetAAXModifiersFromNSEvent:s.mouse(NSRightMouseDown, 1, 1)], 16u);
  EXPECT_EQ([v GetAAXModifiersFromNSEvent:s.mouse(NSLeftMouseDown, 1, 1, 1, NSShiftKeyMask)], 0u);
  EXPECT_EQ([v GetAAXModifiersFromNSEvent:s.mouse(NSLeftMouseDown, 1, 1, 1, NSControlKeyMask)], 2u);
  EXPECT_EQ([v GetAAXModifiersFromNSEvent:nil], 0u);
}

// A host that offers a second container without taking the first away: the
// view shown in the first is stopped and removed before the second view is
// made, so no view is left polling the host through a GUI object that is
// gone. The host's base class takes a container away with
// DeleteViewContainer every time, so twice in a row stops the view once.
TEST(AaxGui, SecondContainerTakesDownTheFirstView) {
  const size_t first = g_log.size();
  {
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    Session s(true);
    ASSERT_TRUE(s.ok());
    s.open();
    ASSERT_NE(s.view(), nil);
    EXPECT_EQ(module().can_unload(nullptr), 1);

    NSWindow* window2 = [[NSWindow alloc] initWithContentRect:NSMakeRect(700, 0, 662, 364)
                                                    styleMask:NSBorderlessWindowMask
                                                      backing:NSBackingStoreBuffered
                                                        defer:NO];
    KD19TestContainer* view2 = [[KD19TestContainer alloc] initWithFrame:NSMakeRect(0, 0, 662, 364)];
    [window2 setContentView:view2];
    [window2 orderFrontRegardless];
    HostContainer container2(view2, AAX_eViewContainer_Type_NSView);
    size_t before = g_log.size();
    s.gui->SetViewContainer(&container2);
    std::vector<std::string> got = log_from(before);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], "stopEditor");
    EXPECT_EQ(got[1], "uiViewForAAX");
    EXPECT_EQ(count(got, "startEditorMain"), 1);
    EXPECT_EQ([[s.container_view subviews] count], 0u);
    EXPECT_EQ([[view2 subviews] count], 1u);
    [pool release];  // the first view's last owner was its superview
    pool = [[NSAutoreleasePool alloc] init];
    EXPECT_EQ(count(log_from(before), "dealloc"), 1);
    // Only the second view's timer runs: the first one's would have fired
    // by the time the second has ticked twice.
    ASSERT_EQ([[view2 subviews] count], 1u);
    EXPECT_TRUE(wait_ticks([[view2 subviews] objectAtIndex:0]));

    before = g_log.size();
    s.gui->SetViewContainer(nullptr);
    s.gui->SetViewContainer(nullptr);
    [pool release];
    pool = [[NSAutoreleasePool alloc] init];
    got = log_from(before);
    std::sort(got.begin(), got.end());  // the view may go before or after the factory
    EXPECT_EQ(got, (std::vector<std::string>{"dealloc", "release", "stopEditor"}));
    EXPECT_EQ([[view2 subviews] count], 0u);
    [view2 release];
    [window2 close];
    [pool release];
  }
  // With the GUI object and the host gone, every view made has gone too and
  // the module holds no object.
  const std::vector<std::string> got = log_from(first);
  EXPECT_EQ(count(got, "uiViewForAAX"), 2);
  EXPECT_EQ(count(got, "dealloc"), 2);
  EXPECT_EQ(module().can_unload(nullptr), 0);
  EXPECT_TRUE(run_loop_past_view_ticks());  // no timer of a freed view fires
}

// The six factory programs: names and values as the host receives them.
TEST(AaxGui, FactoryPrograms) {
  Session s(true);
  ASSERT_TRUE(s.ok());
  s.open();
  View* v = s.view();
  ASSERT_NE(v, nil);
  const struct {
    const char* name;
    float values[10];  // MeterL, MeterR, GainL, GainR, ThreshL, ThreshR, TCLeft, TCRight, Mode, In
  } want[KD19_AAX_PROGRAM_COUNT] = {
      {"Manual", {0.5f, 0.5f, 0.3f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f}},
      {"01 Master Buss Light", {0.5f, 0.5f, 0.3f, 0.3f, 0.39f, 0.39f, 0.2f, 0.2f, 0.5f, 1.0f}},
      {"02 Master Buss Heavy", {0.5f, 0.5f, 0.4f, 0.4f, 0.68f, 0.68f, 0.2f, 0.2f, 0.5f, 1.0f}},
      {"03 Kick Fast", {0.5f, 0.5f, 0.6f, 0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.5f, 1.0f}},
      {"04 Vox Smooth", {0.5f, 0.5f, 0.4f, 0.4f, 0.39f, 0.39f, 0.4f, 0.4f, 0.5f, 1.0f}},
      {"05 Vox Background", {0.5f, 0.5f, 0.3f, 0.3f, 0.7f, 0.3f, 0.4f, 0.4f, 1.0f, 1.0f}},
  };
  for (int p = 0; p < KD19_AAX_PROGRAM_COUNT; ++p) {
    EXPECT_STREQ(v->_programs[p].name, want[p].name);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(v->_programs[p].get_value(i), want[p].values[i], 1e-6) << p << " " << i;
  }
}

// The left button steps down from program 0 or 1 to 5, the right one from 5
// to 1; each step applies the program to the host and the panel. The first
// press only names the current program.
TEST(AaxGui, ProgramButtonsWrapAround) {
  Session s(true);
  ASSERT_TRUE(s.ok());
  s.open();
  s.show();
  View* v = s.view();
  ASSERT_NE(v, nil);
  const double left = 610, right = 644, y = 9;
  const struct {
    double x;
    const char* shown;
    int program;
  } presses[] = {{left, "Manual", 0},
                 {left, "05 Vox Background", 5},
                 {left, "04 Vox Smooth", 4},
                 {left, "03 Kick Fast", 3},
                 {left, "02 Master Buss Heavy", 2},
                 {left, "01 Master Buss Light", 1},
                 {left, "05 Vox Background", 5},
                 {right, "01 Master Buss Light", 1},
                 {left, "05 Vox Background", 5}};
  for (const auto& p : presses) {
    const size_t before = g_log.size();
    s.click(p.x, y);
    EXPECT_STREQ(v->_parameter_display, p.shown);
    EXPECT_EQ(v->_curProgram, p.program) << p.shown;
    // A step is ten whole edits; the first press sends nothing.
    EXPECT_EQ(count(log_from(before), "Touch ThreshL"), p.program == 0 ? 0 : 1) << p.shown;
  }
  // Program 5 is Lat / Vert with different thresholds, which the host shows.
  EXPECT_NEAR(s.value(ThreshL), 0.7, 1e-6);
  EXPECT_NEAR(s.value(ThreshR), 0.3, 1e-6);
  EXPECT_EQ(s.value(Mode), 1.0);
  AAX_CString text;
  ASSERT_EQ(s.host->params().GetParameterValueString(ThreshL, &text, 32), AAX_SUCCESS);
  EXPECT_STREQ(text.Get(), "7.00");
  ASSERT_EQ(s.host->params().GetParameterValueString(ThreshR, &text, 32), AAX_SUCCESS);
  EXPECT_STREQ(text.Get(), "3.00");
  EXPECT_TRUE(wait_ticks(v));  // the tick draws the program's controls
  EXPECT_FLOAT_EQ(v->TheThresholdControlKnobL->get_rotary_control_value(), 0.7f * 99.0f);
  EXPECT_FLOAT_EQ(v->TheModeSwitch->get_rotary_control_value(), 99.0f);
  EXPECT_FALSE(v->TheThresholdControlKnobL->get_control_dirty());
}

// setScale: magnifies the panel about the view's centre with the bilinear
// stretch into the back buffer; at 1 without offset the view draws straight
// from the panel surface again.
TEST(AaxGui, SetScaleDrawsTheBilinearStretch) {
  Session s(true);
  ASSERT_TRUE(s.ok());
  s.open();
  s.show();
  View* v = s.view();
  ASSERT_NE(v, nil);
  [v setScale:1.5f];
  EXPECT_FLOAT_EQ(v->_magFactor, 1.5f);
  EXPECT_EQ(v->_x_pos, -166);  // (662 - 993) / 2, rounded down
  EXPECT_EQ(v->_y_pos, 0);
  [v setNeedsDisplay:YES];
  s.show();
  afx_pixmap* want = v->TheGraphicsEngine->afx_pixmap_create_fixed(662, 364, 0, 0, 0, 20, 1, 8, 1);
  v->TheGraphicsEngine->afx_stretch_copy_pixmap(v->IRTsurf, want, 0, 0, 662, 364, -166, 0, 1.5f);
  const size_t bytes = static_cast<size_t>(want->rowstride) * want->height;
  EXPECT_TRUE(std::equal(want->data, want->data + bytes, v->main_pixmap->data));
  EXPECT_FALSE(std::equal(want->data, want->data + bytes, v->IRTsurf->data));
  EXPECT_EQ(screen_differences(s, want), 0);
  v->TheGraphicsEngine->afx_pixmap_destroy(want);

  [v setScale:1.0f];
  EXPECT_EQ(v->_x_pos, 0);
  [v setNeedsDisplay:YES];
  s.show();
  EXPECT_EQ(screen_differences(s), 0);
}

// A host that, inside a call the view makes to it, takes the view's
// container away or deletes the GUI object with the interfaces it handed the
// view: in the timer's meter read (the first or the second of a tick), in the
// click it is offered, and in the touch, value or release of a drag, a wheel
// step and a program step. The view calls the host no more from then on, it
// leaves its container, and an object that lives on opens a view again.
TEST(AaxGui, TheHostClosesOrDeletesInsideACallTheViewMakes) {
  enum Site { kTimer, kDrag, kWheel, kProgramStep };
  struct Row {
    Site site;
    const char* call;
    int nth;  // the call's how-manieth, from 1
    bool delete_gui;
  };
  std::vector<Row> rows;
  for (bool delete_gui : {false, true}) {
    for (int nth : {1, 2}) rows.push_back({kTimer, "Meter", nth, delete_gui});
    for (const char* call : {"MouseDown", "Touch", "Set", "Release"}) rows.push_back({kDrag, call, 1, delete_gui});
    for (const char* call : {"Touch", "Set", "Release"}) rows.push_back({kWheel, call, 1, delete_gui});
    for (const char* call : {"Touch", "Set", "Release"}) rows.push_back({kProgramStep, call, 1, delete_gui});
  }
  for (const Row& row : rows) {
    const char* sites[] = {"timer", "drag", "wheel", "program step"};
    const std::string name = std::string(sites[row.site]) + ", " + row.call + " " + std::to_string(row.nth) +
                             (row.delete_gui ? ", GUI deleted" : ", container taken away");
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    Session s(true);
    ASSERT_TRUE(s.ok()) << name;
    // The view comes autoreleased, and the container's list of subviews is a
    // copy that holds it until its pool goes: that pool goes at once, so
    // that the host's close is the view's last release.
    NSAutoreleasePool* opening = [[NSAutoreleasePool alloc] init];
    s.open();
    View* v = s.view();
    [opening release];
    ASSERT_NE(v, nil) << name;
    DeallocWatch::watch(v);
    g_host_calls.clear();
    int seen = 0;
    size_t calls_at_close = 0;
    bool closed = false;
    g_on_host_call = [&](const std::string& what) {
      if (closed || what != row.call || ++seen != row.nth) return;
      closed = true;
      // The host's close drains a pool of its own: what it lets go of goes
      // here, inside the entry that made this call.
      NSAutoreleasePool* close_pool = [[NSAutoreleasePool alloc] init];
      if (row.delete_gui) {
        s.gui->Uninitialize();
        delete s.gui;
        s.gui = nullptr;
      } else {
        s.gui->SetViewContainer(nullptr);
      }
      [close_pool release];
      EXPECT_FALSE(DeallocWatch::freed) << name << ": the view was freed inside its own entry";
      calls_at_close = g_host_calls.size();
    };
    // Events reach the view only while it is in the window.
    const auto send = [&](SEL method, NSEventType type, double x, double y, double dy = 0) {
      if (!closed) [v performSelector:method withObject:s.mouse(type, x, y, 1, 0, dy)];
    };
    if (row.site == kTimer) {
      run_loop_until([&] { return closed; });
    } else if (row.site == kDrag) {
      send(@selector(mouseDown:), NSLeftMouseDown, 375, 118);
      for (int i = 1; i <= 3; ++i) send(@selector(mouseDragged:), NSLeftMouseDragged, 375, 118 - 10 * i);
      send(@selector(mouseUp:), NSLeftMouseUp, 375, 88);
    } else if (row.site == kWheel) {
      send(@selector(scrollWheel:), NSScrollWheel, 375, 118, 1.0);
    } else {
      for (int press = 0; press < 2; ++press) {  // the first press only shows the program
        send(@selector(mouseDown:), NSLeftMouseDown, 644, 9);
        send(@selector(mouseUp:), NSLeftMouseUp, 644, 9);
      }
    }
    EXPECT_TRUE(closed) << name << ": the host call never came";
    EXPECT_TRUE(run_loop_past_view_ticks());  // the timer too calls the host no more
    // The entry let go of it on the way out: it was the last.
    EXPECT_TRUE(DeallocWatch::freed) << name << ": the view outlived its close";
    DeallocWatch::watched = nil;
    for (size_t i = calls_at_close; i < g_host_calls.size(); ++i)
      ADD_FAILURE() << name << ": " << g_host_calls[i] << " after the close";
    g_on_host_call = nullptr;
    EXPECT_EQ([[s.container_view subviews] count], 0u) << name;
    if (!row.delete_gui) {
      s.open();
      EXPECT_NE(s.view(), nil) << name << ": a view opens again";
    }
    [pool release];
  }
}

// The host acts inside a call that one of the GUI object's own entries makes
// to it: the container offered (its value reads, meter reads and the
// parameter list) and a parameter change (its value read). The rows come
// from the list of those entries and of the calls each makes. Whatever the
// host does there (takes the container away, uninitializes the object or
// deletes it), the entry comes back without using what went, calls the host
// no more, and no view is left in the container.
TEST(AaxGui, TheHostClosesInsideACallOfTheObjectsEntries) {
  struct Entry {
    const char* name;
    std::vector<std::pair<const char*, int>> calls;
  };
  const Entry entries[] = {
      {"SetViewContainer",
       {{"Value", 1}, {"Value", 10}, {"Meter", 1}, {"Meter", 2}, {"Count", 1}, {"Id", 1}, {"Value", 11}}},
      {"ParameterUpdated In", {{"Value", 1}}},
      {"ParameterUpdated GainL", {{"Value", 1}}},
  };
  const char* const actions[] = {"nothing", "container taken away", "uninitialized", "deleted"};
  int rows = 0;
  for (const Entry& entry : entries)
    for (const auto& [call, nth] : entry.calls)
      for (int action = 0; action < 4; ++action) {
        ++rows;
        const std::string name =
            std::string(entry.name) + ", " + call + " " + std::to_string(nth) + ", " + actions[action];
        NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
        Session s(true);
        ASSERT_TRUE(s.ok()) << name;
        const bool opening = std::string(entry.name) == "SetViewContainer";
        if (!opening) {
          s.open();
          ASSERT_NE(s.view(), nil) << name;
        }
        g_host_calls.clear();
        int seen = 0;
        size_t calls_at_close = 0;
        bool acted = false;
        g_on_host_call = [&](const std::string& what) {
          if (acted || what != call || ++seen != nth) return;
          acted = true;
          calls_at_close = g_host_calls.size();
          if (action == 0) return;
          NSAutoreleasePool* close_pool = [[NSAutoreleasePool alloc] init];
          if (action == 1) s.gui->SetViewContainer(nullptr);
          if (action >= 2) s.gui->Uninitialize();
          if (action == 3) {
            delete s.gui;
            s.gui = nullptr;
          }
          [close_pool release];
          calls_at_close = g_host_calls.size();
        };
        if (opening)
          s.open();
        else
          s.gui->ParameterUpdated(std::string(entry.name).substr(std::strlen("ParameterUpdated ")).c_str());
        g_on_host_call = nullptr;
        EXPECT_TRUE(acted) << name << ": the host call never came";
        if (action == 0) {
          EXPECT_NE(s.view(), nil) << name;
        } else {
          EXPECT_TRUE(run_loop_past_view_ticks());
          for (size_t i = calls_at_close; i < g_host_calls.size(); ++i)
            ADD_FAILURE() << name << ": " << g_host_calls[i] << " after the close";
          EXPECT_EQ([[s.container_view subviews] count], 0u) << name << ": a view stayed";
        }
        [pool release];
      }
  EXPECT_EQ(rows, 36);
}

// The host's floating-point environment is not the view's: a host in any
// rounding mode, with flush-to-zero and denormals-are-zero, or with every
// exception unmasked (inexact and denormal included) hands the view values
// and meters and runs its timer; the controls, the meters and every pixel
// of the panel surface come out as under round-to-nearest, nothing traps,
// and the host gets its environment back, control bits and flags.
TEST(AaxGui, ViewCallsGiveTheSameResultsInEveryHostEnvironment) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  Session s(true);
  ASSERT_TRUE(s.ok());
  s.host->set_tap(0, 0.37f);
  s.host->set_tap(1, 1.13f);
  s.open();
  View* v = s.view();
  ASSERT_NE(v, nil);
  const auto calls = [&](std::vector<uint32_t>& out) {
    for (int i = 0; i < 12; ++i)
      for (float f : {0.13f, 0.6161f, 0.37f}) [v setParameter:i:f];
    [v guiUpdateCallback:nil];
    append_view_state(v, out);
  };
  expect_same_in_every_host_fp_env(calls);
  [pool release];
}
