// The plug-in's door for the AAX host (kd_host_entry.h states the rule).
// Every call a host makes into the AAX plug-in runs through it: the
// module's registration, the algorithm callbacks, each method of the
// parameter object and of the editor object, and their deletion. Each holds
// the object it enters for the whole call (a delete, Uninitialize or
// container removal from inside it, or from another thread meanwhile, only
// marks; the object goes when the outermost call returns) and runs in the
// core's floating-point environment, so the adapter's own arithmetic
// (parameter conversions, meter taps, display texts) gives the same bits
// whatever the host runs with and never traps.
// The host never sees an object of the plug-in other than the final classes
// below, whose every interface method is such a call: the creation
// procedures make only these.
#pragma once

#include <new>

#include "AAX_IEffectGUI.h"
#include "AAX_IEffectParameters.h"
#include "kd_host_entry.h"

// A host call that enters no object (the module's registration, an
// algorithm callback, a creation procedure).
template <class Body>
auto kd19_module_entry(Body&& body) {
  return kd_module_entry(body);
}

// The editor object the host gets: `Editor` (an AAX_CEffectGUI) behind the
// door. Its delete marks (the editor's closing() closes what it shows) and
// the object goes with the last hold.
template <class Editor>
class KD19_HostGUI final : public Editor {
public:
  KD19_HostGUI() = default;
  void operator delete(KD19_HostGUI* gui, std::destroying_delete_t) {
    kd_host_entry(gui, [gui] { gui->host_closes(); });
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
  void destroy() noexcept override {
    this->~KD19_HostGUI();
    ::operator delete(this);
  }
  template <class Body>
  AAX_Result in(Body&& body) const {
    return kd_host_entry(const_cast<KD19_HostGUI*>(this), body);
  }
};

// The parameter object the host gets: `Parameters` (an
// AAX_CEffectParameters) behind the door.
template <class Parameters>
class KD19_HostParameters final : public Parameters {
public:
  KD19_HostParameters() = default;
  void operator delete(KD19_HostParameters* p, std::destroying_delete_t) {
    kd_host_entry(p, [p] { p->host_closes(); });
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
  void destroy() noexcept override {
    this->~KD19_HostParameters();
    ::operator delete(this);
  }
  template <class Body>
  AAX_Result in(Body&& body) const {
    return kd_host_entry(const_cast<KD19_HostParameters*>(this), body);
  }
};
