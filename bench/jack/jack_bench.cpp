// What the JACK host adds to the core per buffer: the process callback's
// audio path (splitting a 256-frame buffer into blocks of 64, the last
// frame's meters mapped and posted) against the bare core doing the same
// four blocks. Both read the same planar buffers and write their outputs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "CQvFx.h"
#include "audio_path.h"
#include "host_parameters.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr uint32_t kBuffer = 256;

// One second of a loud tone, planar like JACK's port buffers, a multiple of
// the buffer length so each buffer is a plain slice.
struct Signal {
  std::vector<float> left, right;
  Signal() : left(48000), right(48000) {
    for (size_t i = 0; i < left.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      left[i] = static_cast<float>(0.6 * std::sin(2.0 * std::numbers::pi * 997.0 * t));
      right[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 997.0 * t + 0.7));
    }
  }
};

const Signal& signal() {
  static const Signal s;
  return s;
}

// The program's start-up settings, with the threshold up so the limiter works.
void set_up(CQvFx& fx) {
  fx.qv_srate(kRate);
  fx.qv_init();
  host_apply_startup_settings(fx);
  fx.qvs_ac_threshL(10.0f);
  fx.qvs_ac_threshR(10.0f);
}

void BM_BareCore256(benchmark::State& state) {
  CQvFx fx;
  set_up(fx);
  const Signal& in = signal();
  std::vector<float> out_l(kBuffer), out_r(kBuffer);
  float meter_l = 0, meter_r = 0;
  size_t pos = 0;
  for (auto _ : state) {
    if (pos + kBuffer > in.left.size()) pos = 0;
    for (uint32_t block = 0; block < kBuffer; block += 64) {
      fx.qv_run_block(&in.left[pos + block], &in.right[pos + block], &out_l[block], &out_r[block], 64, &meter_l,
                      &meter_r);
    }
    pos += kBuffer;
    benchmark::DoNotOptimize(out_l.data());
    benchmark::DoNotOptimize(out_r.data());
    benchmark::DoNotOptimize(meter_l);
    benchmark::DoNotOptimize(meter_r);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBuffer);
}

void BM_ProcessCallback256(benchmark::State& state) {
  CQvFx fx;
  set_up(fx);
  const Signal& in = signal();
  std::vector<float> out_l(kBuffer), out_r(kBuffer);
  CMeterMailbox meters;
  size_t pos = 0;
  for (auto _ : state) {
    if (pos + kBuffer > in.left.size()) pos = 0;
    const HostBuffers buffers{&in.left[pos], &in.right[pos], out_l.data(), out_r.data()};
    host_run_buffer(fx, buffers, kBuffer, meters);
    pos += kBuffer;
    benchmark::DoNotOptimize(out_l.data());
    benchmark::DoNotOptimize(out_r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBuffer);
}

}  // namespace

BENCHMARK(BM_BareCore256);
BENCHMARK(BM_ProcessCallback256);

BENCHMARK_MAIN();
