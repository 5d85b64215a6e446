// A small lilv host for the peers of bench/compare-peers.sh: one LV2 plug-in
// at 48 kHz, its control ports at their defaults (any of them settable by
// symbol), its audio ports connected to the caller's planar buffers for each
// run() as a host connects them per block, atom ports with empty sequences.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

class Lv2Peer {
public:
  Lv2Peer() = default;
  Lv2Peer(const Lv2Peer&) = delete;
  Lv2Peer& operator=(const Lv2Peer&) = delete;
  ~Lv2Peer() {
    if (instance_ != nullptr) {
      lilv_instance_deactivate(instance_);
      lilv_instance_free(instance_);
    }
  }

  // Instantiates and activates the plug-in; false (and a message) when it is
  // missing or has no audio input.
  bool open(const char* plugin_uri, double rate) {
    world_ = shared_world();
    LilvNode* uri = lilv_new_uri(world_, plugin_uri);
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
    lilv_node_free(uri);
    if (plugin_ == nullptr) {
      std::fprintf(stderr, "lv2 host: no plug-in %s\n", plugin_uri);
      return false;
    }
    sequence_ = map_uri(this, LV2_ATOM__Sequence);
    chunk_ = map_uri(this, LV2_ATOM__Chunk);
    instance_ = lilv_plugin_instantiate(plugin_, rate, features_);
    if (instance_ == nullptr) {
      std::fprintf(stderr, "lv2 host: cannot instantiate %s\n", plugin_uri);
      return false;
    }
    LilvNode* audio = lilv_new_uri(world_, LV2_CORE__AudioPort);
    LilvNode* control = lilv_new_uri(world_, LV2_CORE__ControlPort);
    LilvNode* input = lilv_new_uri(world_, LV2_CORE__InputPort);
    LilvNode* atom_port = lilv_new_uri(world_, LV2_ATOM__AtomPort);
    const uint32_t ports = lilv_plugin_get_num_ports(plugin_);
    controls_.assign(ports, 0.0f);
    std::vector<float> mins(ports), maxs(ports), defaults(ports);
    lilv_plugin_get_port_ranges_float(plugin_, mins.data(), maxs.data(), defaults.data());
    std::vector<uint32_t> atom_indices;
    for (uint32_t p = 0; p < ports; ++p) {
      const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, p);
      const bool in = lilv_port_is_a(plugin_, port, input);
      if (lilv_port_is_a(plugin_, port, audio)) {
        (in ? audio_in_ : audio_out_).push_back(p);
      } else if (lilv_port_is_a(plugin_, port, control)) {
        controls_[p] = std::isnan(defaults[p]) ? 0.0f : defaults[p];
        lilv_instance_connect_port(instance_, p, &controls_[p]);
      } else if (lilv_port_is_a(plugin_, port, atom_port)) {
        atom_indices.push_back(p);
        atom_outputs_.push_back(!in);
      } else {
        lilv_instance_connect_port(instance_, p, nullptr);
      }
    }
    // Connected once every buffer has its final address.
    atoms_.assign(atom_indices.size(), std::vector<unsigned char>(kAtomCapacity, 0));
    for (size_t i = 0; i < atom_indices.size(); ++i)
      lilv_instance_connect_port(instance_, atom_indices[i], atoms_[i].data());
    for (LilvNode* n : {audio, control, input, atom_port}) lilv_node_free(n);
    if (audio_in_.empty()) {
      std::fprintf(stderr, "lv2 host: %s has no audio input\n", plugin_uri);
      return false;
    }
    lilv_instance_activate(instance_);
    return true;
  }

  // The value of the control port `symbol`, or null when there is none.
  float* control(const char* symbol) {
    LilvNode* sym = lilv_new_string(world_, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin_, sym);
    lilv_node_free(sym);
    return port == nullptr ? nullptr : &controls_[lilv_port_get_index(plugin_, port)];
  }

  // One run of n frames from inL / inR to outL / outR (a mono plug-in takes
  // the left channel; a missing second output writes nothing there).
  void run(const float* inL, const float* inR, float* outL, float* outR, uint32_t n) {
    const float* in[2] = {inL, inR};
    float* out[2] = {outL, outR};
    for (size_t i = 0; i < audio_in_.size(); ++i)
      lilv_instance_connect_port(instance_, audio_in_[i], const_cast<float*>(in[i < 2 ? i : 1]));
    for (size_t i = 0; i < audio_out_.size(); ++i)
      lilv_instance_connect_port(instance_, audio_out_[i], out[i < 2 ? i : 1]);
    for (size_t i = 0; i < atoms_.size(); ++i) {
      auto* atom = reinterpret_cast<LV2_Atom*>(atoms_[i].data());
      atom->type = atom_outputs_[i] ? chunk_ : sequence_;
      atom->size = atom_outputs_[i] ? static_cast<uint32_t>(kAtomCapacity - sizeof(LV2_Atom))
                                    : static_cast<uint32_t>(sizeof(LV2_Atom_Sequence_Body));
      if (!atom_outputs_[i]) std::memset(atom + 1, 0, sizeof(LV2_Atom_Sequence_Body));
    }
    lilv_instance_run(instance_, n);
  }

private:
  static constexpr size_t kAtomCapacity = 8192;

  // Loaded once for every instance of the program (loading takes far longer
  // than instantiating), and kept until the program ends.
  static LilvWorld* shared_world() {
    static LilvWorld* const world = [] {
      LilvWorld* w = lilv_world_new();
      lilv_world_load_all(w);
      return w;
    }();
    return world;
  }

  static LV2_URID map_uri(LV2_URID_Map_Handle handle, const char* uri) {
    std::vector<std::string>& uris = static_cast<Lv2Peer*>(handle)->uris_;
    for (size_t i = 0; i < uris.size(); ++i)
      if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
  }

  static const char* unmap_uri(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    const std::vector<std::string>& uris = static_cast<Lv2Peer*>(handle)->uris_;
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
  }

  LilvWorld* world_ = nullptr;
  const LilvPlugin* plugin_ = nullptr;
  LilvInstance* instance_ = nullptr;
  std::vector<std::string> uris_;
  LV2_URID_Map map_{this, map_uri};
  LV2_URID_Unmap unmap_{this, unmap_uri};
  LV2_Feature map_feature_{LV2_URID__map, &map_};
  LV2_Feature unmap_feature_{LV2_URID__unmap, &unmap_};
  const LV2_Feature* features_[3] = {&map_feature_, &unmap_feature_, nullptr};
  std::vector<float> controls_;  // one per port; control ports read and write theirs
  std::vector<uint32_t> audio_in_, audio_out_;
  std::vector<std::vector<unsigned char>> atoms_;
  std::vector<bool> atom_outputs_;
  LV2_URID sequence_ = 0, chunk_ = 0;
};
