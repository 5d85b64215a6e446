// The module entry points of every build of the plug-in (AAX_ACFEntries.h).
// Compiled into each module itself rather than taken from an archive, so
// that the linker keeps them although nothing in the module calls them.
#include "AAX_ACFEntries.h"
#include "AAX_ICollection.h"

AAX_Result ACFStartup(void*) { return AAX_SUCCESS; }

AAX_Result ACFShutdown(void*) { return AAX_SUCCESS; }

AAX_Result ACFRegisterPlugin(void*, AAX_ICollection* collection) {
  if (collection == nullptr) return AAX_ERROR_NULL_OBJECT;
  return GetEffectDescriptions(collection);
}

AAX_Result ACFRegisterComponent(void*, uint32_t, void** definition) {
  if (definition != nullptr) *definition = nullptr;
  return AAX_ERROR_UNIMPLEMENTED;
}

AAX_Result ACFGetClassFactory(void*, const void*, const void*, void** factory) {
  if (factory != nullptr) *factory = nullptr;
  return AAX_ERROR_UNIMPLEMENTED;
}

AAX_Result ACFCanUnloadNow(void*) { return AAX_ACF_LiveObjects() == 0 ? 0 : 1; }

AAX_Result ACFGetSDKVersion(uint64_t* version) {
  if (version == nullptr) return AAX_ERROR_NULL_OBJECT;
  *version = AAX_ACF_LayerVersion;
  return AAX_SUCCESS;
}
