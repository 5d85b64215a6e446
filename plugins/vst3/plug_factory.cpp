// The module's plug-in factory: one per process, made on the first request
// and shared (one more reference per request) until the host releases it.
// A host and its in-process scanner ask for it from two threads at once, and
// one may release its last reference while the other asks: the factory is
// built whole before anyone sees it, and is found, taken and forgotten under
// one lock.
#include "plug_factory.h"

#include <mutex>

#include "CPlug.h"
#include "CPlugController.h"
#include "host_entry.h"

using namespace vst3;
using namespace kd19vst3;

namespace {

std::mutex factory_lock;
PluginFactory* g_factory = nullptr;  // under factory_lock

// Forgets the module's factory when the host releases its last reference,
// so a later request makes a new one instead of reusing a dead object.
class KD19Factory : public PluginFactory {
public:
  using PluginFactory::PluginFactory;
  ~KD19Factory() override {
    std::lock_guard<std::mutex> hold(factory_lock);
    if (g_factory == this) g_factory = nullptr;
  }
};

PClassInfo2 class_info(const Uid& cid, const char* category, const char* name, uint32 flags,
                       const char* sub_categories) {
  PClassInfo2 info{};
  std::memcpy(info.cid, cid.bytes, 16);
  info.cardinality = PClassInfo::kManyInstances;
  copy_str8(info.category, category, sizeof(info.category));
  copy_str8(info.name, name, sizeof(info.name));
  info.classFlags = flags;
  copy_str8(info.subCategories, sub_categories, sizeof(info.subCategories));
  info.vendor[0] = 0;  // the factory's vendor applies
  copy_str8(info.version, kVersion, sizeof(info.version));
  copy_str8(info.sdkVersion, kSdkVersion, sizeof(info.sdkVersion));
  return info;
}

// A new factory with both classes, in the order getClassInfo lists them.
PluginFactory* make_factory() {
  PFactoryInfo info{};
  copy_str8(info.vendor, kVendor, sizeof(info.vendor));
  copy_str8(info.url, kVendorUrl, sizeof(info.url));
  copy_str8(info.email, kVendorEmail, sizeof(info.email));
  info.flags = PFactoryInfo::kUnicode;
  auto* factory = new Guarded<KD19Factory>(info);
  factory->registerClass(class_info(CPlug::cid, "Audio Module Class", kProcessorName, 1, "Fx|Dynamics"),
                         &CPlug::createInstance);
  factory->registerClass(class_info(CPlugController::cid, "Component Controller Class", kControllerName, 0, ""),
                         &CPlugController::createInstance);
  return factory;
}

}  // namespace

// Every factory handed out carries a reference of its own. One whose last
// reference is being released on another thread right now (its destructor
// waits for the lock) is not taken: a new one replaces it.
IPluginFactory* kd19_get_plugin_factory() {
  std::lock_guard<std::mutex> hold(factory_lock);
  if (g_factory != nullptr && g_factory->ref_add_if_alive()) return g_factory;
  g_factory = make_factory();
  return g_factory;
}
