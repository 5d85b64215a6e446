// The module's entries. VSTPluginMain is what current hosts look for; older
// Mac hosts look for main_macho, older hosts on Linux and Windows for `main`,
// which C++ cannot name as an ordinary function, so that alias gets its
// symbol name from an assembler label.
#include "CPlug.h"

#if defined(_WIN32)
#define KD19_VST_EXPORT extern "C" __declspec(dllexport)
#else
#define KD19_VST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
  return new CPlug(audioMaster, CPlug::program_count, CPlug::host_parameter_count);
}

KD19_VST_EXPORT AEffect* KD19_VST_CALL VSTPluginMain(audioMasterCallback audioMaster) {
  return kd19_vst_plugin_main(audioMaster);
}

#if defined(KD19_VST2_MACHO_MAIN)
KD19_VST_EXPORT AEffect* KD19_VST_CALL main_macho(audioMasterCallback audioMaster) {
  return kd19_vst_plugin_main(audioMaster);
}
#endif

#if (defined(__linux__) || defined(_WIN32)) && defined(KD19_VST2_LEGACY_MAIN)
KD19_VST_EXPORT AEffect* kd19_vst_legacy_main(audioMasterCallback audioMaster) __asm__("main");
AEffect* kd19_vst_legacy_main(audioMasterCallback audioMaster) { return kd19_vst_plugin_main(audioMaster); }
#endif
