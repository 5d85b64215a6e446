#!/usr/bin/env bash
# Side-by-side cost of KD19's limiter core and LV2 dynamics plug-ins, measured
# in one run on this machine: ns per stereo frame, the same frames for
# everyone. Run it pinned to one core (taskset -c N bench/compare-peers.sh).
#
# 1. KD19 beside x42-darc stereo (kd19_versus_bench: one program, the same
#    host loop and planar material for both) in host blocks of 1, 2, 4, 16,
#    64, 256, 1024 and 8192 frames: heavy limiting (KD19 in each stereo mode
#    at positions 1, 5 and 6), digital silence, the effect out (bypass) and
#    the threshold moved before every block. Each figure is the best of REPS
#    runs; the runs of every case, KD19's and darc's, come in random
#    interleaving, so that a load that changes during the run weighs on
#    both alike. Printed per block size: each case beside darc's same case
#    and the ratio (the goal: at most 1.85).
# 2. The same material for everyone (bench/core/material.h: silence,
#    subnormal samples, a tone, music-like notes with subnormal tails) in
#    blocks of 64 and of 1 frame, KD19 at moderate limiting and three peers
#    at their defaults (kd19_peer_bench): the median of REPS runs, and each
#    material beside silence.
#
#   taskset -c 6 bench/compare-peers.sh [build-dir]        (default: build)
#   FRAMES=983040 REPS=5 taskset -c 6 bench/compare-peers.sh
#
# Needs liblilv-dev, x42-plugins and lsp-plugins-lv2 (scripts/install-deps
# installs them). Never part of `make test`: benchmark figures are recorded,
# not asserted.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
FRAMES=${FRAMES:-983040}
REPS=${REPS:-5}

PEERS=(
  "x42-darc stereo|http://gareus.org/oss/lv2/darc#stereo"
  "x42-dpl stereo|http://gareus.org/oss/lv2/dpl#stereo"
  "LSP compressor stereo|http://lsp-plug.in/plugins/lv2/compressor_stereo"
)

bench=$build/bench/core/kd19_core_bench
peer_bench=$build/bench/core/kd19_peer_bench
versus=$build/bench/core/kd19_versus_bench
if [ ! -x "$bench" ] || [ ! -x "$peer_bench" ] || [ ! -x "$versus" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target kd19_core_bench -j "${JOBS:-3}" >/dev/null
  # The peer benches exist only where lilv does.
  cmake --build "$build" --target kd19_peer_bench kd19_versus_bench -j "${JOBS:-3}" >/dev/null 2>&1 || true
fi
if [ ! -x "$versus" ] || [ ! -x "$peer_bench" ]; then
  echo "compare-peers: the peer benches need liblilv-dev (bash scripts/install-deps)" >&2
  exit 1
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

read -r load_before _ </proc/loadavg
# KD19 beside darc, every case and block size, in random interleaving.
KD19_BENCH_FRAMES=$FRAMES "$versus" --benchmark_repetitions="$REPS" --benchmark_enable_random_interleaving=true \
  --benchmark_format=json >"$tmp/versus.json" 2>/dev/null
read -r load_after _ </proc/loadavg

# KD19's material cases for exactly FRAMES frames, REPS times; JSON holds seconds per frame.
KD19_BENCH_FRAMES=$FRAMES "$bench" --benchmark_repetitions="$REPS" --benchmark_filter='BM_Material' \
  --benchmark_format=json >"$tmp/kd19.json" 2>/dev/null

# Peers on the same material: "<material> <block> <ns>" lines.
for peer in "${PEERS[@]}"; do
  uri=${peer#*|}
  "$peer_bench" "$uri" "$FRAMES" "$REPS" >"$tmp/material-${uri//[^a-zA-Z0-9]/_}" 2>/dev/null || true
done

python3 - "$tmp" "$FRAMES" "$REPS" "$load_before" "$load_after" "${PEERS[@]}" <<'PY'
import json, re, sys
tmp, frames, reps, load_before, load_after, peers = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6:]

best = {}
for b in json.load(open(f"{tmp}/versus.json"))["benchmarks"]:
    if b.get("run_type") != "iteration" or "error_occurred" in b:
        continue
    name = re.sub(r"/(iterations:\d+|real_time|repeats:\d+)", "", b["run_name"])
    ns = b["per_frame"] * 1e9
    best[name] = min(best.get(name, ns), ns)

modes = {0: "Left/Right", 1: "Linked", 2: "Lat/Vert"}
cases = [(f"heavy, {modes[m]} pos. {tc}", f"heavy/mode:{m}/tc:{tc}", "heavy") for m in modes for tc in (1, 5, 6)]
cases += [("silence (Linked pos. 1)", "silence", "silence"), ("bypass (effect out)", "bypass", "bypass"),
          ("threshold moved every block", "automated", "automated")]
blocks = sorted({int(k.rsplit(":", 1)[1]) for k in best})
print(f"# KD19 core beside x42-darc stereo, {frames} frames per run, best of {reps} runs in random interleaving")
print(f"# ns per stereo frame at 48 kHz; load average {load_before} before, {load_after} after")
print("# KD19: threshold 10, 0 dB input gain (heavy limiting); darc: threshold -50 dB, ratio 1")
print("# (KD19 / darc above 1.85 is marked !)")
worst = (0.0, "")
for block in blocks:
    print()
    print(f"| block of {block} | KD19 | darc | KD19 / darc |")
    print("|---|---:|---:|---:|")
    for label, kd, peer in cases:
        k, p = best.get(f"kd19/{kd}/block:{block}"), best.get(f"peer/{peer}/block:{block}")
        if k is None or p is None:
            continue
        ratio = k / p
        worst = max(worst, (ratio, f"{label}, blocks of {block}"))
        print(f"| {label} | {k:.2f} | {p:.2f} | {ratio:.2f}{' !' if ratio > 1.85 else ''} |")
print()
print(f"Highest ratio: {worst[0]:.2f} ({worst[1]})")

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
