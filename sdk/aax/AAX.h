// Basic types, result codes, identifiers and helpers of the AAX plug-in
// interface, declared here under their public names so that the adapter
// builds without the vendor's kit. Layout is not binary-compatible with a
// real host; a real kit can replace this folder unchanged for the adapter.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t AAX_Result;
typedef uint32_t AAX_CTypeID;
typedef int32_t AAX_CFieldIndex;
typedef uint32_t AAX_CProcPtrID;
typedef const char* AAX_CParamID;
typedef float AAX_CSampleRate;
typedef uint8_t AAX_CBoolean;
typedef int32_t AAX_CPropertyValue;
typedef uint32_t AAX_CSelector;

#define AAX_CALLBACK

// Four-character codes: the first character in the most significant byte.
constexpr AAX_CTypeID AAX_FourCC(const char (&s)[5]) {
  return (AAX_CTypeID(uint8_t(s[0])) << 24) | (AAX_CTypeID(uint8_t(s[1])) << 16) | (AAX_CTypeID(uint8_t(s[2])) << 8) |
         AAX_CTypeID(uint8_t(s[3]));
}

// A context record is an array of pointer-wide fields; a field's index is its
// offset in pointers.
#define AAX_FIELD_INDEX(aContextType, aMember) ((AAX_CFieldIndex)(offsetof(aContextType, aMember) / sizeof(void*)))

enum AAX_EError : int32_t {
  AAX_SUCCESS = 0,
  AAX_ERROR_INVALID_PARAMETER_ID = -20001,
  AAX_ERROR_INVALID_STRING_CONVERSION = -20002,
  AAX_ERROR_INVALID_METER_INDEX = -20003,
  AAX_ERROR_NULL_OBJECT = -20004,
  AAX_ERROR_OLDER_VERSION = -20005,
  AAX_ERROR_INVALID_CHUNK_INDEX = -20006,
  AAX_ERROR_INVALID_CHUNK_ID = -20007,
  AAX_ERROR_INCORRECT_CHUNK_SIZE = -20008,
  AAX_ERROR_UNIMPLEMENTED = -20009,
  AAX_ERROR_INVALID_PARAMETER_INDEX = -20010,
};

enum AAX_EProperty : int32_t {
  AAX_eProperty_NoID = 0,
  AAX_eProperty_ManufacturerID = 11,
  AAX_eProperty_ProductID = 12,
  AAX_eProperty_PlugInID_Native = 13,
  AAX_eProperty_PlugInID_AudioSuite = 14,
  AAX_eProperty_InputStemFormat = 51,
  AAX_eProperty_OutputStemFormat = 52,
  AAX_eProperty_CanBypass = 60,
  AAX_eProperty_Meter_Type = 200,
  AAX_eProperty_Meter_Orientation = 201,
};

// Stem format: layout index in the high half, channel count in the low half.
constexpr int32_t AAX_STEM_FORMAT(int32_t index, int32_t channels) { return (index << 16) | channels; }
enum AAX_EStemFormat : int32_t {
  AAX_eStemFormat_Mono = AAX_STEM_FORMAT(0, 1),
  AAX_eStemFormat_Stereo = AAX_STEM_FORMAT(1, 2),
};

enum AAX_EPlugInCategory : uint32_t {
  AAX_ePlugInCategory_None = 0x00000000,
  AAX_ePlugInCategory_EQ = 0x00000001,
  AAX_ePlugInCategory_Dynamics = 0x00000002,
};

enum AAX_EMeterType : int32_t {
  AAX_eMeterType_Input = 0,
  AAX_eMeterType_Output = 1,
};

enum AAX_EMeterOrientation : int32_t {
  AAX_eMeterOrientation_Default = 0,
};

enum AAX_EProcPtrID : uint32_t {
  AAX_eProcPtrID_Create_EffectParameters = 0,
  AAX_eProcPtrID_Create_EffectGUI = 1,
};

enum AAX_EDataInPortType : int32_t {
  AAX_eDataInPortType_Unbuffered = 0,
  AAX_eDataInPortType_Buffered = 1,
  AAX_eDataInPortType_Incremental = 2,
};

enum AAX_EPrivateDataOptions : int32_t {
  AAX_ePrivateDataOptions_DefaultOptions = 0,
  AAX_ePrivateDataOptions_KeepOnReset = 1,
  AAX_ePrivateDataOptions_External = 2,
};

enum AAX_EComponentInstanceInitAction : int32_t {
  AAX_eComponentInstanceInitAction_AddingNewInstance = 0,
  AAX_eComponentInstanceInitAction_RemovingInstance = 1,
  AAX_eComponentInstanceInitAction_ResetInstance = 2,
};

enum AAX_EParameterType : int32_t {
  AAX_eParameterType_Discrete = 0,
  AAX_eParameterType_Continuous = 1,
};

// Identifier of the host's master bypass, which every plug-in may declare.
inline constexpr AAX_CParamID cDefaultMasterBypassID = "MasterBypassID";

// Algorithm entry points handed to a component descriptor.
typedef void(AAX_CALLBACK* AAX_CProcessProc)(void* const inInstancesBegin[], const void* inInstancesEnd);
typedef int32_t(AAX_CALLBACK* AAX_CInstanceInitProc)(const void* inInstanceContextPtr,
                                                     AAX_EComponentInstanceInitAction inAction);
typedef int32_t(AAX_CALLBACK* AAX_CBackgroundProc)(void);

// A saved chunk of plug-in state: a header and fSize bytes of data that the
// plug-in lays out itself.
struct AAX_SPlugInChunkHeader {
  int32_t fSize;
  int32_t fVersion;
  AAX_CTypeID fManufacturerID;
  AAX_CTypeID fProductID;
  AAX_CTypeID fPlugInID;
  AAX_CTypeID fChunkID;
  unsigned char fName[32];
};

struct AAX_SPlugInChunk {
  int32_t fSize;  // bytes in fData
  int32_t fVersion;
  AAX_CTypeID fManufacturerID;
  AAX_CTypeID fProductID;
  AAX_CTypeID fPlugInID;
  AAX_CTypeID fChunkID;
  unsigned char fName[32];
  char fData[1];
};
static_assert(offsetof(AAX_SPlugInChunk, fData) == sizeof(AAX_SPlugInChunkHeader));

// Size of a chunk record whose data holds inDataSize bytes.
constexpr size_t AAX_PlugInChunkRecordSize(uint32_t inDataSize) {
  return offsetof(AAX_SPlugInChunk, fData) + (inDataSize ? inDataSize : 1);
}

// Identifier of the chunk that holds every saved parameter value.
inline constexpr AAX_CTypeID cDefaultChunkID = AAX_FourCC("elck");
