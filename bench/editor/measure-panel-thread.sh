#!/usr/bin/env bash
# The panel thread of kd19-x86-64 (its main thread, which runs the X11 loop,
# the editor's timer and the host's tick): wake-ups a second and CPU % of one
# core, in three states, one after the other in one run:
#   idle    panel shown, no audio into the program: nothing on it changes
#   meters  panel shown, the metronome into both inputs: the meters swing
#   hidden  as meters, with the window unmapped (what a window manager does
#           when it minimises a window)
# Wake-ups are the thread's context switches (voluntary + involuntary, from
# /proc/PID/task/PID/status), CPU its user + system time (/proc/PID/task/PID/
# stat), both over SECONDS_MEASURED seconds of wall time after SETTLE seconds
# in the state; the X server's CPU over the same time is given beside them.
#
#   bench/editor/measure-panel-thread.sh [build-dir]      (default: build)
#   SECONDS_MEASURED=30 bench/editor/measure-panel-thread.sh
# Never part of `make test`: figures are recorded, not asserted.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
SECONDS_MEASURED=${SECONDS_MEASURED:-20}
SETTLE=${SETTLE:-3}
kd19=$build/bin/kd19-x86-64
[ -x "$kd19" ] || { echo "measure-panel-thread: $kd19 missing (make build)" >&2; exit 1; }
command -v xwininfo >/dev/null || { echo "measure-panel-thread: xwininfo missing" >&2; exit 1; }
bench_name=measure-panel-thread
. "$here/bench/editor/servers.sh"

write_limiting_state "$tmp/home/.QuillmarDSP/state_kd19_KD19"
HOME="$tmp/home" TRUX_UI_DPI=96 "$kd19" >"$tmp/kd19.log" 2>&1 &
pid=$!
pids+=("$pid")
for _ in $(seq 200); do jack_lsp 2>/dev/null | grep -x 'KD19:out-R' >/dev/null && break; sleep 0.1; done
window=
for _ in $(seq 100); do
  window=$(xwininfo -name 'Zorovaz Ivivevazir:KD19' -int 2>/dev/null | awk '/Window id:/ { print $4 }')
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "measure-panel-thread: no KD19 window" >&2; cat "$tmp/kd19.log" >&2; exit 1; }
jack_connect KD19:out-L system:playback_1 2>/dev/null
jack_connect KD19:out-R system:playback_2 2>/dev/null

switches() { awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$pid/task/$pid/status"; }
thread_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/task/$pid/stat"; }
process_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

row() {
  sleep "$SETTLE"
  local s0 t0 x0 w0 s1 t1 x1 w1
  s0=$(switches); t0=$(thread_ticks); x0=$(process_ticks "$xvfb_pid"); w0=$(date +%s.%N)
  sleep "$SECONDS_MEASURED"
  s1=$(switches); t1=$(thread_ticks); x1=$(process_ticks "$xvfb_pid"); w1=$(date +%s.%N)
  awk -v l="$1" -v s="$((s1 - s0))" -v t="$((t1 - t0))" -v x="$((x1 - x0))" -v w0="$w0" -v w1="$w1" -v hz="$hz" \
    'BEGIN { w = w1 - w0; printf "| %s | %.1f | %.2f | %.2f |\n", l, s / w, 100 * t / hz / w, 100 * x / hz / w }'
}

# Unmaps the window from a client of our own (there is no window manager).
unmap_window() {
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
d = ctypes.c_void_p(x.XOpenDisplay(None))
x.XUnmapWindow(d, ctypes.c_ulong(int(sys.argv[1])))
x.XSync(d, 0)
x.XCloseDisplay(d)
PY
}

echo "$(date -u +%H:%M:%S) UTC, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# panel thread of kd19-x86-64, ${SECONDS_MEASURED} s per state after ${SETTLE} s, 48 kHz, 256-frame periods, Xvfb"
echo
echo "| state | wake-ups / s | CPU % of one core | X server CPU % |"
echo "|---|---:|---:|---:|"
row "idle (panel shown, no audio)"
jack_connect "$metro_port" KD19:in-L 2>/dev/null
jack_connect "$metro_port" KD19:in-R 2>/dev/null
row "meters (panel shown, metronome)"
unmap_window "$window"
row "hidden (window unmapped, metronome)"
