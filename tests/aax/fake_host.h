// A small stand-in for an AAX host: builds one instance of a described effect
// the way a host does (parameter object, context record with its ports,
// private data, instance callback) and runs its process callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "AAX_CEffectParameters.h"
#include "AAX_IController.h"
#include "recording_collection.h"

class FakeHost : public AAX_IController {
public:
  // The private block starts `private_offset` bytes past a 64-byte
  // boundary (hosts promise no more than 8-byte alignment).
  FakeHost(const RecEffect& effect, float sample_rate, size_t private_offset = 0);
  ~FakeHost() override;
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  AAX_Result GetEffectID(AAX_IString* outEffectID) const override;
  AAX_Result GetSampleRate(AAX_CSampleRate* outSampleRate) const override;
  AAX_Result PostPacket(AAX_CFieldIndex inFieldIndex, const void* inPayload, uint32_t inPayloadSize) override;
  AAX_Result GetCurrentMeterValue(AAX_CTypeID inMeterID, float* outMeterValue) const override;

  AAX_CEffectParameters& params() { return *params_; }
  // Sets a parameter and delivers it to the ports, as a host does before
  // the next processing call.
  void set(const char* id, double normalized);
  // Points the record at the buffers (in place is allowed) without processing.
  void prepare(const std::vector<float*>& in, const std::vector<float*>& out, int32_t length);
  // prepare() and one call of the process callback for this instance.
  void process(const std::vector<float*>& in, const std::vector<float*>& out, int32_t length);

  void* context() { return fields_.data(); }
  const RecComponent& component() const { return comp_; }
  void* private_data() { return private_block_; }
  float tap(int i) const { return meter_taps_[size_t(i)]; }
  void set_tap(int i, float v) { meter_taps_[size_t(i)] = v; }
  // Meter reads then fail, yet still write the tap into the caller's value,
  // as a host may that reports a failure after touching its output.
  void fail_meter_reads(bool fail) { fail_meter_reads_ = fail; }
  // Writes a raw value into a data port, bypassing the parameter object.
  void poke(AAX_CFieldIndex field, float v) { PostPacket(field, &v, 4); }
  // Raw 4-byte packet of a data port.
  const void* port(AAX_CFieldIndex field) const;

private:
  const RecComponent& comp_;
  std::unique_ptr<AAX_CEffectParameters> params_;
  std::vector<void*> fields_;
  std::vector<std::unique_ptr<uint32_t>> ports_;
  std::vector<unsigned char> private_;
  unsigned char* private_block_ = nullptr;
  float sample_rate_;
  int32_t length_ = 0;
  std::vector<float> meter_taps_;
  bool fail_meter_reads_ = false;
  std::vector<float*> in_, out_;
};
