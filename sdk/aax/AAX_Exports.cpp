// The module entry points of every build of the plug-in (AAX_ACFEntries.h).
// Compiled into each module itself rather than taken from an archive, so
// that the linker keeps them although nothing in the module calls them.
// Each is a host entry like any other (kd_host_entry.h).
#include "AAX_ACFEntries.h"
#include "AAX_ICollection.h"
#include "kd_host_entry.h"

AAX_Result ACFStartup(void*) {
  return kd_module_entry([] { return AAX_Result{AAX_SUCCESS}; });
}

AAX_Result ACFShutdown(void*) {
  return kd_module_entry([] { return AAX_Result{AAX_SUCCESS}; });
}

AAX_Result ACFRegisterPlugin(void*, AAX_ICollection* collection) {
  if (collection == nullptr) return AAX_ERROR_NULL_OBJECT;
  return kd_module_entry([collection] { return GetEffectDescriptions(collection); });
}

AAX_Result ACFRegisterComponent(void*, uint32_t, void** definition) {
  return kd_module_entry([definition] {
    if (definition != nullptr) *definition = nullptr;
    return AAX_Result{AAX_ERROR_UNIMPLEMENTED};
  });
}

AAX_Result ACFGetClassFactory(void*, const void*, const void*, void** factory) {
  return kd_module_entry([factory] {
    if (factory != nullptr) *factory = nullptr;
    return AAX_Result{AAX_ERROR_UNIMPLEMENTED};
  });
}

AAX_Result ACFCanUnloadNow(void*) {
  return kd_module_entry([] { return AAX_Result{AAX_ACF_LiveObjects() == 0 ? 0 : 1}; });
}

AAX_Result ACFGetSDKVersion(uint64_t* version) {
  return kd_module_entry([version] {
    if (version == nullptr) return AAX_Result{AAX_ERROR_NULL_OBJECT};
    *version = AAX_ACF_LayerVersion;
    return AAX_Result{AAX_SUCCESS};
  });
}
