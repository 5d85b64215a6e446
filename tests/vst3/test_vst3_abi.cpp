// Our VST3 declarations (sdk/vst3) compiled beside the published interface
// headers that Debian's JUCE package ships: every interface identifier, struct
// size and member offset the plug-in uses must be the published one, checked
// at compile time, so an edit to sdk/vst3 that drifts does not build.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "vst3_vst.h"

// The published headers declare each identifier as a constant array; make
// those constexpr so that static_assert can compare them.
#include "pluginterfaces/base/funknown.h"
#undef DECLARE_CLASS_IID
// Rewrites the published identifier declarations into static constexpr TUID constants named after
// the interface plus _iid, built with INLINE_UID from the four words; it has to follow funknown.h,
// which supplies the original macro and INLINE_UID, and precede every other published header,
// since only declarations seen after it become constexpr.
#define DECLARE_CLASS_IID(ClassName, l1, l2, l3, l4) \
  static constexpr ::Steinberg::TUID ClassName##_iid = INLINE_UID(l1, l2, l3, l4);

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pslextensions/ipslgainreduction.h"

namespace {

// A loop rather than memcmp, because memcmp cannot run in a constant expression and static_assert
// needs this to; it returns false at the first of the 16 bytes that differs.
constexpr bool same_uid(const vst3::Uid& ours, const ::Steinberg::TUID& published) {
  for (int i = 0; i < 16; ++i)
    if (ours.bytes[i] != published[i]) return false;
  return true;
}

// Pastes _iid onto the published name, so Steinberg::Vst::IComponent names the
// Steinberg::Vst::IComponent_iid constant made by the rewritten macro above; the interface name in
// the message tells which identifier drifted, and our iid must itself be usable at compile time.
#define KD19_SAME_IID(ours, published) \
  static_assert(same_uid(vst3::ours::iid, published##_iid), "interface identifier of " #ours)

// An interface is checked only if it has a line here, so an interface added to sdk/vst3 gets no
// check until one is added.
KD19_SAME_IID(IBStream, Steinberg::IBStream);
KD19_SAME_IID(IPluginBase, Steinberg::IPluginBase);
KD19_SAME_IID(IPluginFactory, Steinberg::IPluginFactory);
KD19_SAME_IID(IPluginFactory2, Steinberg::IPluginFactory2);
KD19_SAME_IID(IPluginFactory3, Steinberg::IPluginFactory3);
KD19_SAME_IID(IComponent, Steinberg::Vst::IComponent);
KD19_SAME_IID(IAudioProcessor, Steinberg::Vst::IAudioProcessor);
KD19_SAME_IID(IParamValueQueue, Steinberg::Vst::IParamValueQueue);
KD19_SAME_IID(IParameterChanges, Steinberg::Vst::IParameterChanges);
KD19_SAME_IID(IEventList, Steinberg::Vst::IEventList);
KD19_SAME_IID(IAttributeList, Steinberg::Vst::IAttributeList);
KD19_SAME_IID(IMessage, Steinberg::Vst::IMessage);
KD19_SAME_IID(IConnectionPoint, Steinberg::Vst::IConnectionPoint);
KD19_SAME_IID(IHostApplication, Steinberg::Vst::IHostApplication);
KD19_SAME_IID(IComponentHandler, Steinberg::Vst::IComponentHandler);
KD19_SAME_IID(IEditController, Steinberg::Vst::IEditController);
KD19_SAME_IID(IEditController2, Steinberg::Vst::IEditController2);
KD19_SAME_IID(IMidiMapping, Steinberg::Vst::IMidiMapping);
KD19_SAME_IID(IUnitHandler, Steinberg::Vst::IUnitHandler);
KD19_SAME_IID(IUnitInfo, Steinberg::Vst::IUnitInfo);
// The gain reduction interface comes from the pslextensions header and its Presonus namespace, not
// from Steinberg.
KD19_SAME_IID(IGainReductionInfo, Presonus::IGainReductionInfo);
KD19_SAME_IID(IPlugView, Steinberg::IPlugView);
KD19_SAME_IID(IPlugFrame, Steinberg::IPlugFrame);

// Size and alignment together: two structs of the same size but different alignment would still be
// placed differently inside enclosing records.
#define KD19_SAME_SIZE(ours, published) \
  static_assert(sizeof(vst3::ours) == sizeof(published) && alignof(vst3::ours) == alignof(published), #ours)
// Only the members named are compared, but any member before one of them that changed size or
// place moves that offset, so a few later members cover much of the layout.
#define KD19_SAME_OFFSET(ours, published, member) \
  static_assert(offsetof(vst3::ours, member) == offsetof(published, member), #ours "::" #member)

KD19_SAME_SIZE(PFactoryInfo, Steinberg::PFactoryInfo);
KD19_SAME_OFFSET(PFactoryInfo, Steinberg::PFactoryInfo, url);
KD19_SAME_OFFSET(PFactoryInfo, Steinberg::PFactoryInfo, email);
KD19_SAME_OFFSET(PFactoryInfo, Steinberg::PFactoryInfo, flags);

KD19_SAME_SIZE(PClassInfo, Steinberg::PClassInfo);
KD19_SAME_OFFSET(PClassInfo, Steinberg::PClassInfo, cardinality);
KD19_SAME_OFFSET(PClassInfo, Steinberg::PClassInfo, category);
KD19_SAME_OFFSET(PClassInfo, Steinberg::PClassInfo, name);

// PClassInfo2 and PClassInfoW share their member names, so one macro checks both; each is compared
// with its own published counterpart, and the wide version's string members give it offsets of its
// own.
#define KD19_CLASS_INFO_2(ours, published)          \
  KD19_SAME_SIZE(ours, published);                  \
  KD19_SAME_OFFSET(ours, published, cardinality);   \
  KD19_SAME_OFFSET(ours, published, category);      \
  KD19_SAME_OFFSET(ours, published, name);          \
  KD19_SAME_OFFSET(ours, published, classFlags);    \
  KD19_SAME_OFFSET(ours, published, subCategories); \
  KD19_SAME_OFFSET(ours, published, vendor);        \
  KD19_SAME_OFFSET(ours, published, version);       \
  KD19_SAME_OFFSET(ours, published, sdkVersion)
KD19_CLASS_INFO_2(PClassInfo2, Steinberg::PClassInfo2);
KD19_CLASS_INFO_2(PClassInfoW, Steinberg::PClassInfoW);

using namespace Steinberg::Vst;

// From here the published names are written without Steinberg::Vst; the macros add vst3:: only to
// the first argument, so BusInfo, BusInfo compares vst3::BusInfo with Steinberg::Vst::BusInfo.
KD19_SAME_SIZE(BusInfo, BusInfo);
KD19_SAME_OFFSET(BusInfo, BusInfo, direction);
KD19_SAME_OFFSET(BusInfo, BusInfo, channelCount);
KD19_SAME_OFFSET(BusInfo, BusInfo, name);
KD19_SAME_OFFSET(BusInfo, BusInfo, busType);
KD19_SAME_OFFSET(BusInfo, BusInfo, flags);

KD19_SAME_SIZE(RoutingInfo, RoutingInfo);
KD19_SAME_OFFSET(RoutingInfo, RoutingInfo, busIndex);
KD19_SAME_OFFSET(RoutingInfo, RoutingInfo, channel);

KD19_SAME_SIZE(ProcessSetup, ProcessSetup);
KD19_SAME_OFFSET(ProcessSetup, ProcessSetup, symbolicSampleSize);
KD19_SAME_OFFSET(ProcessSetup, ProcessSetup, maxSamplesPerBlock);
KD19_SAME_OFFSET(ProcessSetup, ProcessSetup, sampleRate);

KD19_SAME_SIZE(AudioBusBuffers, AudioBusBuffers);
KD19_SAME_OFFSET(AudioBusBuffers, AudioBusBuffers, silenceFlags);
KD19_SAME_OFFSET(AudioBusBuffers, AudioBusBuffers, channelBuffers32);
KD19_SAME_OFFSET(AudioBusBuffers, AudioBusBuffers, channelBuffers64);

KD19_SAME_SIZE(ProcessData, ProcessData);
KD19_SAME_OFFSET(ProcessData, ProcessData, symbolicSampleSize);
KD19_SAME_OFFSET(ProcessData, ProcessData, numSamples);
KD19_SAME_OFFSET(ProcessData, ProcessData, numInputs);
KD19_SAME_OFFSET(ProcessData, ProcessData, numOutputs);
KD19_SAME_OFFSET(ProcessData, ProcessData, inputs);
KD19_SAME_OFFSET(ProcessData, ProcessData, outputs);
KD19_SAME_OFFSET(ProcessData, ProcessData, inputParameterChanges);
KD19_SAME_OFFSET(ProcessData, ProcessData, outputParameterChanges);
KD19_SAME_OFFSET(ProcessData, ProcessData, inputEvents);
KD19_SAME_OFFSET(ProcessData, ProcessData, outputEvents);
KD19_SAME_OFFSET(ProcessData, ProcessData, processContext);

KD19_SAME_SIZE(ParameterInfo, ParameterInfo);
KD19_SAME_OFFSET(ParameterInfo, ParameterInfo, title);
KD19_SAME_OFFSET(ParameterInfo, ParameterInfo, shortTitle);
KD19_SAME_OFFSET(ParameterInfo, ParameterInfo, units);
KD19_SAME_OFFSET(ParameterInfo, ParameterInfo, stepCount);
KD19_SAME_OFFSET(ParameterInfo, ParameterInfo, defaultNormalizedValue);
KD19_SAME_OFFSET(ParameterInfo, ParameterInfo, unitId);
KD19_SAME_OFFSET(ParameterInfo, ParameterInfo, flags);

KD19_SAME_SIZE(UnitInfo, UnitInfo);
KD19_SAME_OFFSET(UnitInfo, UnitInfo, parentUnitId);
KD19_SAME_OFFSET(UnitInfo, UnitInfo, name);
KD19_SAME_OFFSET(UnitInfo, UnitInfo, programListId);

KD19_SAME_SIZE(ProgramListInfo, ProgramListInfo);
KD19_SAME_OFFSET(ProgramListInfo, ProgramListInfo, name);
KD19_SAME_OFFSET(ProgramListInfo, ProgramListInfo, programCount);

// ViewRect is declared in Steinberg itself, not in Steinberg::Vst, so the published side stays
// qualified.
KD19_SAME_SIZE(ViewRect, Steinberg::ViewRect);
KD19_SAME_OFFSET(ViewRect, Steinberg::ViewRect, top);
KD19_SAME_OFFSET(ViewRect, Steinberg::ViewRect, right);
KD19_SAME_OFFSET(ViewRect, Steinberg::ViewRect, bottom);

// The flag and enumeration values that cross the interface.
#define KD19_SAME_VALUE(ours, published) \
  static_assert(static_cast<long long>(vst3::ours) == static_cast<long long>(published), #ours)
// Both sides go through long long, so an enumerator of our type and one of another enumeration
// type, or a plain constant, compare as numbers without comparing two unrelated enumerations
// directly.
KD19_SAME_VALUE(ParameterInfo::kCanAutomate, ParameterInfo::kCanAutomate);
KD19_SAME_VALUE(ParameterInfo::kIsReadOnly, ParameterInfo::kIsReadOnly);
KD19_SAME_VALUE(ParameterInfo::kIsProgramChange, ParameterInfo::kIsProgramChange);
KD19_SAME_VALUE(ParameterInfo::kIsBypass, ParameterInfo::kIsBypass);
KD19_SAME_VALUE(kReloadComponent, kReloadComponent);
KD19_SAME_VALUE(kIoChanged, kIoChanged);
KD19_SAME_VALUE(kParamValuesChanged, kParamValuesChanged);
KD19_SAME_VALUE(kLatencyChanged, kLatencyChanged);
KD19_SAME_VALUE(kSample32, kSample32);
KD19_SAME_VALUE(kSample64, kSample64);
KD19_SAME_VALUE(kRealtime, kRealtime);
KD19_SAME_VALUE(kOffline, kOffline);
KD19_SAME_VALUE(kAudio, kAudio);
KD19_SAME_VALUE(kEvent, kEvent);
KD19_SAME_VALUE(kInput, kInput);
KD19_SAME_VALUE(kOutput, kOutput);
KD19_SAME_VALUE(kMain, kMain);
// Speaker arrangements carry different names on the two sides: the published ones sit in
// SpeakerArr without the Arr prefix.
KD19_SAME_VALUE(kArrStereo, SpeakerArr::kStereo);
KD19_SAME_VALUE(kArrMono, SpeakerArr::kMono);
KD19_SAME_VALUE(BusInfo::kDefaultActive, BusInfo::kDefaultActive);
KD19_SAME_VALUE(kResultOk, Steinberg::kResultOk);
KD19_SAME_VALUE(kResultFalse, Steinberg::kResultFalse);
KD19_SAME_VALUE(kNoInterface, Steinberg::kNoInterface);
KD19_SAME_VALUE(kInvalidArgument, Steinberg::kInvalidArgument);
KD19_SAME_VALUE(kNotImplemented, Steinberg::kNotImplemented);

}  // namespace

// FUnknown's identifier is declared before the published headers could be
// made constexpr; it is compared when the program runs.
TEST(Vst3Abi, FUnknownIdentifier) { EXPECT_EQ(std::memcmp(vst3::FUnknown::iid.bytes, Steinberg::FUnknown_iid, 16), 0); }
