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

#include <algorithm>
#include <cstdlib>
#include <ctime>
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

// Settles a host loop: limiting, fades, smoothing; with the effect out,
// until its fades have finished (KD19's meters fade for about two seconds).
template <class Loop>
void settle(Loop& loop, Case c) {
  loop.run(static_cast<long>(c == kBypass ? 3 * kRate : kRate));
}

template <class Process>
void time_loop(benchmark::State& state, const std::string& name, Case c, int block, Process process) {
  HostLoop<Process> loop(material(c), block, process);
  settle(loop, c);
  CALLGRIND_ZERO_STATS;
  for (auto _ : state) loop.run(kIteration);
  CALLGRIND_DUMP_STATS_AT(name.c_str());
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kIteration,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// KD19 at a case's settings, driven as its owners drive it.
struct Kd19Side {
  CQvFx fx;
  Case c;
  float meterL = 0.0f, meterR = 0.0f;
  Kd19Side(Case c, int mode, int tc) : c(c) {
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
  }
  auto process() {
    return [this](const float* inL, const float* inR, float* outL, float* outR, int n, long index) {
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
      benchmark::DoNotOptimize(meterL);
      benchmark::DoNotOptimize(meterR);
    };
  }
};

const char* peer_uri() {
  const char* uri = std::getenv("KD19_PEER");
  return uri != nullptr ? uri : "http://gareus.org/oss/lv2/darc#stereo";
}

// The peer at the case's settings (its lowest threshold at its highest
// ratio); ok is false where it cannot be loaded.
struct PeerSide {
  Lv2Peer peer;
  Case c;
  bool ok;
  float* threshold = nullptr;
  float* input_gain = nullptr;
  explicit PeerSide(Case c) : c(c), ok(peer.open(peer_uri(), kRate)) {
    if (!ok) return;
    auto set = [this](const char* symbol, float v) {
      if (float* p = peer.control(symbol)) *p = v;
    };
    threshold = peer.control("threshold");
    input_gain = peer.control("inputgain");
    set("threshold", -50.0f);
    set("Ratio", 1.0f);
    set("enable", c == kBypass ? 0.0f : 1.0f);
  }
  auto process() {
    return [this](const float* inL, const float* inR, float* outL, float* outR, int n, long index) {
      if (c == kAutomated && threshold != nullptr) *threshold = index % 2 == 0 ? -45.0f : -50.0f;
      if (c == kGainAutomated && input_gain != nullptr) *input_gain = index % 2 == 0 ? -6.0f : 0.0f;
      peer.run(inL, inR, outL, outR, static_cast<uint32_t>(n));
    };
  }
};

void bm_kd19(benchmark::State& state, const std::string& name, Case c, int mode, int tc, int block) {
  Kd19Side kd(c, mode, tc);
  time_loop(state, name, c, block, kd.process());
}

void bm_peer(benchmark::State& state, const std::string& name, Case c, int block) {
  PeerSide peer(c);
  if (!peer.ok) {
    state.SkipWithError("the peer cannot be loaded");
    return;
  }
  time_loop(state, name, c, block, peer.process());
}

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// KD19 and the peer in turns, 8192 frames each (the one first in every
// other round): each round's ratio compares the two at the same moment, so
// a machine whose speed changes during the run (other work on the core's
// sibling, the clock) weighs on both sides of every ratio alike. Counters:
// the medians of the rounds' ratios and of each side's seconds per frame.
void bm_paired(benchmark::State& state, Case c, int mode, int tc, int block) {
  Kd19Side kd(c, mode, tc);
  PeerSide peer(c);
  if (!peer.ok) {
    state.SkipWithError("the peer cannot be loaded");
    return;
  }
  HostLoop kd_loop(material(c), block, kd.process());
  HostLoop peer_loop(material(c), block, peer.process());
  settle(kd_loop, c);
  settle(peer_loop, c);
  std::vector<double> kd_t, peer_t, ratio;
  for (auto _ : state) {
    double t[2];
    for (int k = 0; k < 2; ++k) {
      const bool kd_turn = (k == 0) == (ratio.size() % 2 == 0);
      const double start = thread_seconds();
      if (kd_turn)
        kd_loop.run(kIteration);
      else
        peer_loop.run(kIteration);
      t[kd_turn ? 0 : 1] = (thread_seconds() - start) / kIteration;
    }
    kd_t.push_back(t[0]);
    peer_t.push_back(t[1]);
    ratio.push_back(t[0] / t[1]);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v.size() % 2 == 1 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
  };
  state.counters["ratio"] = median(ratio);
  state.counters["kd19_per_frame"] = median(kd_t);
  state.counters["peer_per_frame"] = median(peer_t);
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
    for (int mode : {0, 1, 2})
      for (int tc : {1, 5, 6})
        add("paired/heavy/mode:" + std::to_string(mode) + "/tc:" + std::to_string(tc) + b,
            [=](benchmark::State& s, const std::string&) { bm_paired(s, kHeavy, mode, tc, block); });
    for (Case c : {kQuiet, kBypass, kAutomated, kGainAutomated})
      add(std::string("paired/") + kCaseNames[c] + b,
          [=](benchmark::State& s, const std::string&) { bm_paired(s, c, 1, 1, block); });
  }
  if (iterations > 0)
    for (auto* b : all) b->Iterations(iterations);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
