// Cost of the limiter core as its owners drive it: qv_run_block (the update
// and the frames) per block of n frames at 48 kHz (and, for comparison,
// qv_recalc and n calls of qv_prc). The figure that matters is ns per stereo frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>
#include <algorithm>

#include "CQvFx.h"
#include "kd_kernel_steps.h"
#include "material.h"

// The recurrence below is built for the same processors as the kernel.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define KD_BENCH_CLONES __attribute__((target_clones("arch=x86-64-v3", "default"), flatten))
#else
#define KD_BENCH_CLONES __attribute__((flatten))
#endif

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 64;

const std::vector<float>& tone() {
  static const std::vector<float> buf = make_loud_tone(kRate);
  return buf;
}

// One block of n frames from interleaved frame pos / 2 on: qv_run_block (or
// qv_recalc(n) and n calls of qv_prc when per_frame).
void run_block(CQvFx& fx, const std::vector<float>& in, const Planar& planar, size_t& pos, int n, float& sink,
               bool per_frame) {
  if (per_frame) {
    fx.qv_recalc(n);
    for (int i = 0; i < n; ++i, pos += 2) {
      float oL, oR, mL, mR;
      fx.qv_prc(in[pos], in[pos + 1], &oL, &oR, &mL, &mR);
      sink += oL + oR + mL + mR;
    }
    return;
  }
  float oL[kBlock], oR[kBlock], mL, mR;
  const size_t f = pos / 2;
  fx.qv_run_block(&planar.l[f], &planar.r[f], oL, oR, n, &mL, &mR);
  // The outputs escape without a loop over them: summing every sample is a
  // chain of n additions that the harness would add to the core's time
  // (lv2bench, which times the peers, does no such thing).
  benchmark::DoNotOptimize(oL);
  benchmark::DoNotOptimize(oR);
  benchmark::ClobberMemory();
  sink += oL[n - 1] + oR[n - 1] + mL + mR;
  pos += 2 * static_cast<size_t>(n);
}

// `blocks` times 64 frames, in blocks of n frames (n divides 64).
void run_blocks(CQvFx& fx, size_t& pos, long blocks, float& sink, bool per_frame = false, int n = kBlock) {
  const std::vector<float>& in = tone();
  static const Planar planar(in);
  for (long b = 0; b < blocks; ++b) {
    if (pos + 2 * kBlock > in.size()) pos = 0;
    for (int done = 0; done < kBlock; done += n) run_block(fx, in, planar, pos, n, sink, per_frame);
  }
}

// Heavy limiting (threshold 10, 0 dB input gain) with the given effect
// switch, stereo mode and time-constant position, run for three seconds so
// that the limiting and the fades have settled.
void settle_heavy(CQvFx& fx, bool effect_in, int mode, int tc, size_t& pos, float& sink) {
  fx.qv_srate(kRate);
  fx.qv_init();
  fx.qvs_ac_threshL(10.0f);
  fx.qvs_ac_threshR(10.0f);
  fx.qvs_input_attenL(20);
  fx.qvs_input_attenR(20);
  fx.qvs_comp_in(effect_in);
  fx.qvs_mode(mode);
  fx.qvs_timeconstL(tc);
  fx.qvs_timeconstR(tc);
  run_blocks(fx, pos, 3 * static_cast<long>(kRate) / kBlock, sink);
}

// args: effect in (0/1), stereo mode, time-constant position, block size (64
// or 1; each iteration is 64 frames)
void BM_CoreBlock(benchmark::State& state) {
  CQvFx fx;
  size_t pos = 0;
  float sink = 0.0f;
  settle_heavy(fx, state.range(0) != 0, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)), pos, sink);
  const int block = static_cast<int>(state.range(3));
  for (auto _ : state) {
    run_blocks(fx, pos, 1, sink, false, block);
    benchmark::DoNotOptimize(sink);
  }
  // Seconds per stereo frame; the console shows it with an SI prefix (n).
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same as BM_CoreBlock with one qv_prc call per frame (args: stereo
// mode, time-constant position), what every owner did before qv_prc_block.
void BM_CoreFrames(benchmark::State& state) {
  CQvFx fx;
  size_t pos = 0;
  float sink = 0.0f;
  settle_heavy(fx, true, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), pos, sink);
  for (auto _ : state) {
    run_blocks(fx, pos, 1, sink, true);
    benchmark::DoNotOptimize(sink);
  }
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const std::vector<float>& material(int which) {
  static const std::vector<float> all[kMaterialCount] = {make_material(0, kRate), make_material(1, kRate),
                                                         make_material(2, kRate), make_material(3, kRate)};
  return all[which];
}

// args: material, block size. The owners' usual settings with moderate
// limiting: threshold 6, input gain -6 dB, Linked, position 1.
void BM_Material(benchmark::State& state) {
  const std::vector<float>& in = material(static_cast<int>(state.range(0)));
  const int block = static_cast<int>(state.range(1));
  CQvFx fx;
  fx.qv_srate(kRate);
  fx.qv_init();
  fx.qvs_ac_threshL(6.0f);
  fx.qvs_ac_threshR(6.0f);
  fx.qvs_input_attenL(14);
  fx.qvs_input_attenR(14);
  size_t pos = 0;
  float sink = 0.0f;
  const Planar planar(in);
  auto run = [&](long frames) {
    for (long done = 0; done < frames; done += block) {
      if (pos + 2 * static_cast<size_t>(block) > in.size()) pos = 0;
      run_block(fx, in, planar, pos, block, sink, false);
    }
  };
  run(static_cast<long>(kRate));  // settle on the material
  for (auto _ : state) {
    run(kBlock);
    benchmark::DoNotOptimize(sink);
  }
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The floor under any exact kernel: only the loop-carried part of the model,
// the detector voltage vc1 -> gain -> next drive -> stage level -> vc1, for
// both channels (Linked, position 1, heavy limiting as above), with the
// side-chain signal w of every frame recorded beforehand from the real core
// (w does not depend on vc1). It uses the kernel's own exact steps, built for
// the same processors as the kernel, and must reproduce the core's vc1 bit for
// bit. Everything else a frame does (input filters, soft clip, DC blocker,
// meters, outputs) comes on top of this.
struct Recurrence {
  int frames = 0;
  std::vector<float> w, vc1_ref;  // both channels per frame
  float vc1_start[2], gain_start[2];
  float e[2];
  double a2[2];
  float pot, charge_limit, k_discharge, k_charge;

  // One pass over the recorded frames; returns how many vc1 values differ
  // from the core's (counted only when asked).
  KD_BENCH_CLONES long pass(bool check) const;
};

long Recurrence::pass(bool check) const {
  using namespace kd_vec;
  const StageRow* table = stage_table();
  const float* quiet = quiet_drive_table();
  const __m128 pot_v = _mm_set1_ps(pot);
  const __m128 limit_d = _mm_set1_ps(charge_limit);
  const __m128 kd = _mm_setr_ps(k_discharge, k_discharge, 1.0f, 1.0f);
  const __m128 kc = _mm_setr_ps(k_charge, k_charge, 1.0f, 1.0f);
  KdGainChain chain{};
  chain.gain[0] = gain_start[0];
  chain.gain[1] = gain_start[1];
  __m128 vc1 = _mm_setr_ps(vc1_start[0], vc1_start[1], 0.0f, 0.0f);
  __m128 gain = _mm_setr_ps(gain_start[0], gain_start[1], 0.0f, 0.0f);
  long differ = 0;
  for (int i = 0; i < frames; ++i) {
    if (i % kBlock == 0) chain.x[0] = chain.x[1] = 1e30f;  // as qv_recalc does
    const __m128 wv = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&w[2 * i])));
    const __m128 u = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(wv, gain), pot_v), cps(kF_34));
    const __m128 at_ceiling = _mm_cmpge_ps(abs_ps(u), cps(kF_drive_ceiling));
    const __m128 limit = quiet_limit(quiet, vc1);
    __m128 rect = _mm_and_ps(at_ceiling, cps(kF_ceiling));
    const __m128 quiet = _mm_cmple_ps(abs_ps(u), limit);
    const __m128 discharge = _mm_div_ps(vc1, kd);
    // Both drives quiet: a discharge only, as in the kernel.
    if ((_mm_movemask_ps(quiet) & 3) == 3) {
      vc1 = _mm_add_ps(vc1, discharge);
    } else {
      if ((_mm_movemask_ps(_mm_or_ps(quiet, at_ceiling)) & 3) != 3) {
        const __m128 level = stage_level_table(u, quiet, table, e, a2);
        rect =
            select_ps(at_ceiling, cps(kF_ceiling), _mm_min_ps(abs_ps(_mm_mul_ps(level, cps(kF_8_4))), cps(kF_ceiling)));
      }
      const __m128 d = _mm_min_ps(limit_d, _mm_sub_ps(rect, vc1));
      const int charging = _mm_movemask_ps(_mm_cmpgt_ps(d, cps(kF_0_3))) & 3;
      if (charging == 0) {
        vc1 = _mm_add_ps(vc1, discharge);
      } else {
        const __m128 mask = _mm_castsi128_ps(_mm_setr_epi32(charging & 1 ? -1 : 0, charging & 2 ? -1 : 0, 0, 0));
        vc1 = _mm_add_ps(vc1, select_ps(mask, _mm_div_ps(d, kc), discharge));
      }
    }
    vc1 = _mm_andnot_ps(_mm_cmplt_ps(abs_ps(vc1), cps(kF_flush)), vc1);
    __m128 cv = _mm_xor_ps(vc1, cps(kF_sign));
    cv = _mm_min_ps(cv, _mm_shuffle_ps(cv, cv, _MM_SHUFFLE(2, 3, 0, 1)));
    gain = gain_pair_stepped(cv, chain);
    if (check) differ += (lane(vc1, 0) != vc1_ref[2 * i]) + (lane(vc1, 1) != vc1_ref[2 * i + 1]);
  }
  benchmark::DoNotOptimize(vc1);
  return differ;
}

void BM_ControlVoltageRecurrence(benchmark::State& state) {
  CQvFx fx;
  size_t pos = 0;
  float sink = 0.0f;
  settle_heavy(fx, true, 1, 1, pos, sink);

  // One second of frames: w of both channels, and vc1 after each frame.
  Recurrence r;
  r.frames = static_cast<int>(kRate) / kBlock * kBlock;
  r.w.resize(2 * static_cast<size_t>(r.frames));
  r.vc1_ref.resize(r.w.size());
  const KdComp& c = fx.side_chainL;
  r.vc1_start[0] = fx.side_chainL.vc1;
  r.vc1_start[1] = fx.side_chainR.vc1;
  r.gain_start[0] = fx.side_chainL.gain;
  r.gain_start[1] = fx.side_chainR.gain;
  const std::vector<float>& in = tone();
  for (int i = 0; i < r.frames; ++i, pos += 2) {
    if (i % kBlock == 0) {
      if (pos + 2 * kBlock > in.size()) pos = 0;
      fx.qv_recalc(kBlock);
    }
    float oL, oR, mL, mR;
    fx.qv_prc(in[pos], in[pos + 1], &oL, &oR, &mL, &mR);
    r.w[2 * i] = fx.side_chainL.outA;
    r.w[2 * i + 1] = fx.side_chainR.outA;
    r.vc1_ref[2 * i] = fx.side_chainL.vc1;
    r.vc1_ref[2 * i + 1] = fx.side_chainR.vc1;
  }
  r.e[0] = r.e[1] = (0.1f + c.bias) * 12.2f;
  r.a2[0] = r.a2[1] = std::exp(-2.0 * r.e[0]);
  r.pot = c.pot;
  r.charge_limit = c.charge_limit;
  r.k_discharge = -2.0f * c.c1 * c.r1 * c.sample_rate;
  r.k_charge = 2.0f * c.c1 * c.r_attack * c.sample_rate;

  if (const long differ = r.pass(true); differ != 0) {
    state.SkipWithError(("the recurrence differs from the core in " + std::to_string(differ) + " values").c_str());
    return;
  }
  for (auto _ : state) r.pass(false);
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * r.frames,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

// KD19_BENCH_FRAMES=<n> runs every case for exactly n frames (n / 64 blocks),
// so that bench/compare-peers.sh can match the peers' frame count.
int main(int argc, char** argv) {
  const char* frames = std::getenv("KD19_BENCH_FRAMES");
  const long iterations = frames ? std::atol(frames) / kBlock : 0;
  auto* b = benchmark::RegisterBenchmark("BM_CoreBlock", BM_CoreBlock);
  b->ArgNames({"in", "mode", "tc", "block"});
  for (int block : {64, 1}) {
    for (int mode : {0, 1, 2})
      for (int tc : {1, 5, 6}) b->Args({1, mode, tc, block});  // heavy limiting
    b->Args({0, 1, 1, block});                                 // effect out: the pass-through short cut
  }
  if (iterations > 0) b->Iterations(iterations);
  // Wall-clock time, as lv2bench measures the peers.
  b->UseRealTime();
  auto* f = benchmark::RegisterBenchmark("BM_CoreFrames", BM_CoreFrames);
  f->ArgNames({"mode", "tc"});
  f->Args({1, 1});
  f->Args({2, 6});
  if (iterations > 0) f->Iterations(iterations);
  f->UseRealTime();
  // Each iteration is 64 frames, in one block of 64 or in 64 blocks of 1.
  auto* m = benchmark::RegisterBenchmark("BM_Material", BM_Material);
  m->ArgNames({"material", "block"});
  for (int block : {64, 1})
    for (int which = 0; which < kMaterialCount; ++which) m->Args({which, block});
  if (iterations > 0) m->Iterations(iterations);
  m->UseRealTime();
  auto* r = benchmark::RegisterBenchmark("BM_ControlVoltageRecurrence", BM_ControlVoltageRecurrence);
  if (iterations > 0) r->Iterations(std::max(1L, iterations / (static_cast<long>(kRate) / kBlock * kBlock)));
  r->UseRealTime();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
