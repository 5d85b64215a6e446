// Entry points of the Windows DLL. InitDll and ExitDll bracket the module's
// life in the host; the module hooks belong to the Windows plug view, which
// creates and deletes the drawing engines there.
#include "plug_factory.h"

bool InitModule();
bool DeinitModule();

KD19_EXPORT vst3::IPluginFactory* PLUGIN_API GetPluginFactory() { return kd19_get_plugin_factory(); }
KD19_EXPORT bool InitDll() { return InitModule(); }
KD19_EXPORT bool ExitDll() { return DeinitModule(); }
