// The core's comparison across processors, without GoogleTest so that it
// builds wherever the core does (64-bit ARM under qemu among others).
//
//   core_compare --write FILE   run the sequences with qv_prc, record every
//                               output and meter value in FILE
//   core_compare --check FILE   run them again and require every value to
//                               equal FILE's bit for bit (the core's maths
//                               is its own: every platform computes the
//                               same bits)
//   core_compare                only the checks below
//
// Always: qv_prc against qv_prc_plain on the same sequences (the kernel
// against the plain code where the kernel exists), and the short golden
// sequences of golden_run.h. Exit status 0 when everything holds.
//
// The sequences: heavy limiting and release in every stereo mode and
// time-constant position, then every setter automated at random block
// boundaries with blocks of 1 to 64 frames, at 48 kHz, 44.1 kHz and a
// rate of 4 Hz (run at the lowest usable rate), then loud programme decaying
// into subnormal samples. The inputs come from integer arithmetic and exact
// float operations only, so that every processor feeds the core the same
// bits. The caller's floating-point modes (MXCSR on x86, FPCR on 64-bit ARM)
// must be the same after the sequences as before them, no call of a block
// or frame may leave an exception flag set (FPSR on 64-bit ARM) that the
// caller had clear, and a caller in each directed rounding mode must get
// the bits of one in round-to-nearest (the automation sequence at 44.1 kHz,
// with the mode set around every call).
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CQvFx.h"
#include "automation_step.h"
#include "kd_flush_scope.h"
#include "golden_run.h"

namespace {

constexpr double kTolerance = 1e-6;

// The rounding mode the caller of the core runs with (the sequences' own
// inputs are made in round-to-nearest whatever it is).
int caller_rounding = FE_TONEAREST;

template <typename F>
void as_caller(F&& call) {
  std::fesetround(caller_rounding);
  call();
  std::fesetround(FE_TONEAREST);
}

// Calls into the core for a block and its frames, made with the caller's
// exception flags clear: the core gives the caller its whole environment
// back, flags included, so none of those its own arithmetic raises (inexact
// at least) is left set. Counted here.
long calls_leaving_flags = 0;

template <typename F>
void as_caller_flags_clear(F&& call) {
  std::fesetround(caller_rounding);
  std::feclearexcept(FE_ALL_EXCEPT);
  call();
  if (std::fetestexcept(FE_ALL_EXCEPT) != 0) ++calls_leaving_flags;
  std::fesetround(FE_TONEAREST);
}

// A wave of period `period` frames: the parabola 4p(1 - |p|) per half-cycle,
// exact in float; and noise from a linear congruential generator.
struct Source {
  std::uint32_t noise_state;
  float amp;
  int period_l, period_r;

  float wave(long k, int period) const {
    const float p = static_cast<float>(k % period) / static_cast<float>(period) * 2.0f - 1.0f;  // -1 ... 1
    return 4.0f * p * (1.0f - std::fabs(p));
  }

  std::pair<float, float> operator()(long k) {
    noise_state = noise_state * 1664525u + 1013904223u;
    const float noise = static_cast<float>(static_cast<std::int32_t>(noise_state) >> 8) * 0x1p-23f * 0.2f;
    return {amp * (0.8f * wave(k, period_l) + noise), amp * (0.7f * wave(k, period_r) - noise)};
  }
};

struct Frame {
  float v[4];  // outL, outR, meterL, meterR
};

struct Run {
  std::vector<Frame> frames;  // from qv_prc
  long plain_differing = 0;   // frames where qv_prc_plain differs beyond the tolerance
  double plain_worst = 0;
};

// Both paths side by side on two objects with the same settings.
class Twin {
public:
  explicit Twin(float rate) {
    for (CQvFx* fx : {&fast_, &plain_}) {
      as_caller([&] {
        fx->qv_srate(rate);
        fx->qv_init();
      });
    }
  }

  template <typename F>
  void both(F&& set) {
    as_caller([&] {
      set(fast_);
      set(plain_);
    });
  }

  void block(int n, Source& src, Run& run) {
    as_caller_flags_clear([&] {
      fast_.qv_recalc(n);
      plain_.qv_recalc(n);
    });
    for (int i = 0; i < n; ++i, ++frame_) {
      const std::pair<float, float> in = src(frame_);
      const float l = in.first, r = in.second;
      Frame a{}, b{};
      as_caller_flags_clear([&] {
        fast_.qv_prc(l, r, &a.v[0], &a.v[1], &a.v[2], &a.v[3]);
        plain_.qv_prc_plain(l, r, &b.v[0], &b.v[1], &b.v[2], &b.v[3]);
      });
      double worst = 0;
      for (int j = 0; j < 4; ++j) worst = std::max(worst, double(std::fabs(a.v[j] - b.v[j])));
      if (!(worst <= kTolerance)) ++run.plain_differing;
      run.plain_worst = std::max(run.plain_worst, worst);
      run.frames.push_back(a);
    }
  }

private:
  CQvFx fast_, plain_;
  long frame_ = 0;
};

void every_mode_and_time_constant(Run& run) {
  for (int mode : {0, 1, 2}) {
    for (int tc = 1; tc <= 6; ++tc) {
      Twin t(48000.0f);
      t.both([&](CQvFx& fx) { apply_limiting_settings(fx, mode, tc); });
      Source loud{static_cast<std::uint32_t>(mode * 10 + tc), 1.0f, 48, 131};
      for (int b = 0; b < 12000 / 64; ++b) t.block(64, loud, run);
      Source quiet{1, 0.0f, 48, 131};
      for (int b = 0; b < 6000 / 64; ++b) t.block(64, quiet, run);
    }
  }
}

void automation(float rate, unsigned seed, long frames, Run& run) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return static_cast<int>(lo + rng() % static_cast<unsigned>(hi - lo + 1)); };
  Twin t(rate);
  long done = 0;
  while (done < frames) {
    const int what = pick(0, 11);
    const int a = pick(-2, 22);
    const float x = static_cast<float>(pick(-10, 110)) / 10.0f;
    t.both([&](CQvFx& fx) { apply_automation_step(fx, what, a, x); });
    const float amps[] = {0.0f, 0.05f, 0.5f, 1.0f, 1.0f, 2.0f};
    Source src{static_cast<std::uint32_t>(rng()), amps[pick(0, 5)], pick(8, 400), pick(8, 400)};
    const int blocks = pick(1, 200);
    for (int b = 0; b < blocks && done < frames; ++b) {
      const int n = pick(1, 64);
      t.block(n, src, run);
      done += n;
    }
  }
}

// Loud programme in every stereo mode, then a tail of subnormal samples (as a
// host hands over after a fade-out), with the effect in and then out.
void subnormal_tail(Run& run) {
  for (int mode : {0, 1, 2}) {
    Twin t(96000.0f);
    t.both([&](CQvFx& fx) { apply_limiting_settings(fx, mode, 6); });
    Source loud{static_cast<std::uint32_t>(mode), 1.0f, 96, 263};
    for (int b = 0; b < 9600 / 64; ++b) t.block(64, loud, run);
    Source tail{static_cast<std::uint32_t>(mode + 7), 0x1p-127f, 96, 263};  // every sample below 2^-126
    for (int b = 0; b < 9600 / 64; ++b) t.block(64, tail, run);
    t.both([](CQvFx& fx) { fx.qvs_comp_in(false); });
    for (int b = 0; b < 4800 / 64; ++b) t.block(64, tail, run);
  }
}

// A caller in each directed rounding mode gets the bits a caller in
// round-to-nearest gets: heavy limiting and every setter automated (the
// parameter ramps, set-up at a rate). Returns the number of differing frames.
long rounding_modes() {
  Run nearest;
  automation(44100.0f, 3, 24000, nearest);
  long differing = 0;
  for (const auto& [mode, name] :
       {std::pair{FE_TOWARDZERO, "toward zero"}, std::pair{FE_UPWARD, "upward"}, std::pair{FE_DOWNWARD, "downward"}}) {
    caller_rounding = mode;
    Run run;
    automation(44100.0f, 3, 24000, run);
    caller_rounding = FE_TONEAREST;
    long n = 0;
    for (size_t i = 0; i < run.frames.size(); ++i)
      if (std::memcmp(&run.frames[i], &nearest.frames[i], sizeof(Frame)) != 0) ++n;
    std::printf("caller rounding %s: %ld of %zu frames differ from round-to-nearest\n", name, n, run.frames.size());
    differing += n;
  }
  return differing;
}

Run run_all() {
  Run run;
  every_mode_and_time_constant(run);
  automation(48000.0f, 20261215, 96000, run);
  automation(44100.0f, 7, 96000, run);
  automation(4.0f, 11, 48000, run);
  subnormal_tail(run);
  return run;
}

bool write_file(const char* path, const std::vector<Frame>& frames) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(frames.data(), sizeof(Frame), frames.size(), f) == frames.size();
  return std::fclose(f) == 0 && ok;
}

bool read_file(const char* path, std::vector<Frame>& frames, size_t expected) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  frames.resize(expected + 1);
  const size_t n = std::fread(frames.data(), sizeof(Frame), expected + 1, f);
  std::fclose(f);
  frames.resize(n);
  return n == expected;
}

// The caller's floating-point control modes, without status flags.
unsigned long long float_modes() {
#if KD_FLUSH_MXCSR
  return _mm_getcsr() & ~0x3fu;
#elif KD_FLUSH_FPCR
  unsigned long long fpcr;
  __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
  return fpcr;
#else
  return 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 3 ? argv[1] : "";
  if (argc != 1 && !(argc == 3 && (mode == "--write" || mode == "--check"))) {
    std::fprintf(stderr, "usage: core_compare [--write FILE | --check FILE]\n");
    return 2;
  }
  bool ok = true;
  const unsigned long long modes_before = float_modes();
  const Run run = run_all();
  const unsigned long long modes_after = float_modes();
  std::printf("floating-point modes: %#llx before, %#llx after\n", modes_before, modes_after);
  ok = ok && modes_before == modes_after;
  std::printf("core_compare: %zu frames; kernel %s\n", run.frames.size(),
              KD_VECTOR_KERNEL ? "built" : "not built (plain code)");
  std::printf("qv_prc against qv_prc_plain: worst %.3g, %ld frames beyond %.0e\n", run.plain_worst, run.plain_differing,
              kTolerance);
  ok = ok && run.plain_differing == 0;
  ok = rounding_modes() == 0 && ok;
  std::printf("calls into the core that left exception flags set: %ld\n", calls_leaving_flags);
  ok = ok && calls_leaving_flags == 0;

  bool golden_ok = true;
  for (const golden::Settings& s : golden::cases()) {
    for (bool plain : {false, true}) {
      const golden::Parting p = golden::run(s, plain);
      if (!p.close()) {
        std::printf("golden sequence, %s, mode %d tc %d rate %g: outputs %.3g, meters %.3g, vc1 %.3g, deepest cv %g\n",
                    plain ? "plain" : "qv_prc", s.mode, s.timeconst[0], double(s.rate), p.out, p.meter, p.vc1,
                    double(p.least_cv));
        golden_ok = false;
      }
    }
  }
  std::printf("golden sequences: %s\n", golden_ok ? "within their tolerances" : "FAILED");
  ok = ok && golden_ok;

  if (mode == "--write") {
    if (!write_file(argv[2], run.frames)) {
      std::fprintf(stderr, "core_compare: cannot write %s\n", argv[2]);
      return 1;
    }
  } else if (mode == "--check") {
    std::vector<Frame> ref;
    if (!read_file(argv[2], ref, run.frames.size())) {
      std::fprintf(stderr, "core_compare: %s does not hold %zu frames\n", argv[2], run.frames.size());
      return 1;
    }
    long differing = 0, first = -1;
    double worst = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
      if (std::memcmp(&run.frames[i], &ref[i], sizeof(Frame)) == 0) continue;
      ++differing;
      if (first < 0) first = static_cast<long>(i);
      for (int j = 0; j < 4; ++j) {
        const double d = std::fabs(double(run.frames[i].v[j]) - double(ref[i].v[j]));
        if (!(d <= worst)) worst = d;
      }
    }
    std::printf("against %s: %ld frames differ (first %ld, worst by %.3g)\n", argv[2], differing, first, worst);
    ok = ok && differing == 0;
  }
  std::printf("core_compare: %s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
