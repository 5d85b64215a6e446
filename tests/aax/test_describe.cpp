// What the plug-in tells the host, call by call, and how a refused object
// stops only the effect it belongs to.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CQvFx.h"
#include "KD19_Defs.h"
#include "aax_fixture.h"

namespace {

using Calls = std::vector<std::string>;

// Holds what differs between the mono and stereo traces: the names the collection gives each
// object, property values as printed, the process procedure name and the effect identifier.
struct Variant {
  std::string effect, comp, algo_map, meter_map_l, meter_map_r;
  const char* stem;
  const char* native_id;
  const char* audiosuite_id;
  const char* process;
  const char* effect_id;
};

// Builds one effect's expected trace in exact order, since EXPECT_EQ compares whole vectors:
// component request, seven names, category, audio and meter fields, data ports, private data,
// algorithm map, process procedure, component, two procedure pointers, two meter maps, then
// AddEffect.
Calls effect_calls(const Variant& v) {
  const std::string e = v.effect + ".", c = v.comp + ".", m = v.algo_map + ".";
  Calls calls = {e + "NewComponentDescriptor() -> " + v.comp};
  calls.push_back(e + "AddName(\"Quillmar KD19\")");
  calls.push_back(e + "AddName(\"Quillmar KD19\")");
  for (int i = 0; i < 5; ++i) calls.push_back(e + "AddName(\"KD19\")");
  Calls rest = {
      e + "AddCategory(2)",
      c + "AddAudioIn(13)",
      c + "AddAudioOut(14)",
      c + "AddAudioBufferLength(15)",
      c + "AddMeters(16, ['mtrL', 'mtrR'], 2)",
      c + "AddSampleRate(11)",
  };
  // Ports 0 through 10 inclusive give eleven calls, each with packet size 4 and port type 1.
  for (int port = 0; port <= 10; ++port) rest.push_back(c + "AddDataInPort(" + std::to_string(port) + ", 4, 1)");
  Calls tail = {
      c + "AddPrivateData(12, " + std::to_string(sizeof(CQvFx)) + ", 2)",
      c + "NewPropertyMap() -> " + v.algo_map,
      m + "AddProperty(11, 0x514c4d52)",
      m + "AddProperty(12, 0x39653930)",
      m + "AddProperty(60, 0x1)",
      m + "AddProperty(51, " + v.stem + ")",
      m + "AddProperty(52, " + v.stem + ")",
      m + "AddProperty(13, " + v.native_id + ")",
      m + "AddProperty(14, " + v.audiosuite_id + ")",
      c + "AddProcessProc_Native(" + v.process + ", " + v.algo_map + ", Init, null, null)",
      e + "AddComponent(" + v.comp + ")",
      e + "AddProcPtr(Parameters::Create, 0)",
      e + "AddProcPtr(GUI_Create, 1)",
      e + "NewPropertyMap() -> " + v.meter_map_l,
      v.meter_map_l + ".AddProperty(200, 0x0)",
      v.meter_map_l + ".AddProperty(201, 0x0)",
      e + "AddMeterDescription('mtrL', \"Left\", " + v.meter_map_l + ")",
      e + "NewPropertyMap() -> " + v.meter_map_r,
      v.meter_map_r + ".AddProperty(200, 0x1)",
      v.meter_map_r + ".AddProperty(201, 0x0)",
      e + "AddMeterDescription('mtrR', \"Right\", " + v.meter_map_r + ")",
      std::string("AddEffect(\"") + v.effect_id + "\", " + v.effect + ")",
  };
  // The rest list must come before the tail list; they are separate only to keep each initializer
  // short.
  calls.insert(calls.end(), rest.begin(), rest.end());
  calls.insert(calls.end(), tail.begin(), tail.end());
  return calls;
}

// Mono takes effect1, comp1 and map1 to map3, and stereo takes effect2, comp2 and map4 to map6, so
// stereo's names depend on mono being described first.
const Variant kMonoCalls = {"effect1", "comp1",      "map1",       "map2",     "map3",
                            "0x1",     "0x64393763", "0x62366462", "ProcessM", "com.quillmardsp.kd19.mono"};
const Variant kStereoCalls = {"effect2", "comp2",      "map4",       "map5",     "map6",
                              "0x10002", "0x30626461", "0x31353431", "ProcessS", "com.quillmardsp.kd19.stereo"};

// Package calls follow both effects and are checked again after every refusal.
const Calls kPackageCalls = {
    "SetManufacturerName(\"Quillmar DSP\")",
    "AddPackageName(\"KD19 Plug-In\")",
    "AddPackageName(\"KD19\")",
    "AddPackageName(\"KD19\")",
    "SetPackageVersion(1)",
};

TEST(AaxDescribe, ExactCallsForMonoThenStereo) {
  RecordingCollection c;
  name_kd19_pointers(c);
  EXPECT_EQ(GetEffectDescriptions(&c), AAX_SUCCESS);

  // Both NewDescriptor calls are expected before any effect call, so both descriptors are
  // requested up front.
  Calls expected = {"NewDescriptor() -> effect1", "NewDescriptor() -> effect2"};
  for (const Variant* v : {&kMonoCalls, &kStereoCalls}) {
    Calls e = effect_calls(*v);
    expected.insert(expected.end(), e.begin(), e.end());
  }
  expected.insert(expected.end(), kPackageCalls.begin(), kPackageCalls.end());
  EXPECT_EQ(c.calls, expected);
}

// A null collection returns AAX_ERROR_NULL_OBJECT.
TEST(AaxDescribe, NullCollectionIsRefused) { EXPECT_EQ(GetEffectDescriptions(nullptr), AAX_ERROR_NULL_OBJECT); }

TEST(AaxDescribe, PrivateDataHoldsExactlyOneCore) {
  auto c = describe_kd19();
  EXPECT_EQ(kd19_mono(*c).components.at(0)->private_size, int32_t(sizeof(CQvFx)));
  EXPECT_EQ(kd19_stereo(*c).components.at(0)->private_size, int32_t(sizeof(CQvFx)));
}

// A refused object stops the effect it belongs to; the other effect and the
// package calls still happen.
TEST(AaxDescribe, RefusedObjectsStopOnlyTheirEffect) {
  struct Case {
    const char* what;
    int null_descriptor_at, null_component_at, null_component_map_at, null_effect_map_at;
    AAX_Result add_effect_result;
    AAX_Result expected;
    bool mono_added, stereo_added;
  };
  // In these expectations, a mono refusal still ends in AAX_SUCCESS, while a refused stereo
  // component or stereo meter map ends in AAX_ERROR_NULL_OBJECT. With no stereo descriptor, the
  // mono AddEffect result is returned. A refused algorithm map still adds both effects.
  const Case cases[] = {
      {"no mono descriptor", 1, 0, 0, 0, AAX_SUCCESS, AAX_SUCCESS, false, true},
      {"no stereo descriptor", 2, 0, 0, 0, AAX_SUCCESS, AAX_SUCCESS, true, false},
      {"no stereo descriptor, mono add fails", 2, 0, 0, 0, -20009, -20009, true, false},
      {"no mono component", 0, 1, 0, 0, AAX_SUCCESS, AAX_SUCCESS, false, true},
      {"no stereo component", 0, 2, 0, 0, AAX_SUCCESS, AAX_ERROR_NULL_OBJECT, true, false},
      {"no mono left-meter map", 0, 0, 0, 1, AAX_SUCCESS, AAX_SUCCESS, false, true},
      {"no mono right-meter map", 0, 0, 0, 2, AAX_SUCCESS, AAX_SUCCESS, false, true},
      {"no stereo left-meter map", 0, 0, 0, 3, AAX_SUCCESS, AAX_ERROR_NULL_OBJECT, true, false},
      {"no stereo algorithm map", 0, 0, 2, 0, AAX_SUCCESS, AAX_SUCCESS, true, true},
      {"host refuses AddEffect", 0, 0, 0, 0, -20009, -20009, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A fresh collection per case starts every request count at zero, so each null_*_at value
    // counts from the first request.
    RecordingCollection c;
    name_kd19_pointers(c);
    c.null_descriptor_at = k.null_descriptor_at;
    c.null_component_at = k.null_component_at;
    c.null_component_map_at = k.null_component_map_at;
    c.null_effect_map_at = k.null_effect_map_at;
    c.add_effect_result = k.add_effect_result;
    EXPECT_EQ(GetEffectDescriptions(&c), k.expected);
    EXPECT_EQ(c.effects.count(kEffectID_KD19Mono), k.mono_added ? 1u : 0u);
    EXPECT_EQ(c.effects.count(kEffectID_KD19Stereo), k.stereo_added ? 1u : 0u);
    // Comparing only the last five calls shows the package calls still happen after any refusal.
    Calls tail(c.calls.end() - long(kPackageCalls.size()), c.calls.end());
    EXPECT_EQ(tail, kPackageCalls);
  }
}

TEST(AaxDescribe, WithoutAlgorithmMapTheComponentHasNoProcessProcedure) {
  RecordingCollection c;
  name_kd19_pointers(c);
  // Request 2 is stereo's algorithm map, because mono's comes first; the test expects the stereo
  // component to be added right after the refused map, with no process procedure.
  c.null_component_map_at = 2;
  GetEffectDescriptions(&c);
  const RecComponent& stereo = *kd19_stereo(c).components.at(0);
  EXPECT_EQ(stereo.process, nullptr);
  EXPECT_EQ(stereo.private_size, int32_t(sizeof(CQvFx)));
  EXPECT_NE(kd19_mono(c).components.at(0)->process, nullptr);
  auto refused = std::find(c.calls.begin(), c.calls.end(), "comp2.NewPropertyMap() -> null");
  ASSERT_NE(refused, c.calls.end());
  // Checked before dereferencing refused + 1 so a refused map recorded as the last call cannot
  // read past the end.
  ASSERT_NE(refused + 1, c.calls.end());
  EXPECT_EQ(*(refused + 1), "effect2.AddComponent(comp2)");
}

TEST(AaxDescribe, LeftMeterMapRefusedStopsBeforeTheRightMeter) {
  RecordingCollection c;
  c.null_effect_map_at = 1;
  GetEffectDescriptions(&c);
  int meters = 0;
  for (const std::string& call : c.calls)
    if (call.rfind("effect1.AddMeterDescription", 0) == 0) ++meters;
  EXPECT_EQ(meters, 0);
}

}  // namespace
