// Entry points of the Windows DLL. InitDll and ExitDll bracket the module's
// life in the host; the module hooks belong to the Windows plug view, which
// creates and deletes the drawing engines there.
#include <atomic>

#include "plug_factory.h"

bool InitModule();
bool DeinitModule();

KD19_EXPORT vst3::IPluginFactory* PLUGIN_API GetPluginFactory() { return kd19_get_plugin_factory(); }
// Several users of one loaded module (a host and its in-process scanner) each
// call InitDll and ExitDll: the module is set up by the first InitDll and torn
// down by the last ExitDll only, so one user's ExitDll never takes the engines
// from under another user's open views. An ExitDll without its InitDll fails.
namespace {
std::atomic<int> module_users{0};
}

KD19_EXPORT bool InitDll() {
  if (module_users.fetch_add(1) != 0) return true;
  return InitModule();
}

KD19_EXPORT bool ExitDll() {
  int users = module_users.load();
  do {
    if (users <= 0) return false;
  } while (!module_users.compare_exchange_weak(users, users - 1));
  return users == 1 ? DeinitModule() : true;
}
