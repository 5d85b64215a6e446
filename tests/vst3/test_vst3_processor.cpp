// The processor through the binary interface: factory -> IComponent ->
// IAudioProcessor, compared with the bare core where audio is involved.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "../support/hostile_rates.h"
#include "../support/rate_warnings.h"
#include "CPlug.h"
#include "plug_factory.h"
#include "reference_core.h"
#include "vst3_test_host.h"

using namespace vst3host;

namespace {

struct Rig {
  PluginInstance inst;
  Rig() {
    IPluginFactory* f = kd19_get_plugin_factory();
    EXPECT_TRUE(inst.create(f));
    f->release();
    EXPECT_TRUE(inst.setup(48000.0, 4096));
    EXPECT_TRUE(inst.activate());
  }
  // Runs the signal through in host buffers of `buffer` frames; `first`
  // goes with the first call only.
  void run(const std::vector<float>& l, const std::vector<float>& r, std::vector<float>& out_l,
           std::vector<float>& out_r, int buffer, ParameterChanges* first = nullptr,
           ParameterChanges* out_changes = nullptr) {
    out_l.assign(l.size(), 0.0f);
    out_r.assign(r.size(), 0.0f);
    for (size_t start = 0; start < l.size(); start += static_cast<size_t>(buffer)) {
      int n = static_cast<int>(std::min(l.size() - start, static_cast<size_t>(buffer)));
      float* in[2] = {const_cast<float*>(l.data() + start), const_cast<float*>(r.data() + start)};
      float* out[2] = {out_l.data() + start, out_r.data() + start};
      inst.process(in, 2, out, 2, n, start == 0 ? first : nullptr, out_changes);
    }
  }
  std::vector<unsigned char> state() {
    MemoryStream s;
    EXPECT_EQ(inst.component->getState(&s), kResultOk);
    return s.data;
  }
};

std::vector<unsigned char> floats_to_bytes(const std::vector<float>& v) {
  std::vector<unsigned char> b(v.size() * 4);
  std::memcpy(b.data(), v.data(), b.size());  // little-endian machine
  return b;
}

float state_float(const std::vector<unsigned char>& b, int index) {
  float f;
  std::memcpy(&f, b.data() + index * 4, 4);
  return f;
}

}  // namespace

TEST(Vst3Processor, BusesClassesAndSampleSizes) {
  Rig rig;
  IComponent* c = rig.inst.component;
  EXPECT_EQ(c->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(c->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(c->getBusCount(kEvent, kInput), 1);
  EXPECT_EQ(c->getBusCount(kEvent, kOutput), 0);
  BusInfo info{};
  ASSERT_EQ(c->getBusInfo(kAudio, kInput, 0, info), kResultOk);
  EXPECT_EQ(to_utf8(info.name), "Stereo In");
  EXPECT_EQ(info.channelCount, 2);
  EXPECT_EQ(info.busType, kMain);
  EXPECT_EQ(info.flags, BusInfo::kDefaultActive);
  ASSERT_EQ(c->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
  EXPECT_EQ(to_utf8(info.name), "Stereo Out");
  ASSERT_EQ(c->getBusInfo(kEvent, kInput, 0, info), kResultOk);
  EXPECT_EQ(to_utf8(info.name), "Event In");
  EXPECT_EQ(info.channelCount, 1);
  EXPECT_NE(c->getBusInfo(kAudio, kInput, 1, info), kResultOk);

  TUID cid;
  ASSERT_EQ(c->getControllerClassId(cid), kResultOk);
  EXPECT_TRUE(uid_equal(cid, kd19vst3::kControllerCid));

  IAudioProcessor* p = rig.inst.processor;
  EXPECT_EQ(p->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(p->canProcessSampleSize(kSample64), kResultFalse);
  EXPECT_EQ(p->getLatencySamples(), 0u);
  EXPECT_EQ(p->getTailSamples(), 0u);
  ProcessSetup s64{kRealtime, kSample64, 512, 48000.0};
  EXPECT_EQ(p->setupProcessing(s64), kResultFalse);
  EXPECT_EQ(p->setProcessing(true), kNotImplemented);
}

// The plug-in's output equals the bare core's, with the same block
// splitting, for host buffers that do and do not divide by 64.
TEST(Vst3Processor, OutputEqualsBareCore) {
  for (int buffer : {64, 100, 512, 1}) {
    Rig rig;
    ParameterChanges changes;
    changes.set(2, 0.6);  // input gain step 12
    changes.set(4, 0.7);  // threshold 7.0
    changes.set(6, 0.5);  // time constant 3
    changes.set(8, 0.0);  // Left / Right
    changes.set(1, 0.0);  // meter Bal
    std::vector<float> l = sine(9000, 440.0f, 0.8f), r = sine(9000, 97.0f, 0.5f), ol, orr;
    rig.run(l, r, ol, orr, buffer, &changes);

    ReferenceCore ref(true);
    ref.core.qvs_input_attenL(12);
    ref.core.qvs_ac_threshL(7.0f);
    ref.core.qvs_timeconstL(3);
    ref.core.qvs_mode(0);
    ref.core.qvs_meter_modeR(0);
    std::vector<float> rl, rr;
    ref.process(l, r, rl, rr, buffer);
    EXPECT_EQ(ol, rl) << "buffer " << buffer;
    EXPECT_EQ(orr, rr) << "buffer " << buffer;
  }
}

// Parameter changes reach the core as the conversion table says; only the
// last point of a queue counts; the meters and unknown tags leave the audio
// alone; NaN and out-of-range values give the end settings.
TEST(Vst3Processor, ParameterConversions) {
  struct Case {
    const char* what;
    std::vector<std::pair<ParamID, std::vector<double>>> points;
    std::function<void(CQvFx&)> expect;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"last of three points", {{2, {0.1, 0.5, 0.9}}}, [](CQvFx& c) { c.qvs_input_attenL(18); }},
      {"meters, unknown", {{9, {0.3}}, {10, {0.9}}, {55, {1.0}}}, [](CQvFx&) {}},
      {"NaN",
       {{3, {nan}}, {5, {nan}}, {7, {nan}}},
       [](CQvFx& c) {
         c.qvs_input_attenR(0);
         c.qvs_ac_threshR(0.0f);
         c.qvs_timeconstR(1);
       }},
      {"huge",
       {{2, {1e30}}, {4, {1e30}}, {6, {1e30}}, {8, {1e30}}},
       [](CQvFx& c) {
         c.qvs_input_attenL(20);
         c.qvs_ac_threshL(10.0f);
         c.qvs_timeconstL(6);
         c.qvs_mode(2);
       }},
      {"very negative",
       {{2, {-1e30}}, {0, {-1e30}}},
       [](CQvFx& c) {
         c.qvs_input_attenL(0);
         c.qvs_meter_modeL(0);
       }},
      {"empty queue skipped", {{2, {}}}, [](CQvFx&) {}},
  };
  for (const Case& k : cases) {
    Rig rig;
    ParameterChanges changes;
    for (const auto& [tag, values] : k.points) {
      int32 index = 0;
      IParamValueQueue* q = changes.addParameterData(tag, index);
      for (double v : values) q->addPoint(0, v, index);
    }
    std::vector<float> l = sine(4000, 300.0f, 0.9f), r = sine(4000, 200.0f, 0.9f), ol, orr;
    rig.run(l, r, ol, orr, 256, &changes);
    ReferenceCore ref(true);
    k.expect(ref.core);
    std::vector<float> rl, rr;
    ref.process(l, r, rl, rr, 256);
    EXPECT_EQ(ol, rl) << k.what;
    EXPECT_EQ(orr, rr) << k.what;
  }
}

// Effect in only while "Bypass" > 0.5 and the host bypass < 0.5 (strictly).
TEST(Vst3Processor, EffectInTruthTable) {
  struct Case {
    double effect, host_bypass;
    bool in;
  } cases[] = {{1.0, 0.6, false}, {1.0, 0.5, false}, {0.8, 0.0, true}, {0.5, 0.0, false},
               {1.0, 0.0, true},  {0.0, 0.0, false}, {1.0, 0.4, true}};
  for (const Case& k : cases) {
    Rig rig;
    ParameterChanges changes;
    changes.set(11, k.effect);
    changes.set(97, k.host_bypass);
    changes.set(4, 0.8);
    std::vector<float> l = sine(6000, 500.0f, 0.9f), r = l, ol, orr;
    rig.run(l, r, ol, orr, 512, &changes);
    ReferenceCore ref(true);
    ref.core.qvs_ac_threshL(8.0f);
    ref.core.qvs_comp_in(k.in);
    std::vector<float> rl, rr;
    ref.process(l, r, rl, rr, 512);
    EXPECT_EQ(ol, rl) << k.effect << " / " << k.host_bypass;
  }
}

// "Preset" k / 5 (as hosts send program k) loads factory program k in the
// processor itself; explicit values in the same buffer win over the
// program's, whatever the queue order; the values are not echoed back.
TEST(Vst3Processor, ProgramChangeLoadsTheProgram) {
  const float programs[6][10] = {
      {0.5f, 0.5f, 0.3f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f},
      {0.5f, 0.5f, 0.3f, 0.3f, 0.39f, 0.39f, 0.2f, 0.2f, 0.5f, 1.0f},
      {0.5f, 0.5f, 0.4f, 0.4f, 0.68f, 0.68f, 0.2f, 0.2f, 0.5f, 1.0f},
      {0.5f, 0.5f, 0.6f, 0.6f, 0.6f, 0.6f, 0.0f, 0.0f, 0.5f, 1.0f},
      {0.5f, 0.5f, 0.4f, 0.4f, 0.39f, 0.39f, 0.4f, 0.4f, 0.5f, 1.0f},
      {0.5f, 0.5f, 0.3f, 0.3f, 0.7f, 0.3f, 0.4f, 0.4f, 1.0f, 1.0f},
  };
  const int slots[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11};
  for (int k = 0; k < 6; ++k) {
    Rig rig;
    ParameterChanges changes;
    changes.set(4, 0.95);  // an edit queued before the program in the same buffer
    changes.set(12, k / 5.0);
    std::vector<float> l = sine(2048, 300.0f, 0.9f), r = sine(2048, 200.0f, 0.9f), ol, orr;
    ParameterChanges reported;
    rig.run(l, r, ol, orr, 512, &changes, &reported);
    // Nothing but the meters goes back: the controller reports a program to
    // the host, once per value.
    for (const auto& q : reported.queues) EXPECT_TRUE(q->id == 9 || q->id == 10) << "program " << k << " tag " << q->id;
    const std::vector<unsigned char> s = rig.state();
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(state_float(s, slots[i]), i == 4 ? 0.95f : programs[k][i]) << "program " << k << " value " << i;
    // The audio is the program's (with the edited left threshold).
    ReferenceCore ref(true);
    CQvFx& c = ref.core;
    const float* p = programs[k];
    c.qvs_input_attenL(static_cast<int>(p[2] * 99.0f / 100.0f * 21.0f));
    c.qvs_input_attenR(static_cast<int>(p[3] * 99.0f / 100.0f * 21.0f));
    c.qvs_ac_threshL(0.95f * 10.0f), c.qvs_ac_threshR(p[5] * 10.0f);
    c.qvs_timeconstL(static_cast<int>(p[6] * 99.0f / 100.0f * 6.0f) + 1);
    c.qvs_timeconstR(static_cast<int>(p[7] * 99.0f / 100.0f * 6.0f) + 1);
    c.qvs_mode(static_cast<int>(p[8] * 99.0f / 100.0f * 3.0f));
    std::vector<float> rl, rr;
    ref.process(l, r, rl, rr, 512);
    EXPECT_EQ(ol, rl) << "program " << k;
    EXPECT_EQ(orr, rr) << "program " << k;
  }
}

TEST(Vst3Processor, StateStreams) {
  // A fresh instance of this build: effect in, meters 1.0.
  {
    Rig rig;
    std::vector<unsigned char> s = rig.state();
    ASSERT_EQ(s.size(), 52u);
    const float expect[13] = {64.0f / 99.0f, 64.0f / 99.0f, 0.3f, 0.3f, 0, 0, 0, 0, 64.0f / 99.0f, 1, 1, 1, 0};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(state_float(s, i), expect[i]) << i;
  }
  const std::vector<float> saved = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.25f, 0.75f, 0.0f, 1.0f};
  struct Case {
    size_t bytes;
    tresult result;
    bool applied;
    float host_bypass;  // expected afterwards
  } cases[] = {
      {52, kResultOk, true, 1.0f},     {48, kResultOk, true, 0.0f},  // without host bypass: keeps the previous one
      {50, kResultOk, true, 0.0f},                                   // a partial 13th float is no host bypass
      {44, kResultFalse, false, 0.0f}, {0, kResultFalse, false, 0.0f},
  };
  for (const Case& k : cases) {
    Rig rig;
    std::vector<unsigned char> before = rig.state();
    std::vector<unsigned char> bytes = floats_to_bytes(saved);
    bytes.resize(k.bytes);
    MemoryStream in(bytes);
    EXPECT_EQ(rig.inst.component->setState(&in), k.result) << k.bytes;
    std::vector<unsigned char> after = rig.state();
    if (!k.applied) {
      EXPECT_EQ(after, before) << k.bytes;
      continue;
    }
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 11})
      EXPECT_EQ(state_float(after, i), saved[static_cast<size_t>(i)]) << k.bytes << " float " << i;
    EXPECT_EQ(state_float(after, 9), 1.0f) << "meters are not restored";
    EXPECT_EQ(state_float(after, 12), k.host_bypass) << k.bytes;
  }
  // A setting that is NaN or outside 0 ... 1 refuses the whole state (the
  // controller refuses the same streams); meter readings are information.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Bad {
    int index;
    float value;
    tresult result;
  } bad[] = {{0, nan, kResultFalse},   {8, nan, kResultFalse},  {11, nan, kResultFalse},
             {12, nan, kResultFalse},  {2, 1.5f, kResultFalse}, {4, -0.1f, kResultFalse},
             {12, 2.0f, kResultFalse}, {9, nan, kResultOk},     {10, 1.15f, kResultOk}};
  for (const Bad& k : bad) {
    Rig rig;
    std::vector<unsigned char> before = rig.state();
    std::vector<float> v = saved;
    v[static_cast<size_t>(k.index)] = k.value;
    MemoryStream in(floats_to_bytes(v));
    EXPECT_EQ(rig.inst.component->setState(&in), k.result) << k.index << " " << k.value;
    if (k.result != kResultOk) {
      EXPECT_EQ(rig.state(), before) << k.index << " " << k.value;
    }
  }
  // A stream that cannot take the whole state makes getState fail.
  Rig rig;
  MemoryStream out;
  out.write_limit = 20;
  EXPECT_EQ(rig.inst.component->getState(&out), kResultFalse);
  EXPECT_EQ(rig.inst.component->getState(nullptr), kInvalidArgument);
  EXPECT_EQ(rig.inst.component->setState(nullptr), kInvalidArgument);
}

// setState applies the stored settings to the audio.
TEST(Vst3Processor, StateReachesTheCore) {
  Rig rig;
  std::vector<float> saved = {0.0f, 0.5f, 0.8f, 0.2f, 0.65f, 0.3f, 0.9f, 0.1f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
  MemoryStream in(floats_to_bytes(saved));
  ASSERT_EQ(rig.inst.component->setState(&in), kResultOk);
  std::vector<float> l = sine(5000, 700.0f, 0.7f), r = sine(5000, 150.0f, 0.7f), ol, orr;
  ParameterChanges reported;
  rig.run(l, r, ol, orr, 480, nullptr, &reported);
  EXPECT_EQ(reported.find(8), nullptr) << "the host hands the controller the same state: no echo";
  ReferenceCore ref(true);
  CQvFx& c = ref.core;
  c.qvs_meter_modeL(0), c.qvs_meter_modeR(1), c.qvs_input_attenL(16), c.qvs_input_attenR(4);
  c.qvs_ac_threshL(6.5f), c.qvs_ac_threshR(3.0f), c.qvs_timeconstL(6), c.qvs_timeconstR(1), c.qvs_mode(2);
  std::vector<float> rl, rr;
  ref.process(l, r, rl, rr, 480);
  EXPECT_EQ(ol, rl);
  EXPECT_EQ(orr, rr);
}

TEST(Vst3Processor, Arrangements) {
  SpeakerArrangement mono = kArrMono, stereo = kArrStereo, quad = 0xF;
  {
    Rig rig;
    IAudioProcessor* p = rig.inst.processor;
    EXPECT_EQ(p->setBusArrangements(&mono, 1, &mono, 1), kResultOk);
    BusInfo info{};
    ASSERT_EQ(rig.inst.component->getBusInfo(kAudio, kInput, 0, info), kResultOk);
    EXPECT_EQ(to_utf8(info.name), "Mono In");
    EXPECT_EQ(info.channelCount, 1);
    ASSERT_EQ(rig.inst.component->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
    EXPECT_EQ(to_utf8(info.name), "Mono Out");
    SpeakerArrangement arr = 0;
    EXPECT_EQ(p->getBusArrangement(kOutput, 0, arr), kResultOk);
    EXPECT_EQ(arr, kArrMono);
    // Mono to mono: the processed left channel with a silent right input.
    std::vector<float> l = sine(3000, 440.0f, 0.9f), zero(3000, 0.0f), out(3000);
    float* in[1] = {l.data()};
    float* o[1] = {out.data()};
    rig.inst.process(in, 1, o, 1, 3000);
    ReferenceCore ref(true);
    std::vector<float> rl, rr;
    ref.process(l, zero, rl, rr, 3000);
    EXPECT_EQ(out, rl);
    // Back to stereo.
    EXPECT_EQ(p->setBusArrangements(&stereo, 1, &stereo, 1), kResultOk);
    ASSERT_EQ(rig.inst.component->getBusInfo(kAudio, kInput, 0, info), kResultOk);
    EXPECT_EQ(to_utf8(info.name), "Stereo In");
  }
  {
    Rig rig;
    IAudioProcessor* p = rig.inst.processor;
    EXPECT_EQ(p->setBusArrangements(&stereo, 2, &stereo, 1), kResultFalse);
    EXPECT_EQ(p->setBusArrangements(&mono, 1, &quad, 1), kResultFalse);
    EXPECT_EQ(p->setBusArrangements(&mono, 1, &mono, 1), kResultOk);
    EXPECT_EQ(p->setBusArrangements(&quad, 1, &quad, 1), kResultFalse);
    BusInfo info{};
    ASSERT_EQ(rig.inst.component->getBusInfo(kAudio, kInput, 0, info), kResultOk);
    EXPECT_EQ(info.channelCount, 2) << "refusal restores plain stereo";
  }
  {
    // Four output channels with two inputs: channels 2 and 3 carry 0.
    Rig rig;
    std::vector<float> l = sine(500, 440.0f, 0.5f), r = l;
    std::vector<std::vector<float>> out(4, std::vector<float>(500, 7.0f));
    float* in[2] = {l.data(), r.data()};
    float* o[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
    rig.inst.process(in, 2, o, 4, 500);
    EXPECT_EQ(out[2], std::vector<float>(500, 0.0f));
    EXPECT_EQ(out[3], std::vector<float>(500, 0.0f));
  }
}

// Meter values go out as output parameter changes on tags 9 and 10, only
// when they changed since the previous call.
TEST(Vst3Processor, MetersOnlyOnChange) {
  Rig rig;
  ParameterChanges off;
  off.set(11, 0.0);
  std::vector<float> silence(48000 * 3, 0.0f), ol, orr;
  ParameterChanges meters;
  rig.run(silence, silence, ol, orr, 4800, &off, &meters);  // effect out: settles at -20 dB
  std::vector<float> block(256, 0.0f), o1(256), o2(256);
  float* in[2] = {block.data(), block.data()};
  float* out[2] = {o1.data(), o2.data()};
  ParameterChanges quiet;
  rig.inst.process(in, 2, out, 2, 256, nullptr, &quiet);
  EXPECT_EQ(quiet.getParameterCount(), 0) << "unchanged meters are not sent";

  ParameterChanges on, loud_out;
  on.set(11, 1.0);
  on.set(4, 0.0);  // little reduction: the meters leave their -20 dB floor
  std::vector<float> loud = sine(48000, 1000.0f, 0.9f), lo1(48000), lo2(48000);
  float* lin[2] = {loud.data(), loud.data()};
  float* lout[2] = {lo1.data(), lo2.data()};
  rig.inst.process(lin, 2, lout, 2, 48000, &on, &loud_out);  // the meters fade back in over a second or so
  for (ParamID tag : {9u, 10u}) {
    const ParamValueQueue* q = loud_out.find(tag);
    ASSERT_NE(q, nullptr) << tag;
    ASSERT_EQ(q->points.size(), 1u);
    EXPECT_EQ(q->points[0].first, 0);
    EXPECT_GE(q->points[0].second, 0.0);
    EXPECT_LE(q->points[0].second, 1.15 + 1e-6);
  }
}

// Meter readings saved in a state are history. A state saved with meters
// at 0.5 goes into a running instance whose meters read 1.0 and whose audio
// keeps them there: from the next processing call on, the meters the host
// passes to the controller, and the controller's gain-reduction answer,
// follow the audio again. The same after the host reactivates the plug-in.
TEST(Vst3Processor, MetersFollowTheAudioAfterAStateLoadAndActivation) {
  Rig rig;
  IGainReductionInfo* gr = nullptr;
  ASSERT_EQ(rig.inst.controller->queryInterface(IGainReductionInfo::iid, reinterpret_cast<void**>(&gr)), kResultOk);
  std::vector<float> quiet = sine(1024, 440.0f, 0.01f), o1(1024), o2(1024);
  // One host buffer; the meters it reports reach the controller as a host
  // passes output parameters on. Returns how many meters were reported.
  auto buffer = [&] {
    float* in[2] = {quiet.data(), quiet.data()};
    float* out[2] = {o1.data(), o2.data()};
    ParameterChanges sent;
    rig.inst.process(in, 2, out, 2, 1024, nullptr, &sent);
    for (const auto& q : sent.queues) rig.inst.controller->setParamNormalized(q->id, q->points.back().second);
    return sent.getParameterCount();
  };
  for (int i = 0; i < 50; ++i) buffer();
  ASSERT_EQ(rig.inst.controller->getParamNormalized(9), 1.0) << "no gain reduction: the meters at 0 dB";
  ASSERT_EQ(buffer(), 0) << "steady meters are not sent again";

  std::vector<unsigned char> saved = rig.state();
  const float half = 0.5f;
  std::memcpy(saved.data() + 9 * 4, &half, 4);
  std::memcpy(saved.data() + 10 * 4, &half, 4);
  MemoryStream state(saved);
  ASSERT_EQ(rig.inst.component->setState(&state), kResultOk);
  state.position = 0;
  ASSERT_EQ(rig.inst.controller->setComponentState(&state), kResultOk);
  EXPECT_EQ(buffer(), 2) << "both meters are sent after the state load";
  for (ParamID tag : {9u, 10u}) EXPECT_EQ(rig.inst.controller->getParamNormalized(tag), 1.0) << tag;
  EXPECT_EQ(gr->getGainReductionValueInDb(), 0.0);
  EXPECT_EQ(buffer(), 0);

  rig.inst.controller->setParamNormalized(9, 0.5);  // a reading the host kept from before
  rig.inst.controller->setParamNormalized(10, 0.5);
  rig.inst.deactivate();
  ASSERT_TRUE(rig.inst.activate());
  EXPECT_EQ(buffer(), 2) << "both meters are sent after activation";
  EXPECT_EQ(gr->getGainReductionValueInDb(), 0.0);
  gr->release();
}

// A call without samples or without buffers still applies its parameter
// changes, but runs no audio and sends no meters.
TEST(Vst3Processor, EmptyCallsApplyParametersOnly) {
  Rig rig;
  ParameterChanges changes, meters;
  changes.set(2, 1.0);
  EXPECT_EQ(rig.inst.process(nullptr, 2, nullptr, 2, 0, &changes, &meters), kResultOk);
  EXPECT_EQ(meters.getParameterCount(), 0);
  EXPECT_EQ(rig.inst.process(nullptr, 2, nullptr, 2, 128, nullptr, &meters), kResultOk);
  EXPECT_EQ(meters.getParameterCount(), 0);
  EXPECT_EQ(rig.inst.process(nullptr, 2, nullptr, 2, -5, nullptr, &meters), kResultOk);
  ProcessData none{};
  none.numSamples = 64;
  none.numInputs = 1;
  none.numOutputs = 1;
  EXPECT_EQ(rig.inst.processor->process(none), kResultOk);

  std::vector<float> l = sine(3000, 440.0f, 0.9f), r = l, ol, orr;
  rig.run(l, r, ol, orr, 3000);
  ReferenceCore ref(true);
  ref.core.qvs_input_attenL(20);
  std::vector<float> rl, rr;
  ref.process(l, r, rl, rr, 3000);
  EXPECT_EQ(ol, rl);
}

// A host with floating-point traps unmasked hands over NaN (quiet and
// signalling) for every parameter, as its rate and in a stored state (every
// setting, or only the meter readings, which a state may hold as it likes):
// nothing traps.
void nan_from_the_host(double nan) {
  Rig rig;
  std::vector<float> l = sine(1024, 440.0f, 0.9f), r = l, ol, orr;
  // The state's NaN made from bits: converting the double would itself raise
  // the exception for a signalling one once traps are on.
  const std::uint32_t nan_bits =
      std::bit_cast<std::uint64_t>(nan) & (std::uint64_t{1} << 51) ? 0x7fc00001u : 0x7fa00001u;
  std::vector<unsigned char> all_nan(13 * 4), meters_nan = rig.state();
  for (int i = 0; i < 13; ++i) std::memcpy(all_nan.data() + i * 4, &nan_bits, 4);
  for (int i : {9, 10}) std::memcpy(meters_nan.data() + i * 4, &nan_bits, 4);
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  MemoryStream all_in(all_nan), meters_in(meters_nan);
  if (rig.inst.component->setState(&all_in) != kResultFalse) std::_Exit(5);
  if (rig.inst.component->setState(&meters_in) != kResultOk) std::_Exit(6);
  ParameterChanges changes;
  for (ParamID tag : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 97u}) changes.set(tag, nan);
  rig.run(l, r, ol, orr, 256, &changes);
  if (!rig.inst.setup(nan, 1024)) std::_Exit(4);
  rig.run(l, r, ol, orr, 256);
  std::_Exit(0);
}

TEST(Vst3Processor, NaNFromTheHostNeverTraps) {
  EXPECT_EXIT(nan_from_the_host(std::numeric_limits<double>::quiet_NaN()), ::testing::ExitedWithCode(0), "")
      << "quiet NaN";
  EXPECT_EXIT(nan_from_the_host(std::numeric_limits<double>::signaling_NaN()), ::testing::ExitedWithCode(0), "")
      << "signalling NaN";
}

// A new rate re-initialises the core; the same rate again leaves it alone.
TEST(Vst3Processor, SampleRateChanges) {
  Rig rig;
  ASSERT_TRUE(rig.inst.setup(44100.0, 1024));
  std::vector<float> l = sine(4410, 440.0f, 0.9f), r = l, ol, orr;
  rig.run(l, r, ol, orr, 441);
  ASSERT_TRUE(rig.inst.setup(44100.0, 1024));
  std::vector<float> ol2, orr2;
  rig.run(l, r, ol2, orr2, 441);

  ReferenceCore ref(true);
  ref.core.qv_srate(44100.0f);
  ref.core.qv_init();
  std::vector<float> rl, rr, rl2, rr2;
  ref.process(l, r, rl, rr, 441);
  ref.process(l, r, rl2, rr2, 441);
  EXPECT_EQ(ol, rl);
  EXPECT_EQ(ol2, rl2);
}

// Every change of the host's rate starts the core afresh, also where both
// rates run the core at the same clamped rate: after heavy limiting at the
// first rate, the output at the second is that of a core set up at it with
// the same settings (no detector voltage of the last stream left).
TEST(Vst3Processor, EveryChangeOfTheHostsRateStartsAfresh) {
  const std::pair<double, double> changes_of_rate[] = {
      {48000.0, 96000.0}, {192000.0, 384000.0}, {384000.0, 768000.0}, {1.0e6, 2.0e6}};
  for (const auto& [first, second] : changes_of_rate) {
    SCOPED_TRACE(testing::Message() << first << " Hz to " << second << " Hz");
    Rig rig;
    ASSERT_TRUE(rig.inst.setup(first, 1024));
    ParameterChanges changes;
    changes.set(2, 1.0);  // input gain step 20
    changes.set(4, 1.0);  // threshold 10
    std::vector<float> loud = sine(8192, 440.0f, 1.0f, static_cast<float>(first)), ol, orr;
    rig.run(loud, loud, ol, orr, 512, &changes);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(rig.inst.setup(second, 1024));
    testing::internal::GetCapturedStderr();
    std::vector<float> l = sine(4096, 440.0f, 0.5f, static_cast<float>(second)), r = l;
    rig.run(l, r, ol, orr, 512);

    ReferenceCore ref(true);
    testing::internal::CaptureStderr();
    ref.core.qv_srate(static_cast<float>(second));
    testing::internal::GetCapturedStderr();
    ref.core.qvs_input_attenL(20);
    ref.core.qvs_ac_threshL(10.0f);
    ref.core.qv_init();
    std::vector<float> rl, rr;
    ref.process(l, r, rl, rr, 512);
    EXPECT_EQ(ol, rl);
    EXPECT_EQ(orr, rr);
  }
}

// A rate the model is not built for runs the core at the nearest usable one
// (a host's 4 Hz used to crash the audio thread; 0, NaN or 20 Hz gave NaN or
// infinite output).
TEST(Vst3Processor, HostileSampleRatesRunTheCoreAtAUsableRate) {
  for (float rate : kd19test::kHostileRates) {
    SCOPED_TRACE(rate);
    Rig rig;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(rig.inst.setup(static_cast<double>(rate), 1024));
    EXPECT_EQ(kd19test::rate_warnings(testing::internal::GetCapturedStderr()), 1);
    ParameterChanges changes;
    changes.set(2, 1.0);  // input gain step 20
    changes.set(4, 1.0);  // threshold 10
    std::vector<float> l = sine(4096, 440.0f, 1.0f), r = l, ol, orr;
    rig.run(l, r, ol, orr, 512, &changes);

    ReferenceCore ref(true);
    ref.core.qv_srate(kd_usable_rate(rate));
    ref.core.qv_init();
    ref.core.qvs_input_attenL(20);
    ref.core.qvs_ac_threshL(10.0f);
    std::vector<float> rl, rr;
    ref.process(l, r, rl, rr, 512);
    ASSERT_EQ(ol, rl);
    ASSERT_EQ(orr, rr);
    for (float s : ol) ASSERT_TRUE(std::isfinite(s));
    EXPECT_LT(ref.core.control_voltageL, -1.0f) << "it limits";
  }
}

// Hosts set up again at every activation: the warning stands for a change.
TEST(Vst3Processor, AnOutsideRateWarnsOncePerChange) {
  Rig rig;
  kd19test::expect_a_warning_per_change_to_an_outside_rate([&](float rate) {
    rig.inst.deactivate();
    EXPECT_TRUE(rig.inst.setup(static_cast<double>(rate), 1024));
    EXPECT_TRUE(rig.inst.activate());
  });
}

TEST(Vst3Processor, Messages) {
  Rig rig;
  IConnectionPoint* cp = rig.inst.component_cp;
  ASSERT_NE(cp, nullptr);
  EXPECT_EQ(cp->notify(nullptr), kInvalidArgument);
  Message* binary = new Message();
  binary->setMessageID("BinaryMessage");
  const char data[3] = {1, 2, 3};
  binary->getAttributes()->setBinary("MyData", data, 3);
  EXPECT_EQ(cp->notify(binary), kResultOk);
  binary->release();
  Message* text = new Message();
  text->setMessageID("TextMessage");
  std::u16string t = to_u16("hello");
  text->getAttributes()->setString("Text", t.c_str());
  EXPECT_EQ(cp->notify(text), kResultOk);
  text->setMessageID("Other");
  EXPECT_EQ(cp->notify(text), kResultFalse);
  text->release();
  // Activation goes through the host's message to the controller.
  EXPECT_EQ(rig.inst.component->setActive(false), kResultOk);
  EXPECT_EQ(rig.inst.component->setActive(true), kResultOk);
}
