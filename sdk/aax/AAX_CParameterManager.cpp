/*
 * Owns each non-null parameter added, through a vector of unique_ptr. Lookup by identifier is a
 * linear strcmp scan that returns the first match, so with duplicate identifiers the earlier
 * parameter wins. GetParameterByID feeds that index into GetParameter, whose range check turns -1
 * into null.
 */
#include "AAX_CParameterManager.h"

#include <cstring>

void AAX_CParameterManager::AddParameter(AAX_IParameter* inParameter) {
  if (inParameter) mParameters.emplace_back(inParameter);
}

AAX_IParameter* AAX_CParameterManager::GetParameter(int32_t inIndex) const {
  if (inIndex < 0 || inIndex >= NumParameters()) return nullptr;
  return mParameters[size_t(inIndex)].get();
}

AAX_IParameter* AAX_CParameterManager::GetParameterByID(AAX_CParamID inIdentifier) const {
  return GetParameter(GetParameterIndex(inIdentifier));
}

int32_t AAX_CParameterManager::GetParameterIndex(AAX_CParamID inIdentifier) const {
  if (!inIdentifier) return -1;
  for (size_t i = 0; i < mParameters.size(); ++i)
    if (std::strcmp(mParameters[i]->Identifier(), inIdentifier) == 0) return int32_t(i);
  return -1;
}
