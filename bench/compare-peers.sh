#!/usr/bin/env bash
# Side-by-side cost of KD19's limiter core and three LV2 dynamics plug-ins,
# measured in one run on this machine: ns per stereo frame, the same number of
# frames for everyone.
#
# 1. Heavy limiting, in blocks of 64 frames and of 1 frame (hosts that split
#    their buffers at automation points hand over such blocks; peers through
#    lv2bench): each figure is
#    the best of REPS runs, which filters out most of the noise of a busy
#    machine. KD19's runs and the peers' take turns (KD19, then each peer,
#    REPS times), so that a load that changes during the run weighs on all
#    of them alike.
# 2. The same material for everyone (bench/core/material.h: silence,
#    subnormal samples, a tone, music-like notes with subnormal tails) in
#    blocks of 64 and of 1 frame, KD19 at moderate limiting and the peers at
#    their defaults (peers through kd19_peer_bench, which needs liblilv-dev):
#    the median of REPS runs, and each material beside silence.
#
#   bench/compare-peers.sh [build-dir]        (default: build)
#   FRAMES=4800000 REPS=3 bench/compare-peers.sh
#
# Needs lilv-utils (lv2bench), x42-plugins and lsp-plugins-lv2
# (scripts/install-deps installs them). Never part of `make test`: benchmark
# figures are recorded, not asserted.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
FRAMES=${FRAMES:-4800000}
REPS=${REPS:-3}

PEERS=(
  "x42-darc stereo|http://gareus.org/oss/lv2/darc#stereo"
  "x42-dpl stereo|http://gareus.org/oss/lv2/dpl#stereo"
  "LSP compressor stereo|http://lsp-plug.in/plugins/lv2/compressor_stereo"
)

command -v lv2bench >/dev/null || { echo "compare-peers: lv2bench missing (bash scripts/install-deps)" >&2; exit 1; }
bench=$build/bench/core/kd19_core_bench
peer_bench=$build/bench/core/kd19_peer_bench
if [ ! -x "$bench" ] || [ ! -x "$peer_bench" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target kd19_core_bench -j "${JOBS:-3}" >/dev/null
  # Without liblilv-dev there is no peer bench; the material table then shows KD19 alone.
  cmake --build "$build" --target kd19_peer_bench -j "${JOBS:-3}" >/dev/null 2>&1 || true
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# KD19's material cases for exactly FRAMES frames, REPS times; JSON holds seconds per frame.
KD19_BENCH_FRAMES=$FRAMES "$bench" --benchmark_repetitions="$REPS" --benchmark_filter='BM_Material' \
  --benchmark_format=json >"$tmp/kd19.json" 2>/dev/null

# Peers on the same material: "<material> <block> <ns>" lines.
if [ -x "$peer_bench" ]; then
  for peer in "${PEERS[@]}"; do
    uri=${peer#*|}
    "$peer_bench" "$uri" "$FRAMES" "$REPS" >"$tmp/material-${uri//[^a-zA-Z0-9]/_}" 2>/dev/null || true
  done
fi

# Heavy limiting, in turns: KD19's cases once, then each peer once (lv2bench -f
# prints "block frames seconds uri"), REPS times.
for rep in $(seq "$REPS"); do
  KD19_BENCH_FRAMES=$FRAMES "$bench" --benchmark_filter='BM_CoreBlock|BM_ControlVoltageRecurrence' \
    --benchmark_format=json >"$tmp/kd19-heavy-$rep.json" 2>/dev/null
  for peer in "${PEERS[@]}"; do
    uri=${peer#*|}
    for block in 64 1; do
      lv2bench -b "$block" -n "$FRAMES" -f "$uri" 2>/dev/null |
        awk -v u="$uri" '$4 == u { print $3 }' >>"$tmp/peer-$block-${uri//[^a-zA-Z0-9]/_}"
    done
  done
done

python3 - "$tmp" "$FRAMES" "$REPS" "${PEERS[@]}" <<'PY'
import glob, json, re, sys
tmp, frames, reps, peers = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]

best = {}
for path in glob.glob(f"{tmp}/kd19-heavy-*.json"):
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = re.sub(r"/(iterations:\d+|real_time)", "", b["run_name"])
        ns = b["per_frame"] * 1e9
        best[name] = min(best.get(name, ns), ns)

def case(mode, tc, block, effect_in=1):
    return best[f"BM_CoreBlock/in:{effect_in}/mode:{mode}/tc:{tc}/block:{block}"]

modes = {0: "Left/Right", 1: "Linked", 2: "Lat/Vert"}
for block in (64, 1):
    heavy = {(m, tc): case(m, tc, block) for m in modes for tc in (1, 5, 6)}
    default = heavy[(1, 1)]
    worst_key = max(heavy, key=heavy.get)
    worst = heavy[worst_key]

    rows = []
    for p in peers:
        label, uri = p.split("|", 1)
        with open(f"{tmp}/peer-{block}-" + re.sub(r"[^a-zA-Z0-9]", "_", uri)) as f:
            secs = [float(x) for x in f.read().split()]
        rows.append((label, min(secs) / frames * 1e9))

    print(f"# {frames} frames, blocks of {block}, best of {reps} runs taken in turns; ns per stereo frame")
    print(f"# KD19 = qv_recalc({block}) + qv_prc_block at 48 kHz, heavy limiting (threshold 10, 0 dB input gain)")
    print()
    print("| | ns / stereo frame | KD19 Linked pos. 1 / peer | KD19 slowest / peer |")
    print("|---|---:|---:|---:|")
    print(f"| KD19 core, Linked, position 1 | {default:.2f} | | |")
    m, tc = worst_key
    print(f"| KD19 core, slowest case ({modes[m]}, position {tc}) | {worst:.2f} | | |")
    for label, ns in rows:
        print(f"| {label} | {ns:.2f} | {default / ns:.2f} | {worst / ns:.2f} |")
    print()
    print(f"KD19 cases, blocks of {block} (ns / stereo frame):")
    for m in modes:
        print(f"  {modes[m]:<10} " + "  ".join(f"pos {tc}: {heavy[(m, tc)]:6.2f}" for tc in (1, 5, 6)))
    print(f"  effect out (short cut): {case(1, 1, block, 0):.2f}")
    print()
floor = best.get("BM_ControlVoltageRecurrence")
if floor is not None:
    print(f"  control-voltage recurrence alone, Linked pos 1 (the exact loop-carried part): {floor:.2f}")

# The same material for everyone: medians of the repetitions.
runs = {}
for b in json.load(open(f"{tmp}/kd19.json"))["benchmarks"]:
    if b.get("run_type") != "iteration" or not b["run_name"].startswith("BM_Material/"):
        continue
    m = re.search(r"material:(\d+)/block:(\d+)", b["run_name"])
    runs.setdefault((int(m.group(1)), int(m.group(2))), []).append(b["per_frame"] * 1e9)
names = ["silence", "subnormal", "tone", "music"]
table = {"KD19 core": {(names[k[0]], k[1]): sorted(v)[len(v) // 2] for k, v in runs.items()}}
for p in peers:
    label, uri = p.split("|", 1)
    try:
        with open(f"{tmp}/material-" + re.sub(r"[^a-zA-Z0-9]", "_", uri)) as f:
            rows = [line.split() for line in f if line.strip()]
    except OSError:
        continue
    if rows:
        table[label] = {(r[0], int(r[1])): float(r[2]) for r in rows}
print()
print(f"# Same material for everyone, 48 kHz, {frames} frames per run, median of {reps} runs; ns per stereo frame")
print("# (x silence: the material's figure over silence's from the same program)")
print("# KD19: threshold 6, input gain -6 dB, Linked, position 1; peers at their defaults")
for block in (64, 1):
    print()
    print(f"| block of {block} | " + " | ".join(names) + " | subnormal x silence | music x silence |")
    print("|---|" + "---:|" * (len(names) + 2))
    for label, t in table.items():
        if (names[0], block) not in t:
            continue
        cells = [f"{t[(n, block)]:.2f}" for n in names]
        cells.append(f"{t[('subnormal', block)] / t[('silence', block)]:.2f}")
        cells.append(f"{t[('music', block)] / t[('silence', block)]:.2f}")
        print(f"| {label} | " + " | ".join(cells) + " |")
PY
