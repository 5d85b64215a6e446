// Cost of the limiter core as its owners drive it: qv_recalc plus 64 qv_prc
// per block at 48 kHz. The figure that matters is ns per stereo frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "CQvFx.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 64;

// One second of a loud 997 Hz stereo tone (L and R slightly apart so the
// two side chains do not run in lock-step).
const std::vector<float>& tone()
{
    static const std::vector<float> buf = [] {
        std::vector<float> b(2 * static_cast<size_t>(kRate));
        for (size_t i = 0; i < b.size() / 2; ++i) {
            const double t = static_cast<double>(i) / kRate;
            b[2 * i] = static_cast<float>(0.6 * std::sin(2.0 * std::numbers::pi * 997.0 * t));
            b[2 * i + 1] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 997.0 * t + 0.7));
        }
        return b;
    }();
    return buf;
}

void run_blocks(CQvFx& fx, size_t& pos, long blocks, float& sink)
{
    const std::vector<float>& in = tone();
    for (long b = 0; b < blocks; ++b) {
        if (pos + 2 * kBlock > in.size()) pos = 0;
        fx.qv_recalc(kBlock);
        for (int i = 0; i < kBlock; ++i, pos += 2) {
            float oL, oR, mL, mR;
            fx.qv_prc(in[pos], in[pos + 1], &oL, &oR, &mL, &mR);
            sink += oL + oR + mL + mR;
        }
    }
}

// args: effect in (0/1), stereo mode, time-constant position
void BM_CoreBlock(benchmark::State& state)
{
    CQvFx fx;
    fx.qv_srate(kRate);
    fx.qv_init();
    fx.qvs_ac_threshL(10.0f);
    fx.qvs_ac_threshR(10.0f);
    fx.qvs_input_attenL(20);
    fx.qvs_input_attenR(20);
    fx.qvs_comp_in(state.range(0) != 0);
    fx.qvs_mode(static_cast<int>(state.range(1)));
    fx.qvs_timeconstL(static_cast<int>(state.range(2)));
    fx.qvs_timeconstR(static_cast<int>(state.range(2)));

    size_t pos = 0;
    float sink = 0.0f;
    run_blocks(fx, pos, 3 * static_cast<long>(kRate) / kBlock, sink);  // settle: limiting, fades done
    for (auto _ : state) {
        run_blocks(fx, pos, 1, sink);
        benchmark::DoNotOptimize(sink);
    }
    // Seconds per stereo frame; the console shows it with an SI prefix (n).
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

// KD19_BENCH_FRAMES=<n> runs every case for exactly n frames (n / 64 blocks),
// so that bench/compare-peers.sh can match the peers' frame count.
int main(int argc, char** argv)
{
    const char* frames = std::getenv("KD19_BENCH_FRAMES");
    const long iterations = frames ? std::atol(frames) / kBlock : 0;
    auto* b = benchmark::RegisterBenchmark("BM_CoreBlock", BM_CoreBlock);
    b->ArgNames({"in", "mode", "tc"});
    for (int mode : {0, 1, 2})
        for (int tc : {1, 5, 6}) b->Args({1, mode, tc});  // heavy limiting
    b->Args({0, 1, 1});                                   // effect out: the pass-through short cut
    if (iterations > 0) b->Iterations(iterations);
    // Wall-clock time, as lv2bench measures the peers.
    b->UseRealTime();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
