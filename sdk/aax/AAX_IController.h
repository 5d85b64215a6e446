// What the host offers a parameter object: rate, data-port delivery, meters.
#pragma once

#include "AAX.h"

class AAX_IString;

class AAX_IController {
public:
  virtual ~AAX_IController() = default;
  virtual AAX_Result GetEffectID(AAX_IString* outEffectID) const = 0;
  virtual AAX_Result GetSampleRate(AAX_CSampleRate* outSampleRate) const = 0;
  // Copies the packet into the data port of every instance's context record.
  virtual AAX_Result PostPacket(AAX_CFieldIndex inFieldIndex, const void* inPayload, uint32_t inPayloadSize) = 0;
  virtual AAX_Result GetCurrentMeterValue(AAX_CTypeID inMeterID, float* outMeterValue) const = 0;
};
