// A host-side collection that records every description call as one text
// line, keeps what was described for the fake host, and can be told to hand
// out null objects to exercise the plug-in's failure paths.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AAX_ICollection.h"
#include "AAX_IComponentDescriptor.h"
#include "AAX_IEffectDescriptor.h"
#include "AAX_IPropertyMap.h"

// Declared ahead because each recorded object keeps a reference to the collection that made it,
// and that class is defined below them.
class RecordingCollection;

// Holding the owner by reference ties each map to one collection, which must outlive it, and makes
// the class non-copy-assignable.
class RecPropertyMap : public AAX_IPropertyMap {
public:
  RecPropertyMap(RecordingCollection& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
  AAX_CBoolean GetProperty(AAX_EProperty inProperty, AAX_CPropertyValue* outValue) const override;
  AAX_Result AddProperty(AAX_EProperty inProperty, AAX_CPropertyValue inValue) override;
  AAX_Result RemoveProperty(AAX_EProperty inProperty) override;

  const std::string& name() const { return name_; }
  // Properties by identifier, with keys and values both stored as int32_t.
  std::map<int32_t, int32_t> properties;

private:
  RecordingCollection& owner_;
  std::string name_;
};

class RecComponent : public AAX_IComponentDescriptor {
public:
  RecComponent(RecordingCollection& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
  using AAX_IComponentDescriptor::AddProcessProc_Native;
  AAX_Result Clear() override;
  AAX_Result AddAudioIn(AAX_CFieldIndex inFieldIndex) override;
  AAX_Result AddAudioOut(AAX_CFieldIndex inFieldIndex) override;
  AAX_Result AddAudioBufferLength(AAX_CFieldIndex inFieldIndex) override;
  AAX_Result AddSampleRate(AAX_CFieldIndex inFieldIndex) override;
  AAX_Result AddMeters(AAX_CFieldIndex inFieldIndex, const AAX_CTypeID* inMeterIDs, uint32_t inMeterCount) override;
  AAX_Result AddDataInPort(AAX_CFieldIndex inFieldIndex, uint32_t inPacketSize,
                           AAX_EDataInPortType inPortType) override;
  AAX_Result AddPrivateData(AAX_CFieldIndex inFieldIndex, int32_t inDataSize, int32_t inOptions) override;
  AAX_IPropertyMap* NewPropertyMap() const override;
  // The using-declaration above keeps the base class's other AddProcessProc_Native overloads
  // visible, which this override would otherwise hide.
  AAX_Result AddProcessProc_Native(AAX_CProcessProc inProcessProc, AAX_IPropertyMap* inProperties,
                                   AAX_CInstanceInitProc inInstanceInitProc, AAX_CBackgroundProc inBackgroundProc,
                                   AAX_CSelector* outProcID) override;

  const std::string& name() const { return name_; }
  // Field indices start at -1, which no expected call uses (they run 0 to 16), so -1 marks a field
  // that was never described.
  AAX_CFieldIndex audio_in = -1, audio_out = -1, buffer_length = -1, sample_rate = -1;
  AAX_CFieldIndex meters = -1, private_data = -1;
  std::vector<AAX_CTypeID> meter_ids;
  // The expected trace adds data-in ports 0 through 10 in order, so a full description leaves
  // eleven entries here.
  std::vector<AAX_CFieldIndex> data_ports;
  int32_t private_size = 0;
  // The tests expect process to stay null when the component's algorithm property map was refused,
  // while private_size is still set.
  AAX_CProcessProc process = nullptr;
  AAX_CInstanceInitProc init = nullptr;

private:
  RecordingCollection& owner_;
  std::string name_;
};

class RecEffect : public AAX_IEffectDescriptor {
public:
  RecEffect(RecordingCollection& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
  AAX_IComponentDescriptor* NewComponentDescriptor() const override;
  AAX_Result AddComponent(AAX_IComponentDescriptor* inComponentDescriptor) override;
  AAX_Result AddName(const char* inPlugInName) override;
  AAX_Result AddCategory(uint32_t inCategory) override;
  AAX_Result AddProcPtr(void* inProcPtr, AAX_CProcPtrID inProcID) override;
  AAX_IPropertyMap* NewPropertyMap() override;
  AAX_Result SetProperties(AAX_IPropertyMap* inProperties) override;
  AAX_Result AddMeterDescription(AAX_CTypeID inMeterID, const char* inMeterName,
                                 AAX_IPropertyMap* inProperties) override;

  const std::string& name() const { return name_; }
  // Components in the order they were added; a raw pointer owns nothing, so these depend on the
  // collection staying alive.
  std::vector<RecComponent*> components;
  std::map<AAX_CProcPtrID, void*> proc_ptrs;

private:
  RecordingCollection& owner_;
  std::string name_;
};

class RecordingCollection : public AAX_ICollection {
public:
  AAX_IEffectDescriptor* NewDescriptor() override;
  AAX_Result AddEffect(const char* inEffectID, AAX_IEffectDescriptor* inEffectDescriptor) override;
  AAX_Result SetManufacturerName(const char* inPackageName) override;
  AAX_Result AddPackageName(const char* inPackageName) override;
  AAX_Result SetPackageVersion(uint32_t inVersion) override;
  AAX_IPropertyMap* NewPropertyMap() override;
  AAX_Result SetProperties(AAX_IPropertyMap* inProperties) override;

  // Every call, in order, e.g. "effect1.AddName(\"KD19\")".
  std::vector<std::string> calls;
  // Names for pointers the plug-in hands over (callbacks, creators).
  std::map<const void*, std::string> pointer_names;
  // Hand out null for the k-th request (1-based) of each kind; 0 never.
  int null_descriptor_at = 0;
  // With the plug-in asking for mono objects first, null_component_at 2 refuses the stereo
  // component and null_component_map_at 2 refuses the stereo algorithm map.
  int null_component_at = 0;
  int null_component_map_at = 0;
  // Effect maps are counted across both effects: 1 and 2 are the mono left and right meter maps,
  // and 3 is the stereo left-meter map.
  int null_effect_map_at = 0;
  // The tests expect an effect to appear in effects even when AddEffect returns an error such as
  // -20009.
  AAX_Result add_effect_result = AAX_SUCCESS;

  // The effects that were added, by identifier.
  std::map<std::string, RecEffect*> effects;

  // Helpers for the descriptors.
  void record(std::string line) { calls.push_back(std::move(line)); }
  std::string describe_pointer(const void* p) const;
  std::string describe_map(const AAX_IPropertyMap* m) const;
  // The tests expect a refused map to show in calls as, for example, "comp2.NewPropertyMap() ->
  // null".
  RecPropertyMap* make_map(bool from_component, const std::string& owner);
  RecComponent* make_component(const std::string& owner);

private:
  // A unique_ptr keeps each object at a fixed address as these vectors grow, so raw pointers to
  // them stay valid until the collection is destroyed.
  std::vector<std::unique_ptr<RecEffect>> effect_store_;
  std::vector<std::unique_ptr<RecComponent>> component_store_;
  std::vector<std::unique_ptr<RecPropertyMap>> map_store_;
  // Request counts, one per kind; maps_ is a single sequence for all maps, as the expected names
  // map1 to map6 across both effects show.
  int descriptors_ = 0, components_ = 0, component_maps_ = 0, effect_maps_ = 0, maps_ = 0;
};

// Four-character code as text, e.g. 'QLMR'.
std::string fourcc_text(uint32_t v);
