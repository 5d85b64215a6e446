// Ties parameters to data ports and posts a parameter's value as a packet
// whenever it has changed.
#pragma once

#include <string>
#include <vector>

#include "AAX.h"

class AAX_IController;
class AAX_CParameterManager;

class AAX_CPacketDispatcher {
public:
  void Initialize(AAX_IController* inController, const AAX_CParameterManager* inParameterManager);
  // One single-value packet: bool parameters as a 32-bit integer 0 or 1,
  // integer and float parameters as their 32-bit value.
  AAX_Result RegisterPacket(AAX_CParamID inParameterID, AAX_CFieldIndex inPortID);
  AAX_Result SetDirty(AAX_CParamID inParameterID, bool inDirty = true);
  void SetAllDirty();
  // Posts every dirty packet to the controller and clears the flags.
  AAX_Result Dispatch();

  size_t NumPackets() const { return mPackets.size(); }
  AAX_CFieldIndex PortOfPacket(size_t inIndex) const;
  const char* ParameterOfPacket(size_t inIndex) const;

private:
  struct Packet {
    std::string parameter;
    AAX_CFieldIndex port;
    bool dirty;
  };
  AAX_IController* mController = nullptr;
  const AAX_CParameterManager* mParameterManager = nullptr;
  std::vector<Packet> mPackets;
};
