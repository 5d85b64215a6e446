// The Windows VST3 module's InitDll and ExitDll around a stand-in start
// (module_start_fixture.cpp): a failed start counts no user and is tried
// again by the next InitDll; an InitDll on another thread during the first
// start returns only after it, and whatever that start's outcome, the module
// ends up started once; only the last ExitDll stops it.
//   module_start_test <module_start_fixture.dll>
#include <cstdio>
#include <initializer_list>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "win_check.h"

namespace {

typedef bool (*dll_proc)();
typedef void (*plan_proc)(bool, bool);
typedef void (*go_on_proc)();
typedef void (*counts_proc)(int*, int*, int*);

dll_proc init_dll, exit_dll;
plan_proc plan;
go_on_proc go_on;
counts_proc counts;

struct Counts {
  int started, stopped, running;
};
Counts now() {
  Counts c{};
  counts(&c.started, &c.stopped, &c.running);
  return c;
}

// InitDll on a thread of its own; `result` is 1 or 0 once it returned.
struct InitThread {
  volatile LONG result = -1;
  HANDLE thread = nullptr;
  void start() {
    thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
          auto* self = static_cast<InitThread*>(p);
          InterlockedExchange(&self->result, init_dll() ? 1 : 0);
          return 0;
        },
        this, 0, nullptr);
  }
  bool returned(DWORD ms) { return WaitForSingleObject(thread, ms) == WAIT_OBJECT_0; }
  ~InitThread() {
    if (thread != nullptr) CloseHandle(thread);
  }
};

bool wait_until_starting() {
  for (const DWORD t = GetTickCount(); GetTickCount() - t < 30000; Sleep(1))
    if (now().running == 1) return true;
  return false;
}

void a_failed_start_counts_no_user() {
  plan(true, false);
  CHECK(!init_dll());
  CHECK_EQ(now().started, 0);
  CHECK(!exit_dll());  // no user to end
  CHECK(init_dll());   // started now
  CHECK(init_dll());
  CHECK_EQ(now().started, 1);
  CHECK(exit_dll());
  CHECK_EQ(now().stopped, 0);
  CHECK(exit_dll());
  CHECK_EQ(now().stopped, 1);
  CHECK(!exit_dll());
}

// Rows: the first start succeeds or fails; the second InitDll waits either way.
void a_second_user_waits_for_the_first_start() {
  for (bool first_fails : {false, true}) {
    const Counts before = now();
    plan(first_fails, true);
    InitThread first, second;
    first.start();
    CHECK(wait_until_starting());
    second.start();
    // While the first start is held, the second InitDll has not returned.
    CHECK(!second.returned(500));
    go_on();
    CHECK(first.returned(30000));
    CHECK(second.returned(30000));
    CHECK_EQ(first.result, first_fails ? 0 : 1);
    CHECK_EQ(second.result, 1);
    CHECK_EQ(now().started, before.started + 1);
    const int users = first_fails ? 1 : 2;
    for (int i = 0; i < users; ++i) CHECK(exit_dll());
    CHECK_EQ(now().stopped, before.stopped + 1);
    CHECK(!exit_dll());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: module_start_test <module_start_fixture.dll>\n");
    return 2;
  }
  HMODULE dll = LoadLibraryA(argv[1]);
  CHECK(dll != nullptr);
  if (dll == nullptr) return 1;
  auto find = [dll](const char* name) { return reinterpret_cast<void*>(GetProcAddress(dll, name)); };
  init_dll = reinterpret_cast<dll_proc>(find("InitDll"));
  exit_dll = reinterpret_cast<dll_proc>(find("ExitDll"));
  plan = reinterpret_cast<plan_proc>(find("fixture_plan"));
  go_on = reinterpret_cast<go_on_proc>(find("fixture_go_on"));
  counts = reinterpret_cast<counts_proc>(find("fixture_counts"));
  CHECK(init_dll && exit_dll && plan && go_on && counts);
  if (!(init_dll && exit_dll && plan && go_on && counts)) return 1;
  RUN(a_failed_start_counts_no_user);
  RUN(a_second_user_waits_for_the_first_start);
  std::printf("%d failure(s)\n", win_check_failures());
  return win_check_failures() == 0 ? 0 : 1;
}
