/*
 * Builds a description of the effects under test. The plug-in's callbacks and creators are named
 * in the collection's pointer table first, so the log written while GetEffectDescriptions runs
 * shows these names instead of "unknown".
 */
#include "aax_fixture.h"

#include "KD19_Alg.h"
#include "KD19_Defs.h"
#include "KD19_GUI.h"
#include "KD19_Parameters.h"

void name_kd19_pointers(RecordingCollection& c) {
  c.pointer_names[reinterpret_cast<const void*>(&KD19_AlgorithmProcessFunctionM)] = "ProcessM";
  c.pointer_names[reinterpret_cast<const void*>(&KD19_AlgorithmProcessFunctionS)] = "ProcessS";
  c.pointer_names[reinterpret_cast<const void*>(&KD19_AlgorithmInitFunction)] = "Init";
  c.pointer_names[reinterpret_cast<const void*>(&KD19_Parameters::Create)] = "Parameters::Create";
  c.pointer_names[reinterpret_cast<const void*>(&KD19_GUI_Create)] = "GUI_Create";
}

std::unique_ptr<RecordingCollection> describe_kd19() {
  auto c = std::make_unique<RecordingCollection>();
  name_kd19_pointers(*c);
  GetEffectDescriptions(c.get());
  return c;
}

// at() throws std::out_of_range when no effect was added under this ID, so a missing effect fails
// the test instead of dereferencing null.
const RecEffect& kd19_mono(const RecordingCollection& c) { return *c.effects.at(kEffectID_KD19Mono); }
const RecEffect& kd19_stereo(const RecordingCollection& c) { return *c.effects.at(kEffectID_KD19Stereo); }
