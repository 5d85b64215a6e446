// The one door through which the host enters the AAX plug-in. Every call a
// host makes into it (the module's registration, the algorithm callbacks,
// each method of the parameter object and of the editor object, and their
// deletion) runs through kd19_host_entry:
// - it holds the object it enters for the whole call (AAX_CHostHold): a
//   delete, Uninitialize or container removal from inside the call, or from
//   another thread meanwhile, only marks; the object goes when the outermost
//   call lets go of it;
// - it runs in the core's floating-point environment (KdFpScope: round to
//   nearest, flush to zero, every exception masked, the x87 unit on 32-bit
//   x86) and gives the host its whole environment back, control and flags,
//   so the adapter's own arithmetic (parameter conversions, meter taps,
//   display texts) gives the same bits whatever the host runs with and
//   never traps.
// The host never sees an object of the plug-in other than the final classes
// below, whose every interface method is such a call: the creation
// procedures make only these.
#pragma once

#include <new>

#include "AAX_CHostHold.h"
#include "AAX_IEffectGUI.h"
#include "AAX_IEffectParameters.h"
#include "kd_flush_scope.h"

namespace kd19_entry {

// Lets go of a hold when the call ends (inside the core's environment: the
// object's destruction is the plug-in's own code too).
class Held {
public:
  explicit Held(AAX_CHostHold* hold) : hold_(hold) {
    if (hold_ != nullptr) hold_->Hold();
  }
  ~Held() {
    if (hold_ != nullptr) hold_->LetGo();
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

private:
  AAX_CHostHold* hold_;
};

}  // namespace kd19_entry

// One host call: `body` runs holding `hold` (null: a call that enters no
// object, such as the module's registration or an algorithm callback) in
// the core's floating-point environment.
template <class Body>
auto kd19_host_entry(AAX_CHostHold* hold, Body&& body) {
  const KdFpScope env;
  const kd19_entry::Held held(hold);
  return kd_out_of_line(body);
}

// The editor object the host gets: `Editor` (an AAX_CEffectGUI) behind the
// door. Its delete marks (HostDeletes closes what the editor shows) and the
// object goes with the last hold.
template <class Editor>
class KD19_HostGUI final : public Editor {
public:
  KD19_HostGUI() { this->HostHold().SetDestroy(&destroy, this); }
  void operator delete(KD19_HostGUI* gui, std::destroying_delete_t) {
    AAX_CHostHold& hold = gui->HostHold();
    kd19_host_entry(&hold, [gui, &hold] {
      if (hold.HostLetGo()) return;
      gui->HostDeletes();
      hold.HostLetsGo();
    });
  }

  AAX_Result Initialize(IACFUnknown* c) override {
    return in([&] { return Editor::Initialize(c); });
  }
  AAX_Result Uninitialize() override {
    return in([&] { return Editor::Uninitialize(); });
  }
  AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) override {
    return in([&] { return Editor::NotificationReceived(type, data, size); });
  }
  AAX_Result SetViewContainer(AAX_IViewContainer* container) override {
    return in([&] { return Editor::SetViewContainer(container); });
  }
  AAX_Result GetViewSize(AAX_Point* size) const override {
    return in([&] { return Editor::GetViewSize(size); });
  }
  AAX_Result TimerWakeup() override {
    return in([&] { return Editor::TimerWakeup(); });
  }
  AAX_Result ParameterUpdated(AAX_CParamID id) override {
    return in([&] { return Editor::ParameterUpdated(id); });
  }

private:
  ~KD19_HostGUI() override = default;
  static void destroy(void* gui) {
    auto* self = static_cast<KD19_HostGUI*>(gui);
    self->~KD19_HostGUI();
    ::operator delete(self);
  }
  template <class Body>
  AAX_Result in(Body&& body) const {
    return kd19_host_entry(&const_cast<KD19_HostGUI*>(this)->HostHold(), body);
  }
};

// The parameter object the host gets: `Parameters` (an
// AAX_CEffectParameters) behind the door.
template <class Parameters>
class KD19_HostParameters final : public Parameters {
public:
  KD19_HostParameters() { this->HostHold().SetDestroy(&destroy, this); }
  void operator delete(KD19_HostParameters* p, std::destroying_delete_t) {
    AAX_CHostHold& hold = p->HostHold();
    kd19_host_entry(&hold, [&hold] { hold.HostLetsGo(); });
  }

  AAX_Result Initialize(AAX_IController* c) override {
    return in([&] { return Parameters::Initialize(c); });
  }
  AAX_Result Uninitialize() override {
    return in([&] { return Parameters::Uninitialize(); });
  }
  AAX_Result GetNumberOfParameters(int32_t* n) const override {
    return in([&] { return Parameters::GetNumberOfParameters(n); });
  }
  AAX_Result GetMasterBypassParameter(AAX_IString* id) const override {
    return in([&] { return Parameters::GetMasterBypassParameter(id); });
  }
  AAX_Result GetParameterIsAutomatable(AAX_CParamID id, AAX_CBoolean* out) const override {
    return in([&] { return Parameters::GetParameterIsAutomatable(id, out); });
  }
  AAX_Result GetParameterNumberOfSteps(AAX_CParamID id, int32_t* out) const override {
    return in([&] { return Parameters::GetParameterNumberOfSteps(id, out); });
  }
  AAX_Result GetParameterName(AAX_CParamID id, AAX_IString* out) const override {
    return in([&] { return Parameters::GetParameterName(id, out); });
  }
  AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID id, double* out) const override {
    return in([&] { return Parameters::GetParameterDefaultNormalizedValue(id, out); });
  }
  AAX_Result GetParameterType(AAX_CParamID id, AAX_EParameterType* out) const override {
    return in([&] { return Parameters::GetParameterType(id, out); });
  }
  AAX_Result GetParameterIndex(AAX_CParamID id, int32_t* out) const override {
    return in([&] { return Parameters::GetParameterIndex(id, out); });
  }
  AAX_Result GetParameterIDFromIndex(int32_t index, AAX_IString* out) const override {
    return in([&] { return Parameters::GetParameterIDFromIndex(index, out); });
  }
  AAX_Result GetParameterValueString(AAX_CParamID id, AAX_IString* out, int32_t max) const override {
    return in([&] { return Parameters::GetParameterValueString(id, out, max); });
  }
  AAX_Result GetParameterStringFromValue(AAX_CParamID id, double v, AAX_IString* out, int32_t max) const override {
    return in([&] { return Parameters::GetParameterStringFromValue(id, v, out, max); });
  }
  AAX_Result GetParameterValueFromString(AAX_CParamID id, double* out, const AAX_IString& text) const override {
    return in([&] { return Parameters::GetParameterValueFromString(id, out, text); });
  }
  AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* out) const override {
    return in([&] { return Parameters::GetParameterNormalizedValue(id, out); });
  }
  AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double v) override {
    return in([&] { return Parameters::SetParameterNormalizedValue(id, v); });
  }
  AAX_Result TouchParameter(AAX_CParamID id) override {
    return in([&] { return Parameters::TouchParameter(id); });
  }
  AAX_Result ReleaseParameter(AAX_CParamID id) override {
    return in([&] { return Parameters::ReleaseParameter(id); });
  }
  AAX_Result GenerateCoefficients() override {
    return in([&] { return Parameters::GenerateCoefficients(); });
  }
  AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const override {
    return in([&] { return Parameters::ResetFieldData(field, data, size); });
  }
  AAX_Result GetNumberOfChunks(int32_t* n) const override {
    return in([&] { return Parameters::GetNumberOfChunks(n); });
  }
  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const override {
    return in([&] { return Parameters::GetChunkIDFromIndex(index, id); });
  }
  AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size) const override {
    return in([&] { return Parameters::GetChunkSize(id, size); });
  }
  AAX_Result GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const override {
    return in([&] { return Parameters::GetChunk(id, chunk); });
  }
  AAX_Result SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) override {
    return in([&] { return Parameters::SetChunk(id, chunk); });
  }

private:
  ~KD19_HostParameters() override = default;
  static void destroy(void* p) {
    auto* self = static_cast<KD19_HostParameters*>(p);
    self->~KD19_HostParameters();
    ::operator delete(self);
  }
  template <class Body>
  AAX_Result in(Body&& body) const {
    return kd19_host_entry(&const_cast<KD19_HostParameters*>(this)->HostHold(), body);
  }
};
