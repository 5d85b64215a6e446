// Binary declarations of the audio-plug-in layer of the VST3 interface:
// components, processing, parameters, edit controllers, units, messages and
// plug views. Method order inside each struct is the published slot order.
#pragma once

#include "vst3_base.h"

namespace vst3 {

using ParamID = uint32;
using ParamValue = double;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using SpeakerArrangement = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using CtrlNumber = int16;
using KnobMode = int32;
using String128 = TChar[128];
using CString = const char8*;
using AttrID = const char*;

// Values for the MediaType arguments of getBusCount, getBusInfo, activateBus and getUnitByBus, and
// for RoutingInfo.mediaType.
enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
// Values for the BusDirection arguments; kInput and kOutput are also the only directions
// getBusArrangement is asked about.
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
// Values for IComponent::setIoMode.
enum IoModes : int32 { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };
// Used in ProcessSetup and ProcessData.symbolicSampleSize and asked about through
// canProcessSampleSize; the chosen size decides which member of the AudioBusBuffers union holds
// the channel pointers.
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
// Values for processMode in ProcessSetup and ProcessData.
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

// Each speaker is one bit of the 64-bit arrangement, so an arrangement's channel count is its
// number of set bits: kArrStereo sets bits 0 and 1 and has 2 channels, while kArrMono sets only
// bit 19 and has 1.
inline constexpr SpeakerArrangement kSpeakerL = 1 << 0;
inline constexpr SpeakerArrangement kSpeakerR = 1 << 1;
inline constexpr SpeakerArrangement kSpeakerM = 1 << 19;
// An arrangement with no bit set describes a bus with no channels.
inline constexpr SpeakerArrangement kArrEmpty = 0;
inline constexpr SpeakerArrangement kArrMono = kSpeakerM;
inline constexpr SpeakerArrangement kArrStereo = kSpeakerL | kSpeakerR;

// Units form a tree under the unit with ID 0, and the root's parent is given as kNoParentUnitId.
inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
// Placed in UnitInfo.programListId when a unit has no program list.
inline constexpr ProgramListID kNoProgramListId = -1;

// The host passes one of these strings to IPlugView::isPlatformTypeSupported and attached; the
// parent pointer given to attached is a window handle of that type.
inline constexpr FIDString kPlatformTypeHWND = "HWND";
inline constexpr FIDString kPlatformTypeNSView = "NSView";
inline constexpr FIDString kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// Filled by IComponent::getBusInfo. Every field is 4 bytes wide or a TChar array, so there is no
// padding: three int32 put name at 12, and the 256-byte name puts busType at 268, giving 276 bytes
// in all.
struct BusInfo {
  // Bits of the flags field; with kDefaultActive set, the bus counts as active until the host
  // calls activateBus for it.
  enum BusFlags : uint32 { kDefaultActive = 1 << 0 };
  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;
  String128 name;
  BusType busType;
  uint32 flags;
};

// getRoutingInfo reads the bus and channel of an input from inInfo and writes the output they
// reach into outInfo.
struct RoutingInfo {
  MediaType mediaType;
  int32 busIndex;
  int32 channel;
};

// Given to setupProcessing before processing starts; maxSamplesPerBlock is the largest numSamples
// a later ProcessData may carry. The three int32 take 12 bytes, so 4 bytes of padding place
// sampleRate at 16.
struct ProcessSetup {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 maxSamplesPerBlock;
  SampleRate sampleRate;
};

// One per bus in ProcessData.inputs or outputs. Bit i of silenceFlags marks channel i as silent. 4
// bytes of padding after numChannels put silenceFlags at 8 and the union at 16.
struct AudioBusBuffers {
  int32 numChannels;
  uint64 silenceFlags;
  // Only the member matching ProcessData.symbolicSampleSize is valid: channelBuffers32 for
  // kSample32, channelBuffers64 for kSample64. Each holds numChannels pointers, one per channel.
  union {
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};

struct IParameterChanges;
struct IEventList;
struct ProcessContext;  // only passed through

// Passed to IAudioProcessor::process for every block. inputs and outputs point to arrays of
// numInputs and numOutputs bus buffers. Five int32 take 20 bytes, padding brings them to 24, and
// seven 8-byte pointers follow, giving 80 bytes.
struct ProcessData {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 numSamples;
  int32 numInputs;
  int32 numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};

// Filled by getParameterInfo for each index below getParameterCount. Three 256-byte strings follow
// the 4-byte id, so stepCount lands at 772. defaultNormalizedValue is then already 8-aligned at
// 776, and the struct ends at 792.
struct ParameterInfo {
  // Bits combined in the flags field, for example kCanAutomate | kIsList = 0x9.
  enum ParameterFlags : int32 {
    kNoFlags = 0,
    kCanAutomate = 1 << 0,
    kIsReadOnly = 1 << 1,
    kIsWrapAround = 1 << 2,
    kIsList = 1 << 3,
    kIsProgramChange = 1 << 15,
    kIsBypass = 1 << 16
  };
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  // A value of 0 means continuous; n means n + 1 discrete steps across the normalized range, so 2
  // gives 0, 0.5 and 1.
  int32 stepCount;
  // Normalized, in the range 0 to 1, like every ParamValue passed between host and controller.
  ParamValue defaultNormalizedValue;
  // The unit the parameter belongs to; kRootUnitId places it at the top of the tree.
  UnitID unitId;
  int32 flags;
};

// Filled by IUnitInfo::getUnitInfo. Two int32 and the 256-byte name put programListId at 264.
struct UnitInfo {
  UnitID id;
  UnitID parentUnitId;
  String128 name;
  ProgramListID programListId;
};

// Programs in the list are addressed by index 0 to programCount - 1 in getProgramName and related
// calls.
struct ProgramListInfo {
  ProgramListID id;
  String128 name;
  int32 programCount;
};

// Edges in pixels; width is right - left and height bottom - top, so {0, 0, 400, 300} is 400 by
// 300.
struct ViewRect {
  int32 left;
  int32 top;
  int32 right;
  int32 bottom;
};

// ---- processing side ----

#define VST3_ICOMPONENT_METHODS(X)                                                                                 \
  X(tresult, getControllerClassId, (TUID classId), (classId))                                                      \
  X(tresult, setIoMode, (IoMode mode), (mode))                                                                     \
  X(int32, getBusCount, (MediaType type, BusDirection dir), (type, dir))                                           \
  X(tresult, getBusInfo, (MediaType type, BusDirection dir, int32 index, BusInfo & bus), (type, dir, index, bus))  \
  X(tresult, getRoutingInfo, (RoutingInfo & inInfo, RoutingInfo & outInfo), (inInfo, outInfo))                     \
  X(tresult, activateBus, (MediaType type, BusDirection dir, int32 index, TBool state), (type, dir, index, state)) \
  X(tresult, setActive, (TBool state), (state))                                                                    \
  X(tresult, setState, (IBStream * state), (state))                                                                \
  X(tresult, getState, (IBStream * state), (state))

// The interface ID is built by make_uid from four 32-bit words and must match the host's value
// word for word. The methods come from the X-macro above, so moving an entry moves every later
// vtable slot.
struct IComponent : IPluginBase {
  static constexpr Uid iid = make_uid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
  VST3_ICOMPONENT_METHODS(VST3_PURE_METHOD)
};

// Each entry gives return type, name, parameter list and bare argument list. An expansion such as
// VST3_PURE_METHOD picks the columns it needs, and the argument list lets an expansion pass the
// parameters on.
#define VST3_IAUDIOPROCESSOR_METHODS(X)                                                                       \
  X(tresult, setBusArrangements,                                                                              \
    (SpeakerArrangement * inputs, int32 numIns, SpeakerArrangement * outputs, int32 numOuts),                 \
    (inputs, numIns, outputs, numOuts))                                                                       \
  X(tresult, getBusArrangement, (BusDirection dir, int32 index, SpeakerArrangement & arr), (dir, index, arr)) \
  X(tresult, canProcessSampleSize, (int32 symbolicSampleSize), (symbolicSampleSize))                          \
  X(uint32, getLatencySamples, (), ())                                                                        \
  X(tresult, setupProcessing, (ProcessSetup & setup), (setup))                                                \
  X(tresult, setProcessing, (TBool state), (state))                                                           \
  X(tresult, process, (ProcessData & data), (data))                                                           \
  X(uint32, getTailSamples, (), ())

// Derives from FUnknown directly, so it is reached from the component object through
// queryInterface with this iid.
struct IAudioProcessor : FUnknown {
  static constexpr Uid iid = make_uid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
  VST3_IAUDIOPROCESSOR_METHODS(VST3_PURE_METHOD)
};

// Holds the changes of one parameter within a block as points pairing a sample offset with a
// normalized value. getPoint reads a point by index below getPointCount, and addPoint reports the
// index it stored the point at.
struct IParamValueQueue : FUnknown {
  static constexpr Uid iid = make_uid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
  virtual ParamID PLUGIN_API getParameterId() = 0;
  virtual int32 PLUGIN_API getPointCount() = 0;
  virtual tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
  virtual tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

// Holds one queue per parameter changed in the block. getParameterData takes an index below
// getParameterCount, and addParameterData returns the queue for an ID together with its index.
struct IParameterChanges : FUnknown {
  static constexpr Uid iid = make_uid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
  virtual int32 PLUGIN_API getParameterCount() = 0;
  virtual IParamValueQueue* PLUGIN_API getParameterData(int32 index) = 0;
  virtual IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) = 0;
};

struct Event;  // events are declared but never read by this plug-in

// Events are read by index below getEventCount; addEvent appends to an output list.
struct IEventList : FUnknown {
  static constexpr Uid iid = make_uid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
  virtual int32 PLUGIN_API getEventCount() = 0;
  virtual tresult PLUGIN_API getEvent(int32 index, Event& e) = 0;
  virtual tresult PLUGIN_API addEvent(Event& e) = 0;
};

// ---- messages and host ----

struct IAttributeList : FUnknown {
  // Values are stored under C-string keys. getString takes its buffer size in bytes rather than
  // characters, so a String128 is passed as 256.
  static constexpr Uid iid = make_uid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
  virtual tresult PLUGIN_API setInt(AttrID id, int64 value) = 0;
  virtual tresult PLUGIN_API getInt(AttrID id, int64& value) = 0;
  virtual tresult PLUGIN_API setFloat(AttrID id, double value) = 0;
  virtual tresult PLUGIN_API getFloat(AttrID id, double& value) = 0;
  virtual tresult PLUGIN_API setString(AttrID id, const TChar* string) = 0;
  virtual tresult PLUGIN_API getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
  virtual tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
  virtual tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
};

// A message pairs an ID string with an attribute list and travels through
// IConnectionPoint::notify.
struct IMessage : FUnknown {
  static constexpr Uid iid = make_uid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
  virtual FIDString PLUGIN_API getMessageID() = 0;
  virtual void PLUGIN_API setMessageID(FIDString id) = 0;
  virtual IAttributeList* PLUGIN_API getAttributes() = 0;
};

// connect and disconnect take the other side of the link, and notify delivers an IMessage to it.
#define VST3_ICONNECTIONPOINT_METHODS(X)                      \
  X(tresult, connect, (IConnectionPoint * other), (other))    \
  X(tresult, disconnect, (IConnectionPoint * other), (other)) \
  X(tresult, notify, (IMessage * message), (message))

struct IConnectionPoint : FUnknown {
  static constexpr Uid iid = make_uid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
  VST3_ICONNECTIONPOINT_METHODS(VST3_PURE_METHOD)
};

// getName fills a String128; createInstance makes host-side objects by class and interface ID and
// writes the result to obj.
struct IHostApplication : FUnknown {
  static constexpr Uid iid = make_uid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
  virtual tresult PLUGIN_API getName(String128 name) = 0;
  virtual tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) = 0;
};

// ---- edit controller side ----

struct IPlugView;

// Flags of IComponentHandler::restartComponent.
enum RestartFlags : int32 {
  // The flags are combined into the argument of restartComponent, so kLatencyChanged |
  // kParamValuesChanged is 0xC and asks for both at once.
  kReloadComponent = 1 << 0,
  kIoChanged = 1 << 1,
  kParamValuesChanged = 1 << 2,
  kLatencyChanged = 1 << 3,
  kParamTitlesChanged = 1 << 4,
  kMidiCCAssignmentChanged = 1 << 5,
  kNoteExpressionChanged = 1 << 6,
  kIoTitlesChanged = 1 << 7,
  kPrefetchableSupportChanged = 1 << 8,
  kRoutingInfoChanged = 1 << 9,
};

// Used by the controller to report user edits: performEdit calls for an ID are bracketed by
// beginEdit and endEdit for the same ID, each with a normalized value.
struct IComponentHandler : FUnknown {
  static constexpr Uid iid = make_uid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
  virtual tresult PLUGIN_API beginEdit(ParamID id) = 0;
  virtual tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) = 0;
  virtual tresult PLUGIN_API endEdit(ParamID id) = 0;
  virtual tresult PLUGIN_API restartComponent(int32 flags) = 0;
};

// normalizedParamToPlain and plainParamToNormalized convert between the 0 to 1 range and the
// parameter's own units. setComponentState receives the stream that IComponent::getState wrote.
#define VST3_IEDITCONTROLLER_METHODS(X)                                                                  \
  X(tresult, setComponentState, (IBStream * state), (state))                                             \
  X(tresult, setState, (IBStream * state), (state))                                                      \
  X(tresult, getState, (IBStream * state), (state))                                                      \
  X(int32, getParameterCount, (), ())                                                                    \
  X(tresult, getParameterInfo, (int32 paramIndex, ParameterInfo & info), (paramIndex, info))             \
  X(tresult, getParamStringByValue, (ParamID id, ParamValue valueNormalized, String128 string),          \
    (id, valueNormalized, string))                                                                       \
  X(tresult, getParamValueByString, (ParamID id, TChar * string, ParamValue & valueNormalized),          \
    (id, string, valueNormalized))                                                                       \
  X(ParamValue, normalizedParamToPlain, (ParamID id, ParamValue valueNormalized), (id, valueNormalized)) \
  X(ParamValue, plainParamToNormalized, (ParamID id, ParamValue plainValue), (id, plainValue))           \
  X(ParamValue, getParamNormalized, (ParamID id), (id))                                                  \
  X(tresult, setParamNormalized, (ParamID id, ParamValue value), (id, value))                            \
  X(tresult, setComponentHandler, (IComponentHandler * handler), (handler))                              \
  X(IPlugView*, createView, (FIDString name), (name))

// Shares IPluginBase as a base with IComponent; its methods are expanded from the X-macro above in
// slot order.
struct IEditController : IPluginBase {
  static constexpr Uid iid = make_uid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
  VST3_IEDITCONTROLLER_METHODS(VST3_PURE_METHOD)
};

// The onlyCheck argument asks only whether help or the about box is available, without opening it.
#define VST3_IEDITCONTROLLER2_METHODS(X)               \
  X(tresult, setKnobMode, (KnobMode mode), (mode))     \
  X(tresult, openHelp, (TBool onlyCheck), (onlyCheck)) \
  X(tresult, openAboutBox, (TBool onlyCheck), (onlyCheck))

struct IEditController2 : FUnknown {
  static constexpr Uid iid = make_uid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
  VST3_IEDITCONTROLLER2_METHODS(VST3_PURE_METHOD)
};

#define VST3_IMIDIMAPPING_METHODS(X)                                                \
  X(tresult, getMidiControllerAssignment,                                           \
    (int32 busIndex, int16 channel, CtrlNumber midiControllerNumber, ParamID & id), \
    (busIndex, channel, midiControllerNumber, id))

// Returns, through id, the parameter that a MIDI controller number on a given bus and channel is
// mapped to.
struct IMidiMapping : FUnknown {
  static constexpr Uid iid = make_uid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
  VST3_IMIDIMAPPING_METHODS(VST3_PURE_METHOD)
};

// Called by the plug-in to tell the host that the selected unit or a program list has changed.
struct IUnitHandler : FUnknown {
  static constexpr Uid iid = make_uid(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);
  virtual tresult PLUGIN_API notifyUnitSelection(UnitID unitId) = 0;
  virtual tresult PLUGIN_API notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;
};

// Units are read by index below getUnitCount and program lists by index below getProgramListCount.
// Programs are then addressed by list ID plus program index.
#define VST3_IUNITINFO_METHODS(X)                                                                                      \
  X(int32, getUnitCount, (), ())                                                                                       \
  X(tresult, getUnitInfo, (int32 unitIndex, UnitInfo & info), (unitIndex, info))                                       \
  X(int32, getProgramListCount, (), ())                                                                                \
  X(tresult, getProgramListInfo, (int32 listIndex, ProgramListInfo & info), (listIndex, info))                         \
  X(tresult, getProgramName, (ProgramListID listId, int32 programIndex, String128 name), (listId, programIndex, name)) \
  X(tresult, getProgramInfo,                                                                                           \
    (ProgramListID listId, int32 programIndex, CString attributeId, String128 attributeValue),                         \
    (listId, programIndex, attributeId, attributeValue))                                                               \
  X(tresult, hasProgramPitchNames, (ProgramListID listId, int32 programIndex), (listId, programIndex))                 \
  X(tresult, getProgramPitchName, (ProgramListID listId, int32 programIndex, int16 midiPitch, String128 name),         \
    (listId, programIndex, midiPitch, name))                                                                           \
  X(UnitID, getSelectedUnit, (), ())                                                                                   \
  X(tresult, selectUnit, (UnitID unitId), (unitId))                                                                    \
  X(tresult, getUnitByBus, (MediaType type, BusDirection dir, int32 busIndex, int32 channel, UnitID & unitId),         \
    (type, dir, busIndex, channel, unitId))                                                                            \
  X(tresult, setUnitProgramData, (int32 listOrUnitId, int32 programIndex, IBStream * data),                            \
    (listOrUnitId, programIndex, data))

struct IUnitInfo : FUnknown {
  static constexpr Uid iid = make_uid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
  VST3_IUNITINFO_METHODS(VST3_PURE_METHOD)
};

// A host extension: the gain reduction the plug-in applies, for the host's
// own meter.
#define VST3_IGAINREDUCTIONINFO_METHODS(X) X(double, getGainReductionValueInDb, (), ())

// The host queries this like any other interface, using the iid below, and reads the returned
// value in decibels.
struct IGainReductionInfo : FUnknown {
  static constexpr Uid iid = make_uid(0x8E3C292C, 0x95924F9D, 0xB2590B1E, 0x100E4198);
  VST3_IGAINREDUCTIONINFO_METHODS(VST3_PURE_METHOD)
};

// ---- plug view ----

struct IPlugFrame;

// The host calls attached with a platform type that isPlatformTypeSupported accepted, and calls
// removed before the parent window goes away. getSize, onSize and checkSizeConstraint exchange
// ViewRect values, and checkSizeConstraint may adjust the rectangle in place.
#define VST3_IPLUGVIEW_METHODS(X)                                                                \
  X(tresult, isPlatformTypeSupported, (FIDString type), (type))                                  \
  X(tresult, attached, (void* parent, FIDString type), (parent, type))                           \
  X(tresult, removed, (), ())                                                                    \
  X(tresult, onWheel, (float distance), (distance))                                              \
  X(tresult, onKeyDown, (char16 key, int16 keyCode, int16 modifiers), (key, keyCode, modifiers)) \
  X(tresult, onKeyUp, (char16 key, int16 keyCode, int16 modifiers), (key, keyCode, modifiers))   \
  X(tresult, getSize, (ViewRect * size), (size))                                                 \
  X(tresult, onSize, (ViewRect * newSize), (newSize))                                            \
  X(tresult, onFocus, (TBool state), (state))                                                    \
  X(tresult, setFrame, (IPlugFrame * frame), (frame))                                            \
  X(tresult, canResize, (), ())                                                                  \
  X(tresult, checkSizeConstraint, (ViewRect * rect), (rect))

struct IPlugView : FUnknown {
  static constexpr Uid iid = make_uid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
  VST3_IPLUGVIEW_METHODS(VST3_PURE_METHOD)
};

// The view calls resizeView to ask the host for a new size; setFrame hands the view this frame.
struct IPlugFrame : FUnknown {
  static constexpr Uid iid = make_uid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
  virtual tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

// Layouts on the 64-bit targets (x86-64 and arm64, every OS).
#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__) || defined(_M_ARM64)
static_assert(sizeof(BusInfo) == 276);
// These offsets are the ones traced at each struct above; a field moved or retyped fails the build
// here.
static_assert(offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 && offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12);
// Confirms the padding before the double sampleRate.
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24);
// Confirms the 4 bytes of padding after numChannels and the pointer union at 16.
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8 && offsetof(AudioBusBuffers, channelBuffers32) == 16);
// 24 bytes of int32 and padding plus seven 8-byte pointers.
static_assert(sizeof(ProcessData) == 80);
static_assert(offsetof(ProcessData, numOutputs) == 16 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, outputs) == 32 && offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, outputParameterChanges) == 48 && offsetof(ProcessData, processContext) == 72);
// 792 bytes, made of 776 up to the double, 8 for it, then unitId and flags at 784 and 788.
static_assert(sizeof(ParameterInfo) == 792);
static_assert(offsetof(ParameterInfo, title) == 4 && offsetof(ParameterInfo, shortTitle) == 260 &&
              offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 && offsetof(ParameterInfo, unitId) == 784 &&
              offsetof(ParameterInfo, flags) == 788);
#endif
// These stay outside the 64-bit block because their fields are only int32 and TChar arrays, so
// their layout does not depend on pointer width.
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, programListId) == 264);
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, programCount) == 260);
static_assert(sizeof(ViewRect) == 16);
// 256 bytes for 128 elements means TChar is 2 bytes wide on every target.
static_assert(sizeof(String128) == 256);

}  // namespace vst3
