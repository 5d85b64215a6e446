// KD19's core beside an LV2 peer (x42-darc stereo unless KD19_PEER names
// another plug-in's URI) in one program, the same host loop for both: host
// blocks of 1 to 8192 frames from the same planar material at 48 kHz, one
// run() of the peer per block, and for KD19 what its owners do with a host
// buffer (host_process_buffer: qv_run_block, the update and the frames,
// per piece of at most 64 frames). The cases, for both:
//
// - heavy: the loud tone at heavy limiting (KD19: threshold 10, 0 dB input
//   gain, each stereo mode at time-constant positions 1, 5 and 6; the peer:
//   its lowest threshold at its highest ratio);
// - silence: digital silence at the same settings (KD19 Linked, position 1);
// - bypass: the loud tone with the effect out (KD19: the effect switch; the
//   peer: its enable port), after the fades have finished;
// - automated: heavy limiting with the threshold moved before every host
//   block (KD19 between 10 and 9, the peer between -50 and -45 dB), as a
//   host that splits its buffers at automation points hands them over: the
//   per-block update runs in full every block;
// - gain-automated: the same with the input gain moved instead (both
//   between 0 and -6 dB).
//
// Every case settles for a second at its block size first (bypass for three).
// Each iteration is 8192 frames; the counter per_frame is seconds of the
// thread's CPU time per stereo frame (CPU time rather than wall-clock time:
// on a shared machine the wall clock also counts the time other processes
// held the core).
// KD19_BENCH_FRAMES=<n> runs every case for n frames (n / 8192 iterations).
// bench/compare-peers.sh runs it with repetitions in random interleaving,
// so that KD19's cases and the peer's take turns, and once under callgrind:
// each case's timed loop alone is then counted (its statistics zeroed before
// and dumped after it, under the case's name).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include "CQvFx.h"
#include "audio_path.h"
#include "lv2_host.h"
#include "material.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kIteration = 8192;
constexpr int kBlocks[] = {1, 2, 4, 16, 64, 512, 8192};

enum Case { kHeavy, kQuiet, kBypass, kAutomated, kGainAutomated };
// kQuiet: digital silence.
const char* const kCaseNames[] = {"heavy", "silence", "bypass", "automated", "gain-automated"};

const Planar& material(Case c) {
  static const Planar tone(make_loud_tone(kRate));
  static const Planar silence(make_material(Material::kSilence, kRate));
  return c == kQuiet ? silence : tone;
}

// Runs host blocks of `block` frames over `frames` frames through
// process(in_l, in_r, out_l, out_r, n, index), where index counts the blocks
// from the start.
template <class Process>
struct HostLoop {
  const Planar& in;
  int block;
  Process process;
  std::vector<float> outL, outR;
  size_t pos = 0;
  long index = 0;

  HostLoop(const Planar& m, int b, Process p) : in(m), block(b), process(p), outL(b), outR(b) {}

  void run(long frames) {
    for (long done = 0; done < frames; done += block, ++index) {
      if (pos + static_cast<size_t>(block) > in.l.size()) pos = 0;
      process(&in.l[pos], &in.r[pos], outL.data(), outR.data(), block, index);
      pos += static_cast<size_t>(block);
    }
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    benchmark::ClobberMemory();
  }
};

template <class Process>
void time_loop(benchmark::State& state, const std::string& name, Case c, int block, Process process) {
  HostLoop<Process> loop(material(c), block, process);
  // Settle: limiting, fades, smoothing; with the effect out, until its fades
  // have finished (KD19's meters fade for about two seconds).
  loop.run(static_cast<long>(c == kBypass ? 3 * kRate : kRate));
  CALLGRIND_ZERO_STATS;
  for (auto _ : state) loop.run(kIteration);
  CALLGRIND_DUMP_STATS_AT(name.c_str());
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kIteration,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void bm_kd19(benchmark::State& state, const std::string& name, Case c, int mode, int tc, int block) {
  CQvFx fx;
  fx.qv_srate(static_cast<float>(kRate));
  fx.qv_init();
  fx.qvs_ac_threshL(10.0f);
  fx.qvs_ac_threshR(10.0f);
  fx.qvs_input_attenL(20);
  fx.qvs_input_attenR(20);
  fx.qvs_comp_in(c != kBypass);
  fx.qvs_mode(mode);
  fx.qvs_timeconstL(tc);
  fx.qvs_timeconstR(tc);
  float meterL = 0.0f, meterR = 0.0f;
  time_loop(state, name, c, block,
            [&](const float* inL, const float* inR, float* outL, float* outR, int n, long index) {
              if (c == kAutomated) {
                const float t = index % 2 == 0 ? 9.0f : 10.0f;
                fx.qvs_ac_threshL(t);
                fx.qvs_ac_threshR(t);
              } else if (c == kGainAutomated) {
                const int g = index % 2 == 0 ? 14 : 20;
                fx.qvs_input_attenL(g);
                fx.qvs_input_attenR(g);
              }
              host_process_buffer(fx, HostBuffers{inL, inR, outL, outR}, static_cast<uint32_t>(n), &meterL, &meterR);
            });
  benchmark::DoNotOptimize(meterL);
  benchmark::DoNotOptimize(meterR);
}

const char* peer_uri() {
  const char* uri = std::getenv("KD19_PEER");
  return uri != nullptr ? uri : "http://gareus.org/oss/lv2/darc#stereo";
}

void bm_peer(benchmark::State& state, const std::string& name, Case c, int block) {
  Lv2Peer peer;
  if (!peer.open(peer_uri(), kRate)) {
    state.SkipWithError("the peer cannot be loaded");
    return;
  }
  auto set = [&peer](const char* symbol, float v) {
    if (float* p = peer.control(symbol)) *p = v;
  };
  float* threshold = peer.control("threshold");
  float* input_gain = peer.control("inputgain");
  set("threshold", -50.0f);
  set("Ratio", 1.0f);
  set("enable", c == kBypass ? 0.0f : 1.0f);
  time_loop(state, name, c, block,
            [&](const float* inL, const float* inR, float* outL, float* outR, int n, long index) {
              if (c == kAutomated && threshold != nullptr) *threshold = index % 2 == 0 ? -45.0f : -50.0f;
              if (c == kGainAutomated && input_gain != nullptr) *input_gain = index % 2 == 0 ? -6.0f : 0.0f;
              peer.run(inL, inR, outL, outR, static_cast<uint32_t>(n));
            });
}

}  // namespace

int main(int argc, char** argv) {
  const char* frames = std::getenv("KD19_BENCH_FRAMES");
  const long iterations = frames != nullptr ? std::atol(frames) / kIteration : 0;
  std::vector<benchmark::internal::Benchmark*> all;
  auto add = [&all](const std::string& name, auto run) {
    all.push_back(benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { run(s, name); }));
  };
  for (int block : kBlocks) {
    const std::string b = "/block:" + std::to_string(block);
    for (int mode : {0, 1, 2})
      for (int tc : {1, 5, 6})
        add("kd19/heavy/mode:" + std::to_string(mode) + "/tc:" + std::to_string(tc) + b,
            [=](benchmark::State& s, const std::string& name) { bm_kd19(s, name, kHeavy, mode, tc, block); });
    for (Case c : {kQuiet, kBypass, kAutomated, kGainAutomated})
      add(std::string("kd19/") + kCaseNames[c] + b,
          [=](benchmark::State& s, const std::string& name) { bm_kd19(s, name, c, 1, 1, block); });
    for (Case c : {kHeavy, kQuiet, kBypass, kAutomated, kGainAutomated})
      add(std::string("peer/") + kCaseNames[c] + b,
          [=](benchmark::State& s, const std::string& name) { bm_peer(s, name, c, block); });
  }
  if (iterations > 0)
    for (auto* b : all) b->Iterations(iterations);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
