// What the plug-in tells the host about its two effects.
#include "AAX_ICollection.h"
#include "AAX_IComponentDescriptor.h"
#include "AAX_IEffectDescriptor.h"
#include "AAX_IPropertyMap.h"
#include "CQvFx.h"
#include "KD19_Alg.h"
#include "KD19_Defs.h"
#include "KD19_GUI.h"
#include "KD19_HostEntry.h"
#include "KD19_Parameters.h"

namespace {

// Holds what differs between the mono and stereo effects, and describe_effect builds each effect
// from one of these records.
struct EffectVariant {
  const char* effect_id;
  AAX_CPropertyValue stem_format;
  AAX_CTypeID native_id;
  AAX_CTypeID audiosuite_id;
  void(AAX_CALLBACK* process)(SKD19_Alg_Context* const[], const void*);
};

const EffectVariant kMono = {kEffectID_KD19Mono, AAX_eStemFormat_Mono, cKD19_PlugInID_Native_Mono,
                             cKD19_PlugInID_AudioSuite_Mono, KD19_AlgorithmProcessFunctionM};
const EffectVariant kStereo = {kEffectID_KD19Stereo, AAX_eStemFormat_Stereo, cKD19_PlugInID_Native_Stereo,
                               cKD19_PlugInID_AudioSuite_Stereo, KD19_AlgorithmProcessFunctionS};

// Gives a context field's index, the number the host uses to know which pointer to fill.
#define KD19_FIELD(member) AAX_FIELD_INDEX(SKD19_Alg_Context, member)

void describe_component(AAX_IComponentDescriptor& comp, const EffectVariant& v) {
  comp.AddAudioIn(KD19_FIELD(mInputPP));
  comp.AddAudioOut(KD19_FIELD(mOutputPP));
  comp.AddAudioBufferLength(KD19_FIELD(mBufferLengthP));
  comp.AddMeters(KD19_FIELD(mMeterTapsP), cKD19_MeterID, 2);
  comp.AddSampleRate(KD19_FIELD(mSampleRateP));
  // Relies on the fields from bypass through In being consecutive, indices 0 to 10. Each becomes a
  // buffered data port of 4 bytes.
  for (AAX_CFieldIndex port = KD19_FIELD(mMasterBypassP); port <= KD19_FIELD(mInP); ++port)
    comp.AddDataInPort(port, 4, AAX_eDataInPortType_Buffered);
  // Asks the host for a block the size of one CQvFx behind mQvFx. The init callback sets it up and
  // tears it down.
  comp.AddPrivateData(KD19_FIELD(mQvFx), int32_t(sizeof(CQvFx)), AAX_ePrivateDataOptions_External);

  // Without a property map the host gets no algorithm for this component,
  // but the rest of the effect is still described.
  AAX_IPropertyMap* props = comp.NewPropertyMap();
  if (!props) return;
  props->AddProperty(AAX_eProperty_ManufacturerID, AAX_CPropertyValue(cKD19_ManufacturerID));
  props->AddProperty(AAX_eProperty_ProductID, AAX_CPropertyValue(cKD19_ProductID));
  // Apart from the stem format and the two plug-in IDs taken from v, both variants get the same
  // properties.
  props->AddProperty(AAX_eProperty_CanBypass, 1);
  props->AddProperty(AAX_eProperty_InputStemFormat, v.stem_format);
  props->AddProperty(AAX_eProperty_OutputStemFormat, v.stem_format);
  props->AddProperty(AAX_eProperty_PlugInID_Native, AAX_CPropertyValue(v.native_id));
  props->AddProperty(AAX_eProperty_PlugInID_AudioSuite, AAX_CPropertyValue(v.audiosuite_id));
  // Registers the process callback and KD19_AlgorithmInitFunction together with the property map,
  // and leaves the two trailing arguments null.
  comp.AddProcessProc_Native(v.process, props, KD19_AlgorithmInitFunction, nullptr, nullptr);
}

AAX_Result describe_meter(AAX_IEffectDescriptor& desc, AAX_CTypeID id, const char* name, AAX_EMeterType type) {
  AAX_IPropertyMap* props = desc.NewPropertyMap();
  // A missing property map fails this meter, and describe_effect then abandons the effect.
  if (!props) return AAX_ERROR_NULL_OBJECT;
  props->AddProperty(AAX_eProperty_Meter_Type, type);
  props->AddProperty(AAX_eProperty_Meter_Orientation, AAX_eMeterOrientation_Default);
  desc.AddMeterDescription(id, name, props);
  return AAX_SUCCESS;
}

AAX_Result describe_effect(AAX_ICollection& collection, AAX_IEffectDescriptor* desc, const EffectVariant& v) {
  if (!desc) return AAX_ERROR_NULL_OBJECT;
  AAX_IComponentDescriptor* comp = desc->NewComponentDescriptor();
  if (!comp) return AAX_ERROR_NULL_OBJECT;

  // Longest first: the host picks the longest name that fits its space.
  desc->AddName("Quillmar KD19");
  desc->AddName("Quillmar KD19");
  for (int i = 0; i < 5; ++i) desc->AddName("KD19");
  desc->AddCategory(AAX_ePlugInCategory_Dynamics);

  describe_component(*comp, v);
  desc->AddComponent(comp);
  desc->AddProcPtr(reinterpret_cast<void*>(&KD19_Parameters::Create), AAX_eProcPtrID_Create_EffectParameters);
  desc->AddProcPtr(reinterpret_cast<void*>(&KD19_GUI_Create), AAX_eProcPtrID_Create_EffectGUI);

  // If either meter fails, the function returns before AddEffect, so that effect never reaches the
  // collection. The left tap is described as an input meter and the right as an output meter.
  if (describe_meter(*desc, cKD19_MeterID[0], "Left", AAX_eMeterType_Input) != AAX_SUCCESS ||
      describe_meter(*desc, cKD19_MeterID[1], "Right", AAX_eMeterType_Output) != AAX_SUCCESS)
    return AAX_ERROR_NULL_OBJECT;
  return collection.AddEffect(v.effect_id, desc);
}

AAX_Result describe_effects(AAX_ICollection* outCollection) {
  // Both descriptors are requested before either one is described.
  AAX_IEffectDescriptor* mono = outCollection->NewDescriptor();
  AAX_IEffectDescriptor* stereo = outCollection->NewDescriptor();
  AAX_Result result = describe_effect(*outCollection, mono, kMono);
  // The returned result is stereo's when its descriptor exists and mono's otherwise. A null mono
  // descriptor yields AAX_ERROR_NULL_OBJECT from describe_effect.
  if (stereo) result = describe_effect(*outCollection, stereo, kStereo);

  // The package details are set whatever results the effects produced.
  outCollection->SetManufacturerName("Quillmar DSP");
  outCollection->AddPackageName("KD19 Plug-In");
  outCollection->AddPackageName("KD19");
  outCollection->AddPackageName("KD19");
  outCollection->SetPackageVersion(1);
  return result;
}

}  // namespace

// The module's registration: a host call, through the plug-in's one door.
AAX_Result GetEffectDescriptions(AAX_ICollection* outCollection) {
  // The null check comes before the entry wrapper because describe_effects dereferences the
  // collection straight away.
  if (!outCollection) return AAX_ERROR_NULL_OBJECT;
  return kd19_module_entry([&] { return describe_effects(outCollection); });
}
