// The module entry points a host looks up by name in an AAX plug-in binary,
// plain C functions exported by every build of the plug-in (AAX_Exports.cpp,
// compiled into each module). In this layer the host's registration hands
// the plug-in its collection directly, and the plug-in describes its effects
// into it (GetEffectDescriptions); every object is then made through the
// creation procedures of the descriptions.
#pragma once

#include <cstdint>

#include "AAX.h"

class AAX_ICollection;

#if defined(_WIN32)
#define AAX_ACF_ENTRY __declspec(dllexport)
#else
#define AAX_ACF_ENTRY __attribute__((visibility("default")))
#endif

// Version of this interface layer, reported by ACFGetSDKVersion.
inline constexpr uint64_t AAX_ACF_LayerVersion = 0x0001000000000000ull;

extern "C" {
// Called once after loading, before anything else, and once before unloading.
AAX_ACF_ENTRY AAX_Result ACFStartup(void* iHost);
AAX_ACF_ENTRY AAX_Result ACFShutdown(void* iHost);
// Describes every effect of the module into the host's collection.
AAX_ACF_ENTRY AAX_Result ACFRegisterPlugin(void* iHost, AAX_ICollection* ioCollection);
// Not used by this layer: every component is in the descriptions. Null out.
AAX_ACF_ENTRY AAX_Result ACFRegisterComponent(void* iHost, uint32_t iIndex, void** oDefinition);
AAX_ACF_ENTRY AAX_Result ACFGetClassFactory(void* iHost, const void* iClassID, const void* iInterfaceID,
                                            void** oFactory);
// 0 when the module holds no object the host still uses (no editor or
// parameter object of this layer is alive), 1 otherwise.
AAX_ACF_ENTRY AAX_Result ACFCanUnloadNow(void* iHost);
AAX_ACF_ENTRY AAX_Result ACFGetSDKVersion(uint64_t* oVersion);
}

// The entry points' types, for hosts that look them up.
typedef AAX_Result (*AAX_ACFStartupProc)(void*);
typedef AAX_Result (*AAX_ACFRegisterPluginProc)(void*, AAX_ICollection*);
typedef AAX_Result (*AAX_ACFCanUnloadNowProc)(void*);
typedef AAX_Result (*AAX_ACFGetSDKVersionProc)(uint64_t*);

// Objects of the layer's base classes alive in this module, kept by their
// constructors and destructors for ACFCanUnloadNow.
void AAX_ACF_ObjectCreated();
void AAX_ACF_ObjectDestroyed();
int AAX_ACF_LiveObjects();
