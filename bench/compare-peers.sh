#!/usr/bin/env bash
# Side-by-side cost of KD19's limiter core and LV2 dynamics plug-ins, measured
# in one run on this machine: ns per stereo frame, the same frames for
# everyone. Run it pinned to one core (taskset -c N bench/compare-peers.sh).
#
# 1. KD19 beside x42-darc stereo (kd19_versus_bench: one program, the same
#    host loop and planar material for both) in host blocks of 1, 2, 4, 16,
#    64, 512 and 8192 frames: heavy limiting (KD19 in each stereo mode at
#    positions 1, 5 and 6), digital silence, the effect out (bypass), and the
#    threshold or the input gain moved before every block. KD19 and darc run
#    the same case in turns of 8192 frames (FRAMES / 8192 rounds each) in one
#    process; each round's ratio takes the thread's CPU time of both at the
#    same moment, so that a machine whose speed changes during the run (other
#    work on the core's sibling, its clock) weighs on both sides of every
#    ratio alike. Printed: the medians of the rounds' times and ratios, and
#    beside them the
#    instructions per frame of the same case, counted by callgrind over
#    CALLGRIND_FRAMES frames of its timed loop alone (one more run of the
#    same program under valgrind; left out where valgrind is missing).
#    Printed per block size: each case beside darc's same case and both
#    ratios (the goal: at most 1.85), then the ratios of every case and
#    block size in one table.
# 2. The same material for everyone (bench/core/material.h: silence,
#    subnormal samples, a tone, music-like notes with subnormal tails) in
#    blocks of 64 and of 1 frame, KD19 at moderate limiting and three peers
#    at their defaults (kd19_peer_bench): the median of REPS runs, and each
#    material beside silence.
#
#   taskset -c 6 bench/compare-peers.sh [build-dir]        (default: build)
#   FRAMES=983040 REPS=9 taskset -c 6 bench/compare-peers.sh
#   CALLGRIND_FRAMES=0 ...     (no instruction counts)
#
# Needs liblilv-dev, x42-plugins and lsp-plugins-lv2 (scripts/install-deps
# installs them). Never part of `make test`: benchmark figures are recorded,
# not asserted.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
FRAMES=${FRAMES:-983040}
REPS=${REPS:-9}
CALLGRIND_FRAMES=${CALLGRIND_FRAMES:-65536}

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
# KD19 beside darc, every case and block size, in turns.
KD19_BENCH_FRAMES=$FRAMES "$versus" --benchmark_filter='^paired/' --benchmark_format=json >"$tmp/versus.json" 2>/dev/null
read -r load_after _ </proc/loadavg

# The same program under callgrind: one dump per case, its timed loop alone.
mkdir "$tmp/callgrind"
if [ "$CALLGRIND_FRAMES" -gt 0 ] && command -v valgrind >/dev/null; then
  KD19_BENCH_FRAMES=$CALLGRIND_FRAMES valgrind --tool=callgrind --callgrind-out-file="$tmp/callgrind/out" \
    "$versus" --benchmark_filter='^(kd19|peer)/' >/dev/null 2>&1 || echo "compare-peers: the callgrind run failed; no instruction counts" >&2
fi

# KD19's material cases for exactly FRAMES frames, REPS times; JSON holds seconds per frame.
KD19_BENCH_FRAMES=$FRAMES "$bench" --benchmark_repetitions="$REPS" --benchmark_filter='BM_Material' \
  --benchmark_format=json >"$tmp/kd19.json" 2>/dev/null

# Peers on the same material: "<material> <block> <ns>" lines.
for peer in "${PEERS[@]}"; do
  uri=${peer#*|}
  "$peer_bench" "$uri" "$FRAMES" "$REPS" >"$tmp/material-${uri//[^a-zA-Z0-9]/_}" 2>/dev/null || true
done

python3 - "$tmp" "$FRAMES" "$REPS" "$load_before" "$load_after" "$CALLGRIND_FRAMES" "${PEERS[@]}" <<'PY'
import glob, json, re, statistics, sys
tmp, frames, reps, load_before, load_after = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
cg_frames, peers = int(sys.argv[6]), sys.argv[7:]

# Per case: the medians of the rounds' KD19 and darc times (ns per frame)
# and of their ratios.
paired = {}
for b in json.load(open(f"{tmp}/versus.json"))["benchmarks"]:
    if b.get("run_type") != "iteration" or "error_occurred" in b:
        continue
    name = re.sub(r"/(iterations:\d+|real_time|repeats:\d+)", "", b["run_name"]).removeprefix("paired/")
    paired[name] = (b["kd19_per_frame"] * 1e9, b["peer_per_frame"] * 1e9, b["ratio"])

# Instructions per frame from the callgrind dumps ("desc: Trigger: Client
# Request: <case>" and "totals: <Ir>").
instr = {}
for path in glob.glob(f"{tmp}/callgrind/out*"):
    name = total = None
    for line in open(path):
        prefix = "desc: Trigger: Client Request: "
        if line.startswith(prefix):
            name = line[len(prefix):].strip()
        elif line.startswith("totals: "):
            total = int(line.split()[1])
    if name and total is not None:
        instr[name] = total / cg_frames

modes = {0: "Left/Right", 1: "Linked", 2: "Lat/Vert"}
cases = [(f"heavy, {modes[m]} pos. {tc}", f"heavy/mode:{m}/tc:{tc}", "heavy") for m in modes for tc in (1, 5, 6)]
cases += [("silence (Linked pos. 1)", "silence", "silence"), ("bypass (effect out)", "bypass", "bypass"),
          ("threshold moved every block", "automated", "automated"),
          ("input gain moved every block", "gain-automated", "gain-automated")]
blocks = sorted({int(k.rsplit(":", 1)[1]) for k in paired})
print(f"# KD19 core beside x42-darc stereo in turns of 8192 frames, {frames // 8192} rounds each, medians of the")
print(f"# rounds' thread CPU times and of their ratios; load average {load_before} before, {load_after} after")
print(f"# instructions per frame: callgrind, {cg_frames} frames of each case's timed loop (valgrind runs the AVX2 kernel)")
print("# KD19: threshold 10, 0 dB input gain (heavy limiting); darc: threshold -50 dB, ratio 1")
print("# (KD19 / darc above 1.85 is marked !)")
ratios = {}
worst = (0.0, "")
for block in blocks:
    print()
    print(f"| block of {block} | KD19 ns | darc ns | time KD19 / darc | KD19 instr. | darc instr. | instr. KD19 / darc |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for label, kd, peer in cases:
        kname, pname = f"kd19/{kd}/block:{block}", f"peer/{peer}/block:{block}"
        if f"{kd}/block:{block}" not in paired:
            continue
        k, p, ratio = paired[f"{kd}/block:{block}"]
        worst = max(worst, (ratio, f"time, {label}, blocks of {block}"))
        ki, pi = instr.get(kname), instr.get(pname)
        iratio = ki / pi if ki and pi else None
        if iratio is not None:
            worst = max(worst, (iratio, f"instructions, {label}, blocks of {block}"))
        ratios[(label, block)] = (ratio, iratio)
        cells = [f"{k:.2f}", f"{p:.2f}", f"{ratio:.2f}{' !' if ratio > 1.85 else ''}"]
        cells += [f"{ki:.0f}", f"{pi:.0f}", f"{iratio:.2f}{' !' if iratio > 1.85 else ''}"] if iratio else ["", "", ""]
        print(f"| {label} | " + " | ".join(cells) + " |")
print()
print("KD19 / darc, time (median) / instructions, every case and block size:")
print()
print("| case | " + " | ".join(str(b) for b in blocks) + " |")
print("|---|" + "---:|" * len(blocks))
for label, _, _ in cases:
    cells = []
    for block in blocks:
        r = ratios.get((label, block))
        cells.append("" if r is None else f"{r[0]:.2f} / {r[1]:.2f}" if r[1] else f"{r[0]:.2f}")
    print(f"| {label} | " + " | ".join(cells) + " |")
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
