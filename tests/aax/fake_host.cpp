/*
 * Plays the host's part for one instance of a described effect. The constructor creates the
 * parameter object through the recorded creator and builds the context record as an array of
 * pointers indexed by field index. It lets the parameter object fill each data port and the
 * private block, then runs the component's instance-init callback; the destructor undoes this in
 * reverse. PostPacket is the parameter object's path into the ports, and process() points the
 * audio fields at the caller's buffers before calling the recorded process callback.
 */
#include "fake_host.h"

#include <algorithm>
#include <cstring>

#include "AAX_CString.h"

// components.at(0) and proc_ptrs.at throw std::out_of_range if the effect recorded no component or
// no parameter creator.
FakeHost::FakeHost(const RecEffect& effect, float sample_rate, size_t private_offset)
    : comp_(*effect.components.at(0)), sample_rate_(sample_rate) {
  auto create =
      reinterpret_cast<AAX_CEffectParameters* (*)()>(effect.proc_ptrs.at(AAX_eProcPtrID_Create_EffectParameters));
  params_.reset(create());
  // The parameter object receives this host as its controller, so its PostPacket and meter reads
  // land in the methods below.
  params_->Initialize(this);

  // The record needs a slot up to the highest field index in use: fields 0 to 5 plus ports 6 and 7
  // give 8 slots, each null until assigned.
  AAX_CFieldIndex last = std::max(
      {comp_.audio_in, comp_.audio_out, comp_.buffer_length, comp_.sample_rate, comp_.meters, comp_.private_data});
  for (AAX_CFieldIndex p : comp_.data_ports) last = std::max(last, p);
  fields_.assign(size_t(last + 1), nullptr);

  for (AAX_CFieldIndex p : comp_.data_ports) {
    // Each port is a separate heap word, so its address stays fixed while ports_ grows; both the
    // record and the parameter object keep that address.
    ports_.push_back(std::make_unique<uint32_t>(0xDEADBEEF));
    params_->ResetFieldData(p, ports_.back().get(), 4);
    fields_[size_t(p)] = ports_.back().get();
  }
  // The 64 extra bytes cover the largest alignment gap of 63, and private_offset is added on top,
  // so a block of private_size bytes always fits inside the buffer.
  private_.assign(size_t(comp_.private_size) + 64 + private_offset, 0xA5);
  const uintptr_t start = reinterpret_cast<uintptr_t>(private_.data());
  // If the buffer starts at 40 modulo 64, the gap is (64 - 40) % 64 = 24; at 0 modulo 64 the outer
  // % makes it 0 rather than 64.
  private_block_ = private_.data() + ((64 - start % 64) % 64) + private_offset;
  params_->ResetFieldData(comp_.private_data, private_block_, uint32_t(comp_.private_size));
  fields_[size_t(comp_.private_data)] = private_block_;
  fields_[size_t(comp_.sample_rate)] = &sample_rate_;
  fields_[size_t(comp_.buffer_length)] = &length_;
  // One float per meter ID, in AddMeters order; GetCurrentMeterValue matches IDs to this same
  // index.
  meter_taps_.assign(comp_.meter_ids.size(), -1.0f);
  fields_[size_t(comp_.meters)] = meter_taps_.data();

  // Deliver every parameter's current value before the instance starts.
  params_->GenerateCoefficients();
  comp_.init(context(), AAX_eComponentInstanceInitAction_AddingNewInstance);
}

// The instance is removed while its record and the parameter object still exist; only then is the
// parameter object uninitialized.
FakeHost::~FakeHost() {
  comp_.init(context(), AAX_eComponentInstanceInitAction_RemovingInstance);
  params_->Uninitialize();
}

AAX_Result FakeHost::GetEffectID(AAX_IString* outEffectID) const {
  if (outEffectID) outEffectID->Set("fake");
  return AAX_SUCCESS;
}

AAX_Result FakeHost::GetSampleRate(AAX_CSampleRate* outSampleRate) const {
  if (outSampleRate) *outSampleRate = sample_rate_;
  return AAX_SUCCESS;
}

AAX_Result FakeHost::PostPacket(AAX_CFieldIndex inFieldIndex, const void* inPayload, uint32_t inPayloadSize) {
  // Only 4-byte packets for registered data ports are accepted, and a null payload is refused, all
  // before fields_ is touched.
  if (std::find(comp_.data_ports.begin(), comp_.data_ports.end(), inFieldIndex) == comp_.data_ports.end() ||
      inPayloadSize != 4 || !inPayload)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  std::memcpy(fields_[size_t(inFieldIndex)], inPayload, 4);
  return AAX_SUCCESS;
}

AAX_Result FakeHost::GetCurrentMeterValue(AAX_CTypeID inMeterID, float* outMeterValue) const {
  for (size_t i = 0; i < comp_.meter_ids.size(); ++i)
    if (comp_.meter_ids[i] == inMeterID && outMeterValue) {
      *outMeterValue = meter_taps_[i];
      return fail_meter_reads_ ? AAX_ERROR_UNIMPLEMENTED : AAX_SUCCESS;
    }
  // Reached for an unknown ID, and also for a known ID when outMeterValue is null.
  return AAX_ERROR_INVALID_METER_INDEX;
}

// at() throws for a field index beyond the record.
const void* FakeHost::port(AAX_CFieldIndex field) const { return fields_.at(size_t(field)); }

void FakeHost::set(const char* id, double normalized) {
  params_->SetParameterNormalizedValue(id, normalized);
  // The coefficients are regenerated after the change, so the ports hold the new value before the
  // next process call.
  params_->GenerateCoefficients();
}

void FakeHost::prepare(const std::vector<float*>& in, const std::vector<float*>& out, int32_t length) {
  // Copies are kept so that the record's pointers into in_ and out_ stay valid after the caller's
  // vectors are gone.
  in_ = in;
  out_ = out;
  length_ = length;
  fields_[size_t(comp_.audio_in)] = in_.data();
  fields_[size_t(comp_.audio_out)] = out_.data();
}

void FakeHost::process(const std::vector<float*>& in, const std::vector<float*>& out, int32_t length) {
  prepare(in, out, length);
  // The callback takes a begin and end range of instance records; here it holds just this one.
  void* const instances[1] = {context()};
  comp_.process(instances, instances + 1);
}
