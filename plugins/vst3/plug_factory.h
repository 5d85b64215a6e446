#pragma once

#include "vst3_base.h"

// The module's single factory; every call after the first adds a reference.
vst3::IPluginFactory* kd19_get_plugin_factory();

#if defined(_WIN32)
#define KD19_EXPORT extern "C" __declspec(dllexport)
#else
#define KD19_EXPORT extern "C" __attribute__((visibility("default")))
#endif
