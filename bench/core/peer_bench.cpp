// The peers' side of the material benchmark: an LV2 plug-in fed the same
// material as kd19_core_bench's BM_Material (material.h), at 48 kHz in
// blocks of 64 frames and of 1 frame, with its default settings, the way a
// host runs it (planar buffers, one run() per block).
//
//   peer_bench URI FRAMES REPS
//
// Prints one line per material and block size: "<material> <block> <ns>",
// ns per stereo frame, the median of REPS timed runs of FRAMES frames each
// (after one second of the material to settle). Part of bench/compare-peers.sh.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "material.h"

namespace {

constexpr double kRate = 48000.0;
constexpr size_t kAtomCapacity = 8192;

std::vector<std::string> g_uris;

LV2_URID map_uri(LV2_URID_Map_Handle, const char* uri) {
  for (size_t i = 0; i < g_uris.size(); ++i)
    if (g_uris[i] == uri) return static_cast<LV2_URID>(i + 1);
  g_uris.emplace_back(uri);
  return static_cast<LV2_URID>(g_uris.size());
}

const char* unmap_uri(LV2_URID_Unmap_Handle, LV2_URID urid) {
  return urid >= 1 && urid <= g_uris.size() ? g_uris[urid - 1].c_str() : nullptr;
}

struct Peer {
  LilvInstance* instance = nullptr;
  std::vector<float> controls;  // one per port; control ports read and write theirs
  std::vector<std::vector<float>> audio_in, audio_out;
  std::vector<std::vector<unsigned char>> atoms;
  std::vector<std::pair<LV2_Atom*, bool>> atom_ports;  // (buffer, is output)
  LV2_URID sequence = 0, chunk = 0;

  void reset_atoms() {
    for (auto& [atom, output] : atom_ports) {
      atom->type = output ? chunk : sequence;
      atom->size = output ? static_cast<uint32_t>(kAtomCapacity - sizeof(LV2_Atom)) : sizeof(LV2_Atom_Sequence_Body);
      if (!output) std::memset(atom + 1, 0, sizeof(LV2_Atom_Sequence_Body));
    }
  }

  // Runs `frames` frames of interleaved `in` from `pos` on, in blocks.
  void run(const std::vector<float>& in, size_t& pos, long frames, int block) {
    for (long done = 0; done < frames; done += block) {
      if (pos + 2 * static_cast<size_t>(block) > in.size()) pos = 0;
      for (int i = 0; i < block; ++i, pos += 2) {
        audio_in[0][i] = in[pos];
        audio_in[audio_in.size() > 1 ? 1 : 0][i] = in[pos + 1];
      }
      reset_atoms();
      lilv_instance_run(instance, block);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: peer_bench URI FRAMES REPS\n");
    return 2;
  }
  const long frames = std::atol(argv[2]);
  const int reps = std::max(1, std::atoi(argv[3]));

  LilvWorld* world = lilv_world_new();
  lilv_world_load_all(world);
  LilvNode* uri = lilv_new_uri(world, argv[1]);
  const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
  if (plugin == nullptr) {
    std::fprintf(stderr, "peer_bench: no plug-in %s\n", argv[1]);
    return 1;
  }
  LV2_URID_Map map{nullptr, map_uri};
  LV2_URID_Unmap unmap{nullptr, unmap_uri};
  const LV2_Feature map_feature{LV2_URID__map, &map};
  const LV2_Feature unmap_feature{LV2_URID__unmap, &unmap};
  const LV2_Feature* features[] = {&map_feature, &unmap_feature, nullptr};

  Peer peer;
  peer.sequence = map_uri(nullptr, LV2_ATOM__Sequence);
  peer.chunk = map_uri(nullptr, LV2_ATOM__Chunk);
  peer.instance = lilv_plugin_instantiate(plugin, kRate, features);
  if (peer.instance == nullptr) {
    std::fprintf(stderr, "peer_bench: cannot instantiate %s\n", argv[1]);
    return 1;
  }
  LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
  LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
  LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
  LilvNode* atom_port = lilv_new_uri(world, LV2_ATOM__AtomPort);
  const uint32_t ports = lilv_plugin_get_num_ports(plugin);
  peer.controls.assign(ports, 0.0f);
  std::vector<float> mins(ports), maxs(ports), defaults(ports);
  lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
  // Buffers of 64 frames serve both block sizes.
  std::vector<std::pair<uint32_t, bool>> audio_ports;
  for (uint32_t p = 0; p < ports; ++p) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
    const bool in = lilv_port_is_a(plugin, port, input);
    if (lilv_port_is_a(plugin, port, audio)) {
      audio_ports.emplace_back(p, in);
    } else if (lilv_port_is_a(plugin, port, control)) {
      peer.controls[p] = std::isnan(defaults[p]) ? 0.0f : defaults[p];
      lilv_instance_connect_port(peer.instance, p, &peer.controls[p]);
    } else if (lilv_port_is_a(plugin, port, atom_port)) {
      peer.atoms.emplace_back(kAtomCapacity, 0);
    } else {
      lilv_instance_connect_port(peer.instance, p, nullptr);
    }
  }
  // Connected once every buffer has its final address.
  size_t atom_index = 0;
  for (uint32_t p = 0; p < ports; ++p) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
    if (!lilv_port_is_a(plugin, port, atom_port)) continue;
    auto* atom = reinterpret_cast<LV2_Atom*>(peer.atoms[atom_index++].data());
    peer.atom_ports.emplace_back(atom, !lilv_port_is_a(plugin, port, input));
    lilv_instance_connect_port(peer.instance, p, atom);
  }
  for (const auto& [p, in] : audio_ports) (in ? peer.audio_in : peer.audio_out).emplace_back(64, 0.0f);
  size_t next_in = 0, next_out = 0;
  for (const auto& [p, in] : audio_ports)
    lilv_instance_connect_port(peer.instance, p, (in ? peer.audio_in[next_in++] : peer.audio_out[next_out++]).data());
  if (peer.audio_in.empty()) {
    std::fprintf(stderr, "peer_bench: %s has no audio input\n", argv[1]);
    return 1;
  }
  lilv_instance_activate(peer.instance);

  for (int block : {64, 1}) {
    for (int which = 0; which < kMaterialCount; ++which) {
      const std::vector<float> in = make_material(which, kRate);
      size_t pos = 0;
      peer.run(in, pos, static_cast<long>(kRate), block);
      std::vector<double> ns;
      for (int r = 0; r < reps; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        peer.run(in, pos, frames, block);
        const std::chrono::duration<double, std::nano> t = std::chrono::steady_clock::now() - t0;
        ns.push_back(t.count() / static_cast<double>(frames));
      }
      std::sort(ns.begin(), ns.end());
      std::printf("%s %d %.3f\n", material_name(which), block, ns[ns.size() / 2]);
    }
  }
  lilv_instance_deactivate(peer.instance);
  lilv_instance_free(peer.instance);
  for (LilvNode* n : {uri, audio, control, input, atom_port}) lilv_node_free(n);
  lilv_world_free(world);
  return 0;
}
