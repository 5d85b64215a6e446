// Owns the parameters of one effect instance, in the order they were added.
#pragma once

#include <memory>
#include <vector>

#include "AAX_IParameter.h"

class AAX_CParameterManager {
public:
  void AddParameter(AAX_IParameter* inParameter);
  int32_t NumParameters() const { return int32_t(mParameters.size()); }
  AAX_IParameter* GetParameter(int32_t inIndex) const;
  // Null for a null or unknown identifier.
  AAX_IParameter* GetParameterByID(AAX_CParamID inIdentifier) const;
  // -1 for a null or unknown identifier.
  int32_t GetParameterIndex(AAX_CParamID inIdentifier) const;

private:
  std::vector<std::unique_ptr<AAX_IParameter>> mParameters;
};
