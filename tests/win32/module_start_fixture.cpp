// A stand-in for the Windows VST3 module's own start (InitModule and
// DeinitModule) around the real InitDll and ExitDll: the test plans whether
// the next start fails and whether it waits for the test's word, and reads
// back how often the module was started and stopped.
#include <atomic>

#include "plug_factory.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {
std::atomic<int> starts{0}, stops{0}, starting{0};
std::atomic<bool> fail_next{false}, hold_next{false};
HANDLE go_on = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}  // namespace

vst3::IPluginFactory* kd19_get_plugin_factory() { return nullptr; }

bool InitModule() {
  starting.fetch_add(1);
  if (hold_next.exchange(false)) WaitForSingleObject(go_on, 60000);
  const bool ok = !fail_next.exchange(false);
  starts.fetch_add(ok ? 1 : 0);
  starting.fetch_sub(1);
  return ok;
}

bool DeinitModule() {
  stops.fetch_add(1);
  return true;
}

// The next start fails / waits until fixture_go_on.
KD19_EXPORT void fixture_plan(bool fail, bool hold) {
  ResetEvent(go_on);
  fail_next = fail;
  hold_next = hold;
}
KD19_EXPORT void fixture_go_on() { SetEvent(go_on); }
// Successful starts, stops, and starts running now.
KD19_EXPORT void fixture_counts(int* started, int* stopped, int* running) {
  *started = starts.load();
  *stopped = stops.load();
  *running = starting.load();
}
