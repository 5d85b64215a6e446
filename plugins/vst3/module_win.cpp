// Entry points of the Windows DLL. InitDll and ExitDll bracket the module's
// life in the host; the module hooks belong to the Windows plug view, which
// creates and deletes the drawing engines there.
#include "kd_host_entry.h"
#include "plug_factory.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

bool InitModule();
bool DeinitModule();

KD19_EXPORT vst3::IPluginFactory* PLUGIN_API GetPluginFactory() {
  return kd_module_entry([] { return kd19_get_plugin_factory(); });
}
// Several users of one loaded module (a host and its in-process scanner) each
// call InitDll and ExitDll: the module is set up by the first InitDll and torn
// down by the last ExitDll only, so one user's ExitDll never takes the engines
// from under another user's open views. A user counts only once its InitDll
// succeeded: a failed start leaves the module unstarted, and the next InitDll
// tries again. Starting and stopping happen under one lock, so an InitDll on
// another thread returns only once the start it waits for is done. An ExitDll
// without its InitDll fails.
namespace {
SRWLOCK module_lock = SRWLOCK_INIT;
int module_users = 0;
}  // namespace

KD19_EXPORT bool InitDll() {
  return kd_module_entry([]() -> bool {
    AcquireSRWLockExclusive(&module_lock);
    const bool started = module_users != 0 || InitModule();
    if (started) ++module_users;
    ReleaseSRWLockExclusive(&module_lock);
    return started;
  });
}

KD19_EXPORT bool ExitDll() {
  return kd_module_entry([]() -> bool {
    AcquireSRWLockExclusive(&module_lock);
    bool ok = module_users > 0;
    if (ok && --module_users == 0) ok = DeinitModule();
    ReleaseSRWLockExclusive(&module_lock);
    return ok;
  });
}
