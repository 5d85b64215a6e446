// Every call a host can make into the plug-in's objects, generated from the
// interfaces' own method lists (vst3_base.h, vst3_vst.h): a method added to
// an interface is a row here as soon as it exists. Each row can call its
// method on an object that answers the interface, with arguments a host
// would pass (a test's Args) or, for the rest, empty ones.
#pragma once

#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "vst3_vst.h"

namespace vst3entries {

using namespace vst3;

// Arguments a host would pass for some methods: called with the interface
// pointer and "Interface::method"; true when it made the call itself.
using Args = std::function<bool(void* iface, const std::string& key)>;

struct Method {
  const char* name;
  void (*call)(void* iface, const Args& args, const std::string& key);
};

struct Interface {
  const char* name;
  const char* iid;  // 16 bytes
  std::vector<Method> methods;
};

// A call with value-initialized arguments (null pointers, zero numbers,
// empty records for references).
template <class I, class R, class... A>
void call_empty(I* p, R (PLUGIN_API I::*m)(A...)) {
  std::tuple<std::decay_t<A>...> args{};
  std::apply([&](auto&... a) { (void)(p->*m)(a...); }, args);
}

#define VST3_ENTRY_ROW(ret, name, params, args)                                                \
  Method{#name, [](void* p, const Args& with, const std::string& key) {                        \
           if (!with || !with(p, key)) call_empty(static_cast<KD_IFACE*>(p), &KD_IFACE::name); \
         }},

// The interfaces a plug-in object may answer, each with its methods.
inline const std::vector<Interface>& interfaces() {
  static const std::vector<Interface> all = [] {
    std::vector<Interface> list;
#define KD_INTERFACE(I, LIST)                                            \
  {                                                                      \
    using KD_IFACE = I;                                                  \
    list.push_back(Interface{#I, I::iid.bytes, {LIST(VST3_ENTRY_ROW)}}); \
  }
    KD_INTERFACE(FUnknown, VST3_FUNKNOWN_METHODS)
    KD_INTERFACE(IPluginBase, VST3_IPLUGINBASE_METHODS)
    KD_INTERFACE(IPluginFactory, VST3_IPLUGINFACTORY_METHODS)
    KD_INTERFACE(IPluginFactory2, VST3_IPLUGINFACTORY2_METHODS)
    KD_INTERFACE(IPluginFactory3, VST3_IPLUGINFACTORY3_METHODS)
    KD_INTERFACE(IComponent, VST3_ICOMPONENT_METHODS)
    KD_INTERFACE(IAudioProcessor, VST3_IAUDIOPROCESSOR_METHODS)
    KD_INTERFACE(IConnectionPoint, VST3_ICONNECTIONPOINT_METHODS)
    KD_INTERFACE(IEditController, VST3_IEDITCONTROLLER_METHODS)
    KD_INTERFACE(IEditController2, VST3_IEDITCONTROLLER2_METHODS)
    KD_INTERFACE(IMidiMapping, VST3_IMIDIMAPPING_METHODS)
    KD_INTERFACE(IUnitInfo, VST3_IUNITINFO_METHODS)
    KD_INTERFACE(IGainReductionInfo, VST3_IGAINREDUCTIONINFO_METHODS)
    KD_INTERFACE(IPlugView, VST3_IPLUGVIEW_METHODS)
#undef KD_INTERFACE
    return list;
  }();
  return all;
}

#undef VST3_ENTRY_ROW

// One entry of one object: the interface pointer the object answers and
// the method to call on it.
struct Entry {
  const Interface* iface;
  const Method* method;
  std::string key() const { return std::string(iface->name) + "::" + method->name; }
  void call(void* p, const Args& args) const { method->call(p, args, key()); }
};

// The entries of `object` (any interface pointer of it): every method of
// every interface it answers. The interface pointers stay counted until
// release_entries.
inline std::vector<std::pair<Entry, void*>> entries_of(FUnknown* object) {
  std::vector<std::pair<Entry, void*>> out;
  for (const Interface& i : interfaces()) {
    void* p = nullptr;
    if (object->queryInterface(i.iid, &p) != kResultOk || p == nullptr) continue;
    static_cast<FUnknown*>(p)->release();  // the object keeps its own reference
    for (const Method& m : i.methods) out.push_back({Entry{&i, &m}, p});
  }
  return out;
}

}  // namespace vst3entries
