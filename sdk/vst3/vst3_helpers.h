// Helper base classes on top of the VST3 binary declarations: reference
// counting, a component with buses, an audio effect, an edit controller with
// parameters and units, a plug-view base and a plug-in factory. They carry the
// behaviour every VST3 plug-in shares so that the plug-in's own classes only
// override what is theirs.
#pragma once

#include <atomic>
#include <vector>

#include "kd_host_entry.h"
#include "vst3_vst.h"

namespace vst3 {

// ---- text ----
// ASCII text widened to the interface's UTF-16; `capacity` counts char16
// units including the terminator. Bytes outside ASCII become '?'.
void str8_to_str16(char16* dst, const char* src, int32 capacity);
// UTF-16 narrowed to ASCII (anything else becomes '?'), bounded the same way.
void str16_to_str8(char* dst, const char16* src, int32 capacity);
// Bounded, always terminated copy of 8-bit text.
void copy_str8(char* dst, const char* src, int32 capacity);

// Answers `iid` with the interface I of `self` (counting a reference).
template <class I, class T>
bool query_as(T* self, const TUID iid, void** obj) {
  if (!uid_equal(iid, I::iid)) return false;
  I* p = static_cast<I*>(self);
  p->addRef();
  *obj = p;
  return true;
}

// ---- reference counting and holds ----
// The host's references (its addRef and release) are counted here; the
// object's life is the shared host entry guard's (KdHostObject): the host's
// last release is its close, which only marks while the object is held (an
// entry in progress on any thread, a panel's window and its callbacks), and
// the object goes when the last hold lets go. Entries in progress are the
// guard's count, so that a terminate or a view's removal from inside one
// waits for the outermost (host_entry.h).
class FObject : public KdHostObject {
public:
  FObject() = default;
  ~FObject() override = default;

  uint32 ref_add() { return refs.fetch_add(1, std::memory_order_relaxed) + 1; }
  // A reference to an object whose last one may be going on another thread
  // at this moment: taken only while some reference is still held, so a
  // dying object is never revived. False when it is already dying.
  bool ref_add_if_alive() {
    uint32 n = refs.load(std::memory_order_relaxed);
    while (n != 0)
      if (refs.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) return true;
    return false;
  }
  uint32 ref_release() {
    const uint32 left = refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) host_closes();  // may delete the object
    return left;
  }
  uint32 ref_count_now() const { return refs.load(std::memory_order_relaxed); }

  // What the host asked for inside an entry still in progress, done as the
  // last entry returns (host_entry.h).
  enum Deferred : uint32 { kDeferTerminate = 1, kDeferRemoved = 2 };
  std::atomic<uint32> deferred{0};
  // The host let go of the object, or terminated it inside a call still in
  // progress: the object calls the host no more.
  bool host_closed() const {
    return closed_by_host() || (deferred.load(std::memory_order_acquire) & kDeferTerminate) != 0;
  }

private:
  std::atomic<uint32> refs{1};
};

// ---- component base: host context, peer connection, text messages ----
class ComponentBase : public FObject, public IPluginBase, public IConnectionPoint {
public:
  ~ComponentBase() override;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return ref_add(); }
  uint32 PLUGIN_API release() override { return ref_release(); }

  tresult PLUGIN_API initialize(FUnknown* context) override;
  tresult PLUGIN_API terminate() override;

  tresult PLUGIN_API connect(IConnectionPoint* other) override;
  tresult PLUGIN_API disconnect(IConnectionPoint* other) override;
  tresult PLUGIN_API notify(IMessage* message) override;

  // A "TextMessage" from the peer arrives here.
  virtual tresult receiveText(const char* text);

  FUnknown* getHostContext() const { return host_closed() ? nullptr : host_context; }
  IConnectionPoint* getPeer() const { return host_closed() ? nullptr : peer; }

  // A message made by the host (null without a host application).
  IMessage* allocateMessage();
  tresult sendMessage(IMessage* message);
  tresult sendTextMessage(const char* text);

private:
  FUnknown* host_context = nullptr;
  IConnectionPoint* peer = nullptr;
};

// ---- component with buses ----
struct Bus {
  char16 name[128];
  MediaType media;
  BusDirection direction;
  BusType type;
  uint32 flags;
  SpeakerArrangement arrangement;  // audio buses
  int32 channels;                  // event buses
  bool active;
};

class Component : public ComponentBase, public IComponent {
public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return ref_add(); }
  uint32 PLUGIN_API release() override { return ref_release(); }

  tresult PLUGIN_API initialize(FUnknown* context) override { return ComponentBase::initialize(context); }
  tresult PLUGIN_API terminate() override;

  tresult PLUGIN_API getControllerClassId(TUID classId) override;
  tresult PLUGIN_API setIoMode(IoMode mode) override;
  int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override;
  tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
  tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
  tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
  tresult PLUGIN_API setActive(TBool state) override;
  tresult PLUGIN_API setState(IBStream* state) override;
  tresult PLUGIN_API getState(IBStream* state) override;

  void setControllerClass(const Uid& cid) { std::memcpy(controller_class, cid.bytes, 16); }

protected:
  std::vector<Bus>* bus_list(MediaType type, BusDirection dir);
  Bus* find_bus(MediaType type, BusDirection dir, int32 index);
  void add_bus(MediaType type, BusDirection dir, const char* name, BusType bus_type, uint32 flags,
               SpeakerArrangement arr, int32 channels);

  std::vector<Bus> audio_inputs, audio_outputs, event_inputs, event_outputs;

private:
  TUID controller_class = {};
};

// ---- audio effect ----
class AudioEffect : public Component, public IAudioProcessor {
public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return ref_add(); }
  uint32 PLUGIN_API release() override { return ref_release(); }

  tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                        int32 numOuts) override;
  tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
  tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
  uint32 PLUGIN_API getLatencySamples() override { return 0; }
  tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override;
  tresult PLUGIN_API setProcessing(TBool state) override;
  tresult PLUGIN_API process(ProcessData& data) override;
  uint32 PLUGIN_API getTailSamples() override { return 0; }

  void addAudioInput(const char* name, SpeakerArrangement arr, BusType type = kMain,
                     uint32 flags = BusInfo::kDefaultActive);
  void addAudioOutput(const char* name, SpeakerArrangement arr, BusType type = kMain,
                      uint32 flags = BusInfo::kDefaultActive);
  void addEventInput(const char* name, int32 channels = 16, BusType type = kMain,
                     uint32 flags = BusInfo::kDefaultActive);
  void removeAudioBusses();
  Bus* getAudioInput(int32 index) { return find_bus(kAudio, kInput, index); }
  Bus* getAudioOutput(int32 index) { return find_bus(kAudio, kOutput, index); }

protected:
  ProcessSetup process_setup = {kRealtime, kSample32, 1024, 44100.0};
};

// ---- edit controller ----
class EditorView;

struct Parameter {
  ParameterInfo info;
  ParamValue value;
};

class EditController : public ComponentBase, public IEditController, public IEditController2 {
public:
  ~EditController() override;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return ref_add(); }
  uint32 PLUGIN_API release() override { return ref_release(); }

  tresult PLUGIN_API initialize(FUnknown* context) override { return ComponentBase::initialize(context); }
  tresult PLUGIN_API terminate() override;

  tresult PLUGIN_API setComponentState(IBStream* state) override;
  tresult PLUGIN_API setState(IBStream* state) override;
  tresult PLUGIN_API getState(IBStream* state) override;
  int32 PLUGIN_API getParameterCount() override;
  tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
  tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override;
  tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
  ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
  ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) override;
  ParamValue PLUGIN_API getParamNormalized(ParamID id) override;
  tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override;
  tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override;
  IPlugView* PLUGIN_API createView(FIDString name) override;

  tresult PLUGIN_API setKnobMode(KnobMode mode) override;
  tresult PLUGIN_API openHelp(TBool onlyCheck) override;
  tresult PLUGIN_API openAboutBox(TBool onlyCheck) override;

  // Edits reported to the host's component handler.
  tresult beginEdit(ParamID id);
  tresult performEdit(ParamID id, ParamValue valueNormalized);
  tresult endEdit(ParamID id);
  IComponentHandler* getComponentHandler() const { return host_closed() ? nullptr : component_handler; }

  // The plug views report their life cycle here.
  virtual void editorAttached(EditorView* view);
  virtual void editorRemoved(EditorView* view);
  virtual void editorDestroyed(EditorView* view);

  void addParameter(const char* title, ParamID tag, int32 step_count, ParamValue default_value, int32 flags,
                    UnitID unit = kRootUnitId);
  Parameter* getParameterObject(ParamID id);

private:
  std::vector<Parameter> parameters;
  IComponentHandler* component_handler = nullptr;
};

// ---- edit controller with units ----
class EditControllerEx1 : public EditController, public IUnitInfo {
public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return ref_add(); }
  uint32 PLUGIN_API release() override { return ref_release(); }

  tresult PLUGIN_API terminate() override;

  int32 PLUGIN_API getUnitCount() override;
  tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) override;
  int32 PLUGIN_API getProgramListCount() override;
  tresult PLUGIN_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) override;
  tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) override;
  tresult PLUGIN_API getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                    String128 attributeValue) override;
  tresult PLUGIN_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) override;
  tresult PLUGIN_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                         String128 name) override;
  UnitID PLUGIN_API getSelectedUnit() override { return selected_unit; }
  tresult PLUGIN_API selectUnit(UnitID unitId) override;
  tresult PLUGIN_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                  UnitID& unitId) override;
  tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) override;

  void addUnit(UnitID id, UnitID parent, const char* name, ProgramListID program_list);
  // Tells the host's unit handler (when it has one) that a program changed.
  tresult notifyProgramListChange(ProgramListID listId, int32 programIndex);

private:
  std::vector<UnitInfo> units;
  UnitID selected_unit = kRootUnitId;
};

// ---- plug view base ----
class EditorView : public FObject, public IPlugView {
public:
  EditorView(EditController* controller, const ViewRect* size);
  ~EditorView() override;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return ref_add(); }
  uint32 PLUGIN_API release() override { return ref_release(); }

  tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override;
  tresult PLUGIN_API attached(void* parent, FIDString type) override;
  tresult PLUGIN_API removed() override;
  tresult PLUGIN_API onWheel(float distance) override;
  tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) override;
  tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) override;
  tresult PLUGIN_API getSize(ViewRect* size) override;
  tresult PLUGIN_API onSize(ViewRect* newSize) override;
  tresult PLUGIN_API onFocus(TBool state) override;
  tresult PLUGIN_API setFrame(IPlugFrame* frame) override;
  tresult PLUGIN_API canResize() override;
  tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override;

  EditController* getController() const { return controller; }
  void* getSystemWindow() const { return system_window; }
  const ViewRect& getRect() const { return rect; }

private:
  EditController* controller;
  ViewRect rect = {0, 0, 0, 0};
  void* system_window = nullptr;
  IPlugFrame* plug_frame = nullptr;
};

// ---- plug-in factory ----
using CreateFunction = FUnknown* (*)(void* context);

class PluginFactory : public FObject, public IPluginFactory3 {
public:
  explicit PluginFactory(const PFactoryInfo& info);

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return ref_add(); }
  uint32 PLUGIN_API release() override { return ref_release(); }

  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override;
  int32 PLUGIN_API countClasses() override;
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override;
  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override;
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override;
  tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override;
  tresult PLUGIN_API setHostContext(FUnknown* context) override;

  void registerClass(const PClassInfo2& info, CreateFunction create, void* context = nullptr);

private:
  struct Entry {
    PClassInfo2 info;
    CreateFunction create;
    void* context;
  };
  PFactoryInfo factory_info;
  std::vector<Entry> classes;
};

}  // namespace vst3
