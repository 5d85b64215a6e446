/*
 * Implements a minimal VST3 host for tests: host-side objects (byte stream, attribute list,
 * message, host application, parameter-change queues, component handler) and the code that loads a
 * module, builds a plug-in instance and drives it. Module::load opens the shared library and
 * obtains the factory. PluginInstance::create uses that factory to make and initialize the
 * component with the host, get its audio processor, and create or query the controller. It then
 * connects the two both ways and copies the component's state into the controller through a
 * MemoryStream. Calls go create, setup, activate, process, then deactivate or destroy; destroy
 * deactivates first and releases in reverse order of acquisition.
 */
#include "vst3_test_host.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vst3host {

// Keeps only 7-bit ASCII; any code unit at or above 0x80, including each half of a surrogate pair,
// becomes '?', so "é" yields "?". A null pointer yields an empty string.
std::string to_utf8(const char16* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return out;
}

// Widens each byte as unsigned, so a multi-byte UTF-8 sequence becomes several separate code units
// rather than one decoded character; null yields an empty string.
std::u16string to_u16(const char* text) {
  std::u16string out;
  for (; text != nullptr && *text != 0; ++text) out.push_back(static_cast<char16>(static_cast<unsigned char>(*text)));
  return out;
}

namespace {
template <class I, class T>
bool answer(T* self, const TUID iid, void** obj) {
  if (uid_equal(iid, I::iid) || uid_equal(iid, FUnknown::iid)) {
    self->addRef();
    *obj = static_cast<I*>(self);
    return true;
  }
  return false;
}
}  // namespace

// ---- MemoryStream ----

tresult PLUGIN_API MemoryStream::queryInterface(const TUID iid, void** obj) {
  if (answer<IBStream>(this, iid, obj)) return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

// Copies only what lies between position and the end; a position past the end, which seek allows,
// gives 0 available. Example: with 10 bytes at position 8, a 4-byte request gives n = 2 and leaves
// position at 10.
tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytes < 0) return kInvalidArgument;
  int64 available = std::max<int64>(0, static_cast<int64>(data.size()) - position);
  int32 n = static_cast<int32>(std::min<int64>(numBytes, available));
  if (n > 0) std::memcpy(buffer, data.data() + position, static_cast<size_t>(n));
  position += n;
  if (numBytesRead != nullptr) *numBytesRead = n;
  // Like most host streams, a short read is still reported as a success.
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  if (numBytes < 0) return kInvalidArgument;
  // With write_limit 8 and position 6, a 4-byte write is refused whole: no byte is stored and
  // position does not move.
  if (write_limit >= 0 && position + numBytes > write_limit) {
    if (numBytesWritten != nullptr) *numBytesWritten = 0;
    return kResultFalse;
  }
  // Grows the buffer so that a write after a seek past the end zero-fills the gap, because resize
  // value-initializes. Example: position 12 on 10 bytes plus a 2-byte write gives 14 bytes, with
  // bytes 10 and 11 zero.
  if (data.size() < static_cast<size_t>(position + numBytes)) data.resize(static_cast<size_t>(position + numBytes));
  std::memcpy(data.data() + position, buffer, static_cast<size_t>(numBytes));
  position += numBytes;
  if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result) {
  // Any mode other than set or current counts from the end. Only a negative result is rejected;
  // positions beyond the end are kept.
  int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : static_cast<int64>(data.size());
  if (base + pos < 0) return kInvalidArgument;
  position = base + pos;
  if (result != nullptr) *result = position;
  return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos) {
  if (pos == nullptr) return kInvalidArgument;
  *pos = position;
  return kResultOk;
}

// ---- AttributeList / Message ----

tresult PLUGIN_API AttributeList::queryInterface(const TUID iid, void** obj) {
  if (answer<IAttributeList>(this, iid, obj)) return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API AttributeList::setInt(AttrID id, int64 value) {
  // A repeated id overwrites the old value. Each type has its own map, so the same id stored as an
  // int and as a float are independent.
  ints[id] = value;
  return kResultOk;
}
tresult PLUGIN_API AttributeList::getInt(AttrID id, int64& value) {
  auto it = ints.find(id);
  if (it == ints.end()) return kResultFalse;
  value = it->second;
  return kResultOk;
}
tresult PLUGIN_API AttributeList::setFloat(AttrID id, double value) {
  floats[id] = value;
  return kResultOk;
}
tresult PLUGIN_API AttributeList::getFloat(AttrID id, double& value) {
  auto it = floats.find(id);
  if (it == floats.end()) return kResultFalse;
  value = it->second;
  return kResultOk;
}
tresult PLUGIN_API AttributeList::setString(AttrID id, const TChar* string) {
  strings[id] = string != nullptr ? std::u16string(string) : std::u16string();
  return kResultOk;
}
tresult PLUGIN_API AttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes) {
  auto it = strings.find(id);
  // The buffer must hold at least the terminator, otherwise nothing is written.
  if (it == strings.end() || sizeInBytes < sizeof(TChar)) return kResultFalse;
  // Truncates to fit with room for the terminator: 8 bytes of 2-byte TChar hold 3 characters plus
  // 0.
  size_t n = std::min<size_t>(it->second.size(), sizeInBytes / sizeof(TChar) - 1);
  std::memcpy(string, it->second.data(), n * sizeof(TChar));
  string[n] = 0;
  return kResultOk;
}
tresult PLUGIN_API AttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes) {
  const auto* p = static_cast<const unsigned char*>(data);
  // Stores a copy, so the caller's buffer may go away. getBinary returns a pointer into this
  // vector, which is valid until the id is set again or the list is destroyed.
  binaries[id] = std::vector<unsigned char>(p, p + sizeInBytes);
  return kResultOk;
}
tresult PLUGIN_API AttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes) {
  auto it = binaries.find(id);
  if (it == binaries.end()) return kResultFalse;
  data = it->second.data();
  sizeInBytes = static_cast<uint32>(it->second.size());
  return kResultOk;
}

// A Message deletes itself at zero references. It owns the one reference on its attribute list and
// drops it in the destructor.
Message::Message() : RefCount(true), attributes(new AttributeList()) {}
Message::~Message() { attributes->release(); }

tresult PLUGIN_API Message::queryInterface(const TUID iid, void** obj) {
  if (answer<IMessage>(this, iid, obj)) return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

// ---- HostApplication ----

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** obj) {
  if (answer<IHostApplication>(this, iid, obj)) return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API HostApplication::getName(String128 name) {
  std::u16string n = to_u16("KD19 test host");
  // Copies the name together with its terminator.
  std::memcpy(name, n.c_str(), (n.size() + 1) * sizeof(char16));
  return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID cid, TUID iid, void** obj) {
  // Only IMessage and IAttributeList are made, and only when the class id and the interface id
  // name the same one of them. The new object starts at count 1, which belongs to the caller.
  // Anything else yields kResultFalse and a null pointer.
  if (uid_equal(cid, IMessage::iid) && uid_equal(iid, IMessage::iid)) {
    *obj = static_cast<IMessage*>(new Message());
    return kResultOk;
  }
  if (uid_equal(cid, IAttributeList::iid) && uid_equal(iid, IAttributeList::iid)) {
    *obj = static_cast<IAttributeList*>(new AttributeList());
    return kResultOk;
  }
  *obj = nullptr;
  return kResultFalse;
}

// ---- parameter changes ----

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj) {
  if (answer<IParamValueQueue>(this, iid, obj)) return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
  if (index < 0 || index >= static_cast<int32>(points.size())) return kResultFalse;
  sampleOffset = points[static_cast<size_t>(index)].first;
  value = points[static_cast<size_t>(index)].second;
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
  // Points are appended without sorting or merging, and the returned index is their position in
  // the list.
  points.emplace_back(sampleOffset, value);
  index = static_cast<int32>(points.size()) - 1;
  return kResultOk;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj) {
  if (answer<IParameterChanges>(this, iid, obj)) return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
  if (index < 0 || index >= static_cast<int32>(queues.size())) return nullptr;
  return queues[static_cast<size_t>(index)].get();
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
  // Keeps one queue per parameter id: a second add for the same id returns the existing queue and
  // its index. The queues are owned here, so their pointers stay valid until clear.
  for (size_t i = 0; i < queues.size(); ++i) {
    if (queues[i]->id == id) {
      index = static_cast<int32>(i);
      return queues[i].get();
    }
  }
  queues.push_back(std::make_unique<ParamValueQueue>(id));
  index = static_cast<int32>(queues.size()) - 1;
  return queues.back().get();
}

void ParameterChanges::set(ParamID tag, ParamValue value) {
  int32 index = 0;
  // Calling set twice for one tag adds two points at offset 0 to the same queue.
  IParamValueQueue* q = addParameterData(tag, index);
  int32 point = 0;
  q->addPoint(0, value, point);
}

const ParamValueQueue* ParameterChanges::find(ParamID tag) const {
  for (const auto& q : queues)
    if (q->id == tag) return q.get();
  return nullptr;
}

// ---- ComponentHandler ----

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj) {
  if (answer<IComponentHandler>(this, iid, obj)) return kResultOk;
  // The handler also answers IUnitHandler and takes a reference of its own for it.
  if (uid_equal(iid, IUnitHandler::iid)) {
    addRef();
    *obj = static_cast<IUnitHandler*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id) {
  log.push_back("begin " + std::to_string(id));
  return kResultOk;
}
tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized) {
  log.push_back("perform " + std::to_string(id));
  performed.emplace_back(id, valueNormalized);
  // Past kMaxReentry the edit is still logged and recorded, but neither the hook nor the answer
  // runs, which ends the recursion.
  if (depth > kMaxReentry) return kResultOk;
  ++depth;
  // The outermost call records 0 and one nested call records 1.
  if (depth - 1 > deepest_reentry) deepest_reentry = depth - 1;
  if (on_perform) on_perform(id);
  // Compares against the edit rounded through float. A controller that stores floats reports
  // exactly that rounded value and is not answered. One that keeps doubles, e.g. 0.3 against
  // 0.30000001192, differs and gets set again.
  if (answering != nullptr &&
      answering->getParamNormalized(id) != static_cast<ParamValue>(static_cast<float>(valueNormalized))) {
    ++answers;
    answering->setParamNormalized(id, valueNormalized);
  }
  // Restoring depth after the hook and the answer lets sibling edits measure from the same level.
  --depth;
  return kResultOk;
}
tresult PLUGIN_API ComponentHandler::endEdit(ParamID id) {
  log.push_back("end " + std::to_string(id));
  if (on_end) on_end(id);
  return kResultOk;
}
tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags) {
  log.push_back("restart " + std::to_string(flags));
  return kResultOk;
}
tresult PLUGIN_API ComponentHandler::notifyUnitSelection(UnitID unitId) {
  log.push_back("unit " + std::to_string(unitId));
  return kResultOk;
}
tresult PLUGIN_API ComponentHandler::notifyProgramListChange(ProgramListID listId, int32 programIndex) {
  log.push_back("programlist " + std::to_string(listId) + " " + std::to_string(programIndex));
  return kResultOk;
}

// ---- StderrCapture ----

StderrCapture::StderrCapture() {
  // Flushing first sends output buffered before the capture to the real stderr instead of into the
  // file.
  std::fflush(stderr);
  char path[] = "/tmp/kd19-stderr-XXXXXX";
  file_fd = mkstemp(path);
  // If mkstemp fails nothing is redirected, and text() returns an empty string.
  if (file_fd < 0) return;
  // Unlinking right away leaves the file nameless, so it vanishes once its descriptors close.
  unlink(path);
  // Keeps the original stderr for the destructor to restore; dup2 then points fd 2 at the file.
  saved_fd = dup(2);
  dup2(file_fd, 2);
}

StderrCapture::~StderrCapture() {
  std::fflush(stderr);
  if (saved_fd >= 0) {
    dup2(saved_fd, 2);
    close(saved_fd);
  }
  if (file_fd >= 0) close(file_fd);
}

std::string StderrCapture::text() {
  std::fflush(stderr);
  std::string out;
  if (file_fd < 0) return out;
  char buf[4096];
  for (off_t at = 0;;) {
    // pread uses absolute offsets and does not move the file offset that fd 2 shares with file_fd
    // after dup2, so later writes keep appending at the end.
    const ssize_t n = pread(file_fd, buf, sizeof(buf), at);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return out;
}

// ---- Module ----

std::string bundle_binary(const std::string& bundle_dir) {
  // Example: "/x/Foo.vst3/" loses its trailing slash and gives
  // "/x/Foo.vst3/Contents/x86_64-linux/Foo.so". Without a slash, find_last_of's npos + 1 is 0 and
  // the whole name is the stem.
  std::string name = bundle_dir;
  while (!name.empty() && name.back() == '/') name.pop_back();
  std::string stem = name.substr(name.find_last_of('/') + 1);
  if (stem.size() > 5 && stem.compare(stem.size() - 5, 5, ".vst3") == 0) stem.resize(stem.size() - 5);
  return name + "/Contents/x86_64-linux/" + stem + ".so";
}

bool Module::load(const std::string& path) {
  // RTLD_NOW makes unresolved symbols fail here rather than at first call; RTLD_LOCAL keeps this
  // module's symbols from resolving another module's.
  dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) return false;
  // ModuleEntry is optional. If it fails, load returns false with dl still set, so unload still
  // closes the library. entered records that ModuleExit is owed.
  if (auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(dl, "ModuleEntry"))) {
    if (!entry(dl)) return false;
    entered = true;
  }
  auto get = reinterpret_cast<GetFactoryProc>(dlsym(dl, "GetPluginFactory"));
  if (get == nullptr) return false;
  plugin_factory = get();
  return plugin_factory != nullptr;
}

void Module::unload() {
  if (plugin_factory != nullptr) {
    // The factory is released before ModuleExit and dlclose because its code lives in the library.
    plugin_factory->release();
    plugin_factory = nullptr;
  }
  if (dl != nullptr) {
    if (entered)
      if (auto exit_fn = reinterpret_cast<bool (*)()>(dlsym(dl, "ModuleExit"))) exit_fn();
    dlclose(dl);
    dl = nullptr;
  }
  entered = false;
}

// ---- PluginInstance ----

bool PluginInstance::create(IPluginFactory* factory, const char* processor_cid) {
  if (factory == nullptr) return false;
  TUID cid = {};
  bool found = false;
  // Takes the first class matching the given cid or, without one, the "Audio Module Class"
  // category; classes whose info cannot be read are skipped.
  for (int32 i = 0; i < factory->countClasses() && !found; ++i) {
    PClassInfo info{};
    if (factory->getClassInfo(i, &info) != kResultOk) continue;
    if (processor_cid != nullptr ? uid_equal(info.cid, processor_cid)
                                 : std::strcmp(info.category, "Audio Module Class") == 0) {
      std::memcpy(cid, info.cid, 16);
      found = true;
    }
  }
  if (!found) return false;
  // On a later failure the acquired pointers stay set, and destroy, also run by the destructor,
  // releases them.
  if (factory->createInstance(cid, IComponent::iid, reinterpret_cast<void**>(&component)) != kResultOk) return false;
  if (component->initialize(static_cast<IHostApplication*>(&host)) != kResultOk) return false;
  if (component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor)) != kResultOk) return false;
  TUID controller_cid = {};
  // A separate controller class is used when the component names one and the factory makes it.
  // Otherwise the component itself may implement IEditController, and it is not initialized a
  // second time.
  if (component->getControllerClassId(controller_cid) == kResultOk &&
      factory->createInstance(controller_cid, IEditController::iid, reinterpret_cast<void**>(&controller)) ==
          kResultOk) {
    if (controller->initialize(static_cast<IHostApplication*>(&host)) != kResultOk) return false;
  } else if (component->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller)) != kResultOk) {
    controller = nullptr;
  }
  if (controller != nullptr) {
    controller->setComponentHandler(&handler);
    component->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&component_cp));
    controller->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&controller_cp));
    // Connection happens in both directions, and only when both sides expose IConnectionPoint.
    if (component_cp != nullptr && controller_cp != nullptr) {
      component_cp->connect(controller_cp);
      controller_cp->connect(component_cp);
    }
    sync_controller_from_component();
  }
  return true;
}

bool PluginInstance::sync_controller_from_component() {
  MemoryStream state;
  if (component->getState(&state) != kResultOk) return false;
  // Rewinding is needed so the controller reads the state from its start rather than from the end
  // of what was written.
  state.position = 0;
  return controller->setComponentState(&state) == kResultOk;
}

void PluginInstance::destroy() {
  // Every step checks its flag or pointer, so a second call, or a call after a failed create,
  // skips whatever is already gone.
  deactivate();
  if (component_cp != nullptr && controller_cp != nullptr) {
    component_cp->disconnect(controller_cp);
    controller_cp->disconnect(component_cp);
  }
  if (component_cp != nullptr) component_cp->release();
  if (controller_cp != nullptr) controller_cp->release();
  component_cp = controller_cp = nullptr;
  if (controller != nullptr) {
    controller->setComponentHandler(nullptr);
    controller->terminate();
    controller->release();
    controller = nullptr;
  }
  if (processor != nullptr) {
    processor->release();
    processor = nullptr;
  }
  if (component != nullptr) {
    component->terminate();
    component->release();
    component = nullptr;
  }
}

bool PluginInstance::setup(double rate, int32 max_block, int32 sample_size) {
  // Aggregate order is process mode, sample size, maximum block, sample rate.
  ProcessSetup s{kRealtime, sample_size, max_block, rate};
  return processor->setupProcessing(s) == kResultOk;
}

bool PluginInstance::activate() {
  if (component->setActive(true) != kResultOk) return false;
  active = true;
  // The result is ignored and processing is set anyway, so deactivate always calls
  // setProcessing(false) after a successful setActive.
  processor->setProcessing(true);  // many plug-ins answer kNotImplemented
  processing = true;
  return true;
}

void PluginInstance::deactivate() {
  if (processing && processor != nullptr) processor->setProcessing(false);
  processing = false;
  if (active && component != nullptr) component->setActive(false);
  active = false;
}

tresult PluginInstance::process(float** in, int32 in_channels, float** out, int32 out_channels, int32 samples,
                                ParameterChanges* in_changes, ParameterChanges* out_changes) {
  // There is exactly one input bus and one output bus, both zero-initialized so the silence flags
  // start at 0.
  AudioBusBuffers in_bus{};
  in_bus.numChannels = in_channels;
  in_bus.channelBuffers32 = in;
  AudioBusBuffers out_bus{};
  out_bus.numChannels = out_channels;
  out_bus.channelBuffers32 = out;
  ProcessData data{};
  data.processMode = kRealtime;
  data.symbolicSampleSize = kSample32;
  data.numSamples = samples;
  data.numInputs = 1;
  data.numOutputs = 1;
  data.inputs = &in_bus;
  data.outputs = &out_bus;
  data.inputParameterChanges = in_changes;
  // Without a caller list, the own list is emptied each call, so output_changes holds only the
  // last call's output.
  if (out_changes == nullptr) {
    output_changes.clear();
    out_changes = &output_changes;
  }
  data.outputParameterChanges = out_changes;
  return processor->process(data);
}

}  // namespace vst3host
