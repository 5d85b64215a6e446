// Describes one algorithm: which context fields carry what, and its callbacks.
#pragma once

#include "AAX.h"

class AAX_IPropertyMap;

// Each Add call ties one field index of the algorithm's context record to a role, such as audio,
// buffer length, rate, meters, data port or private data.
class AAX_IComponentDescriptor {
public:
  virtual ~AAX_IComponentDescriptor() = default;

  virtual AAX_Result Clear() = 0;
  virtual AAX_Result AddAudioIn(AAX_CFieldIndex inFieldIndex) = 0;
  virtual AAX_Result AddAudioOut(AAX_CFieldIndex inFieldIndex) = 0;
  virtual AAX_Result AddAudioBufferLength(AAX_CFieldIndex inFieldIndex) = 0;
  virtual AAX_Result AddSampleRate(AAX_CFieldIndex inFieldIndex) = 0;
  // inMeterIDs points to inMeterCount meter identifiers.
  virtual AAX_Result AddMeters(AAX_CFieldIndex inFieldIndex, const AAX_CTypeID* inMeterIDs, uint32_t inMeterCount) = 0;
  // inPacketSize is the byte size of one packet the port takes, and the port is buffered unless
  // stated otherwise.
  virtual AAX_Result AddDataInPort(AAX_CFieldIndex inFieldIndex, uint32_t inPacketSize,
                                   AAX_EDataInPortType inPortType = AAX_eDataInPortType_Buffered) = 0;
  virtual AAX_Result AddPrivateData(AAX_CFieldIndex inFieldIndex, int32_t inDataSize,
                                    int32_t inOptions = AAX_ePrivateDataOptions_DefaultOptions) = 0;
  virtual AAX_IPropertyMap* NewPropertyMap() const = 0;
  // Everything after the process callback is optional and defaults to null.
  virtual AAX_Result AddProcessProc_Native(AAX_CProcessProc inProcessProc, AAX_IPropertyMap* inProperties = nullptr,
                                           AAX_CInstanceInitProc inInstanceInitProc = nullptr,
                                           AAX_CBackgroundProc inBackgroundProc = nullptr,
                                           AAX_CSelector* outProcID = nullptr) = 0;

  // Typed convenience: callbacks that take the plug-in's own context record.
  template <typename aContextType>
  AAX_Result AddProcessProc_Native(
      void(AAX_CALLBACK* inProcessProc)(aContextType* const inInstancesBegin[], const void* inInstancesEnd),
      AAX_IPropertyMap* inProperties = nullptr,
      int32_t(AAX_CALLBACK* inInstanceInitProc)(const aContextType* inInstanceContextPtr,
                                                AAX_EComponentInstanceInitAction inAction) = nullptr,
      AAX_CBackgroundProc inBackgroundProc = nullptr, AAX_CSelector* outProcID = nullptr) {
    // The typed callbacks are reinterpret_cast to the generic callback types and forwarded to the
    // virtual overload, so their signatures must match the template's exactly, with only the
    // context type replaced.
    return AddProcessProc_Native(reinterpret_cast<AAX_CProcessProc>(inProcessProc), inProperties,
                                 reinterpret_cast<AAX_CInstanceInitProc>(inInstanceInitProc), inBackgroundProc,
                                 outProcID);
  }
};
