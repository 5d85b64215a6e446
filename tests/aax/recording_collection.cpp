/*
 * Stands in for the plug-in's description collection. Each call the plug-in makes is logged as one
 * line through record(), and the parts a fake host later needs are kept: effects by ID, and
 * components with their field indexes, callbacks, meter IDs and data ports. The collection also
 * keeps procedure pointers and property values, and owns every effect, component and map it hands
 * out. Tests can set null_*_at to make the Nth creation return null, or set add_effect_result to
 * choose AddEffect's return.
 */
#include "recording_collection.h"

#include <cstdio>

namespace {

// A null string is logged as a bare null, so it can be told apart from the quoted text "null".
std::string quoted(const char* s) { return s ? "\"" + std::string(s) + "\"" : "null"; }

}  // namespace

std::string fourcc_text(uint32_t v) {
  std::string s = "'";
  // Emits the high byte first, so 0x41424344 becomes 'ABCD'; bytes that do not print are copied
  // unchanged.
  for (int shift = 24; shift >= 0; shift -= 8) s += char((v >> shift) & 0xFF);
  return s + "'";
}

std::string RecordingCollection::describe_pointer(const void* p) const {
  if (!p) return "null";
  auto it = pointer_names.find(p);
  // Pointers never registered in pointer_names are logged as "unknown".
  return it != pointer_names.end() ? it->second : "unknown";
}

std::string RecordingCollection::describe_map(const AAX_IPropertyMap* m) const {
  const RecPropertyMap* rm = dynamic_cast<const RecPropertyMap*>(m);
  // A map created elsewhere is logged as "foreign", and a null map as "null".
  return rm ? rm->name() : (m ? "foreign" : "null");
}

RecPropertyMap* RecordingCollection::make_map(bool from_component, const std::string& owner) {
  // Component maps and effect or collection maps are counted separately and from 1, so
  // null_effect_map_at = 2 fails the second map that the collection or any effect asks for.
  int k = from_component ? ++component_maps_ : ++effect_maps_;
  int limit = from_component ? null_component_map_at : null_effect_map_at;
  if (k == limit) {
    record(owner + ".NewPropertyMap() -> null");
    return nullptr;
  }
  // maps_ advances only on success, so names stay consecutive: with the second effect map failing,
  // the maps are named map1, then null, then map2.
  map_store_.push_back(std::make_unique<RecPropertyMap>(*this, "map" + std::to_string(++maps_)));
  record(owner + ".NewPropertyMap() -> " + map_store_.back()->name());
  return map_store_.back().get();
}

RecComponent* RecordingCollection::make_component(const std::string& owner) {
  // components_ counts failed attempts too, so null_component_at = 2 yields comp1, then null, then
  // comp3.
  if (++components_ == null_component_at) {
    record(owner + ".NewComponentDescriptor() -> null");
    return nullptr;
  }
  component_store_.push_back(std::make_unique<RecComponent>(*this, "comp" + std::to_string(components_)));
  record(owner + ".NewComponentDescriptor() -> " + component_store_.back()->name());
  return component_store_.back().get();
}

AAX_IEffectDescriptor* RecordingCollection::NewDescriptor() {
  // Counted like components, so a failed descriptor also leaves a gap in the effect names.
  if (++descriptors_ == null_descriptor_at) {
    record("NewDescriptor() -> null");
    return nullptr;
  }
  effect_store_.push_back(std::make_unique<RecEffect>(*this, "effect" + std::to_string(descriptors_)));
  record("NewDescriptor() -> " + effect_store_.back()->name());
  return effect_store_.back().get();
}

AAX_Result RecordingCollection::AddEffect(const char* inEffectID, AAX_IEffectDescriptor* inEffectDescriptor) {
  RecEffect* e = dynamic_cast<RecEffect*>(inEffectDescriptor);
  record("AddEffect(" + quoted(inEffectID) + ", " + (e ? e->name() : std::string("?")) + ")");
  // An effect is kept only if it came from this collection and has an ID; a repeated ID replaces
  // the earlier effect. add_effect_result is returned either way.
  if (e && inEffectID) effects[inEffectID] = e;
  return add_effect_result;
}

AAX_Result RecordingCollection::SetManufacturerName(const char* inPackageName) {
  record("SetManufacturerName(" + quoted(inPackageName) + ")");
  return AAX_SUCCESS;
}

AAX_Result RecordingCollection::AddPackageName(const char* inPackageName) {
  record("AddPackageName(" + quoted(inPackageName) + ")");
  return AAX_SUCCESS;
}

AAX_Result RecordingCollection::SetPackageVersion(uint32_t inVersion) {
  record("SetPackageVersion(" + std::to_string(inVersion) + ")");
  return AAX_SUCCESS;
}

AAX_IPropertyMap* RecordingCollection::NewPropertyMap() { return make_map(false, "collection"); }

AAX_Result RecordingCollection::SetProperties(AAX_IPropertyMap* inProperties) {
  record("SetProperties(" + describe_map(inProperties) + ")");
  return AAX_SUCCESS;
}

// ---- property map

AAX_CBoolean RecPropertyMap::GetProperty(AAX_EProperty inProperty, AAX_CPropertyValue* outValue) const {
  auto it = properties.find(inProperty);
  // Returns 0 when the property was never added or when there is nowhere to write it.
  if (it == properties.end() || !outValue) return 0;
  *outValue = it->second;
  return 1;
}

AAX_Result RecPropertyMap::AddProperty(AAX_EProperty inProperty, AAX_CPropertyValue inValue) {
  char buf[64];
  // The value is logged in hex, and a repeated property overwrites the earlier value in the map.
  std::snprintf(buf, sizeof buf, "(%d, 0x%x)", int(inProperty), unsigned(inValue));
  owner_.record(name_ + ".AddProperty" + buf);
  properties[inProperty] = inValue;
  return AAX_SUCCESS;
}

AAX_Result RecPropertyMap::RemoveProperty(AAX_EProperty inProperty) {
  owner_.record(name_ + ".RemoveProperty(" + std::to_string(int(inProperty)) + ")");
  properties.erase(inProperty);
  return AAX_SUCCESS;
}

// ---- component

AAX_Result RecComponent::Clear() {
  owner_.record(name_ + ".Clear()");
  return AAX_SUCCESS;
}

// Defines one method per field kind; each logs the index and stores it, so a later call replaces
// an earlier one.
#define REC_FIELD(method, member)                                                \
  AAX_Result RecComponent::method(AAX_CFieldIndex inFieldIndex) {                \
    owner_.record(name_ + "." #method "(" + std::to_string(inFieldIndex) + ")"); \
    member = inFieldIndex;                                                       \
    return AAX_SUCCESS;                                                          \
  }
REC_FIELD(AddAudioIn, audio_in)
REC_FIELD(AddAudioOut, audio_out)
REC_FIELD(AddAudioBufferLength, buffer_length)
REC_FIELD(AddSampleRate, sample_rate)
#undef REC_FIELD

AAX_Result RecComponent::AddMeters(AAX_CFieldIndex inFieldIndex, const AAX_CTypeID* inMeterIDs, uint32_t inMeterCount) {
  std::string ids;
  // Each call replaces the previous meter list. A null ID array records no IDs, though the count
  // is still logged.
  meter_ids.clear();
  for (uint32_t i = 0; inMeterIDs && i < inMeterCount; ++i) {
    ids += (i ? ", " : "") + fourcc_text(inMeterIDs[i]);
    meter_ids.push_back(inMeterIDs[i]);
  }
  owner_.record(name_ + ".AddMeters(" + std::to_string(inFieldIndex) + ", [" + ids + "], " +
                std::to_string(inMeterCount) + ")");
  meters = inFieldIndex;
  return AAX_SUCCESS;
}

AAX_Result RecComponent::AddDataInPort(AAX_CFieldIndex inFieldIndex, uint32_t inPacketSize,
                                       AAX_EDataInPortType inPortType) {
  owner_.record(name_ + ".AddDataInPort(" + std::to_string(inFieldIndex) + ", " + std::to_string(inPacketSize) + ", " +
                std::to_string(int(inPortType)) + ")");
  // The packet size is logged but not kept, and FakeHost treats every port as 4 bytes. A repeated
  // index is appended again.
  data_ports.push_back(inFieldIndex);
  return AAX_SUCCESS;
}

AAX_Result RecComponent::AddPrivateData(AAX_CFieldIndex inFieldIndex, int32_t inDataSize, int32_t inOptions) {
  owner_.record(name_ + ".AddPrivateData(" + std::to_string(inFieldIndex) + ", " + std::to_string(inDataSize) + ", " +
                std::to_string(inOptions) + ")");
  private_data = inFieldIndex;
  // FakeHost sizes the private block from this value.
  private_size = inDataSize;
  return AAX_SUCCESS;
}

AAX_IPropertyMap* RecComponent::NewPropertyMap() const { return owner_.make_map(true, name_); }

AAX_Result RecComponent::AddProcessProc_Native(AAX_CProcessProc inProcessProc, AAX_IPropertyMap* inProperties,
                                               AAX_CInstanceInitProc inInstanceInitProc,
                                               AAX_CBackgroundProc inBackgroundProc, AAX_CSelector* outProcID) {
  owner_.record(name_ + ".AddProcessProc_Native(" +
                owner_.describe_pointer(reinterpret_cast<const void*>(inProcessProc)) + ", " +
                owner_.describe_map(inProperties) + ", " +
                owner_.describe_pointer(reinterpret_cast<const void*>(inInstanceInitProc)) + ", " +
                owner_.describe_pointer(reinterpret_cast<const void*>(inBackgroundProc)) + ", " +
                (outProcID ? "out" : "null") + ")");
  // The process and init callbacks are kept for FakeHost. The background callback is only logged,
  // and nothing is written through outProcID.
  process = inProcessProc;
  init = inInstanceInitProc;
  return AAX_SUCCESS;
}

// ---- effect

AAX_IComponentDescriptor* RecEffect::NewComponentDescriptor() const { return owner_.make_component(name_); }

AAX_Result RecEffect::AddComponent(AAX_IComponentDescriptor* inComponentDescriptor) {
  RecComponent* c = dynamic_cast<RecComponent*>(inComponentDescriptor);
  owner_.record(name_ + ".AddComponent(" + (c ? c->name() : std::string("?")) + ")");
  // Components are kept in the order added; FakeHost uses the first.
  if (c) components.push_back(c);
  return AAX_SUCCESS;
}

AAX_Result RecEffect::AddName(const char* inPlugInName) {
  owner_.record(name_ + ".AddName(" + quoted(inPlugInName) + ")");
  return AAX_SUCCESS;
}

AAX_Result RecEffect::AddCategory(uint32_t inCategory) {
  owner_.record(name_ + ".AddCategory(" + std::to_string(inCategory) + ")");
  return AAX_SUCCESS;
}

AAX_Result RecEffect::AddProcPtr(void* inProcPtr, AAX_CProcPtrID inProcID) {
  owner_.record(name_ + ".AddProcPtr(" + owner_.describe_pointer(inProcPtr) + ", " + std::to_string(inProcID) + ")");
  // A later pointer with the same ID replaces the earlier one; FakeHost looks up the parameter
  // creator here.
  proc_ptrs[inProcID] = inProcPtr;
  return AAX_SUCCESS;
}

AAX_IPropertyMap* RecEffect::NewPropertyMap() { return owner_.make_map(false, name_); }

AAX_Result RecEffect::SetProperties(AAX_IPropertyMap* inProperties) {
  owner_.record(name_ + ".SetProperties(" + owner_.describe_map(inProperties) + ")");
  return AAX_SUCCESS;
}

AAX_Result RecEffect::AddMeterDescription(AAX_CTypeID inMeterID, const char* inMeterName,
                                          AAX_IPropertyMap* inProperties) {
  owner_.record(name_ + ".AddMeterDescription(" + fourcc_text(inMeterID) + ", " + quoted(inMeterName) + ", " +
                owner_.describe_map(inProperties) + ")");
  return AAX_SUCCESS;
}
