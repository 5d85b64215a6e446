/*
 * Answers host queries from the parameter manager and marks changed values dirty in the packet
 * dispatcher; GenerateCoefficients then hands over to the dispatcher. Saved state is one chunk
 * that lists each parameter's identifier and normalised value, except the excluded ones.
 * Initialize gives the dispatcher the controller. Uninitialize and the closing hook give it a null
 * controller instead.
 */
#include "AAX_CEffectParameters.h"

#include <cmath>
#include <cstring>

#include "AAX_ACFEntries.h"
#include "AAX_CString.h"
#include "AAX_IController.h"
#include "AAX_IString.h"

namespace {

// Chunk data: per saved parameter a 16-bit little-endian identifier length,
// the identifier's bytes and the normalised value as a little-endian IEEE
// double.
constexpr int32_t kChunkVersion = 1;
// Each saved value takes 8 bytes, the raw bits of a double.
constexpr size_t kValueBytes = 8;

// Appends the low `bytes` bytes of v, least significant first: v = 0x0102 with bytes = 2 appends
// 02 then 01.
void put_le(std::vector<unsigned char>& out, uint64_t v, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out.push_back((unsigned char)(v >> (8 * i)));
}

// Reverse of put_le. bytes must be at most 8, and p must have that many readable bytes.
uint64_t get_le(const unsigned char* p, size_t bytes) {
  uint64_t v = 0;
  for (size_t i = 0; i < bytes; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

// Looks the parameter up and hands it with the caller's out-value to `read`;
// an unknown identifier and a null out-value are refused first.
template <typename Out, typename Read>
AAX_Result read_parameter(const AAX_CParameterManager& manager, AAX_CParamID id, Out* out, Read read) {
  // The identifier is checked before the out-pointer, so an unknown identifier with a null
  // out-pointer reports INVALID_PARAMETER_ID.
  const AAX_IParameter* p = manager.GetParameterByID(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  if (!out) return AAX_ERROR_NULL_OBJECT;
  return read(*p, *out);
}

}  // namespace

AAX_CEffectParameters::AAX_CEffectParameters() { AAX_ACF_ObjectCreated(); }

AAX_CEffectParameters::~AAX_CEffectParameters() { AAX_ACF_ObjectDestroyed(); }

// The dispatcher gets the controller before EffectInit runs. The bypass is added to the filter
// after EffectInit whatever it returned, so a failing EffectInit still leaves the bypass excluded.
AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* iController) {
  mController = iController;
  mPacketDispatcher.Initialize(mController, &mParameterManager);
  AAX_Result result = EffectInit();
  // The host owns the bypass state; a preset never switches it.
  mFilteredParameters.insert(cDefaultMasterBypassID);
  return result;
}

// The dispatcher keeps the manager but is re-initialised with a null controller, not left with the
// old one.
AAX_Result AAX_CEffectParameters::Uninitialize() {
  mController = nullptr;
  mPacketDispatcher.Initialize(nullptr, &mParameterManager);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfParameters(int32_t* oNumControls) const {
  if (!oNumControls) return AAX_ERROR_NULL_OBJECT;
  *oNumControls = mParameterManager.NumParameters();
  return AAX_SUCCESS;
}

// The bypass identifier is reported whether or not the manager holds a parameter with that
// identifier.
AAX_Result AAX_CEffectParameters::GetMasterBypassParameter(AAX_IString* oIDString) const {
  if (!oIDString) return AAX_ERROR_NULL_OBJECT;
  oIDString->Set(cDefaultMasterBypassID);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterIsAutomatable(AAX_CParamID iParameterID,
                                                            AAX_CBoolean* oAutomatable) const {
  return read_parameter(mParameterManager, iParameterID, oAutomatable, [&](const AAX_IParameter& p, AAX_CBoolean& out) {
    out = p.Automatable();
    return AAX_SUCCESS;
  });
}

AAX_Result AAX_CEffectParameters::GetParameterNumberOfSteps(AAX_CParamID iParameterID, int32_t* oNumSteps) const {
  return read_parameter(mParameterManager, iParameterID, oNumSteps, [&](const AAX_IParameter& p, int32_t& out) {
    out = int32_t(p.GetNumberOfSteps());
    return AAX_SUCCESS;
  });
}

AAX_Result AAX_CEffectParameters::GetParameterName(AAX_CParamID iParameterID, AAX_IString* oName) const {
  return read_parameter(mParameterManager, iParameterID, oName, [&](const AAX_IParameter& p, AAX_IString& out) {
    out.Set(p.Name().Get());
    return AAX_SUCCESS;
  });
}

AAX_Result AAX_CEffectParameters::GetParameterDefaultNormalizedValue(AAX_CParamID iParameterID, double* oValue) const {
  return read_parameter(mParameterManager, iParameterID, oValue, [&](const AAX_IParameter& p, double& out) {
    out = p.GetNormalizedDefaultValue();
    return AAX_SUCCESS;
  });
}

AAX_Result AAX_CEffectParameters::GetParameterType(AAX_CParamID iParameterID,
                                                   AAX_EParameterType* oParameterType) const {
  return read_parameter(mParameterManager, iParameterID, oParameterType,
                        [&](const AAX_IParameter& p, AAX_EParameterType& out) {
                          out = p.GetType();
                          return AAX_SUCCESS;
                        });
}

// Same order as read_parameter: the lookup comes first, so a negative index is reported even when
// the out-pointer is null.
AAX_Result AAX_CEffectParameters::GetParameterIndex(AAX_CParamID iParameterID, int32_t* oControlIndex) const {
  int32_t index = mParameterManager.GetParameterIndex(iParameterID);
  if (index < 0) return AAX_ERROR_INVALID_PARAMETER_ID;
  if (!oControlIndex) return AAX_ERROR_NULL_OBJECT;
  *oControlIndex = index;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterIDFromIndex(int32_t iControlIndex,
                                                          AAX_IString* oParameterIDString) const {
  // A null parameter from the manager for this index is reported as a bad index.
  const AAX_IParameter* p = mParameterManager.GetParameter(iControlIndex);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_INDEX;
  if (!oParameterIDString) return AAX_ERROR_NULL_OBJECT;
  oParameterIDString->Set(p->Identifier());
  return AAX_SUCCESS;
}

// The parameter writes into a local string first, so the host's string is set only when the
// conversion succeeds.
AAX_Result AAX_CEffectParameters::GetParameterValueString(AAX_CParamID iParameterID, AAX_IString* oValueString,
                                                          int32_t iMaxLength) const {
  return read_parameter(mParameterManager, iParameterID, oValueString, [&](const AAX_IParameter& p, AAX_IString& out) {
    AAX_CString text;
    if (!p.GetValueString(iMaxLength, &text)) return AAX_Result(AAX_ERROR_INVALID_STRING_CONVERSION);
    out.Set(text.Get());
    return AAX_Result(AAX_SUCCESS);
  });
}

// Formats iValue, not the parameter's current value; the parameter is reached only through a const
// reference.
AAX_Result AAX_CEffectParameters::GetParameterStringFromValue(AAX_CParamID iParameterID, double iValue,
                                                              AAX_IString* oValueString, int32_t iMaxLength) const {
  return read_parameter(mParameterManager, iParameterID, oValueString, [&](const AAX_IParameter& p, AAX_IString& out) {
    AAX_CString text;
    if (!p.GetStringFromNormalizedValue(iValue, iMaxLength, text))
      return AAX_Result(AAX_ERROR_INVALID_STRING_CONVERSION);
    out.Set(text.Get());
    return AAX_Result(AAX_SUCCESS);
  });
}

// The parser writes straight into the caller's double; a failed parse returns
// INVALID_STRING_CONVERSION.
AAX_Result AAX_CEffectParameters::GetParameterValueFromString(AAX_CParamID iParameterID, double* oValue,
                                                              const AAX_IString& iValueString) const {
  return read_parameter(mParameterManager, iParameterID, oValue, [&](const AAX_IParameter& p, double& out) {
    if (!p.GetNormalizedValueFromString(AAX_CString(iValueString.Get()), &out))
      return AAX_Result(AAX_ERROR_INVALID_STRING_CONVERSION);
    return AAX_Result(AAX_SUCCESS);
  });
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(AAX_CParamID iParameterID, double* oValuePtr) const {
  return read_parameter(mParameterManager, iParameterID, oValuePtr, [&](const AAX_IParameter& p, double& out) {
    out = p.GetNormalizedValue();
    return AAX_SUCCESS;
  });
}

// There is no out-pointer here, so only the identifier is checked. The dispatcher's SetDirty
// result becomes the call's result.
AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(AAX_CParamID iParameterID, double iValue) {
  AAX_IParameter* p = mParameterManager.GetParameterByID(iParameterID);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  p->SetNormalizedValue(iValue);
  return mPacketDispatcher.SetDirty(iParameterID);
}

AAX_Result AAX_CEffectParameters::TouchParameter(AAX_CParamID iParameterID) {
  return mParameterManager.GetParameterByID(iParameterID) ? AAX_Result(AAX_SUCCESS)
                                                          : AAX_Result(AAX_ERROR_INVALID_PARAMETER_ID);
}

AAX_Result AAX_CEffectParameters::ReleaseParameter(AAX_CParamID iParameterID) { return TouchParameter(iParameterID); }

// Hands over to the dispatcher, which works from what SetParameterNormalizedValue marked dirty.
AAX_Result AAX_CEffectParameters::GenerateCoefficients() { return mPacketDispatcher.Dispatch(); }

// A null buffer is accepted only for zero bytes: (nullptr, 0) succeeds, and (nullptr, 4) returns
// NULL_OBJECT. The field index is ignored, so every field resets to zeros.
AAX_Result AAX_CEffectParameters::ResetFieldData(AAX_CFieldIndex, void* oData, uint32_t inDataSize) const {
  if (!oData) return inDataSize ? AAX_Result(AAX_ERROR_NULL_OBJECT) : AAX_Result(AAX_SUCCESS);
  std::memset(oData, 0, inDataSize);
  return AAX_SUCCESS;
}

// There is always exactly one chunk: index 0, identified by cDefaultChunkID.
AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* oNumChunks) const {
  if (!oNumChunks) return AAX_ERROR_NULL_OBJECT;
  *oNumChunks = 1;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t iIndex, AAX_CTypeID* oChunkID) const {
  if (iIndex != 0) return AAX_ERROR_INVALID_CHUNK_INDEX;
  if (!oChunkID) return AAX_ERROR_NULL_OBJECT;
  *oChunkID = cDefaultChunkID;
  return AAX_SUCCESS;
}

// Walks the parameters in manager order. It skips filtered ones and identifiers longer than 65535
// bytes, which the 2-byte length cannot hold. Parameter "Gain" at 0.5 adds 04 00, the four bytes
// of "Gain", then 00 00 00 00 00 00 E0 3F: 14 bytes.
std::vector<unsigned char> AAX_CEffectParameters::BuildChunkData() const {
  std::vector<unsigned char> data;
  for (int32_t i = 0; i < mParameterManager.NumParameters(); ++i) {
    const AAX_IParameter* p = mParameterManager.GetParameter(i);
    if (mFilteredParameters.count(p->Identifier())) continue;
    size_t len = std::strlen(p->Identifier());
    if (len > 0xFFFF) continue;
    put_le(data, len, 2);
    data.insert(data.end(), p->Identifier(), p->Identifier() + len);
    double v = p->GetNormalizedValue();
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put_le(data, bits, kValueBytes);
  }
  return data;
}

// Builds the data again just to measure it, so the size matches GetChunk only if no value changes
// between the two calls.
AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID iChunkID, uint32_t* oSize) const {
  if (iChunkID != cDefaultChunkID) return AAX_ERROR_INVALID_CHUNK_ID;
  if (!oSize) return AAX_ERROR_NULL_OBJECT;
  *oSize = uint32_t(BuildChunkData().size());
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID iChunkID, AAX_SPlugInChunk* oChunk) const {
  if (iChunkID != cDefaultChunkID) return AAX_ERROR_INVALID_CHUNK_ID;
  if (!oChunk) return AAX_ERROR_NULL_OBJECT;
  std::vector<unsigned char> data = BuildChunkData();
  // The host sized the record from GetChunkSize and says so in fSize.
  if (oChunk->fSize < 0 || size_t(oChunk->fSize) < data.size()) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
  // fSize now holds the real data length, which may be less than the buffer the host gave.
  oChunk->fSize = int32_t(data.size());
  oChunk->fVersion = kChunkVersion;
  oChunk->fChunkID = cDefaultChunkID;
  // With nothing to save, nothing is copied and fSize becomes 0. The manufacturer, product,
  // plug-in and name fields keep what the host wrote.
  if (!data.empty()) std::memcpy(oChunk->fData, data.data(), data.size());
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID iChunkID, const AAX_SPlugInChunk* iChunk) {
  if (iChunkID != cDefaultChunkID) return AAX_ERROR_INVALID_CHUNK_ID;
  if (!iChunk) return AAX_ERROR_NULL_OBJECT;
  if (iChunk->fSize < 0) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(iChunk->fData);
  // The walk reads up to fSize bytes, so fSize must be no larger than the data behind fData.
  const unsigned char* end = p + iChunk->fSize;
  // An entry needs at least its 2-byte length. A single trailing byte ends the loop and fails the
  // final check.
  while (end - p >= 2) {
    size_t len = size_t(get_le(p, 2));
    p += 2;
    // Both the identifier and its 8-byte value must fit before either is read: a length of 4 needs
    // 12 more bytes. A cut-off entry fails the call, but values set by earlier entries stay set.
    if (size_t(end - p) < len + kValueBytes) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    std::string id(reinterpret_cast<const char*>(p), len);
    p += len;
    uint64_t bits = get_le(p, kValueBytes);
    p += kValueBytes;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // Unknown or excluded identifiers are skipped: a chunk from another
    // version restores what both versions share.
    if (mFilteredParameters.count(id) || !mParameterManager.GetParameterByID(id.c_str())) continue;
    // Goes through SetParameterNormalizedValue so a restored value is marked dirty like a host
    // change; its result is ignored.
    SetParameterNormalizedValue(id.c_str(), v);
  }
  // Succeeds only when the entries end exactly at fSize. With fSize 15 and one 14-byte entry, 1
  // byte is left over and the call fails, after that entry was already applied.
  return p == end ? AAX_Result(AAX_SUCCESS) : AAX_Result(AAX_ERROR_INCORRECT_CHUNK_SIZE);
}
