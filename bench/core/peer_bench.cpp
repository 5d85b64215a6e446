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
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "lv2_host.h"
#include "material.h"

namespace {

constexpr double kRate = 48000.0;

// Runs `frames` frames of `in` from `pos` on, in blocks.
void run(Lv2Peer& peer, const Planar& in, size_t& pos, long frames, int block) {
  static float outL[64], outR[64];
  for (long done = 0; done < frames; done += block) {
    if (pos + static_cast<size_t>(block) > in.l.size()) pos = 0;
    peer.run(&in.l[pos], &in.r[pos], outL, outR, static_cast<uint32_t>(block));
    pos += static_cast<size_t>(block);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: peer_bench URI FRAMES REPS\n");
    return 2;
  }
  const long frames = std::atol(argv[2]);
  const int reps = std::max(1, std::atoi(argv[3]));
  Lv2Peer peer;
  if (!peer.open(argv[1], kRate)) return 1;

  for (int block : {64, 1}) {
    for (int which = 0; which < kMaterialCount; ++which) {
      const Planar in(make_material(which, kRate));
      size_t pos = 0;
      run(peer, in, pos, static_cast<long>(kRate), block);
      std::vector<double> ns;
      for (int rep = 0; rep < reps; ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
        run(peer, in, pos, frames, block);
        const std::chrono::duration<double, std::nano> t = std::chrono::steady_clock::now() - t0;
        ns.push_back(t.count() / static_cast<double>(frames));
      }
      std::sort(ns.begin(), ns.end());
      std::printf("%s %d %.3f\n", material_name(which), block, ns[ns.size() / 2]);
    }
  }
  return 0;
}
