// Hosts and their in-process scanners load a module and ask it for its
// factory from two threads at once, and one of them may release its last
// reference while the other asks. Shared by the Linux bundle test and the
// Windows host test: `load()` loads a fresh copy of the module and returns
// its GetPluginFactory, `unload()` unloads it again.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "vst3_base.h"

namespace factory_race {

using GetFactory = vst3::IPluginFactory*(PLUGIN_API*)();

// Both threads leave the gate at the same moment (a spin, not a sleep, so
// that neither is still waking up when the other is already inside).
struct Gate {
  std::atomic<int> arrived{0};
  void pass(int parties) {
    arrived.fetch_add(1);
    while (arrived.load() < parties) {
    }
  }
};

// What one factory looks like to a host that got it: both classes, and a
// reference of its own (`others` more are held elsewhere).
inline std::string check_factory(vst3::IPluginFactory* f, vst3::uint32 others) {
  if (f == nullptr) return "no factory";
  if (f->countClasses() != 2) return "a factory with " + std::to_string(f->countClasses()) + " classes";
  const vst3::uint32 refs = f->addRef() - 1;
  f->release();
  if (refs != others + 1)
    return std::to_string(refs) + " references where " + std::to_string(others + 1) + " were taken";
  return std::string();
}

// `rounds` fresh loads, each asked by two threads at once; and as many where
// one thread releases the only reference while the other asks. The first
// fault seen, or empty.
template <class Load, class Unload>
std::string run(int rounds, Load load, Unload unload) {
  for (int round = 0; round < rounds; ++round) {
    GetFactory get = load();
    if (get == nullptr) return "the module did not load";
    std::string fault;
    {
      Gate gate;
      vst3::IPluginFactory* got[2] = {};
      std::thread a([&] {
        gate.pass(2);
        got[0] = get();
      });
      gate.pass(2);
      got[1] = get();
      a.join();
      if (got[0] != got[1]) fault = "two factories for two requests at once";
      for (int i = 0; i < 2 && fault.empty(); ++i) fault = check_factory(got[i], 1);
      // Each request's reference goes on its own; the last one frees.
      if (fault.empty() && got[0]->release() != 1) fault = "the first release freed the factory";
      if (fault.empty() && got[1]->release() != 0) fault = "the factory outlived its last reference";
    }
    if (fault.empty()) {
      Gate gate;
      vst3::IPluginFactory* held = get();
      vst3::IPluginFactory* got = nullptr;
      std::thread a([&] {
        gate.pass(2);
        held->release();
      });
      gate.pass(2);
      got = get();
      a.join();
      fault = check_factory(got, 0);
      if (fault.empty() && got->release() != 0) fault = "a factory taken while the last went lives on";
      if (!fault.empty()) fault += " (asked while the last reference went)";
    }
    unload();
    if (!fault.empty()) return "round " + std::to_string(round) + ": " + fault;
  }
  return std::string();
}

}  // namespace factory_race
