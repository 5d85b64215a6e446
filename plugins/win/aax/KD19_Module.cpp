// QuillmarKD19.dll: the module start (the engine pair of the module, with
// this deliverable's own window classes) and the AAX entry points.
#define AAX_ACF_ENTRY __declspec(dllexport)
#include "AAX_ACFEntries.h"
#include "AAX_ICollection.h"
#include "CEditorGUI.h"
#include "afx_module_win32.h"
#include "afx_win32.h"

static constexpr const char* kd19_gui_engine_id = "C1AF94F7AA88";

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return afx_module_main(instance, reason, reserved, kd19_gui_engine_id);
}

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

// The editors hold windows of this module and the module's engine pair.
AAX_Result ACFCanUnloadNow(void*) { return CEditorGUI::live_count() == 0 ? 0 : 1; }

AAX_Result ACFGetSDKVersion(uint64_t* version) {
  if (version == nullptr) return AAX_ERROR_NULL_OBJECT;
  *version = AAX_ACF_LayerVersion;
  return AAX_SUCCESS;
}
