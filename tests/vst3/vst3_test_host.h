// A small VST3 host for tests: it loads a module, walks its factory, creates
// processor and controller through the binary interface only, connects them
// and drives setup, state and processing the way a real host does.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vst3_vst.h"

namespace vst3host {

using namespace vst3;

std::string to_utf8(const char16* text);
std::u16string to_u16(const char* text);

// Reference counting for host objects. Objects the test owns are never
// deleted by a release; objects handed to the plug-in to keep (messages)
// delete themselves at zero.
class RefCount {
public:
  explicit RefCount(bool self_deleting = false) : self_delete(self_deleting) {}
  virtual ~RefCount() = default;
  uint32 add() { return ++count; }
  uint32 drop() {
    uint32 left = --count;
    if (left == 0 && self_delete) delete this;
    return left;
  }
  uint32 refs() const { return count; }

private:
  uint32 count = 1;
  bool self_delete;
};

class MemoryStream : public IBStream, public RefCount {
public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<unsigned char> bytes) : data(std::move(bytes)) {}
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return add(); }
  uint32 PLUGIN_API release() override { return drop(); }
  tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override;
  tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
  tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override;
  tresult PLUGIN_API tell(int64* pos) override;

  std::vector<unsigned char> data;
  int64 position = 0;
  int64 write_limit = -1;  // >= 0: writes beyond this many bytes fail
};

class AttributeList : public IAttributeList, public RefCount {
public:
  AttributeList() : RefCount(true) {}
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return add(); }
  uint32 PLUGIN_API release() override { return drop(); }
  tresult PLUGIN_API setInt(AttrID id, int64 value) override;
  tresult PLUGIN_API getInt(AttrID id, int64& value) override;
  tresult PLUGIN_API setFloat(AttrID id, double value) override;
  tresult PLUGIN_API getFloat(AttrID id, double& value) override;
  tresult PLUGIN_API setString(AttrID id, const TChar* string) override;
  tresult PLUGIN_API getString(AttrID id, TChar* string, uint32 sizeInBytes) override;
  tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) override;
  tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override;

private:
  std::map<std::string, int64> ints;
  std::map<std::string, double> floats;
  std::map<std::string, std::u16string> strings;
  std::map<std::string, std::vector<unsigned char>> binaries;
};

class Message : public IMessage, public RefCount {
public:
  Message();
  ~Message() override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return add(); }
  uint32 PLUGIN_API release() override { return drop(); }
  FIDString PLUGIN_API getMessageID() override { return id.c_str(); }
  void PLUGIN_API setMessageID(FIDString text) override { id = text != nullptr ? text : ""; }
  IAttributeList* PLUGIN_API getAttributes() override { return attributes; }

private:
  std::string id;
  AttributeList* attributes;
};

class HostApplication : public IHostApplication, public RefCount {
public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return add(); }
  uint32 PLUGIN_API release() override { return drop(); }
  tresult PLUGIN_API getName(String128 name) override;
  tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) override;
};

class ParamValueQueue : public IParamValueQueue, public RefCount {
public:
  explicit ParamValueQueue(ParamID tag) : id(tag) {}
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return add(); }
  uint32 PLUGIN_API release() override { return drop(); }
  ParamID PLUGIN_API getParameterId() override { return id; }
  int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points.size()); }
  tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
  tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

  ParamID id;
  std::vector<std::pair<int32, ParamValue>> points;
};

class ParameterChanges : public IParameterChanges, public RefCount {
public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return add(); }
  uint32 PLUGIN_API release() override { return drop(); }
  int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues.size()); }
  IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
  IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override;

  void set(ParamID tag, ParamValue value);  // one point at offset 0
  const ParamValueQueue* find(ParamID tag) const;
  void clear() { queues.clear(); }
  std::vector<std::unique_ptr<ParamValueQueue>> queues;
};

// Records every edit and program-list notification as a line of text. Like
// a JUCE host it can answer an edit from inside performEdit by setting the
// parameter on the controller again when the controller's value differs from
// the edit's value as a float; a controller that then reports the edit again
// recurses, which the handler counts and stops at kMaxReentry.
class ComponentHandler : public IComponentHandler, public IUnitHandler, public RefCount {
public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return add(); }
  uint32 PLUGIN_API release() override { return drop(); }
  tresult PLUGIN_API beginEdit(ParamID id) override;
  tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) override;
  tresult PLUGIN_API endEdit(ParamID id) override;
  tresult PLUGIN_API restartComponent(int32 flags) override;
  tresult PLUGIN_API notifyUnitSelection(UnitID unitId) override;
  tresult PLUGIN_API notifyProgramListChange(ProgramListID listId, int32 programIndex) override;

  void answer_edits_with(IEditController* controller) { answering = controller; }

  static constexpr int kMaxReentry = 32;
  std::vector<std::string> log;
  std::vector<std::pair<ParamID, ParamValue>> performed;
  std::function<void(ParamID)> on_perform;  // called inside every performEdit
  std::function<void(ParamID)> on_end;      // called inside every endEdit
  int deepest_reentry = 0;                  // performEdit nesting beyond the first
  int answers = 0;                          // edits answered by setting the parameter again

private:
  IEditController* answering = nullptr;
  int depth = 0;
};

// Collects what this process writes to standard error while it exists (a
// peer plug-in's assertion messages go there).
class StderrCapture {
public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  std::string text();  // everything so far

private:
  int saved_fd = -1;
  int file_fd = -1;
};

// A loaded module (a .so inside a bundle) with its entry points.
class Module {
public:
  ~Module() { unload(); }
  bool load(const std::string& path);
  void unload();
  IPluginFactory* factory() const { return plugin_factory; }
  void* handle() const { return dl; }

private:
  void* dl = nullptr;
  IPluginFactory* plugin_factory = nullptr;
  bool entered = false;
};

// The module file inside a bundle for this machine.
std::string bundle_binary(const std::string& bundle_dir);

// One plug-in instance made the way hosts make it.
class PluginInstance {
public:
  ~PluginInstance() { destroy(); }
  // Creates the first "Audio Module Class" (or the given class) and its
  // controller, initializes both, connects them and hands the component
  // state to the controller.
  bool create(IPluginFactory* factory, const char* processor_cid = nullptr);
  void destroy();
  bool setup(double rate, int32 max_block, int32 sample_size = kSample32);
  bool activate();
  void deactivate();
  // Runs one processing call on stereo (or other) buffers. Like real hosts
  // it always passes an output parameter-changes list: out_changes, or its
  // own (emptied before each call).
  tresult process(float** in, int32 in_channels, float** out, int32 out_channels, int32 samples,
                  ParameterChanges* in_changes = nullptr, ParameterChanges* out_changes = nullptr);
  bool sync_controller_from_component();

  IComponent* component = nullptr;
  IAudioProcessor* processor = nullptr;
  IEditController* controller = nullptr;
  IConnectionPoint* component_cp = nullptr;
  IConnectionPoint* controller_cp = nullptr;
  HostApplication host;
  ComponentHandler handler;
  ParameterChanges output_changes;  // what the last call without out_changes sent back
  bool active = false;
  bool processing = false;
};

}  // namespace vst3host
