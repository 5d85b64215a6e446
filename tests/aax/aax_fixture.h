// Shared set-up: the plug-in's description recorded once, with names for the
// pointers it hands over, and a fake host per effect.
#pragma once

#include <memory>

#include "fake_host.h"
#include "recording_collection.h"

// A collection that names the plug-in's callbacks and creators in its log.
void name_kd19_pointers(RecordingCollection& c);

// Runs GetEffectDescriptions on a fresh collection.
std::unique_ptr<RecordingCollection> describe_kd19();

const RecEffect& kd19_mono(const RecordingCollection& c);
const RecEffect& kd19_stereo(const RecordingCollection& c);
