// The host's controller object as an editor receives it in Initialize: it
// answers for the host's controller and for the effect's parameter object,
// either of which a test may leave out.
#pragma once

#include "AAX_IACFUnknown.h"
#include "AAX_IController.h"
#include "AAX_IEffectParameters.h"

class HostUnknown : public IACFUnknown {
public:
  HostUnknown(AAX_IEffectParameters* parameters, AAX_IController* controller)
      : parameters_(parameters), controller_(controller) {}
  virtual ~HostUnknown() = default;

  AAX_Result QueryInterface(const acfIID& iid, void** out) override {
    if (out == nullptr) return AAX_ERROR_NULL_OBJECT;
    *out = nullptr;
    if (iid == AAX_IID_Controller)
      *out = controller_;
    else if (iid == AAX_IID_EffectParameters)
      *out = parameters_;
    return *out != nullptr ? AAX_SUCCESS : AAX_ERROR_UNIMPLEMENTED;
  }
  // The test owns this object.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }

private:
  AAX_IEffectParameters* parameters_;
  AAX_IController* controller_;
};
