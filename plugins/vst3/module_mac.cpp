// Entry points of the macOS bundle. bundleEntry runs InitModule, which pins
// the plug-in's executable with one more dlopen reference so that it stays
// loaded while the host still holds classes from it.
#include <CoreFoundation/CoreFoundation.h>
#include <dlfcn.h>

#include <mutex>

#include "kd_host_entry.h"
#include "plug_factory.h"

extern "C" bool NSApplicationLoad(void);
extern "C" void* objc_autoreleasePoolPush(void);
extern "C" void objc_autoreleasePoolPop(void*);

#ifndef KD19_VST3_BUNDLE_ID
#define KD19_VST3_BUNDLE_ID "com.quillmardsp.KD19-VST3"
#endif

namespace {
// The first start and the last stop happen under one lock: a host and its
// scanner may enter and leave the bundle on threads of their own.
std::mutex g_bundle_lock;
bool g_initialised = false;
int g_bundle_users = 0;

void pin_own_executable() {
  char path[1024] = {};
  CFBundleRef bundle = CFBundleGetBundleWithIdentifier(CFSTR(KD19_VST3_BUNDLE_ID));
  if (bundle != nullptr) {
    if (CFURLRef url = CFBundleCopyExecutableURL(bundle)) {
      if (CFStringRef text = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle)) {
        if (!CFStringGetCString(text, path, sizeof(path), kCFStringEncodingUTF8)) path[0] = 0;
        CFRelease(text);
      }
      CFRelease(url);
    }
  }
  if (path[0] != 0) dlopen(path, RTLD_LAZY | RTLD_NOLOAD);  // the handle is deliberately kept open
}
}  // namespace

bool InitModule() {
  if (g_initialised) return true;
  g_initialised = true;
  NSApplicationLoad();
  void* pool = objc_autoreleasePoolPush();
  pin_own_executable();
  objc_autoreleasePoolPop(pool);
  return true;
}

bool DeinitModule() { return true; }

KD19_EXPORT vst3::IPluginFactory* PLUGIN_API GetPluginFactory() {
  return kd_module_entry([] { return kd19_get_plugin_factory(); });
}

KD19_EXPORT bool bundleEntry(CFBundleRef) {
  return kd_module_entry([]() -> bool {
    std::lock_guard<std::mutex> hold(g_bundle_lock);
    if (g_bundle_users++ == 0) return InitModule();
    return true;
  });
}

KD19_EXPORT bool bundleExit() {
  return kd_module_entry([]() -> bool {
    std::lock_guard<std::mutex> hold(g_bundle_lock);
    if (g_bundle_users == 0) return false;
    if (--g_bundle_users == 0) return DeinitModule();
    return true;
  });
}
