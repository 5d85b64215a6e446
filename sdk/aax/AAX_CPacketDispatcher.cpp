/*
 * Keeps a list of entries, each holding a parameter identifier, a data port and a dirty flag, and
 * turns every dirty entry into a four-byte payload posted through the controller. Initialize must
 * supply both the controller and the parameter manager before Dispatch does anything.
 * RegisterPacket adds entries already dirty, so the first Dispatch posts every registered value.
 * SetDirty and SetAllDirty mark entries, and Dispatch reads each current value from the parameter
 * manager, encodes it and clears the flag. The index accessors read the list in registration
 * order.
 */
#include "AAX_CPacketDispatcher.h"

#include <cstring>

#include "AAX_CParameterManager.h"
#include "AAX_IController.h"

void AAX_CPacketDispatcher::Initialize(AAX_IController* inController, const AAX_CParameterManager* inParameterManager) {
  mController = inController;
  mParameterManager = inParameterManager;
}

AAX_Result AAX_CPacketDispatcher::RegisterPacket(AAX_CParamID inParameterID, AAX_CFieldIndex inPortID) {
  if (!inParameterID) return AAX_ERROR_INVALID_PARAMETER_ID;
  // Duplicates are kept: one parameter registered on two ports gives two entries, and both are
  // posted.
  mPackets.push_back(Packet{inParameterID, inPortID, true});
  return AAX_SUCCESS;
}

AAX_Result AAX_CPacketDispatcher::SetDirty(AAX_CParamID inParameterID, bool inDirty) {
  if (!inParameterID) return AAX_ERROR_INVALID_PARAMETER_ID;
  // Marks every entry with this identifier; an identifier with no entry still returns success and
  // changes nothing.
  for (Packet& p : mPackets)
    if (p.parameter == inParameterID) p.dirty = inDirty;
  return AAX_SUCCESS;
}

void AAX_CPacketDispatcher::SetAllDirty() {
  for (Packet& p : mPackets) p.dirty = true;
}

AAX_Result AAX_CPacketDispatcher::Dispatch() {
  if (!mController || !mParameterManager) return AAX_ERROR_NULL_OBJECT;
  AAX_Result result = AAX_SUCCESS;
  for (Packet& p : mPackets) {
    // The host may uninitialize or delete the object inside a post: then
    // nothing more goes to it.
    if (!mController) break;
    if (!p.dirty) continue;
    // The value is looked up at dispatch time, so the packet carries the latest value rather than
    // the one current when the entry was marked.
    const AAX_IParameter* param = mParameterManager->GetParameterByID(p.parameter.c_str());
    // An unknown parameter stays dirty and sets the error code, but the remaining entries are
    // still posted.
    if (!param) {
      result = AAX_ERROR_INVALID_PARAMETER_ID;
      continue;
    }
    unsigned char payload[4];
    bool b;
    int32_t i;
    float f;
    // The three reads are tried in turn and each succeeds only for its own value type, so bool
    // true is sent as the int32 1 in host byte order.
    if (param->GetValueAsBool(&b)) {
      i = b ? 1 : 0;
      std::memcpy(payload, &i, 4);
    } else if (param->GetValueAsInt32(&i)) {
      std::memcpy(payload, &i, 4);
    } else if (param->GetValueAsFloat(&f)) {
      std::memcpy(payload, &f, 4);
    } else {
      result = AAX_ERROR_INVALID_PARAMETER_ID;
      continue;
    }
    AAX_Result r = mController->PostPacket(p.port, payload, 4);
    // Only the last failing post's code survives, and the flag below is cleared even after a
    // failed post.
    if (r != AAX_SUCCESS) result = r;
    p.dirty = false;
  }
  return result;
}

AAX_CFieldIndex AAX_CPacketDispatcher::PortOfPacket(size_t inIndex) const {
  // -1 for an index past the end.
  return inIndex < mPackets.size() ? mPackets[inIndex].port : -1;
}

const char* AAX_CPacketDispatcher::ParameterOfPacket(size_t inIndex) const {
  return inIndex < mPackets.size() ? mPackets[inIndex].parameter.c_str() : nullptr;
}
