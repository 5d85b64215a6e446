// Entry points of the Linux bundle (KD19.vst3/Contents/x86_64-linux/KD19.so).
// Hosts call ModuleEntry after loading and ModuleExit before unloading; the
// calls may nest when several parts of a host load the module, on threads
// of their own.
#include <atomic>

#include "kd_host_entry.h"
#include "plug_factory.h"

namespace {
std::atomic<int> g_module_users{0};
}

KD19_EXPORT vst3::IPluginFactory* PLUGIN_API GetPluginFactory() {
  return kd_module_entry([] { return kd19_get_plugin_factory(); });
}

KD19_EXPORT bool ModuleEntry(void*) {
  return kd_module_entry([]() -> bool {
    g_module_users.fetch_add(1);
    return true;
  });
}

// An exit without its entry fails and leaves the count at 0.
KD19_EXPORT bool ModuleExit() {
  return kd_module_entry([]() -> bool {
    int users = g_module_users.load();
    while (users > 0)
      if (g_module_users.compare_exchange_weak(users, users - 1)) return true;
    return false;
  });
}
