// The algorithm side of both KD19 effects: the context record the host fills
// for each instance, and the callbacks that run the limiter on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AAX.h"

class CQvFx;

// One pointer per field; the host fills field i, so the order is binding.
struct SKD19_Alg_Context {
  const int32_t* mMasterBypassP;  // 0: 0 or 1
  const float* mMeterSelLP;       // 1: normalised 0 ... 1
  const float* mMeterSelRP;       // 2
  const float* mGainLP;           // 3
  const float* mGainRP;           // 4
  const float* mThreshLP;         // 5
  const float* mThreshRP;         // 6
  const float* mTCLeftP;          // 7
  const float* mTCRightP;         // 8
  const float* mModeP;            // 9
  const float* mInP;              // 10: 0.0 or 1.0
  const float* mSampleRateP;      // 11: Hz
  CQvFx* mQvFx;                   // 12: private data
  float* const* mInputPP;         // 13: one pointer per input channel
  float* const* mOutputPP;        // 14: one pointer per output channel
  const int32_t* mBufferLengthP;  // 15: samples in this call
  float* mMeterTapsP;             // 16: two floats, left then right
};

static_assert(sizeof(SKD19_Alg_Context) == 17 * sizeof(void*));
static_assert(AAX_FIELD_INDEX(SKD19_Alg_Context, mInP) == 10);
static_assert(AAX_FIELD_INDEX(SKD19_Alg_Context, mQvFx) == 12);
static_assert(AAX_FIELD_INDEX(SKD19_Alg_Context, mMeterTapsP) == 16);

// Action 0 builds the instance's limiter, action 1 releases it; always 0.
int32_t AAX_CALLBACK KD19_AlgorithmInitFunction(const SKD19_Alg_Context* inContext,
                                                AAX_EComponentInstanceInitAction inAction);
// Process every instance whose context pointer lies in [inInstancesBegin, inInstancesEnd).
void AAX_CALLBACK KD19_AlgorithmProcessFunctionM(SKD19_Alg_Context* const inInstancesBegin[],
                                                 const void* inInstancesEnd);
void AAX_CALLBACK KD19_AlgorithmProcessFunctionS(SKD19_Alg_Context* const inInstancesBegin[],
                                                 const void* inInstancesEnd);
