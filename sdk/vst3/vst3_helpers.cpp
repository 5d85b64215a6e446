/*
 * Implements the VST3 helper classes on top of the binary interfaces. ComponentBase keeps the host
 * context from initialize and the peer from connect, holds a reference on each, and releases them
 * in terminate or the destructor; it also exchanges text messages through IMessage objects the
 * host creates. Component and AudioEffect keep bus lists and answer the bus and processing
 * queries. EditController keeps a parameter table and forwards edits to the component handler, and
 * EditControllerEx1 adds units. EditorView holds a reference on its controller and reports attach,
 * removal and destruction to it, and PluginFactory creates registered classes by class id. Each
 * queryInterface tries its own interfaces before deferring to its base.
 */
#include "vst3_helpers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "kd19_c_number.h"

namespace vst3 {

// ---- text ----

void str8_to_str16(char16* dst, const char* src, int32 capacity) {
  // A null destination or a capacity of zero or less is left untouched; in every other case the
  // result ends with a terminator.
  if (dst == nullptr || capacity <= 0) return;
  int32 i = 0;
  if (src != nullptr) {
    // Copies at most capacity-1 characters: with capacity 4, "abcdef" becomes "abc" plus the
    // terminator.
    for (; i < capacity - 1 && src[i] != 0; ++i) {
      unsigned char c = static_cast<unsigned char>(src[i]);
      // Only ASCII passes; each byte from 0x80 up becomes '?', so a two-byte UTF-8 character turns
      // into two question marks.
      dst[i] = c < 0x80 ? static_cast<char16>(c) : u'?';
    }
  }
  // A null source yields an empty string.
  dst[i] = 0;
}

void str16_to_str8(char* dst, const char16* src, int32 capacity) {
  if (dst == nullptr || capacity <= 0) return;
  int32 i = 0;
  if (src != nullptr) {
    // Code units from 0x80 up, surrogates included, become '?'.
    for (; i < capacity - 1 && src[i] != 0; ++i) dst[i] = src[i] < 0x80 ? static_cast<char>(src[i]) : '?';
  }
  dst[i] = 0;
}

void copy_str8(char* dst, const char* src, int32 capacity) {
  if (dst == nullptr || capacity <= 0) return;
  int32 i = 0;
  if (src != nullptr) {
    for (; i < capacity - 1 && src[i] != 0; ++i) dst[i] = src[i];
  }
  dst[i] = 0;
}

// ---- ComponentBase ----

ComponentBase::~ComponentBase() {
  // Drops the references taken in connect and initialize if terminate has not already dropped
  // them.
  if (peer != nullptr) peer->release();
  if (host_context != nullptr) host_context->release();
}

tresult PLUGIN_API ComponentBase::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  // FUnknown is answered separately through IPluginBase because the object reaches FUnknown
  // through more than one interface, and this path picks one base.
  if (query_as<IPluginBase>(this, iid, obj) || query_as<IConnectionPoint>(this, iid, obj)) return kResultOk;
  if (uid_equal(iid, FUnknown::iid)) {
    addRef();
    *obj = static_cast<FUnknown*>(static_cast<IPluginBase*>(this));
    return kResultOk;
  }
  *obj = nullptr;
  // Unknown ids clear obj before kNoInterface is returned.
  return kNoInterface;
}

tresult PLUGIN_API ComponentBase::initialize(FUnknown* context) {
  // A second initialize without terminate is refused.
  if (host_context != nullptr) return kResultFalse;
  // A null context is accepted; because the check tests host_context, a later initialize is then
  // not refused.
  host_context = context;
  if (host_context != nullptr) host_context->addRef();
  return kResultOk;
}

tresult PLUGIN_API ComponentBase::terminate() {
  // Nulling after each release keeps the destructor from releasing again and lets connect and
  // initialize succeed once more.
  if (peer != nullptr) {
    peer->release();
    peer = nullptr;
  }
  if (host_context != nullptr) {
    host_context->release();
    host_context = nullptr;
  }
  return kResultOk;
}

tresult PLUGIN_API ComponentBase::connect(IConnectionPoint* other) {
  if (other == nullptr) return kInvalidArgument;
  // Only one peer at a time: a second connect is refused until disconnect.
  if (peer != nullptr) return kResultFalse;
  peer = other;
  peer->addRef();
  return kResultOk;
}

tresult PLUGIN_API ComponentBase::disconnect(IConnectionPoint* other) {
  // Only the connected peer can disconnect; a different pointer, or no peer at all, gives
  // kResultFalse.
  if (peer == nullptr || other != peer) return kResultFalse;
  peer->release();
  peer = nullptr;
  return kResultOk;
}

tresult PLUGIN_API ComponentBase::notify(IMessage* message) {
  if (message == nullptr) return kInvalidArgument;
  // Each call to the host may be the one inside which it terminates us.
  FIDString id = message->getMessageID();
  // Only messages whose id is "TextMessage" are handled; any other id, or a null id, gives
  // kResultFalse.
  if (host_closed() || id == nullptr || std::strcmp(id, "TextMessage") != 0) return kResultFalse;
  IAttributeList* attributes = message->getAttributes();
  if (host_closed() || attributes == nullptr) return kResultFalse;
  TChar wide[256] = {};
  // getString takes the buffer size in bytes: 512 here, for 256 UTF-16 units.
  if (attributes->getString("Text", wide, sizeof(wide)) != kResultOk || host_closed()) return kResultFalse;
  // Forces a terminator in case the host filled the whole buffer.
  wide[255] = 0;
  char text[256];
  // Non-ASCII characters reach receiveText as '?'.
  str16_to_str8(text, wide, 256);
  return receiveText(text);
}

// The default receiver accepts and ignores the text.
tresult ComponentBase::receiveText(const char*) { return kResultOk; }

IMessage* ComponentBase::allocateMessage() {
  FUnknown* context = getHostContext();
  if (context == nullptr) return nullptr;
  IHostApplication* app = nullptr;
  // On success queryInterface added a reference to app, which is released after createInstance.
  if (context->queryInterface(IHostApplication::iid, reinterpret_cast<void**>(&app)) != kResultOk || app == nullptr)
    return nullptr;
  TUID iid;
  // The same id is passed as both class id and interface id of the message object.
  std::memcpy(iid, IMessage::iid.bytes, 16);
  IMessage* message = nullptr;
  // On failure message is reset, so the caller gets null.
  if (app->createInstance(iid, iid, reinterpret_cast<void**>(&message)) != kResultOk) message = nullptr;
  app->release();
  return message;
}

tresult ComponentBase::sendMessage(IMessage* message) {
  IConnectionPoint* to = getPeer();
  if (message == nullptr || to == nullptr) return kResultFalse;
  // Calls the peer's notify directly; the caller keeps its reference on the message.
  return to->notify(message);
}

tresult ComponentBase::sendTextMessage(const char* text) {
  IMessage* message = allocateMessage();
  if (message == nullptr) return kResultFalse;
  tresult result = kResultFalse;
  // Each call to the host may be the one inside which it terminates us.
  if (!host_closed()) message->setMessageID("TextMessage");
  IAttributeList* attributes = host_closed() ? nullptr : message->getAttributes();
  if (attributes != nullptr && !host_closed()) {
    TChar wide[256];
    str8_to_str16(wide, text, 256);
    attributes->setString("Text", wide);
    result = sendMessage(message);
  }
  // The message from allocateMessage is released whether or not it was sent; result stays
  // kResultFalse if the host closed in between.
  message->release();
  return result;
}

// ---- Component ----

tresult PLUGIN_API Component::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  // IComponent is tried first, then ComponentBase's interfaces.
  if (query_as<IComponent>(this, iid, obj)) return kResultOk;
  return ComponentBase::queryInterface(iid, obj);
}

tresult PLUGIN_API Component::terminate() {
  // Empties all four bus lists before the base drops its references.
  audio_inputs.clear();
  audio_outputs.clear();
  event_inputs.clear();
  event_outputs.clear();
  return ComponentBase::terminate();
}

tresult PLUGIN_API Component::getControllerClassId(TUID classId) {
  if (classId == nullptr) return kInvalidArgument;
  // Copies the 16 raw bytes of controller_class; no terminator is added.
  std::memcpy(classId, controller_class, 16);
  return kResultTrue;
}

tresult PLUGIN_API Component::setIoMode(IoMode) { return kNotImplemented; }

std::vector<Bus>* Component::bus_list(MediaType type, BusDirection dir) {
  // Only audio or event media with input or output direction map to a list; anything else gives
  // null, which find_bus, add_bus and getBusCount all treat as having no buses.
  if (type == kAudio) return dir == kInput ? &audio_inputs : dir == kOutput ? &audio_outputs : nullptr;
  if (type == kEvent) return dir == kInput ? &event_inputs : dir == kOutput ? &event_outputs : nullptr;
  return nullptr;
}

Bus* Component::find_bus(MediaType type, BusDirection dir, int32 index) {
  std::vector<Bus>* list = bus_list(type, dir);
  // The index must lie in 0 to size-1: with two buses, index 2 yields null.
  if (list == nullptr || index < 0 || index >= static_cast<int32>(list->size())) return nullptr;
  // The pointer points into the vector, so a later add_bus that grows the vector invalidates it.
  return &(*list)[static_cast<size_t>(index)];
}

void Component::add_bus(MediaType type, BusDirection dir, const char* name, BusType bus_type, uint32 flags,
                        SpeakerArrangement arr, int32 channels) {
  std::vector<Bus>* list = bus_list(type, dir);
  if (list == nullptr) return;
  Bus bus{};
  // The name is cut to 127 UTF-16 units plus a terminator.
  str8_to_str16(bus.name, name, 128);
  bus.media = type;
  bus.direction = dir;
  bus.type = bus_type;
  bus.flags = flags;
  bus.arrangement = arr;
  bus.channels = channels;
  // A bus starts active only if its flags include kDefaultActive.
  bus.active = (flags & BusInfo::kDefaultActive) != 0;
  list->push_back(bus);
}

int32 PLUGIN_API Component::getBusCount(MediaType type, BusDirection dir) {
  std::vector<Bus>* list = bus_list(type, dir);
  return list != nullptr ? static_cast<int32>(list->size()) : 0;
}

tresult PLUGIN_API Component::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info) {
  Bus* bus = find_bus(type, dir, index);
  if (bus == nullptr) return kInvalidArgument;
  info.mediaType = type;
  info.direction = dir;
  // An audio bus counts one channel per set bit of its speaker arrangement, so arrangement 0b11
  // gives 2; an event bus reports its stored channel count.
  info.channelCount = type == kAudio ? std::popcount(bus->arrangement) : bus->channels;
  std::memcpy(info.name, bus->name, sizeof(info.name));
  info.busType = bus->type;
  info.flags = bus->flags;
  return kResultTrue;
}

tresult PLUGIN_API Component::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult PLUGIN_API Component::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
  Bus* bus = find_bus(type, dir, index);
  if (bus == nullptr) return kInvalidArgument;
  // Any nonzero state counts as active.
  bus->active = state != 0;
  return kResultTrue;
}

tresult PLUGIN_API Component::setActive(TBool) { return kResultOk; }
tresult PLUGIN_API Component::setState(IBStream*) { return kNotImplemented; }
tresult PLUGIN_API Component::getState(IBStream*) { return kNotImplemented; }

// ---- AudioEffect ----

tresult PLUGIN_API AudioEffect::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (query_as<IAudioProcessor>(this, iid, obj)) return kResultOk;
  return Component::queryInterface(iid, obj);
}

tresult PLUGIN_API AudioEffect::setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) {
  return kResultFalse;
}

tresult PLUGIN_API AudioEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
  Bus* bus = find_bus(kAudio, dir, index);
  if (bus == nullptr) return kResultFalse;
  arr = bus->arrangement;
  return kResultTrue;
}

tresult PLUGIN_API AudioEffect::canProcessSampleSize(int32 symbolicSampleSize) {
  // Only 32-bit samples are accepted.
  return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API AudioEffect::setupProcessing(ProcessSetup& setup) {
  // The check goes through the virtual canProcessSampleSize, so a subclass that accepts 64-bit
  // samples makes setupProcessing accept them as well.
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
  process_setup = setup;
  return kResultOk;
}

tresult PLUGIN_API AudioEffect::setProcessing(TBool) { return kNotImplemented; }
tresult PLUGIN_API AudioEffect::process(ProcessData&) { return kNotImplemented; }

void AudioEffect::addAudioInput(const char* name, SpeakerArrangement arr, BusType type, uint32 flags) {
  // Audio buses store 0 channels; getBusInfo derives their count from the arrangement instead.
  add_bus(kAudio, kInput, name, type, flags, arr, 0);
}

void AudioEffect::addAudioOutput(const char* name, SpeakerArrangement arr, BusType type, uint32 flags) {
  add_bus(kAudio, kOutput, name, type, flags, arr, 0);
}

void AudioEffect::addEventInput(const char* name, int32 channels, BusType type, uint32 flags) {
  // Event buses store arrangement 0 and keep the channel count they are given.
  add_bus(kEvent, kInput, name, type, flags, 0, channels);
}

void AudioEffect::removeAudioBusses() {
  audio_inputs.clear();
  audio_outputs.clear();
}

// ---- EditController ----

EditController::~EditController() {
  // Releases the reference that setComponentHandler took.
  if (component_handler != nullptr) component_handler->release();
}

tresult PLUGIN_API EditController::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  // IEditController and IEditController2 are both handed out from the same object.
  if (query_as<IEditController>(this, iid, obj) || query_as<IEditController2>(this, iid, obj)) return kResultOk;
  return ComponentBase::queryInterface(iid, obj);
}

tresult PLUGIN_API EditController::terminate() {
  // Clears the parameter table and drops the handler before the base drops the context and peer.
  parameters.clear();
  if (component_handler != nullptr) {
    component_handler->release();
    component_handler = nullptr;
  }
  return ComponentBase::terminate();
}

tresult PLUGIN_API EditController::setComponentState(IBStream*) { return kNotImplemented; }
tresult PLUGIN_API EditController::setState(IBStream*) { return kNotImplemented; }
tresult PLUGIN_API EditController::getState(IBStream*) { return kNotImplemented; }

int32 PLUGIN_API EditController::getParameterCount() { return static_cast<int32>(parameters.size()); }

tresult PLUGIN_API EditController::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
  if (paramIndex < 0 || paramIndex >= static_cast<int32>(parameters.size())) return kResultFalse;
  info = parameters[static_cast<size_t>(paramIndex)].info;
  return kResultTrue;
}

Parameter* EditController::getParameterObject(ParamID id) {
  // Linear search by id; if two parameters share an id, the one added first wins.
  for (Parameter& p : parameters)
    if (p.info.id == id) return &p;
  return nullptr;
}

void EditController::addParameter(const char* title, ParamID tag, int32 step_count, ParamValue default_value,
                                  int32 flags, UnitID unit) {
  Parameter p{};
  p.info.id = tag;
  str8_to_str16(p.info.title, title, 128);
  p.info.stepCount = step_count;
  p.info.defaultNormalizedValue = default_value;
  p.info.unitId = unit;
  p.info.flags = flags;
  // The current value starts at the default and is stored without the clamp that
  // setParamNormalized applies.
  p.value = default_value;
  parameters.push_back(p);
}

// A toggle reads On/Off; everything else shows its normalized value with four
// decimals, independent of the process locale.
tresult PLUGIN_API EditController::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) {
  Parameter* p = getParameterObject(id);
  if (p == nullptr || string == nullptr) return kResultFalse;
  // A step count of 1 marks a two-state parameter: values above 0.5 read On, and 0.5 or below read
  // Off.
  if (p->info.stepCount == 1) {
    str8_to_str16(string, valueNormalized > 0.5 ? "On" : "Off", 128);
    return kResultTrue;
  }
  char text[64];
  // One byte is kept free for the terminator; 0.25 becomes "0.2500".
  auto res = kd19_fixed_chars(text, text + sizeof(text) - 1, valueNormalized, 4);
  *(res.ec == std::errc() ? res.ptr : text) = 0;
  str8_to_str16(string, text, 128);
  return kResultTrue;
}

tresult PLUGIN_API EditController::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
  if (getParameterObject(id) == nullptr || string == nullptr) return kResultFalse;
  char text[128];
  // The text is converted to ASCII first, so any non-ASCII character becomes '?' before parsing.
  str16_to_str8(text, string, 128);
  double v = 0;
  // If kd19_parse_double rejects the text, the result is kResultFalse and valueNormalized is left
  // unchanged.
  if (!kd19_parse_double(text, &v)) return kResultFalse;
  // The parsed number is passed back as is, so the text "2" yields 2.0.
  valueNormalized = v;
  return kResultTrue;
}

// By default plain and normalized values are the same; a subclass with real ranges overrides both
// conversions.
ParamValue PLUGIN_API EditController::normalizedParamToPlain(ParamID, ParamValue valueNormalized) {
  return valueNormalized;
}

ParamValue PLUGIN_API EditController::plainParamToNormalized(ParamID, ParamValue plainValue) { return plainValue; }

ParamValue PLUGIN_API EditController::getParamNormalized(ParamID id) {
  Parameter* p = getParameterObject(id);
  // Unknown ids read as 0.
  return p != nullptr ? p->value : 0.0;
}

// Stored values stay inside 0 ... 1; a NaN leaves the value as it was.
tresult PLUGIN_API EditController::setParamNormalized(ParamID id, ParamValue value) {
  Parameter* p = getParameterObject(id);
  if (p == nullptr) return kResultFalse;
  // 1.7 is stored as 1.0 and -0.2 as 0.0.
  if (!std::isnan(value)) p->value = std::clamp(value, 0.0, 1.0);
  return kResultTrue;
}

tresult PLUGIN_API EditController::setComponentHandler(IComponentHandler* handler) {
  // Returning early for the same pointer keeps the release below from dropping the last reference
  // before addRef could take it again.
  if (handler == component_handler) return kResultTrue;
  if (component_handler != nullptr) component_handler->release();
  component_handler = handler;
  if (component_handler != nullptr) component_handler->addRef();
  return kResultTrue;
}

IPlugView* PLUGIN_API EditController::createView(FIDString) { return nullptr; }

tresult PLUGIN_API EditController::setKnobMode(KnobMode) { return kResultFalse; }
tresult PLUGIN_API EditController::openHelp(TBool) { return kResultFalse; }
tresult PLUGIN_API EditController::openAboutBox(TBool) { return kResultFalse; }

tresult EditController::beginEdit(ParamID id) {
  IComponentHandler* handler = getComponentHandler();
  // Without a handler, before setComponentHandler or after terminate, edits are not reported and
  // the result is kResultFalse.
  return handler != nullptr ? handler->beginEdit(id) : kResultFalse;
}

tresult EditController::performEdit(ParamID id, ParamValue valueNormalized) {
  IComponentHandler* handler = getComponentHandler();
  return handler != nullptr ? handler->performEdit(id, valueNormalized) : kResultFalse;
}

tresult EditController::endEdit(ParamID id) {
  IComponentHandler* handler = getComponentHandler();
  return handler != nullptr ? handler->endEdit(id) : kResultFalse;
}

// Empty hooks that EditorView calls; a subclass overrides them to track its views.
void EditController::editorAttached(EditorView*) {}
void EditController::editorRemoved(EditorView*) {}
void EditController::editorDestroyed(EditorView*) {}

// ---- EditControllerEx1 ----

tresult PLUGIN_API EditControllerEx1::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (query_as<IUnitInfo>(this, iid, obj)) return kResultOk;
  return EditController::queryInterface(iid, obj);
}

tresult PLUGIN_API EditControllerEx1::terminate() {
  units.clear();
  return EditController::terminate();
}

void EditControllerEx1::addUnit(UnitID id, UnitID parent, const char* name, ProgramListID program_list) {
  UnitInfo info{};
  info.id = id;
  info.parentUnitId = parent;
  str8_to_str16(info.name, name, 128);
  info.programListId = program_list;
  units.push_back(info);
}

int32 PLUGIN_API EditControllerEx1::getUnitCount() { return static_cast<int32>(units.size()); }

tresult PLUGIN_API EditControllerEx1::getUnitInfo(int32 unitIndex, UnitInfo& info) {
  if (unitIndex < 0 || unitIndex >= static_cast<int32>(units.size())) return kResultFalse;
  info = units[static_cast<size_t>(unitIndex)];
  return kResultTrue;
}

int32 PLUGIN_API EditControllerEx1::getProgramListCount() { return 0; }
tresult PLUGIN_API EditControllerEx1::getProgramListInfo(int32, ProgramListInfo&) { return kResultFalse; }
tresult PLUGIN_API EditControllerEx1::getProgramName(ProgramListID, int32, String128) { return kResultFalse; }
tresult PLUGIN_API EditControllerEx1::getProgramInfo(ProgramListID, int32, CString, String128) { return kResultFalse; }
tresult PLUGIN_API EditControllerEx1::hasProgramPitchNames(ProgramListID, int32) { return kResultFalse; }
tresult PLUGIN_API EditControllerEx1::getProgramPitchName(ProgramListID, int32, int16, String128) {
  return kResultFalse;
}

tresult PLUGIN_API EditControllerEx1::selectUnit(UnitID unitId) {
  selected_unit = unitId;
  return kResultTrue;
}

tresult PLUGIN_API EditControllerEx1::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&) {
  return kResultFalse;
}

tresult PLUGIN_API EditControllerEx1::setUnitProgramData(int32, int32, IBStream*) { return kResultFalse; }

tresult EditControllerEx1::notifyProgramListChange(ProgramListID listId, int32 programIndex) {
  IComponentHandler* handler = getComponentHandler();
  if (handler == nullptr) return kResultFalse;
  IUnitHandler* unit_handler = nullptr;
  if (handler->queryInterface(IUnitHandler::iid, reinterpret_cast<void**>(&unit_handler)) != kResultOk ||
      unit_handler == nullptr)
    return kResultFalse;
  tresult result = unit_handler->notifyProgramListChange(listId, programIndex);
  unit_handler->release();
  return result;
}

// ---- EditorView ----

EditorView::EditorView(EditController* owner, const ViewRect* size) : controller(owner) {
  // Without a size, rect keeps its default value.
  if (size != nullptr) rect = *size;
  // The view holds the controller alive for its whole life and releases it in the destructor.
  if (controller != nullptr) controller->addRef();
}

EditorView::~EditorView() {
  if (controller != nullptr) {
    // The controller is told before its reference is released, while the view still holds it.
    controller->editorDestroyed(this);
    controller->release();
  }
}

tresult PLUGIN_API EditorView::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (query_as<IPlugView>(this, iid, obj) || query_as<FUnknown>(this, iid, obj)) return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

// By default no platform type is supported, so attached fails until a subclass answers kResultTrue
// here.
tresult PLUGIN_API EditorView::isPlatformTypeSupported(FIDString) { return kNotImplemented; }

tresult PLUGIN_API EditorView::attached(void* parent, FIDString type) {
  if (isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
  // The parent window is kept until removed() clears it.
  system_window = parent;
  if (controller != nullptr) controller->editorAttached(this);
  return kResultOk;
}

tresult PLUGIN_API EditorView::removed() {
  system_window = nullptr;
  if (controller != nullptr) controller->editorRemoved(this);
  return kResultOk;
}

tresult PLUGIN_API EditorView::onWheel(float) { return kResultFalse; }
tresult PLUGIN_API EditorView::onKeyDown(char16, int16, int16) { return kResultFalse; }
tresult PLUGIN_API EditorView::onKeyUp(char16, int16, int16) { return kResultFalse; }

tresult PLUGIN_API EditorView::getSize(ViewRect* size) {
  if (size == nullptr) return kInvalidArgument;
  *size = rect;
  return kResultTrue;
}

tresult PLUGIN_API EditorView::onSize(ViewRect* newSize) {
  // A null size is ignored and still reports success.
  if (newSize != nullptr) rect = *newSize;
  return kResultTrue;
}

tresult PLUGIN_API EditorView::onFocus(TBool) { return kResultFalse; }

tresult PLUGIN_API EditorView::setFrame(IPlugFrame* frame) {
  // The frame pointer is stored without taking a reference.
  plug_frame = frame;
  return kResultTrue;
}

tresult PLUGIN_API EditorView::canResize() { return kResultFalse; }
tresult PLUGIN_API EditorView::checkSizeConstraint(ViewRect*) { return kResultFalse; }

// ---- PluginFactory ----

PluginFactory::PluginFactory(const PFactoryInfo& info) : factory_info(info) {}

tresult PLUGIN_API PluginFactory::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (query_as<IPluginFactory>(this, iid, obj) || query_as<IPluginFactory2>(this, iid, obj) ||
      query_as<IPluginFactory3>(this, iid, obj) || query_as<FUnknown>(this, iid, obj))
    return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API PluginFactory::getFactoryInfo(PFactoryInfo* info) {
  if (info == nullptr) return kInvalidArgument;
  *info = factory_info;
  return kResultOk;
}

int32 PLUGIN_API PluginFactory::countClasses() { return static_cast<int32>(classes.size()); }

tresult PLUGIN_API PluginFactory::getClassInfo(int32 index, PClassInfo* info) {
  if (info == nullptr) return kInvalidArgument;
  // A negative index, or one at or past countClasses, gives kInvalidArgument.
  if (index < 0 || index >= countClasses()) return kInvalidArgument;
  // Classes are stored as PClassInfo2 and narrowed here for the older query.
  const PClassInfo2& c = classes[static_cast<size_t>(index)].info;
  std::memcpy(info->cid, c.cid, 16);
  info->cardinality = c.cardinality;
  // copy_str8 is bounded by the destination field's size.
  copy_str8(info->category, c.category, sizeof(info->category));
  copy_str8(info->name, c.name, sizeof(info->name));
  return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
  if (info == nullptr) return kInvalidArgument;
  if (index < 0 || index >= countClasses()) return kInvalidArgument;
  *info = classes[static_cast<size_t>(index)].info;
  return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  if (info == nullptr) return kInvalidArgument;
  if (index < 0 || index >= countClasses()) return kInvalidArgument;
  const PClassInfo2& c = classes[static_cast<size_t>(index)].info;
  std::memcpy(info->cid, c.cid, 16);
  info->cardinality = c.cardinality;
  copy_str8(info->category, c.category, sizeof(info->category));
  // Wide fields are converted ASCII-only, with non-ASCII characters as '?', to at most 63 units
  // plus a terminator.
  str8_to_str16(info->name, c.name, 64);
  info->classFlags = c.classFlags;
  copy_str8(info->subCategories, c.subCategories, sizeof(info->subCategories));
  str8_to_str16(info->vendor, c.vendor, 64);
  str8_to_str16(info->version, c.version, 64);
  str8_to_str16(info->sdkVersion, c.sdkVersion, 64);
  return kResultOk;
}

tresult PLUGIN_API PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  for (const Entry& e : classes) {
    // The first registered entry with a matching class id is used.
    if (!uid_equal(cid, e.info.cid)) continue;
    // The create function receives the context given at registration.
    FUnknown* instance = e.create(e.context);
    // A null instance from create is reported as kOutOfMemory.
    if (instance == nullptr) return kOutOfMemory;
    tresult result = instance->queryInterface(iid, obj);
    // After queryInterface the instance's own reference is dropped, so on success the reference
    // handed to the host is the one left.
    instance->release();
    if (result != kResultOk) {
      *obj = nullptr;
      return kNoInterface;
    }
    return kResultOk;
  }
  // No registered class has that class id.
  return kNoInterface;
}

tresult PLUGIN_API PluginFactory::setHostContext(FUnknown*) { return kNotImplemented; }

void PluginFactory::registerClass(const PClassInfo2& info, CreateFunction create, void* context) {
  // Entries are kept in registration order, which is the index order the getClassInfo calls use.
  classes.push_back(Entry{info, create, context});
}

}  // namespace vst3
