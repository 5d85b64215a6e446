// A small VST3 host for KD19-VST3.vst3: loads the module and runs its
// InitDll, takes the factory, makes a processor and an edit controller,
// creates the plug view and attaches it to a window of its own. It checks the
// view's size rules, compares the panel with the composed-panel golden image,
// sends a value from the controller to the panel, drags a knob and presses
// buttons with window messages and checks the controller's edit calls,
// resizes, removes and reattaches the view, and unloads and reloads the
// module. Then the ways hosts really treat a module: a removed view sized
// while another instance's panel has its window slot, the mouse capture
// taken away mid-drag, a file dropped on the panel, GDI and USER objects
// over many attachments, the process ended with a thread inside the panel's
// window procedure, and the module gone after unloading.
//   vst3_host_test <KD19-VST3.vst3 bundle folder> <golden panel as GdkPixdata>
//   vst3_host_test --close-race-child <DLL>   (views released by a worker while their thread runs)
//   vst3_host_test --close-in-call-child <case> <DLL>   (removed from inside an edit call)
//   vst3_host_test --entry-close-child <DLL>   (closed inside a call from each host entry)
//   vst3_host_test --exit-child <self|other> <KD19-VST3.vst3>   (the process-exit child)
//   vst3_host_test --dpi-child <dpi> <KD19-VST3.vst3> <golden>   (a view at that screen scale)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "factory_race.h"
#include "host_entries.h"
#include "vst3_vst.h"
#include "win_check.h"
#include "win_host_scenarios.h"
#include "win_pixels.h"

using namespace vst3;

namespace {

const char* dll_path = nullptr;
const char* golden_path = nullptr;

// The view's window class: the module's engine identifier and "-UI".
constexpr const char* view_class = "F01F4A97AFEF-UI";

struct Edit {
  char kind;  // 'b' begin, 'p' perform, 'e' end
  ParamID id;
  double value;
};

// The host's side of the controller's edits, recorded in order.
class Handler : public IComponentHandler {
public:
  std::vector<Edit> edits;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (uid_equal(iid, IComponentHandler::iid) || uid_equal(iid, FUnknown::iid)) {
      *obj = this;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
  tresult PLUGIN_API beginEdit(ParamID id) override {
    record('b', id, 0.0);
    gesture_opened();
    return kResultOk;
  }
  tresult PLUGIN_API performEdit(ParamID id, ParamValue v) override { return record('p', id, v); }
  tresult PLUGIN_API endEdit(ParamID id) override { return record('e', id, 0.0); }
  tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }

  int count(char kind, ParamID id) const {
    int n = 0;
    for (const Edit& e : edits) n += e.kind == kind && e.id == id;
    return n;
  }
  // The last value performed for a parameter, -1 when none was.
  double last(ParamID id) const {
    double v = -1.0;
    for (const Edit& e : edits)
      if (e.kind == 'p' && e.id == id) v = e.value;
    return v;
  }

private:
  tresult record(char kind, ParamID id, double v) {
    edits.push_back({kind, id, v});
    return kResultOk;
  }
};

struct Module {
  HMODULE dll = nullptr;
  IPluginFactory* factory = nullptr;

  template <class F>
  F entry(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
  }
  bool load() {
    dll = LoadLibraryA(dll_path);
    if (dll == nullptr) return false;
    auto init = entry<bool (*)()>("InitDll");
    auto get = entry<GetFactoryProc>("GetPluginFactory");
    if (init == nullptr || get == nullptr || !init()) return false;
    factory = get();
    return factory != nullptr;
  }
  // Class 0 is the processor, class 1 the edit controller.
  template <class I>
  I* create(int index) {
    PClassInfo info{};
    if (factory->getClassInfo(index, &info) != kResultOk) return nullptr;
    void* obj = nullptr;
    if (factory->createInstance(info.cid, I::iid.bytes, &obj) != kResultOk) return nullptr;
    return static_cast<I*>(obj);
  }
  void unload() {
    if (factory != nullptr) factory->release();
    factory = nullptr;
    if (dll != nullptr) {
      if (auto exit = entry<bool (*)()>("ExitDll")) exit();
      FreeLibrary(dll);
    }
    dll = nullptr;
  }
};

// One plug-in instance: processor and controller, initialised, with the
// recorder as the controller's component handler.
struct Instance {
  IComponent* processor = nullptr;
  IEditController* controller = nullptr;

  bool make(Module& m, Handler* handler) {
    processor = m.create<IComponent>(0);
    controller = m.create<IEditController>(1);
    if (processor == nullptr || controller == nullptr) return false;
    processor->initialize(nullptr);
    controller->initialize(nullptr);
    controller->setComponentHandler(handler);
    return true;
  }
  void destroy() {
    if (controller != nullptr) {
      controller->setComponentHandler(nullptr);
      controller->terminate();
      controller->release();
    }
    if (processor != nullptr) {
      processor->terminate();
      processor->release();
    }
    controller = nullptr;
    processor = nullptr;
  }
};

HWND view_window(HWND host) { return FindWindowExA(host, nullptr, view_class, nullptr); }

SIZE client_size(HWND hwnd) {
  RECT r = {};
  GetClientRect(hwnd, &r);
  return SIZE{r.right, r.bottom};
}

// A left-button drag in a window by window messages: press at (x, y), move
// `steps` times by (dx, dy) with the button held, release at the end.
void drag(HWND hwnd, int x, int y, int steps, int dx, int dy) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  keys[VK_LBUTTON] = 0x80;
  SetKeyboardState(keys);
  for (int step = 1; step <= steps; ++step)
    SendMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + dx * step, y + dy * step));
  keys[VK_LBUTTON] = 0;
  SetKeyboardState(keys);
  SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x + dx * steps, y + dy * steps));
}

void click(HWND hwnd, int x, int y) {
  SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// How many pixels of a square around (cx, cy) differ between two grabs.
int changed_around(const std::vector<unsigned>& a, const std::vector<unsigned>& b, int width, int cx, int cy,
                   int half) {
  int n = 0;
  for (int y = cy - half; y < cy + half; ++y)
    for (int x = cx - half; x < cx + half; ++x) n += a[size_t(y) * width + x] != b[size_t(y) * width + x];
  return n;
}

bool is_grey(unsigned p) { return ((p >> 16) & 255) == ((p >> 8) & 255) && (p & 255) == ((p >> 8) & 255); }

void factory_makes_both_classes() {
  Module m;
  CHECK(m.load());
  if (m.factory == nullptr) return;
  CHECK_EQ(m.factory->countClasses(), 2);
  PClassInfo processor{}, controller{};
  CHECK(m.factory->getClassInfo(0, &processor) == kResultOk);
  CHECK(m.factory->getClassInfo(1, &controller) == kResultOk);
  CHECK(std::strcmp(processor.category, "Audio Module Class") == 0);
  CHECK(std::strcmp(controller.category, "Component Controller Class") == 0);
  Handler handler;
  Instance in;
  CHECK(in.make(m, &handler));
  if (in.processor != nullptr) {
    TUID cid = {};
    in.processor->getControllerClassId(cid);
    CHECK(std::memcmp(cid, controller.cid, 16) == 0);
  }
  in.destroy();
  m.unload();
}

// A host and its in-process scanner each start a fresh load of the module
// and ask it for its factory from two threads at once, 250 times (and ask
// while the last reference goes on the other thread): one factory, whole,
// a reference for each request.
void factory_asked_from_two_threads_at_once() {
  HMODULE dll = nullptr;
  const std::string fault = factory_race::run(
      250,
      [&]() -> factory_race::GetFactory {
        dll = LoadLibraryA(dll_path);
        if (dll == nullptr) return nullptr;
        auto init = reinterpret_cast<bool (*)()>(reinterpret_cast<void*>(GetProcAddress(dll, "InitDll")));
        if (init == nullptr || !init()) return nullptr;
        return reinterpret_cast<factory_race::GetFactory>(
            reinterpret_cast<void*>(GetProcAddress(dll, "GetPluginFactory")));
      },
      [&] {
        if (auto exit = reinterpret_cast<bool (*)()>(reinterpret_cast<void*>(GetProcAddress(dll, "ExitDll")))) exit();
        FreeLibrary(dll);
      });
  if (!fault.empty()) std::printf("  %s\n", fault.c_str());
  CHECK(fault.empty());
}

// The panel's own start values, so that the composed-panel golden image applies.
void set_panel_start_values(IEditController* c) {
  const double start[9] = {64.0 / 99, 64.0 / 99, 0.3, 0.3, 0, 0, 0, 0, 64.0 / 99};
  for (ParamID tag = 0; tag < 9; ++tag) c->setParamNormalized(tag, start[tag]);
  c->setParamNormalized(11, 1.0);
}

void view_shows_the_panel_and_reports_edits() {
  Golden golden;
  CHECK(read_golden(golden_path, &golden));
  Module m;
  CHECK(m.load());
  if (m.factory == nullptr) return;
  Handler handler;
  Instance in;
  CHECK(in.make(m, &handler));
  if (in.controller == nullptr) return;
  IEditController* c = in.controller;
  set_panel_start_values(c);

  IPlugView* view = c->createView("editor");
  CHECK(view != nullptr);
  if (view == nullptr) return;
  CHECK(view->isPlatformTypeSupported("HWND") == kResultTrue);
  CHECK(view->isPlatformTypeSupported("NSView") == kInvalidArgument);
  CHECK(view->canResize() == kResultTrue);
  ViewRect size{};
  CHECK(view->getSize(&size) == kResultOk);
  CHECK(size.left == 0 && size.top == 0 && size.right == 702 && size.bottom == 364);
  ViewRect small{10, 20, 510, 320};
  CHECK(view->checkSizeConstraint(&small) == kResultOk);
  CHECK(small.left == 10 && small.top == 20 && small.right == 712 && small.bottom == 384);

  HWND host = make_host_window(800, 400);
  CHECK(view->attached(host, "NSView") != kResultOk);
  CHECK(view_window(host) == nullptr);
  CHECK(view->attached(host, "HWND") == kResultOk);
  HWND ed = view_window(host);
  CHECK(ed != nullptr && IsWindowVisible(ed));
  if (ed == nullptr) return;
  const int w = 702, h = 364;
  CHECK(client_size(ed).cx == w && client_size(ed).cy == h);
  pump_for(400);

  // The panel, 20 pixels in from the left, is the composed panel.
  std::vector<unsigned> img = grab_window(ed, w, h);
  int worst = 0;
  const int differing = panel_differences(img, w, 20, golden, &worst);
  if (differing != 0) std::printf("  %d panel pixels differ from the golden image, by up to %d\n", differing, worst);
  CHECK_EQ(differing, 0);

  // A drag on the left input-gain knob: begin, rising values, and a release
  // that ends the edits of every control tag and the effect.
  handler.edits.clear();
  const int kx = 20 + 375, ky = 18 + 100;
  const double before = c->getParamNormalized(2);
  drag(ed, kx, ky, 20, 0, -4);
  CHECK(c->getParamNormalized(2) > before + 0.1);
  CHECK_EQ(handler.count('b', 2), 1);
  CHECK(handler.count('p', 2) >= 5);
  std::vector<ParamID> ended;
  for (const Edit& e : handler.edits)
    if (e.kind == 'e') ended.push_back(e.id);
  CHECK(ended == (std::vector<ParamID>{0, 1, 2, 3, 4, 5, 6, 7, 8, 11}));
  CHECK(!handler.edits.empty() && handler.edits.front().kind == 'b');
  CHECK(std::fabs(handler.last(2) - c->getParamNormalized(2)) < 1e-6);
  pump_for(300);
  std::vector<unsigned> dragged = grab_window(ed, w, h);
  CHECK(changed_around(dragged, img, w, kx, ky, 40) > 50);

  // The effect button: begin, the new value performed, the controller set.
  handler.edits.clear();
  click(ed, 20 + 44, 18 + 100);
  CHECK_EQ(handler.count('b', 11), 1);
  CHECK(handler.last(11) == 0.0);
  CHECK(c->getParamNormalized(11) == 0.0);
  click(ed, 20 + 44, 18 + 100);
  CHECK(c->getParamNormalized(11) == 1.0);

  // A value set on the controller reaches the panel at the next tick.
  c->setParamNormalized(8, 0.0);
  pump_for(300);
  std::vector<unsigned> mode = grab_window(ed, w, h);
  CHECK(changed_around(mode, dragged, w, 20 + 600, 18 + 180, 30) > 20);

  // Program-up: the first press only shows the name, the second recalls
  // program 1 through the controller; program-down from 0 wraps to 5.
  handler.edits.clear();
  click(ed, 20 + 644, 9);
  CHECK_EQ(handler.count('p', 12), 0);
  click(ed, 20 + 644, 9);
  CHECK(std::fabs(c->getParamNormalized(12) - 1.0 / 5) < 1e-9);
  CHECK(std::fabs(c->getParamNormalized(4) - 0.39) < 1e-6);
  click(ed, 20 + 610, 9);
  CHECK(c->getParamNormalized(12) == 0.0);
  click(ed, 20 + 610, 9);
  CHECK(c->getParamNormalized(12) == 1.0);

  // The host's bypass greys the panel; off again, the colours return.
  const size_t probe = size_t(18 + 300) * w + 20 + 300;
  pump_for(200);
  const unsigned colour = grab_window(ed, w, h)[probe];
  c->setParamNormalized(97, 1.0);
  pump_for(300);
  const unsigned grey = grab_window(ed, w, h)[probe];
  CHECK(is_grey(grey) && grey != colour);
  c->setParamNormalized(97, 0.0);
  pump_for(300);
  CHECK_EQ(grab_window(ed, w, h)[probe], colour);

  // The host resizes the view: window and size follow, clamped to the
  // smallest panel, and the controller makes the next view at that size.
  ViewRect wide{0, 0, 1404, 546};
  CHECK(view->onSize(&wide) == kResultOk);
  CHECK(client_size(ed).cx == 1404 && client_size(ed).cy == 546);
  CHECK(view->getSize(&size) == kResultOk && size.right == 1404 && size.bottom == 546);
  pump_for(300);
  // Left of the panel (offset 205 at magnification 1.5): the dotted background.
  std::vector<unsigned> big = grab_window(ed, 800, 400);
  CHECK(is_grey(big[size_t(200) * 800 + 100]));
  // A second view starts at that size; a size the host gives it before
  // attaching is the size it opens with.
  if (IPlugView* second = c->createView("editor")) {
    CHECK(second->getSize(&size) == kResultOk && size.right == 1404 && size.bottom == 546);
    ViewRect early{0, 0, 1000, 400};
    CHECK(second->onSize(&early) == kResultOk);
    HWND host2 = make_host_window(800, 400);
    CHECK(second->attached(host2, "HWND") == kResultOk);
    HWND ed2 = view_window(host2);
    CHECK(ed2 != nullptr && client_size(ed2).cx == 1000 && client_size(ed2).cy == 400);
    second->removed();
    second->release();
    DestroyWindow(host2);
  }
  ViewRect tiny{0, 0, 300, 200};
  CHECK(view->onSize(&tiny) == kResultOk);
  CHECK(client_size(ed).cx == w && client_size(ed).cy == h);
  pump_for(300);
  std::vector<unsigned> back = grab_window(ed, w, h);

  // Removed: the window goes; values set meanwhile show after reattaching.
  CHECK(view->removed() == kResultOk);
  CHECK(!IsWindow(ed));
  c->setParamNormalized(4, 1.0);
  CHECK(view->attached(host, "HWND") == kResultOk);
  ed = view_window(host);
  CHECK(ed != nullptr);
  if (ed != nullptr) {
    pump_for(300);
    std::vector<unsigned> again = grab_window(ed, w, h);
    CHECK(changed_around(again, back, w, 20 + 500, 18 + 100, 40) > 50);
    CHECK(changed_around(again, back, w, kx, ky, 40) < 20);
  }

  // Released while attached: the window goes, and the controller no longer
  // reaches the view.
  view->release();
  CHECK(ed == nullptr || !IsWindow(ed));
  c->setParamNormalized(2, 0.5);
  pump_for(100);
  DestroyWindow(host);
  in.destroy();
  m.unload();
}

// A module with one instance whose view is attached to a host window of its own.
struct OpenView {
  Module m;
  Handler handler;
  Instance in;
  IPlugView* view = nullptr;
  HWND host = nullptr, ed = nullptr;

  // With `module`, an instance of that module loaded already (this one
  // then loads nothing and unloads nothing).
  bool open(Module* module = nullptr) {
    if ((module == nullptr && !m.load()) || !in.make(module != nullptr ? *module : m, &handler)) return false;
    view = in.controller->createView("editor");
    host = make_host_window(800, 400);
    if (view == nullptr || view->attached(host, "HWND") != kResultOk) return false;
    ed = view_window(host);
    return ed != nullptr;
  }
  void close() {
    if (view != nullptr) {
      view->removed();
      view->release();
    }
    view = nullptr;
    in.destroy();
    m.unload();
    if (host != nullptr) DestroyWindow(host);
    host = ed = nullptr;
  }
};

// Unloaded after its panel painted, the module leaves the process (nothing
// may keep a reference on it), and loads again.
void module_reloads() {
  for (int round = 0; round < 2; ++round) {
    OpenView v;
    CHECK(v.open());
    pump_for(300);
    // Painted: the resize grip's corner dot of the background.
    if (v.ed != nullptr) CHECK_EQ(grab_window(v.ed, 702, 364)[size_t(362) * 702 + 700], 0xC58E00u);
    const HMODULE image = v.m.dll;
    v.close();
    CHECK(image != nullptr && module_goes(image));
    CHECK(GetModuleHandleA("KD19-VST3.vst3") == nullptr);
  }
}

// A second user of the loaded module (an in-process rescan) loads it again,
// runs InitDll and ExitDll and frees it while the first user's panel is
// open: the panel stays alive and follows the controller, a view opened
// afterwards shows the panel, and the module leaves the process with the
// first user's last ExitDll.
void a_second_module_user_leaves_the_panel_alone() {
  OpenView v;
  CHECK(v.open());
  if (v.ed == nullptr) return;
  pump_for(300);
  HMODULE again = LoadLibraryA(dll_path);
  CHECK(again == v.m.dll);
  auto init = reinterpret_cast<bool (*)()>(reinterpret_cast<void*>(GetProcAddress(again, "InitDll")));
  auto exit = reinterpret_cast<bool (*)()>(reinterpret_cast<void*>(GetProcAddress(again, "ExitDll")));
  CHECK(init != nullptr && exit != nullptr);
  if (init == nullptr || exit == nullptr) return;
  CHECK(init());
  CHECK(exit());
  FreeLibrary(again);

  const std::vector<unsigned> before = grab_window(v.ed, 702, 364);
  v.in.controller->setParamNormalized(4, 1.0);
  pump_for(300);
  CHECK(IsWindow(v.ed) && IsWindowVisible(v.ed));
  CHECK(changed_around(grab_window(v.ed, 702, 364), before, 702, 20 + 500, 18 + 100, 40) > 50);
  v.view->removed();
  v.view->release();
  v.view = v.in.controller->createView("editor");
  CHECK(v.view != nullptr && v.view->attached(v.host, "HWND") == kResultOk);
  v.ed = view_window(v.host);
  CHECK(v.ed != nullptr);
  pump_for(300);
  if (v.ed != nullptr) CHECK_EQ(grab_window(v.ed, 702, 364)[size_t(362) * 702 + 700], 0xC58E00u);
  const HMODULE image = v.m.dll;
  v.close();
  CHECK(module_goes(image));
}

// A view that one instance's host removed is sized afterwards, while a
// second instance's panel has taken the freed window slot: the second panel
// keeps its size and picture, and the first view opens at the new size when
// it is attached again.
void a_removed_view_sized_leaves_other_panels_alone() {
  Module m;
  CHECK(m.load());
  if (m.factory == nullptr) return;
  Handler handler;
  Instance first, second;
  CHECK(first.make(m, &handler) && second.make(m, &handler));
  if (first.controller == nullptr || second.controller == nullptr) return;
  IPlugView* view1 = first.controller->createView("editor");
  IPlugView* view2 = second.controller->createView("editor");
  CHECK(view1 != nullptr && view2 != nullptr);
  if (view1 == nullptr || view2 == nullptr) return;
  HWND host1 = make_host_window(800, 400), host2 = make_host_window(800, 400);
  CHECK(view1->attached(host1, "HWND") == kResultOk);
  pump_for(100);
  CHECK(view1->removed() == kResultOk);
  CHECK(view2->attached(host2, "HWND") == kResultOk);
  HWND ed2 = view_window(host2);
  CHECK(ed2 != nullptr);
  if (ed2 == nullptr) return;
  pump_for(300);
  const std::vector<unsigned> before = grab_window(ed2, 702, 364);
  ViewRect big{0, 0, 1200, 600};
  CHECK(view1->onSize(&big) == kResultOk);
  pump_for(300);
  CHECK(client_size(ed2).cx == 702 && client_size(ed2).cy == 364);
  CHECK(grab_window(ed2, 702, 364) == before);
  CHECK(view1->attached(host1, "HWND") == kResultOk);
  HWND ed1 = view_window(host1);
  CHECK(ed1 != nullptr && client_size(ed1).cx == 1200 && client_size(ed1).cy == 600);
  view1->removed();
  view2->removed();
  view1->release();
  view2->release();
  first.destroy();
  second.destroy();
  DestroyWindow(host1);
  DestroyWindow(host2);
  m.unload();
}

// Another window takes the mouse capture while a knob is held: the knob's
// edit ends there, and a later drag of another knob moves only that one.
void capture_lost_mid_drag_ends_the_edit() {
  OpenView v;
  CHECK(v.open());
  HWND other = make_host_window(100, 100);
  if (v.ed != nullptr) {
    IEditController* c = v.in.controller;
    pump_for(100);
    v.handler.edits.clear();
    SendMessageA(v.ed, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20 + 375, 18 + 100));
    SetCapture(other);
    CHECK(GetCapture() == other);
    CHECK_EQ(v.handler.count('b', 2), 1);
    CHECK_EQ(v.handler.count('e', 2), 1);
    ReleaseCapture();
    const double gain = c->getParamNormalized(2), threshold = c->getParamNormalized(4);
    drag(v.ed, 20 + 500, 18 + 100, 10, 0, -4);
    CHECK(c->getParamNormalized(4) > threshold + 0.05);
    CHECK(c->getParamNormalized(2) == gain);
    CHECK_EQ(v.handler.count('b', 2), 1);
  }
  v.close();
  DestroyWindow(other);
}

// A file dropped on the panel, and GDI and USER objects over 40
// attachments and removals.
void drops_and_gui_objects() {
  Module m;
  CHECK(m.load());
  if (m.factory == nullptr) return;
  Handler handler;
  Instance in;
  CHECK(in.make(m, &handler));
  IPlugView* view = in.controller != nullptr ? in.controller->createView("editor") : nullptr;
  CHECK(view != nullptr);
  if (view == nullptr) return;
  HWND host = make_host_window(800, 400);
  check_drops_and_gui_objects_over_openings(
      m.dll,
      [&] {
        CHECK(view->attached(host, "HWND") == kResultOk);
        return view_window(host);
      },
      [&] { view->removed(); }, pump_for);
  view->release();
  in.destroy();
  m.unload();
  DestroyWindow(host);
}

// At the screen's scale d (the child's dpi / 96) a new view asks for the
// smallest panel of that scale, however small the size the controller
// stored, and shows the whole panel magnified by d in the middle: the
// panel's pixels are the golden image's under the magnification.
int view_at_screen_scale(int dpi) {
  SetProcessDPIAware();
  const float d = dpi / 96.0f;
  const int w = static_cast<int>(702 * d + 0.5f), h = static_cast<int>(364 * d + 0.5f);
  Golden golden;
  CHECK(read_golden(golden_path, &golden));
  OpenView v;
  CHECK(v.m.load() && v.in.make(v.m, &v.handler));
  if (v.in.controller == nullptr) return win_check_failures();
  set_panel_start_values(v.in.controller);
  v.view = v.in.controller->createView("editor");
  CHECK(v.view != nullptr);
  if (v.view == nullptr) return win_check_failures();
  ViewRect size{};
  CHECK(v.view->getSize(&size) == kResultOk);
  if (size.right != w || size.bottom != h)
    std::printf("  %d dpi: the view asks for %d x %d, not %d x %d\n", dpi, size.right, size.bottom, w, h);
  CHECK(size.left == 0 && size.top == 0 && size.right == w && size.bottom == h);
  v.host = make_host_window(w + 40, h + 40);
  CHECK(v.view->attached(v.host, "HWND") == kResultOk);
  v.ed = view_window(v.host);
  CHECK(v.ed != nullptr);
  if (v.ed != nullptr) check_panel_at_screen_scale(v.ed, dpi, golden);
  v.close();
  return win_check_failures();
}

void views_at_screen_scales() { check_at_screen_scales(std::string("\"") + dll_path + "\" \"" + golden_path + "\""); }

// The child of the close race: 320 views, each removed and released by a
// worker while this thread runs the panel's timer and paints it, with the
// meters moving (set by this thread, as the controller's own thread); every
// eighth round this thread turns a knob first and holds in the edit's first
// callback (CloseRace). 0 when every panel went, no edit came from a
// released view and nothing crashed.
// The controller outlives its view there: the end of an edit a released
// view's panel began is due, not late.
class RaceHandler : public Handler {
public:
  void* view = nullptr;  // the view whose panel makes the edits now

  tresult PLUGIN_API beginEdit(ParamID id) override {
    open.insert(id);
    close_race().host_called(view, true);
    return kResultOk;
  }
  tresult PLUGIN_API performEdit(ParamID, ParamValue) override {
    close_race().host_called(view, false);
    return kResultOk;
  }
  tresult PLUGIN_API endEdit(ParamID id) override {
    close_race().host_called(open.erase(id) != 0 ? nullptr : view, false);
    return kResultOk;
  }

private:
  std::set<ParamID> open;  // the panel's thread only
};

int close_race_child() {
  crash_ends_the_process();
  Module m;
  if (!m.load() || !poison_frees(m.dll)) return 2;
  HWND host = make_host_window(800, 400);
  CloseRace& race = close_race();
  race.watch(m.dll);
  RaceHandler handler;
  Instance in;
  IPlugView* view = nullptr;
  const int stayed = close_while_the_owner_runs(
      320,
      [&]() -> HWND {
        in.destroy();
        race.phase = 0;
        race.closed = nullptr;
        if (!in.make(m, &handler)) return nullptr;
        view = in.controller->createView("editor");
        handler.view = view;
        if (view == nullptr || view->attached(host, "HWND") != kResultOk) return nullptr;
        return view_window(host);
      },
      [&](HWND panel, int round, int step) {
        // Loud and quiet in turn: the meters swing at every tick.
        const double level = (step / 8) % 2 ? 0.9 : 0.1;
        in.controller->setParamNormalized(9, level);
        in.controller->setParamNormalized(10, 1.0 - level);
        if (round % 8 != 0 || step != 0) return;
        POINT knob = {20 + 375, 18 + 100};
        ClientToScreen(panel, &knob);
        SetCursorPos(knob.x, knob.y);
        race.hold = true;
        SendMessageA(panel, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(knob.x, knob.y));
      },
      [&](DWORD deadline) {
        while (static_cast<LONG>(GetTickCount() - deadline) < 0) Sleep(1);
        race.phase = 1;
        view->removed();
        race.editor_closed = true;
        view->release();
        race.closed = view;
        race.phase = 2;
      },
      POINT{20 + 375, 18 + 100});
  in.destroy();
  DestroyWindow(host);
  m.unload();
  if (race.late != 0) std::printf("  %d edits from released views\n", race.late.load());
  if (race.entered != 0) std::printf("  %d callbacks began after the removal\n", race.entered.load());
  return stayed + (race.late != 0 ? 100 : 0) + (race.entered != 0 ? 1000 : 0);
}

// A host removes and releases the view on a worker while the window's own
// thread keeps painting and ticking.
void removed_and_released_by_a_worker_while_the_panel_runs() {
  const long code = run_self(std::string("--close-race-child \"") + dll_path + "\"", 400000);
  if (code != 0) std::printf("  the child ended with %ld (-1: it hung)\n", code);
  CHECK_EQ(code, 0);
}

// The child of the close-in-call test, case `row`: the host removes and
// releases the view (and terminates and releases the controller and the
// component) from inside one of the edit calls of a wheel notch over the
// left input-gain knob. 0 when no call reached the host after that and the
// panel's window went; crashes on a use of the freed view or controller.
class InCallHandler : public Handler {
public:
  tresult PLUGIN_API beginEdit(ParamID id) override { return called('b', id); }
  tresult PLUGIN_API performEdit(ParamID id, ParamValue) override { return called('p', id); }
  tresult PLUGIN_API endEdit(ParamID id) override { return called('e', id); }
  tresult PLUGIN_API restartComponent(int32) override { return called('r', -1); }

private:
  tresult called(char kind, long id) {
    close_in_call().host_called(kind, id < 0 ? nullptr : std::to_string(id).c_str());
    return kResultOk;
  }
};

Instance in_call_instance;
IPlugView* in_call_view = nullptr;

// Host behaviour 'o': a second instance whose view the host sizes and whose
// value it reads, and a third whose view a thread of the host removes and
// releases (their handlers report nothing to the case).
Module in_call_module;
OpenView in_call_second, in_call_third;
// Only the thread that closes the third view uses it.
IPlugView* third_view = nullptr;

const char* const vst3_host_behaviours = "ou";

int close_in_call_child(int row) {
  crash_ends_the_process();
  Module& m = in_call_module;
  if (!m.load() || !fault_on_freed_memory(m.dll)) return 2;
  const HMODULE dll = m.dll;
  CloseInCall& host = close_in_call();
  host.row = close_in_call_cases(false, "", vst3_host_behaviours).at(static_cast<size_t>(row));
  host.close = [](bool delete_effect) {
    in_call_view->removed();
    close_in_call().editor_closed = true;
    in_call_view->release();
    in_call_view = nullptr;
    if (delete_effect) in_call_instance.destroy();
    if (close_in_call().row.host == 'u') in_call_module.unload();
  };
  if (host.row.host == 'o') {
    if (!in_call_second.open(&m) || !in_call_third.open(&m)) return 2;
    third_view = in_call_third.view;
    in_call_third.view = nullptr;
    host.third_panel = in_call_third.ed;
    host.ask_other = [] {
      ViewRect size{};
      in_call_second.view->getSize(&size);
      in_call_second.in.controller->getParamNormalized(0);
    };
    host.close_third = [] {
      third_view->removed();
      third_view->release();
    };
  }
  InCallHandler handler;
  if (!in_call_instance.make(m, &handler)) return 2;
  in_call_view = in_call_instance.controller->createView("editor");
  int result = run_close_in_call(
      [](HWND window) {
        if (in_call_view == nullptr || in_call_view->attached(window, "HWND") != kResultOk) return HWND(nullptr);
        return view_window(window);
      },
      [] {
        if (close_in_call().row.host != 'u') in_call_instance.destroy();
      });
  in_call_second.close();
  in_call_third.close();
  // Unloaded by the host in the call, the module leaves once its windows went.
  if (host.row.host == 'u' && !module_goes(dll)) result += 160;
  m.unload();
  return result;
}

// The host removes and releases the view, and maybe deletes the plug-in,
// on the panel's own thread from inside an edit call the panel's input
// makes.
void removed_from_inside_an_edit_call() {
  check_close_in_call_cases("--close-in-call-child", std::string("\"") + dll_path + "\"", false, "",
                            vst3_host_behaviours);
}

// The child of the entry-close test: every entry of the plug view and of
// the edit controller (rows from the interfaces' own lists), called with a
// view open, × what the host does inside the first call the plug-in makes
// to it from there (a message its window gets, an edit, a restart request)
// × whether its own thread or a worker it waits for does it. Freed memory
// faults. 0 when every row returned, no call reached the host from the
// closed objects, and no panel window was left.
namespace entry_close {
Module m;
struct Row {
  vst3entries::Entry entry;
  bool everything;  // the view, the controller and the processor; else the view
  bool worker;
};
Instance in;
IPlugView* view = nullptr;
HWND host = nullptr;
bool armed = false, acted = false, closed = false, everything = false, worker = false;
int late = 0;

void close_now() {
  if (view != nullptr) {
    view->removed();
    view->release();
    view = nullptr;
  }
  if (everything) in.destroy();
}

void host_called() {
  if (closed) ++late;
  if (!armed || acted) return;
  acted = true;
  if (worker) {
    HANDLE t = CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { return close_now(), 0; }, nullptr, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
  } else {
    close_now();
  }
  closed = everything;  // a closed view alone calls nothing of the host itself
}

class EntryHandler : public Handler {
public:
  tresult PLUGIN_API beginEdit(ParamID) override { return host_called(), kResultOk; }
  tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return host_called(), kResultOk; }
  tresult PLUGIN_API endEdit(ParamID) override { return host_called(), kResultOk; }
  tresult PLUGIN_API restartComponent(int32) override { return host_called(), kResultOk; }
};
EntryHandler handler;

// The host's window: a child window made in it tells it so, inside the
// panel's opening.
LRESULT CALLBACK host_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PARENTNOTIFY && LOWORD(wp) == WM_CREATE) host_called();
  return DefWindowProcA(hwnd, msg, wp, lp);
}

HWND make_window() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = host_proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "kd19-entry-host";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "kd19-entry-host", "host", WS_POPUP | WS_VISIBLE, 0, 0, 800, 400, nullptr, nullptr,
                         wc.hInstance, nullptr);
}

// The state the controller is handed differs from its values, so that its
// next value asks the host to read them again (a call to the host).
class StateStream : public IBStream {
public:
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override { return *obj = nullptr, kNoInterface; }
  uint32 PLUGIN_API addRef() override { return 2; }
  uint32 PLUGIN_API release() override { return 1; }
  tresult PLUGIN_API read(void* buffer, int32 n, int32* got) override {
    const float v[13] = {0.3f, 0.7f, 0.45f, 0.55f, 0.37f, 0.61f, 0.2f, 0.8f, 0.9f, 0.4f, 0.6f, 1.0f, 0.0f};
    const int32 k = at + n <= 52 ? n : 0;
    std::memcpy(buffer, reinterpret_cast<const char*>(v) + at, static_cast<size_t>(k));
    at += k;
    if (got != nullptr) *got = k;
    return kResultOk;
  }
  tresult PLUGIN_API write(void*, int32, int32*) override { return kResultFalse; }
  tresult PLUGIN_API seek(int64 pos, int32, int64* result) override {
    at = static_cast<int32>(pos);
    if (result != nullptr) *result = at;
    return kResultOk;
  }
  tresult PLUGIN_API tell(int64* pos) override { return *pos = at, kResultOk; }

private:
  int32 at = 0;
};

// Arguments as a host passes them: the view attached to the host's window,
// a program and values set on the controller.
bool host_args(void* p, const std::string& key) {
  if (key == "FUnknown::release" || key == "FUnknown::addRef") {
    static_cast<FUnknown*>(p)->addRef();
    static_cast<FUnknown*>(p)->release();
    return true;
  }
  if (key == "IPlugView::attached") {
    static_cast<IPlugView*>(p)->removed();
    if (!acted) static_cast<IPlugView*>(p)->attached(host, "HWND");
    return true;
  }
  if (key == "IPlugView::onSize") {
    ViewRect r{0, 0, 900, 500};
    static_cast<IPlugView*>(p)->onSize(&r);
    return true;
  }
  if (key == "IEditController::setParamNormalized") {
    static_cast<IEditController*>(p)->setParamNormalized(4, 0.25);
    if (!closed) static_cast<IEditController*>(p)->setParamNormalized(12, 0.6);  // nothing on what it closed
    return true;
  }
  if (key == "IEditController::setComponentState") {
    StateStream state;
    static_cast<IEditController*>(p)->setComponentState(&state);
    return true;
  }
  return key == "IPluginBase::terminate" || key == "IPluginBase::initialize";  // the host's own, not in a row
}

int child() {
  crash_ends_the_process();
  if (!m.load() || !fault_on_freed_memory(m.dll)) return 2;
  host = make_window();
  // The rows: the view's entries and the controller's.
  std::vector<std::string> keys;
  {
    if (!in.make(m, &handler)) return 2;
    IPlugView* v = in.controller->createView("editor");
    for (FUnknown* object : {static_cast<FUnknown*>(v), static_cast<FUnknown*>(in.controller)})
      for (auto& [entry, iface] : vst3entries::entries_of(object)) keys.push_back(entry.key());
    v->release();
    in.destroy();
  }
  int rows = 0, acted_rows = 0, failures = 0;
  for (size_t k = 0; k < keys.size(); ++k) {
    for (int how = 0; how < 4; ++how) {
      everything = how >= 2;
      worker = how % 2 == 1;
      armed = acted = closed = false;
      late = 0;
      if (!in.make(m, &handler)) return 2;
      view = in.controller->createView("editor");
      if (view == nullptr || view->attached(host, "HWND") != kResultOk) return 2;
      StateStream state;
      in.controller->setComponentState(&state);
      pump_for(20);
      const bool view_row = k < keys.size() && keys[k].rfind("IPlugView::", 0) == 0;
      FUnknown* object = view_row ? static_cast<FUnknown*>(view) : static_cast<FUnknown*>(in.controller);
      // The host's reference is the one it lets go inside.
      for (auto& [entry, iface] : vst3entries::entries_of(object)) {
        if (entry.key() != keys[k]) continue;
        std::printf("  %s, the host closes %s%s\n", keys[k].c_str(), everything ? "everything" : "the view",
                    worker ? " on a worker" : "");
        std::fflush(stdout);
        armed = true;
        entry.call(iface, host_args);
        armed = false;
      }
      pump_for(20);
      ++rows;
      acted_rows += acted;
      const bool panel_left = acted && view_window(host) != nullptr;
      if (late != 0 || panel_left) {
        std::printf("  FAILED: %d calls after the close%s\n", late, panel_left ? ", the panel stayed" : "");
        ++failures;
      }
      close_now();
      everything = true;
      close_now();
      pump_for(10);
    }
  }
  std::printf("  %d rows, %d with the host closing inside a call\n", rows, acted_rows);
  DestroyWindow(host);
  m.unload();
  return failures != 0 ? 1 : acted_rows == 0 ? 3 : 0;
}
}  // namespace entry_close

// A host closes the view, or the whole plug-in, inside a call the plug-in
// makes to it from inside any of the view's or the controller's entries.
void closed_inside_a_call_from_each_entry() {
  const long code = run_self(std::string("--entry-close-child \"") + dll_path + "\"", 400000);
  if (code != 0) std::printf("  the child ended with %ld (-1: it hung, 98: it crashed)\n", code);
  CHECK_EQ(code, 0);
}

// The child of the process-exit test: attaches a view and presses a knob,
// which opens an edit with the window procedure on the stack.
void open_and_press_a_knob() {
  static OpenView v;
  if (!v.open()) return;
  pump_for(200);
  SendMessageA(v.ed, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20 + 375, 18 + 100));
}

void process_exit_with_an_open_panel() { process_exits_with_a_thread_in_the_window_procedure(dll_path); }

// The child of the thread-end test: a thread that attached a view ends with
// its panel open, and while the module, for that thread's end, is about to
// let the panel's window go (its IsWindow, through the module's import, is
// held there for a while), the host's ExitDll comes on this thread. Freed
// memory is poisoned: an engine deleted under the ending thread crashes it
// (98). 0 when both came back.
namespace thread_end {
using IsWindowProc = BOOL(WINAPI*)(HWND);
IsWindowProc original = nullptr;
std::atomic<DWORD> ending{0};  // the thread whose end is to be held
std::atomic<DWORD> held{0};    // and that thread once held
HANDLE inside = nullptr, exit_done = nullptr;
Module m;
Handler handler;
Instance in;

// The loader swallows a crash inside a module's thread notification: a
// crash of the held thread is seen first here.
LONG WINAPI crash_of_the_held_thread(EXCEPTION_POINTERS* e) {
  if (GetCurrentThreadId() == held.load() && e->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION)
    ExitProcess(98);
  return EXCEPTION_CONTINUE_SEARCH;
}

BOOL WINAPI is_window(HWND hwnd) {
  if (GetCurrentThreadId() == ending.load() && ending.exchange(0) != 0) {
    held = GetCurrentThreadId();
    SetEvent(inside);
    WaitForSingleObject(exit_done, 2000);
  }
  return original(hwnd);
}

DWORD WINAPI open_and_end(LPVOID) {
  IPlugView* view = in.controller->createView("editor");
  HWND host = make_host_window(800, 400);
  if (view == nullptr || view->attached(host, "HWND") != kResultOk || view_window(host) == nullptr) return 1;
  pump_for(100);
  ending = GetCurrentThreadId();
  return 0;
}
}  // namespace thread_end

int thread_end_child() {
  using namespace thread_end;
  crash_ends_the_process();
  AddVectoredExceptionHandler(1, crash_of_the_held_thread);
  if (!m.load() || !poison_frees(m.dll) || !in.make(m, &handler)) return 2;
  original =
      reinterpret_cast<IsWindowProc>(hook_import(m.dll, "user32.dll", "IsWindow", reinterpret_cast<void*>(is_window)));
  if (original == nullptr) return 2;
  // Looked up before the thread ends: that takes the loader lock, which the
  // ending thread holds.
  const auto exit_dll = m.entry<bool (*)()>("ExitDll");
  inside = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  exit_done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, open_and_end, nullptr, 0, nullptr);
  if (thread == nullptr) return 2;
  HANDLE both[2] = {inside, thread};
  // The thread's end reaches the module's window first (else it failed).
  if (WaitForMultipleObjects(2, both, FALSE, 30000) != WAIT_OBJECT_0) return 3;
  exit_dll();
  SetEvent(exit_done);
  WaitForSingleObject(thread, 30000);
  return 0;
}

// A host's ExitDll on one thread while another thread that had a panel open
// ends: the module's engine is not deleted under the ending thread.
void exit_dll_while_a_panel_thread_ends() {
  const long code = run_self(std::string("--thread-end-child \"") + dll_path + "\"", 90000);
  if (code != 0) std::printf("  the child ended with %ld (-1: it hung, 98: it crashed)\n", code);
  CHECK_EQ(code, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--exit-child") == 0) {
    dll_path = argv[3];
    return exit_child(argv[2], open_and_press_a_knob);
  }
  if (argc == 5 && std::strcmp(argv[1], "--dpi-child") == 0) {
    dll_path = argv[3];
    golden_path = argv[4];
    return view_at_screen_scale(std::atoi(argv[2]));
  }
  if (argc == 4 && std::strcmp(argv[1], "--close-in-call-child") == 0) {
    dll_path = argv[3];
    return close_in_call_child(std::atoi(argv[2]));
  }
  if (argc == 3 && std::strcmp(argv[1], "--thread-end-child") == 0) {
    dll_path = argv[2];
    return thread_end_child();
  }
  if (argc == 3 && std::strcmp(argv[1], "--entry-close-child") == 0) {
    dll_path = argv[2];
    return entry_close::child();
  }
  if (argc == 3 && std::strcmp(argv[1], "--close-race-child") == 0) {
    dll_path = argv[2];
    return close_race_child();
  }
  if (argc < 3) {
    std::printf("usage: vst3_host_test <KD19-VST3.vst3> <golden panel>\n");
    return 2;
  }
  // A host looks first for a bundle folder and loads the DLL for its
  // architecture inside it, named as the bundle.
  const DWORD attributes = GetFileAttributesA(argv[1]);
  const bool bundle = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!bundle) std::printf("%s is not a bundle folder\n", argv[1]);
  CHECK(bundle);
  const char* name = argv[1];
  for (const char* p = argv[1]; *p != 0; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  const std::string binary = std::string(argv[1]) + "\\Contents\\x86_64-win\\" + name;
  dll_path = binary.c_str();
  golden_path = argv[2];
  RUN(factory_makes_both_classes);
  RUN(factory_asked_from_two_threads_at_once);
  RUN(view_shows_the_panel_and_reports_edits);
  RUN(views_at_screen_scales);
  RUN(module_reloads);
  RUN(a_second_module_user_leaves_the_panel_alone);
  RUN(a_removed_view_sized_leaves_other_panels_alone);
  RUN(capture_lost_mid_drag_ends_the_edit);
  RUN(drops_and_gui_objects);
  RUN(removed_and_released_by_a_worker_while_the_panel_runs);
  RUN(removed_from_inside_an_edit_call);
  RUN(closed_inside_a_call_from_each_entry);
  RUN(process_exit_with_an_open_panel);
  RUN(exit_dll_while_a_panel_thread_ends);
  std::printf("%d failure(s)\n", win_check_failures());
  return win_check_failures() == 0 ? 0 : 1;
}
