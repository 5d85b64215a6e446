#!/usr/bin/env bash
# CPU and memory of kd19-x86-64 running with its panel open and audio
# flowing, beside two JACK standalone dynamics programs (x42-darc stereo and
# ZamCompX2) measured the same way in the same run.
#
#   bench/editor/measure-running.sh [build-dir]      (default: build)
#   SECONDS_MEASURED=30 WARMUP=5 bench/editor/measure-running.sh
#
# Everything runs on servers of this script's own: an Xvfb (-displayfd,
# 1280x1024x24, 96 dpi, no window manager) and a jackd with the dummy backend
# (48 kHz, 256-frame periods, no realtime scheduling). A metronome (jack_metro,
# 880 Hz beeps of 100 ms, 240 per minute, amplitude 0.8) plays into both
# inputs of one program at a time and its outputs go to the dummy playback, so
# the meters swing up and down four times a second. KD19 starts from a state
# file with both thresholds at 10 (heavy limiting: its meters show the gain
# reduction); the peers start with their own defaults.
#
# For each program, after WARMUP seconds: the CPU time it used (user + system,
# from /proc/PID/stat) over SECONDS_MEASURED seconds of wall time, as a
# percentage of one core; its resident set (VmRSS) at the end and its peak
# (VmHWM); its private pages (smaps_rollup; RSS also counts the JACK server's
# shared memory, which every client maps); and the CPU the X server used
# meanwhile (drawing it on screen).
# Never part of `make test`: figures are recorded, not asserted.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
SECONDS_MEASURED=${SECONDS_MEASURED:-30}
WARMUP=${WARMUP:-5}
kd19=$build/bin/kd19-x86-64

[ -x "$kd19" ] || { echo "measure-running: $kd19 missing (make build)" >&2; exit 1; }
# Xvfb, jackd and the metronome of our own ($tmp, $xvfb_pid, $metro_port; all
# stopped on exit).
bench_name=measure-running
. "$here/bench/editor/servers.sh"

# ---- One program ---------------------------------------------------------------
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
status_kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
# Pages of this process alone (JACK's shared memory, mapped by every client, left out).
private_kb() { awk '$1 ~ /^Private_(Clean|Dirty):$/ { s += $2 } END { print s + 0 }' "/proc/$1/smaps_rollup" 2>/dev/null; }
hz=$(getconf CLK_TCK)

# measure LABEL CLIENT IN_L IN_R OUT_L OUT_R -- COMMAND...
measure() {
  local label=$1 client=$2 in_l=$3 in_r=$4 out_l=$5 out_r=$6
  shift 7
  "$@" >"$tmp/$client.log" 2>&1 &
  local pid=$!
  local ok=
  for _ in $(seq 200); do
    jack_lsp 2>/dev/null | grep -x "$client:$out_r" >/dev/null && { ok=1; break; }
    sleep 0.1
  done
  if [ -z "$ok" ]; then
    echo "| $label | did not start (its log on standard error) | | | | |"
    sed 's/^/    /' "$tmp/$client.log" | tail -n 5 >&2
    kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    return
  fi
  jack_connect "$metro_port" "$client:$in_l" 2>/dev/null
  jack_connect "$metro_port" "$client:$in_r" 2>/dev/null
  jack_connect "$client:$out_l" system:playback_1 2>/dev/null
  jack_connect "$client:$out_r" system:playback_2 2>/dev/null
  sleep "$WARMUP"
  # What is on the screen (to standard error): the program's window should be.
  echo "$label: top-level windows: $(xwininfo -root -children 2>/dev/null | grep -o '"[^"]*"' | tr '\n' ' ')" >&2
  local t0 x0 w0 t1 x1 w1
  t0=$(cpu_ticks "$pid"); x0=$(cpu_ticks "$xvfb_pid"); w0=$(date +%s.%N)
  sleep "$SECONDS_MEASURED"
  t1=$(cpu_ticks "$pid"); x1=$(cpu_ticks "$xvfb_pid"); w1=$(date +%s.%N)
  local rss hwm own
  rss=$(status_kb "$pid" VmRSS); hwm=$(status_kb "$pid" VmHWM); own=$(private_kb "$pid")
  awk -v l="$label" -v t="$((t1 - t0))" -v x="$((x1 - x0))" -v w0="$w0" -v w1="$w1" -v hz="$hz" \
      -v rss="$rss" -v hwm="$hwm" -v own="$own" 'BEGIN {
        wall = w1 - w0
        printf "| %s | %.2f | %.1f | %.1f | %.1f | %.2f |\n", l, 100 * t / hz / wall, rss / 1024, hwm / 1024,
               own / 1024, 100 * x / hz / wall
      }'
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  sleep 1
}

write_limiting_state "$tmp/home/.QuillmarDSP/state_kd19_KD19"

echo "$(date -u +%H:%M:%S) UTC, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# ${SECONDS_MEASURED} s measured after ${WARMUP} s, 48 kHz, 256-frame periods, panel open on Xvfb"
echo
echo "| program | CPU % of one core | RSS MB | peak RSS MB | private MB | X server CPU % |"
echo "|---|---:|---:|---:|---:|---:|"
HOME="$tmp/home" TRUX_UI_DPI=96 measure "KD19 (kd19-x86-64)" KD19 in-L in-R out-L out-R -- "$kd19"
if command -v x42-darc >/dev/null; then
  measure "x42-darc stereo" darc inL inR outL outR -- x42-darc -j darc 1
else
  echo "| x42-darc stereo | not installed (x42-plugins) | | | | |"
fi
if command -v ZamCompX2 >/dev/null; then
  measure "ZamCompX2" ZamCompX2 audio_in_1 audio_in_2 audio_out_1 audio_out_2 -- ZamCompX2
else
  echo "| ZamCompX2 | not installed (zam-plugins) | | | | |"
fi
