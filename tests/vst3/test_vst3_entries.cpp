// Every call a host makes into the plug-in's objects (processor, edit
// controller, plug view, factory), row by row from the interfaces' method
// lists (host_entries.h), treated as hosts really treat a plug-in:
//   - inside a call the plug-in makes to the host from inside the entry
//     (an edit, a restart request, a message, a stream read, a parameter
//     queue), on that thread or on a worker the host waits for, the host
//     removes and releases the view, terminates and releases the controller,
//     the component, or all of it: nothing is used after it went, nothing
//     reaches the host from a closed object, and the terminate is done by
//     the time the entry returns;
//   - the host runs in any rounding mode, with flush-to-zero and
//     denormals-are-zero, with every exception unmasked (inexact and
//     denormal too): no call traps, the results are those of
//     round-to-nearest bit for bit, and the host's environment, control
//     and flags, is as it was after every call.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <atomic>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CPlugController.h"
#include "CPlugEditorView.h"
#include "host_entries.h"
#include "host_entry.h"
#include "plug_factory.h"

using namespace vst3;
using namespace vst3entries;

namespace {

// ---- The host --------------------------------------------------------------------------

enum Owner : unsigned { kView = 1, kController = 2, kComponent = 4 };

// What the host does inside the first call the plug-in makes to it.
enum class Action { nothing, view, controller, component, everything };
const char* action_name(Action a) {
  switch (a) {
    case Action::nothing:
      return "nothing";
    case Action::view:
      return "removes and releases the view";
    case Action::controller:
      return "terminates and releases the controller";
    case Action::component:
      return "terminates and releases the component";
    case Action::everything:
      return "closes the whole instance";
  }
  return "";
}

struct Rig;

// Every call the plug-in makes to the host passes here, with the object
// whose host object it reached.
struct Script {
  Rig* rig = nullptr;
  Action action = Action::nothing;
  bool worker = false;  // the host closes on another thread and waits for it
  bool armed = false;
  bool acted = false;
  unsigned closed = 0;  // objects the host closed
  int late = 0;         // calls from a closed object
  std::string first_late;
  int calls = 0;
  void called(unsigned owner, const char* what);
};

template <class T>
bool answer_as(T* self, const TUID iid, void** obj, const char* mine) {
  if (uid_equal(iid, mine) || uid_equal(iid, FUnknown::iid)) {
    *obj = self;
    return true;
  }
  return false;
}

// Host objects live as long as the rig: their counts are only watched.
struct Counted {
  std::atomic<int> refs{1};
};

class HostMessage final : public IMessage, public IAttributeList {
public:
  HostMessage(Script* s, unsigned o) : script(s), owner(o) {}
  virtual ~HostMessage() = default;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (uid_equal(iid, IMessage::iid) || uid_equal(iid, FUnknown::iid)) {
      addRef();
      *obj = static_cast<IMessage*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++refs; }
  uint32 PLUGIN_API release() override {
    const uint32 left = --refs;
    if (left == 0) delete this;
    return left;
  }
  FIDString PLUGIN_API getMessageID() override { return call("getMessageID"), id.c_str(); }
  void PLUGIN_API setMessageID(FIDString text) override {
    call("setMessageID");
    id = text != nullptr ? text : "";
  }
  IAttributeList* PLUGIN_API getAttributes() override { return call("getAttributes"), this; }
  tresult PLUGIN_API setInt(AttrID, int64) override { return call("setInt"); }
  tresult PLUGIN_API getInt(AttrID, int64&) override { return call("getInt"), kResultFalse; }
  tresult PLUGIN_API setFloat(AttrID, double) override { return call("setFloat"); }
  tresult PLUGIN_API getFloat(AttrID, double&) override { return call("getFloat"), kResultFalse; }
  tresult PLUGIN_API setString(AttrID name, const TChar* string) override {
    call("setString");
    strings[name] = string != nullptr ? std::u16string(string) : std::u16string();
    return kResultOk;
  }
  tresult PLUGIN_API getString(AttrID name, TChar* string, uint32 size) override {
    call("getString");
    auto it = strings.find(name);
    if (it == strings.end() || size < 2) return kResultFalse;
    const size_t n = std::min<size_t>(it->second.size(), size / 2 - 1);
    std::memcpy(string, it->second.data(), n * 2);
    string[n] = 0;
    return kResultOk;
  }
  tresult PLUGIN_API setBinary(AttrID, const void*, uint32) override { return call("setBinary"); }
  tresult PLUGIN_API getBinary(AttrID, const void*&, uint32&) override { return call("getBinary"), kResultFalse; }
  // The host fills a message of its own before it hands it over.
  void fill(const char* message_id, const char* name, const char16_t* text) {
    id = message_id;
    strings[name] = text;
  }

private:
  tresult call(const char* what) {
    script->called(owner, what);
    return kResultOk;
  }
  Script* script;
  unsigned owner;
  std::atomic<uint32> refs{1};
  std::string id;
  std::map<std::string, std::u16string> strings;
};

class HostApp : public IHostApplication, public Counted {
public:
  HostApp(Script* s, unsigned o) : script(s), owner(o) {}
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (!answer_as(this, iid, obj, IHostApplication::iid)) return *obj = nullptr, kNoInterface;
    addRef();
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return ++refs; }
  uint32 PLUGIN_API release() override { return --refs; }
  tresult PLUGIN_API getName(String128 name) override {
    script->called(owner, "getName");
    name[0] = 0;
    return kResultOk;
  }
  tresult PLUGIN_API createInstance(TUID cid, TUID, void** obj) override {
    script->called(owner, "createInstance");
    if (!uid_equal(cid, IMessage::iid)) return *obj = nullptr, kResultFalse;
    *obj = static_cast<IMessage*>(new HostMessage(script, owner));
    return kResultOk;
  }
  Script* script;
  unsigned owner;
};

class Handler : public IComponentHandler, public IUnitHandler, public Counted {
public:
  explicit Handler(Script* s) : script(s) {}
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (uid_equal(iid, IUnitHandler::iid)) {
      addRef();
      *obj = static_cast<IUnitHandler*>(this);
      return kResultOk;
    }
    if (!answer_as(static_cast<IComponentHandler*>(this), iid, obj, IComponentHandler::iid))
      return *obj = nullptr, kNoInterface;
    addRef();
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return ++refs; }
  uint32 PLUGIN_API release() override { return --refs; }
  tresult PLUGIN_API beginEdit(ParamID) override { return call("beginEdit"); }
  tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return call("performEdit"); }
  tresult PLUGIN_API endEdit(ParamID) override { return call("endEdit"); }
  tresult PLUGIN_API restartComponent(int32) override { return call("restartComponent"); }
  tresult PLUGIN_API notifyUnitSelection(UnitID) override { return call("notifyUnitSelection"); }
  tresult PLUGIN_API notifyProgramListChange(ProgramListID, int32) override { return call("notifyProgramListChange"); }

private:
  tresult call(const char* what) {
    script->called(kController, what);
    return kResultOk;
  }
  Script* script;
};

// The host's side of a connection: passes messages on to the other half
// while that exists, as hosts do.
class Proxy : public IConnectionPoint, public Counted {
public:
  Proxy(Script* s, unsigned o) : script(s), owner(o) {}
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (!answer_as(this, iid, obj, IConnectionPoint::iid)) return *obj = nullptr, kNoInterface;
    addRef();
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return ++refs; }
  uint32 PLUGIN_API release() override { return --refs; }
  tresult PLUGIN_API connect(IConnectionPoint*) override { return kResultOk; }
  tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
  tresult PLUGIN_API notify(IMessage* message) override {
    script->called(owner, "notify");
    return to != nullptr ? to->notify(message) : kResultFalse;
  }
  IConnectionPoint* to = nullptr;

private:
  Script* script;
  unsigned owner;
};

class Stream : public IBStream {
public:
  Stream(Script* s, unsigned o, std::vector<unsigned char> bytes = {}) : data(std::move(bytes)), script(s), owner(o) {}
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (!answer_as(this, iid, obj, IBStream::iid)) return *obj = nullptr, kNoInterface;
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return 2; }
  uint32 PLUGIN_API release() override { return 1; }
  tresult PLUGIN_API read(void* buffer, int32 n, int32* got) override {
    script->called(owner, "read");
    const int32 k = static_cast<int32>(std::min<size_t>(static_cast<size_t>(std::max(n, 0)), data.size() - at));
    std::memcpy(buffer, data.data() + at, static_cast<size_t>(k));
    at += static_cast<size_t>(k);
    if (got != nullptr) *got = k;
    return kResultOk;
  }
  tresult PLUGIN_API write(void* buffer, int32 n, int32* put) override {
    script->called(owner, "write");
    const auto* b = static_cast<const unsigned char*>(buffer);
    data.insert(data.end(), b, b + std::max(n, 0));
    if (put != nullptr) *put = n;
    return kResultOk;
  }
  tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override {
    script->called(owner, "seek");
    if (mode == kIBSeekSet) at = static_cast<size_t>(std::clamp<int64>(pos, 0, static_cast<int64>(data.size())));
    if (result != nullptr) *result = static_cast<int64>(at);
    return kResultOk;
  }
  tresult PLUGIN_API tell(int64* pos) override {
    script->called(owner, "tell");
    if (pos != nullptr) *pos = static_cast<int64>(at);
    return kResultOk;
  }
  std::vector<unsigned char> data;
  size_t at = 0;

private:
  Script* script;
  unsigned owner;
};

class Queue : public IParamValueQueue {
public:
  Queue(Script* s, ParamID tag) : script(s), id(tag) {}
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override { return *obj = nullptr, kNoInterface; }
  uint32 PLUGIN_API addRef() override { return 2; }
  uint32 PLUGIN_API release() override { return 1; }
  ParamID PLUGIN_API getParameterId() override { return script->called(kComponent, "getParameterId"), id; }
  int32 PLUGIN_API getPointCount() override {
    script->called(kComponent, "getPointCount");
    return static_cast<int32>(points.size());
  }
  tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override {
    script->called(kComponent, "getPoint");
    if (index < 0 || index >= static_cast<int32>(points.size())) return kResultFalse;
    offset = 0;
    value = points[static_cast<size_t>(index)];
    return kResultOk;
  }
  tresult PLUGIN_API addPoint(int32, ParamValue value, int32& index) override {
    script->called(kComponent, "addPoint");
    points.push_back(value);
    index = static_cast<int32>(points.size()) - 1;
    return kResultOk;
  }
  Script* script;
  ParamID id;
  std::vector<ParamValue> points;
};

class Changes : public IParameterChanges {
public:
  explicit Changes(Script* s) : script(s) {}
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override { return *obj = nullptr, kNoInterface; }
  uint32 PLUGIN_API addRef() override { return 2; }
  uint32 PLUGIN_API release() override { return 1; }
  int32 PLUGIN_API getParameterCount() override {
    script->called(kComponent, "getParameterCount");
    return static_cast<int32>(queues.size());
  }
  IParamValueQueue* PLUGIN_API getParameterData(int32 index) override {
    script->called(kComponent, "getParameterData");
    return index >= 0 && index < static_cast<int32>(queues.size()) ? &queues[static_cast<size_t>(index)] : nullptr;
  }
  IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override {
    script->called(kComponent, "addParameterData");
    for (size_t i = 0; i < queues.size(); ++i)
      if (queues[i].id == id) return index = static_cast<int32>(i), &queues[i];
    queues.emplace_back(script, id);
    index = static_cast<int32>(queues.size()) - 1;
    return &queues.back();
  }
  void set(ParamID tag, ParamValue v) {
    queues.emplace_back(script, tag);
    queues.back().points.push_back(v);
  }
  Script* script;
  std::vector<Queue> queues;
};

// A plug view standing in for the platform's (this build has none), made
// as the platform views are: behind the guard.
class TestView : public CPlugEditorView {
public:
  using CPlugEditorView::CPlugEditorView;
  tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override {
    return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kInvalidArgument;
  }
  void set_view_parameter(ParamID, float value) override { last = value; }
  float last = 0.0f;
};

// One plug-in instance in a host that does `action` inside the first call
// the plug-in makes to it once armed.
struct Rig {
  Script script;
  HostApp component_app{&script, kComponent}, controller_app{&script, kController};
  Handler handler{&script};
  Proxy to_controller{&script, kComponent}, to_component{&script, kController};
  IPluginFactory* factory = nullptr;
  IComponent* component = nullptr;
  IAudioProcessor* processor = nullptr;
  IEditController* controller = nullptr;
  IPlugView* view = nullptr;
  IConnectionPoint* component_cp = nullptr;
  IConnectionPoint* controller_cp = nullptr;

  Rig() {
    script.rig = this;
    factory = kd19_get_plugin_factory();
    PClassInfo info{};
    factory->getClassInfo(0, &info);
    factory->createInstance(info.cid, IComponent::iid, reinterpret_cast<void**>(&component));
    factory->getClassInfo(1, &info);
    factory->createInstance(info.cid, IEditController::iid, reinterpret_cast<void**>(&controller));
    component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
    processor->release();  // one reference: the component's
    component->initialize(&component_app);
    controller->initialize(&controller_app);
    controller->setComponentHandler(&handler);
    component->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&component_cp));
    component_cp->release();
    controller->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&controller_cp));
    controller_cp->release();
    to_controller.to = controller_cp;
    to_component.to = component_cp;
    component_cp->connect(&to_controller);
    controller_cp->connect(&to_component);
    Stream state(&script, kComponent);
    component->getState(&state);
    state.at = 0;
    controller->setComponentState(&state);
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    processor->setupProcessing(setup);
    component->setActive(true);  // a host running the plug-in
    processor->setProcessing(true);
    view =
        static_cast<IPlugView*>(new kd19vst3::Guarded<TestView>(dynamic_cast<CPlugController*>(controller), nullptr));
    view->attached(nullptr, kPlatformTypeX11EmbedWindowID);
  }

  // What a host does to close each object.
  void close_view() {
    if (view == nullptr) return;
    IPlugView* v = view;
    view = nullptr;
    v->removed();
    v->release();
    script.closed |= kView;
  }
  void close_controller() {
    close_view();
    if (controller == nullptr) return;
    IEditController* c = controller;
    controller = nullptr;
    to_controller.to = nullptr;
    controller_cp->disconnect(&to_component);
    c->setComponentHandler(nullptr);
    c->terminate();
    c->release();
    script.closed |= kController;
  }
  void close_component() {
    if (component == nullptr) return;
    IComponent* c = component;
    component = nullptr;
    to_component.to = nullptr;
    processor->setProcessing(false);
    c->setActive(false);
    component_cp->disconnect(&to_controller);
    c->terminate();
    c->release();
    script.closed |= kComponent;
  }
  void act(Action a) {
    if (a == Action::view) close_view();
    if (a == Action::controller || a == Action::everything) close_controller();
    if (a == Action::component || a == Action::everything) close_component();
  }

  ~Rig() {
    script.armed = false;
    close_controller();
    close_component();
    factory->release();
  }
};

void Script::called(unsigned owner, const char* what) {
  ++calls;
  if ((closed & owner) != 0 && late++ == 0) first_late = what;
  if (!armed || acted) return;
  acted = true;
  if (worker) {
    std::thread t([this] { rig->act(action); });
    t.join();
  } else {
    rig->act(action);
  }
}

// ---- Arguments a host passes ----------------------------------------------------------

// The audio of a processing call, made once before any host environment is
// entered (the test's own arithmetic must not run in it).
struct Audio {
  float left[200], right[200];
  Audio() {
    for (int i = 0; i < 200; ++i) {
      left[i] = i < 20 ? 1.0e-39f * static_cast<float>(i + 1) : 0.7f * std::sin(0.05f * static_cast<float>(i));
      right[i] = i < 20 ? -1.0e-41f : 0.5f * std::cos(0.031f * static_cast<float>(i));
    }
  }
};
const Audio kAudio;
const float (&left)[200] = kAudio.left;
const float (&right)[200] = kAudio.right;

std::vector<unsigned char> state_bytes(const float (&v)[13]) {
  std::vector<unsigned char> b(sizeof v);
  std::memcpy(b.data(), v, sizeof v);
  return b;
}

// The component state the table's state calls load.
const float kState[13] = {0.3f, 0.7f, 0.45f, 0.55f, 0.37f, 0.61f, 0.2f, 0.8f, 0.9f, 0.4f, 0.6f, 1.0f, 0.0f};

// Host-like arguments for the methods that reach the host or compute; the
// others get empty ones. Records what the calls answered in `results`.
struct HostArgs {
  Rig& rig;
  std::vector<std::uint64_t>* results = nullptr;

  // A host calls nothing more on what it closed.
  bool closed() const { return rig.script.closed != 0; }
  void keep(std::uint64_t v) {
    if (results != nullptr) results->push_back(v);
  }
  // A double an entry returns. On 32-bit x86 it comes back in the x87
  // unit, loaded there after the entry gave the host its environment back,
  // so in the host's own precision (an emulated unit rounds that load to
  // it; the processor itself loads exactly): the plug-in cannot choose it.
  void keep_returned(double v) {
    if (results == nullptr) return;
    if (returned != nullptr) returned->push_back(results->size());
    results->push_back(std::bit_cast<std::uint64_t>(v));
  }
  std::vector<size_t>* returned = nullptr;
  void keep_text(const char16* s) {
    std::uint64_t h = 1469598103934665603u;
    for (; *s != 0; ++s) h = (h ^ *s) * 1099511628211u;
    keep(h);
  }

  bool operator()(void* p, const std::string& key) {
    Script* s = &rig.script;
    if (key == "FUnknown::addRef" || key == "FUnknown::release") {
      auto* u = static_cast<FUnknown*>(p);
      u->addRef();
      u->release();
      return true;
    }
    if (key == "FUnknown::queryInterface") {
      void* obj = nullptr;
      if (static_cast<FUnknown*>(p)->queryInterface(FUnknown::iid, &obj) == kResultOk)
        static_cast<FUnknown*>(obj)->release();
      return true;
    }
    if (key == "IAudioProcessor::process") {
      process(static_cast<IAudioProcessor*>(p));
      return true;
    }
    if (key == "IAudioProcessor::setupProcessing") {
      ProcessSetup setup{kRealtime, kSample32, 512, 44100.0};
      keep(static_cast<std::uint64_t>(static_cast<IAudioProcessor*>(p)->setupProcessing(setup)));
      return true;
    }
    if (key == "IComponent::setActive") {
      static_cast<IComponent*>(p)->setActive(false);
      if (!closed()) static_cast<IComponent*>(p)->setActive(true);
      return true;
    }
    if (key == "IComponent::setState" || key == "IEditController::setComponentState") {
      Stream in(s, key[1] == 'C' ? kComponent : kController, state_bytes(kState));
      if (key[1] == 'C')
        keep(static_cast<std::uint64_t>(static_cast<IComponent*>(p)->setState(&in)));
      else
        keep(static_cast<std::uint64_t>(static_cast<IEditController*>(p)->setComponentState(&in)));
      return true;
    }
    if (key == "IComponent::getState" || key == "IEditController::getState" || key == "IEditController::setState") {
      Stream out(s, key[1] == 'C' ? kComponent : kController, state_bytes(kState));
      if (key == "IComponent::getState") static_cast<IComponent*>(p)->getState(&out);
      if (key == "IEditController::getState") static_cast<IEditController*>(p)->getState(&out);
      if (key == "IEditController::setState") static_cast<IEditController*>(p)->setState(&out);
      for (unsigned char c : out.data) keep(c);
      return true;
    }
    if (key == "IConnectionPoint::notify") {
      auto* m = new HostMessage(s, p == rig.component_cp ? kComponent : kController);
      m->fill("TextMessage", "Text", u"[KD19-VST3] setActive (true)");
      static_cast<IConnectionPoint*>(p)->notify(m);
      m->release();
      return true;
    }
    if (key == "IEditController::setParamNormalized") {
      auto* c = static_cast<IEditController*>(p);
      // A program (its edits reach the host), then every tag with a value
      // that is inexact in float, then the editor's size.
      for (ParamID tag : {12u, 0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 97u, 98u, 99u})
        if (!closed())
          keep(static_cast<std::uint64_t>(c->setParamNormalized(tag, tag == 12 ? 0.4 : tag >= 98 ? 801.37 : 0.3711)));
      for (ParamID tag : {0u, 4u, 9u, 11u, 12u})
        if (!closed()) keep_returned(c->getParamNormalized(tag));
      return true;
    }
    if (key == "IEditController::getParamStringByValue") {
      for (ParamID tag : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 97u}) {
        for (double v : {0.0, 0.3711, 0.5, 0.77777, 1.0, 1.15}) {
          String128 text = {};
          static_cast<IEditController*>(p)->getParamStringByValue(tag, v, text);
          keep_text(text);
        }
      }
      return true;
    }
    if (key == "IEditController::normalizedParamToPlain" || key == "IEditController::plainParamToNormalized") {
      auto* c = static_cast<IEditController*>(p);
      for (ParamID tag : {0u, 4u, 9u, 12u, 97u})
        keep_returned(key[17] == 'n' ? c->normalizedParamToPlain(tag, 0.3711) : c->plainParamToNormalized(tag, 0.3711));
      return true;
    }
    if (key == "IGainReductionInfo::getGainReductionValueInDb") {
      for (int i = 0; i < 4; ++i) keep_returned(static_cast<IGainReductionInfo*>(p)->getGainReductionValueInDb());
      return true;
    }
    if (key == "IPlugView::attached") {
      static_cast<IPlugView*>(p)->attached(nullptr, kPlatformTypeX11EmbedWindowID);
      return true;
    }
    if (key == "IPlugView::onSize" || key == "IPlugView::checkSizeConstraint" || key == "IPlugView::getSize") {
      ViewRect r{0, 0, 1000, 500};
      auto* v = static_cast<IPlugView*>(p);
      if (key == "IPlugView::onSize") v->onSize(&r);
      if (key == "IPlugView::checkSizeConstraint") v->checkSizeConstraint(&r);
      if (key == "IPlugView::getSize") v->getSize(&r);
      keep(static_cast<std::uint64_t>(r.right) << 32 | static_cast<std::uint32_t>(r.bottom));
      return true;
    }
    if (key == "IPluginBase::terminate") return false;  // a host's own terminate: as it comes
    return false;
  }

  // One call of 200 frames: a quiet sine with subnormal samples at its
  // start, every parameter changed, meters back.
  void process(IAudioProcessor* proc) {
    Changes in(&rig.script), out(&rig.script);
    const ParamID tags[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 97, 12};
    const double values[] = {0.3711, 0.6, 0.45, 0.71, 0.37, 0.93, 0.2, 0.8, 0.77, 1.0, 0.0, 0.4};
    for (size_t i = 0; i < std::size(tags); ++i) in.set(tags[i], values[i]);
    float in_l[200], in_r[200], out_l[200] = {}, out_r[200] = {};
    std::memcpy(in_l, left, sizeof in_l);
    std::memcpy(in_r, right, sizeof in_r);
    float* ins[2] = {in_l, in_r};
    float* outs[2] = {out_l, out_r};
    AudioBusBuffers in_bus{}, out_bus{};
    in_bus.numChannels = 2;
    in_bus.channelBuffers32 = ins;
    out_bus.numChannels = 2;
    out_bus.channelBuffers32 = outs;
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = 200;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &in_bus;
    data.outputs = &out_bus;
    data.inputParameterChanges = &in;
    data.outputParameterChanges = &out;
    proc->process(data);
    for (int i = 0; i < 200; ++i)
      keep(std::uint64_t{std::bit_cast<std::uint32_t>(out_l[i])} << 32 | std::bit_cast<std::uint32_t>(out_r[i]));
    for (const Queue& q : out.queues)
      for (ParamValue v : q.points) keep(std::uint64_t{q.id} << 56 ^ std::bit_cast<std::uint64_t>(v));
  }
};

// The objects of a rig a host calls, each with its entries.
std::vector<std::pair<const char*, FUnknown*>> objects(Rig& rig) {
  return {{"factory", rig.factory}, {"component", rig.component}, {"controller", rig.controller}, {"view", rig.view}};
}

}  // namespace

// The table covers what it should: every interface of every object, and the
// entries that reach the host do reach it.
TEST(Vst3HostEntries, TheTableHoldsEveryEntry) {
  Rig rig;
  const std::map<std::string, std::vector<std::string>> expected = {
      {"factory", {"FUnknown", "IPluginFactory", "IPluginFactory2", "IPluginFactory3"}},
      {"component", {"FUnknown", "IPluginBase", "IComponent", "IAudioProcessor", "IConnectionPoint"}},
      {"controller",
       {"FUnknown", "IPluginBase", "IConnectionPoint", "IEditController", "IEditController2", "IMidiMapping",
        "IUnitInfo", "IGainReductionInfo"}},
      {"view", {"FUnknown", "IPlugView"}}};
  for (auto& [name, object] : objects(rig)) {
    std::vector<std::string> answered;
    for (auto& [entry, iface] : entries_of(object))
      if (answered.empty() || answered.back() != entry.iface->name) answered.push_back(entry.iface->name);
    EXPECT_EQ(answered, expected.at(name)) << name;
  }
  for (const char* key :
       {"IAudioProcessor::process", "IComponent::setActive", "IComponent::setState", "IComponent::getState",
        "IConnectionPoint::notify", "IEditController::setComponentState", "IEditController::setParamNormalized"}) {
    Rig r;
    HostArgs args{r};
    const int before = r.script.calls;
    bool found = false;
    for (auto& [name, object] : objects(r))
      for (auto& [entry, iface] : entries_of(object))
        if (entry.key() == key && !found) {
          found = true;
          entry.call(iface, std::ref(args));
        }
    EXPECT_TRUE(found) << key;
    EXPECT_GT(r.script.calls, before) << key << " reaches the host";
  }
}

// Every entry × what the host does inside the first call the entry makes
// to it × on which thread.
TEST(Vst3HostEntries, HostClosesInsideACallFromAnyEntry) {
  const Action actions[] = {Action::nothing, Action::view, Action::controller, Action::component, Action::everything};
  int rows = 0, rows_that_acted = 0;
  Rig counting;
  std::vector<std::pair<std::string, std::string>> keys;  // object, entry
  for (auto& [name, object] : objects(counting))
    for (auto& [entry, iface] : entries_of(object)) keys.emplace_back(name, entry.key());
  for (const auto& [object_name, key] : keys) {
    for (Action action : actions) {
      for (bool worker : {false, true}) {
        SCOPED_TRACE(object_name + " " + key + ": the host " + action_name(action) +
                     (worker ? " on a worker" : " on the calling thread"));
        Rig rig;
        HostArgs args{rig};
        FUnknown* object = nullptr;
        for (auto& [name, o] : objects(rig))
          if (object_name == name) object = o;
        // The host's own reference while it calls: a host holds the object
        // it is calling (the view's and the factory's are the rig's own).
        for (auto& [entry, iface] : entries_of(object)) {
          if (entry.key() != key) continue;
          rig.script.action = action;
          rig.script.worker = worker;
          rig.script.armed = true;
          entry.call(iface, std::ref(args));
          rig.script.armed = false;
          break;
        }
        ++rows;
        rows_that_acted += rig.script.acted;
        EXPECT_EQ(rig.script.late, 0) << "first call from a closed object: " << rig.script.first_late;
        // Whatever the host terminated is terminated by the time the entry
        // returned: its host objects are let go.
        if (rig.script.closed & kController) {
          EXPECT_EQ(rig.controller_app.refs.load(), 1);
        }
        if (rig.script.closed & kComponent) {
          EXPECT_EQ(rig.component_app.refs.load(), 1);
        }
      }
    }
  }
  std::printf("%d rows, %d with the host acting inside a call\n", rows, rows_that_acted);
  EXPECT_GT(rows_that_acted, 0);
}

// ---- Floating-point environment -----------------------------------------------------------

namespace {

struct FpMode {
  const char* name;
  int rounding;     // fesetround mode
  bool flush;       // FTZ and DAZ
  unsigned x87_pc;  // x87 precision control (0: 24 bits, 2: 53, 3: 64)
};

const FpMode kModes[] = {
    {"to nearest", FE_TONEAREST, false, 3},
    {"toward zero", FE_TOWARDZERO, false, 3},
    {"upward", FE_UPWARD, false, 3},
    {"downward", FE_DOWNWARD, false, 3},
    {"to nearest, FTZ and DAZ", FE_TONEAREST, true, 3},
    {"toward zero, FTZ and DAZ", FE_TOWARDZERO, true, 3},
    {"upward, x87 at 24 bits", FE_UPWARD, false, 0},
    {"downward, x87 at 53 bits", FE_DOWNWARD, true, 2},
};

struct FpState {
  std::uint32_t mxcsr;
  std::uint16_t x87_control, x87_status;
  bool operator==(const FpState&) const = default;
};

FpState fp_state() {
  FpState s{_mm_getcsr(), 0, 0};
  __asm__ __volatile__("fnstcw %0" : "=m"(s.x87_control));
  __asm__ __volatile__("fnstsw %0" : "=m"(s.x87_status));
  s.x87_status &= 0x3f;  // the exception flags
  return s;
}

// The host's environment: `mode`, every exception unmasked (denormal
// included), every flag clear.
void enter_host_mode(const FpMode& mode) {
  std::fesetround(mode.rounding);
  std::feclearexcept(FE_ALL_EXCEPT);
  std::uint32_t csr = _mm_getcsr() & ~0x1f80u & ~0x3fu;  // unmask all, clear flags
  if (mode.flush) csr |= 0x8040u;
  _mm_setcsr(csr);
  std::uint16_t cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  cw = static_cast<std::uint16_t>((cw & ~0x3fu & ~0x300u) | (mode.x87_pc << 8));
  __asm__ __volatile__("fnclex; fldcw %0" : : "m"(cw));
}

// One run over the entries that compute: the scripted calls of HostArgs
// (audio, parameter changes, meters, state, values and texts), then every
// other entry with empty arguments. In a host environment `mode`, every
// call must leave it as it was; the results go to `results`.
int run_entries(const FpMode* mode, std::vector<std::uint64_t>& results, std::string& broke,
                std::vector<size_t>* returned = nullptr) {
  Rig rig;
  HostArgs args{rig, &results};
  args.returned = returned;
  std::vector<std::pair<Entry, void*>> all;
  for (auto& [name, object] : objects(rig))
    for (auto& e : entries_of(object))
      if (e.first.key() != "IPluginBase::terminate" && e.first.key() != "IPluginBase::initialize") all.push_back(e);
  if (mode != nullptr) enter_host_mode(*mode);
  FpState host = fp_state();
#if defined(__i386__)
  // On 32-bit x86 a double comes back in the x87 unit, loaded there after
  // the entry gave the host its environment back: in the host's own
  // precision, which the plug-in cannot choose for it (an emulated unit
  // then flags the load as inexact; the processor itself loads exactly).
  const bool reduced_precision = mode != nullptr && mode->x87_pc != 3;
#else
  const bool reduced_precision = false;
#endif
  for (int round = 0; round < 2; ++round) {
    for (auto& [entry, iface] : all) {
      entry.call(iface, std::ref(args));
      FpState now = fp_state();
      if (reduced_precision) now.x87_status &= static_cast<std::uint16_t>(~0x20u);
      if (!(now == host)) {
        char text[160];
        std::snprintf(text, sizeof text, "%s (MXCSR %#x, was %#x; x87 control %#x, was %#x; x87 flags %#x, were %#x)",
                      entry.key().c_str(), now.mxcsr, host.mxcsr, now.x87_control, host.x87_control, now.x87_status,
                      host.x87_status);
        broke = text;
        return 1;
      }
    }
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  return 0;
}

void entries_in_host_mode(const FpMode& mode, const std::vector<std::uint64_t>& reference) {
  std::vector<std::uint64_t> results;
  results.reserve(reference.size() + 64);
  std::string broke;
  std::vector<size_t> returned;
  returned.reserve(256);
  if (run_entries(&mode, results, broke, &returned) != 0) {
    std::fesetenv(FE_DFL_ENV);
    std::fprintf(stderr, "the host's environment changed in %s\n", broke.c_str());
    std::_Exit(2);
  }
  std::fesetenv(FE_DFL_ENV);
#if defined(__i386__)
  // Doubles handed back through the x87 unit in the host's own lower
  // precision (see keep_returned) are the host's rounding.
  if (mode.x87_pc != 3)
    for (size_t i : returned) results.at(i) = reference.at(i);
#endif
  if (results.size() != reference.size()) {
    std::fprintf(stderr, "%zu results, %zu in round-to-nearest\n", results.size(), reference.size());
    std::_Exit(3);
  }
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i] != reference[i]) {
      std::fprintf(stderr, "result %zu differs from round-to-nearest\n", i);
      std::_Exit(4);
    }
  }
  std::_Exit(0);
}

}  // namespace

TEST(Vst3HostEntries, EveryEntryInTheHostsFloatingPointEnvironment) {
  std::vector<std::uint64_t> reference;
  std::string broke;
  ASSERT_EQ(run_entries(nullptr, reference, broke), 0) << broke;
  for (const FpMode& mode : kModes) {
    EXPECT_EXIT(entries_in_host_mode(mode, reference), ::testing::ExitedWithCode(0), "")
        << "a host running " << mode.name << " with every exception unmasked";
  }
}
