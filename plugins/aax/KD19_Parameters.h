// The parameter object of both KD19 effects: the eleven parameters, their
// data ports, and the signal-processing object placed in the private-data
// block of each instance.
#pragma once

#include "AAX_CEffectParameters.h"

class KD19_Parameters : public AAX_CEffectParameters {
public:
  KD19_Parameters() = default;
  ~KD19_Parameters() override = default;

  static AAX_CEffectParameters* AAX_CALLBACK Create();

  // Field 12 gets a CQvFx constructed in place (its owned records are set
  // up later by the instance callback); other fields are zero-filled.
  AAX_Result ResetFieldData(AAX_CFieldIndex inFieldIndex, void* oData, uint32_t inDataSize) const override;

protected:
  AAX_Result EffectInit() override;
};
