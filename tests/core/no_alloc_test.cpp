// Processing must never allocate: count every operator new (and, outside
// the sanitizer build, every malloc) while many blocks run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core_rig.h"

namespace {
// Allocations are counted only while g_counting is set, so setup before the loop (the rig's
// construction, the test framework's own work) stays out of the total.
std::atomic<long> g_allocs{0};
std::atomic<bool> g_counting{false};

// Relaxed ordering is enough because only the final total matters, and it is read after counting
// has been switched off.
void note_alloc() {
  if (g_counting.load(std::memory_order_relaxed)) g_allocs.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

// The replacements below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  note_alloc();
  // malloc(0) may return null; asking for at least one byte keeps a zero-sized new from aborting.
  if (void* p = std::malloc(n ? n : 1)) return p;
  std::abort();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#if !defined(__SANITIZE_ADDRESS__)
// The replacement malloc, calloc and realloc forward to these glibc entry points so they do not
// call themselves.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* malloc(std::size_t n) {
  note_alloc();
  return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t a, std::size_t b) {
  note_alloc();
  return __libc_calloc(a, b);
}
extern "C" void* realloc(void* p, std::size_t n) {
  note_alloc();
  return __libc_realloc(p, n);
}
#endif

namespace {

TEST(CoreNoAlloc, ManyBlocksInEveryConfiguration) {
  auto* rig = new CoreRig;  // construction may allocate; processing may not
  float sink = 0.0f;
  g_allocs = 0;
  g_counting = true;
  // Twelve passes step mode through 0 to 2 and the time constants through 1 to 6, the right one
  // mirrored, and switch the effect out at cfg 3, 7 and 11, so fades and bypass run under counting
  // too.
  for (int cfg = 0; cfg < 12; ++cfg) {
    CQvFx& fx = rig->fx;
    fx.qvs_mode(cfg % 3);
    fx.qvs_timeconstL(1 + cfg % 6);
    fx.qvs_timeconstR(6 - cfg % 6);
    fx.qvs_meter_modeL(cfg % 3);
    fx.qvs_ac_threshL(static_cast<float>(cfg));
    fx.qvs_input_attenR(cfg * 2);
    fx.qvs_comp_in(cfg % 4 != 3);
    for (int b = 0; b < 200; ++b) {
      // Block lengths cycle from 64 down to 60 so qv_recalc sees sizes other than a full block.
      fx.qv_recalc(64 - b % 5);
      for (int i = 0; i < 64 - b % 5; ++i) {
        Frame f{};
        const float x = sine(b * 64 + i, 0.6f);
        fx.qv_prc(x, -0.5f * x, &f.outL, &f.outR, &f.meterL, &f.meterR);
        sink += f.outL + f.meterR;
      }
    }
    // Resetting the side chains partway through must not allocate either.
    if (cfg == 5) fx.qv_reset_side_chains();
  }
  g_counting = false;
  EXPECT_EQ(g_allocs.load(), 0);
  EXPECT_TRUE(std::isfinite(sink));
  delete rig;
}

}  // namespace
