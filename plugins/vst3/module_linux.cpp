// Entry points of the Linux bundle (KD19.vst3/Contents/x86_64-linux/KD19.so).
// Hosts call ModuleEntry after loading and ModuleExit before unloading; the
// calls may nest when several parts of a host load the module.
#include "plug_factory.h"

namespace {
int g_module_users = 0;
}

KD19_EXPORT vst3::IPluginFactory* PLUGIN_API GetPluginFactory() { return kd19_get_plugin_factory(); }

KD19_EXPORT bool ModuleEntry(void*) {
  ++g_module_users;
  return true;
}

KD19_EXPORT bool ModuleExit() {
  if (g_module_users == 0) return false;
  --g_module_users;
  return true;
}
