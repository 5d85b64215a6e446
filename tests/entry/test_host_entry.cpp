// The guard every host call passes (kd_host_entry.h): a close inside an
// entry only marks and the object goes when the outermost entry returns;
// deferred work waits for every entry in flight on any thread; an entry
// runs in the core's environment and gives the host's back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kd_host_entry.h"

namespace {

std::atomic<int> destroyed{0};

class Counted : public KdHostObject {
public:
  ~Counted() override { ++destroyed; }
};

TEST(HostEntry, ACloseInsideNestedEntriesOnlyMarks) {
  destroyed = 0;
  Counted* o = new Counted;
  kd_host_entry(o, [&] {
    kd_host_entry(o, [&] {
      o->host_closes();
      o->host_closes();  // a second close changes nothing
      EXPECT_TRUE(o->closed_by_host());
      return 0;
    });
    EXPECT_EQ(destroyed, 0) << "an inner entry's return destroyed the object";
    return 0;
  });
  EXPECT_EQ(destroyed, 1);
}

TEST(HostEntry, AnotherHolderOutlivesTheOutermostEntry) {
  destroyed = 0;
  Counted* o = new Counted;
  o->hold();  // a window of the object's own
  kd_host_entry(o, [&] {
    o->host_closes();
    return 0;
  });
  EXPECT_EQ(destroyed, 0);
  o->let_go();
  EXPECT_EQ(destroyed, 1);
}

// Thread A is inside an entry while B, inside one of its own, withdraws
// something and defers its end: B's return does not run it, A's does, on
// A's thread. Work deferred with no entry in flight runs at once.
TEST(HostEntry, DeferredWorkWaitsForEveryEntryInFlight) {
  Counted* o = new Counted;
  std::atomic<bool> a_inside{false}, b_done{false};
  std::atomic<int> runs{0};
  std::thread::id ran_on;
  auto work = [&] {
    ++runs;
    ran_on = std::this_thread::get_id();
  };
  struct Ctx {
    decltype(work)* w;
  } ctx{&work};
  auto run = [](void* p) { (*static_cast<Ctx*>(p)->w)(); };
  std::thread a([&] {
    kd_host_entry(o, [&] {
      a_inside = true;
      while (!b_done) std::this_thread::yield();
      EXPECT_EQ(runs, 0) << "the work ran while this entry was in flight";
      return 0;
    });
  });
  while (!a_inside) std::this_thread::yield();
  const std::thread::id a_id = a.get_id();
  kd_host_entry(o, [&] {
    o->defer(run, &ctx);
    return 0;
  });
  EXPECT_EQ(runs, 0);
  b_done = true;
  a.join();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ran_on, a_id);
  o->defer(run, &ctx);
  EXPECT_EQ(runs, 2);
  o->host_closes();
}

// Many threads entering and deferring at once: every piece of work runs
// exactly once, and never while an entry that began before it was deferred
// is still in flight (each entry checks that its own withdrawn flag was not
// run out from under it).
TEST(HostEntry, DeferredWorkRunsOnceUnderContention) {
  Counted* o = new Counted;
  constexpr int kThreads = 4, kRounds = 2000;
  std::atomic<int> runs{0};
  struct Item {
    std::atomic<int>* runs;
    std::atomic<bool> freed{false};
  };
  std::vector<std::thread> threads;
  std::atomic<int> early{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int r = 0; r < kRounds; ++r) {
        Item* item = new Item{&runs};
        kd_host_entry(o, [&] {
          o->defer(
              [](void* p) {
                Item* i = static_cast<Item*>(p);
                i->freed = true;
                ++*i->runs;
                delete i;
              },
              item);
          if (item->freed) ++early;
          return 0;
        });
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(early, 0);
  EXPECT_EQ(runs, kThreads * kRounds);
  o->host_closes();
}

#if KD_FLUSH_MXCSR
TEST(HostEntry, RunsInTheCoresEnvironmentAndGivesTheHostsBack) {
  Counted* o = new Counted;
  const std::uint32_t host = 0x6000 | 0x0020;  // toward zero, every exception unmasked, inexact set
  const std::uint32_t before = _mm_getcsr();
  _mm_setcsr(host);
  const std::uint32_t inside = kd_host_entry(o, [] { return _mm_getcsr(); });
  const std::uint32_t after = _mm_getcsr();
  _mm_setcsr(before);
  EXPECT_EQ(inside & 0x7f80u, 0x1f80u) << "rounding to nearest, every exception masked";
  EXPECT_NE(inside & 0x8000u, 0u) << "flush-to-zero";
  EXPECT_EQ(after, host);
  o->host_closes();
}
#endif

}  // namespace
