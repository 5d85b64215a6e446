// The shared host entry guard (kd_host_entry.h) applied to the VST3
// plug-in: every call a host makes into one of its objects (processor, edit
// controller, plug view, factory) is one host entry, which holds the object
// for the whole call and runs it in the core's floating-point environment,
// giving the host its own back. A release inside the call (in a call the
// plug-in makes to the host meanwhile) or on another thread only marks; a
// terminate or a view's removal there is marked too, and done once no entry
// is in flight.
//
// It is applied by construction: the objects a host receives are
// Guarded<Impl>, which overrides every method of every interface Impl
// implements, made from the interfaces' method lists (vst3_base.h,
// vst3_vst.h) that also declare them. A method added to an interface is
// guarded as soon as it exists, and the final class leaves no slot unwrapped.
#pragma once

#include <type_traits>

#include "kd_host_entry.h"
#include "vst3_helpers.h"

namespace kd19vst3 {

template <class Body>
auto host_entry(vst3::FObject* self, Body&& body) {
  return kd_host_entry(self, body);
}

// Inside another entry of the same object, on any thread: what the host
// asks for now waits until none is in flight.
inline bool inside_another_entry(const vst3::FObject* self) { return self->entries_in_flight() > 1; }

// Marks `what` asked inside another entry and hands `work` (which does it
// on the object, then clears the mark) to the guard.
inline void defer_host_request(vst3::FObject* self, vst3::uint32 what, void (*work)(void*)) {
  self->deferred.fetch_or(what, std::memory_order_seq_cst);
  self->defer(work, self);
}

// The layers speak the interfaces' own types.
namespace guard_layers {
using namespace vst3;

#define KD19_VST3_GUARDED(ret, name, params, args)                  \
  ret PLUGIN_API name params override {                             \
    return host_entry(this, [&]() -> ret { return B::name args; }); \
  }

// One layer per interface, each overriding that interface's methods.
#define KD19_VST3_LAYER(layer, methods) \
  template <class B>                    \
  class layer : public B {              \
  public:                               \
    using B::B;                         \
    methods(KD19_VST3_GUARDED)          \
  };

KD19_VST3_LAYER(GuardFUnknown, VST3_FUNKNOWN_METHODS)
KD19_VST3_LAYER(GuardPluginFactory, VST3_IPLUGINFACTORY_METHODS)
KD19_VST3_LAYER(GuardPluginFactory2, VST3_IPLUGINFACTORY2_METHODS)
KD19_VST3_LAYER(GuardPluginFactory3, VST3_IPLUGINFACTORY3_METHODS)
KD19_VST3_LAYER(GuardComponent, VST3_ICOMPONENT_METHODS)
KD19_VST3_LAYER(GuardAudioProcessor, VST3_IAUDIOPROCESSOR_METHODS)
KD19_VST3_LAYER(GuardConnectionPoint, VST3_ICONNECTIONPOINT_METHODS)
KD19_VST3_LAYER(GuardEditController, VST3_IEDITCONTROLLER_METHODS)
KD19_VST3_LAYER(GuardEditController2, VST3_IEDITCONTROLLER2_METHODS)
KD19_VST3_LAYER(GuardMidiMapping, VST3_IMIDIMAPPING_METHODS)
KD19_VST3_LAYER(GuardUnitInfo, VST3_IUNITINFO_METHODS)
KD19_VST3_LAYER(GuardGainReductionInfo, VST3_IGAINREDUCTIONINFO_METHODS)

// Initialize as the others; a terminate inside another entry is marked (the
// object calls the host no more from then on) and done once none is in
// flight.
template <class B>
class GuardPluginBase : public B {
public:
  using B::B;
  tresult PLUGIN_API initialize(FUnknown* context) override {
    return host_entry(this, [&] { return B::initialize(context); });
  }
  tresult PLUGIN_API terminate() override {
    return host_entry(this, [&] {
      if (!inside_another_entry(this)) return B::terminate();
      defer_host_request(this, FObject::kDeferTerminate, [](void* self) {
        auto* me = static_cast<GuardPluginBase*>(static_cast<FObject*>(self));
        me->B::terminate();
        me->deferred.fetch_and(~FObject::kDeferTerminate, std::memory_order_seq_cst);
      });
      return kResultOk;
    });
  }
};

// A view removed inside another of its entries (an attach that is still
// opening it, a call its panel makes to the host) is removed as the
// outermost returns: an attach the host undid while it was made ends
// removed. Each method of the list names its line below (a method added to
// the interface does not compile without one).
template <class B>
class GuardPlugView : public B {
public:
  using B::B;
#define KD19_VST3_GUARDED_VIEW(ret, name, params, args) KD19_VST3_VIEW_##name(ret, name, params, args)
#define KD19_VST3_VIEW_removed(ret, name, params, args)                             \
  tresult PLUGIN_API removed() override {                                           \
    return host_entry(this, [&] {                                                   \
      if (!inside_another_entry(this)) return B::removed();                         \
      defer_host_request(this, FObject::kDeferRemoved, [](void* self) {             \
        auto* me = static_cast<GuardPlugView*>(static_cast<FObject*>(self));        \
        me->deferred.fetch_and(~FObject::kDeferRemoved, std::memory_order_seq_cst); \
        me->B::removed();                                                           \
      });                                                                           \
      return kResultOk;                                                             \
    });                                                                             \
  }
#define KD19_VST3_VIEW_isPlatformTypeSupported KD19_VST3_GUARDED
#define KD19_VST3_VIEW_attached KD19_VST3_GUARDED
#define KD19_VST3_VIEW_onWheel KD19_VST3_GUARDED
#define KD19_VST3_VIEW_onKeyDown KD19_VST3_GUARDED
#define KD19_VST3_VIEW_onKeyUp KD19_VST3_GUARDED
#define KD19_VST3_VIEW_getSize KD19_VST3_GUARDED
#define KD19_VST3_VIEW_onSize KD19_VST3_GUARDED
#define KD19_VST3_VIEW_onFocus KD19_VST3_GUARDED
#define KD19_VST3_VIEW_setFrame KD19_VST3_GUARDED
#define KD19_VST3_VIEW_canResize KD19_VST3_GUARDED
#define KD19_VST3_VIEW_checkSizeConstraint KD19_VST3_GUARDED
  VST3_IPLUGVIEW_METHODS(KD19_VST3_GUARDED_VIEW)
};

template <class Impl, class Interface, template <class> class Layer, class B>
using LayerIf = std::conditional_t<std::is_base_of_v<Interface, Impl>, Layer<B>, B>;

template <class Impl>
using GuardLayers = LayerIf<
    Impl, vst3::IPlugView, GuardPlugView,
    LayerIf<
        Impl, vst3::IGainReductionInfo, GuardGainReductionInfo,
        LayerIf<
            Impl, vst3::IUnitInfo, GuardUnitInfo,
            LayerIf<
                Impl, vst3::IMidiMapping, GuardMidiMapping,
                LayerIf<
                    Impl, vst3::IEditController2, GuardEditController2,
                    LayerIf<
                        Impl, vst3::IEditController, GuardEditController,
                        LayerIf<
                            Impl, vst3::IConnectionPoint, GuardConnectionPoint,
                            LayerIf<
                                Impl, vst3::IAudioProcessor, GuardAudioProcessor,
                                LayerIf<Impl, vst3::IComponent, GuardComponent,
                                        LayerIf<Impl, vst3::IPluginBase, GuardPluginBase,
                                                LayerIf<Impl, vst3::IPluginFactory3, GuardPluginFactory3,
                                                        LayerIf<Impl, vst3::IPluginFactory2, GuardPluginFactory2,
                                                                LayerIf<Impl, vst3::IPluginFactory, GuardPluginFactory,
                                                                        GuardFUnknown<Impl>>>>>>>>>>>>>>;

}  // namespace guard_layers

// The object a host is given: Impl with every interface method guarded.
template <class Impl>
class Guarded final : public guard_layers::GuardLayers<Impl> {
  using Base = guard_layers::GuardLayers<Impl>;

public:
  using Base::Base;
};

}  // namespace kd19vst3
