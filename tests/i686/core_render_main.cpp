// kd19_core_render <input> <output>: runs the fixed core schedule of
// core_render.h over raw native floats read from <input> and writes the
// results as raw floats to <output>. The 32-bit tests compare their own core
// against this program of the 64-bit build.
#include <cstdio>
#include <vector>

#include "core_render.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <input> <output>\n", argv[0]);
    return 2;
  }
  std::vector<float> in(static_cast<size_t>(kd19render::kFrames) * 2);
  FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "kd19_core_render: cannot open %s\n", argv[1]);
    return 1;
  }
  const size_t got = std::fread(in.data(), sizeof(float), in.size(), f);
  std::fclose(f);
  if (got != in.size()) {
    std::fprintf(stderr, "kd19_core_render: %s holds %zu floats, need %zu\n", argv[1], got, in.size());
    return 1;
  }
  const std::vector<float> out = kd19render::render(in);
  FILE* o = std::fopen(argv[2], "wb");
  if (o == nullptr) {
    std::fprintf(stderr, "kd19_core_render: cannot create %s\n", argv[2]);
    return 1;
  }
  const bool written = std::fwrite(out.data(), sizeof(float), out.size(), o) == out.size();
  if (std::fclose(o) != 0 || !written) {
    std::fprintf(stderr, "kd19_core_render: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
