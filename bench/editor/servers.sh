# Sourced by the bench/editor scripts: an Xvfb (-displayfd, 1280x1024x24,
# 96 dpi, no window manager), a jackd with the dummy backend (48 kHz,
# 256-frame periods, no realtime scheduling) and a metronome (jack_metro, 880
# Hz beeps of 100 ms, 240 per minute, amplitude 0.8), all of this script's
# own and stopped by PID on exit. Sets tmp, pids, xvfb_pid, metro_port,
# DISPLAY and JACK_DEFAULT_SERVER; expects bench_name.
for tool in Xvfb jackd jack_metro jack_connect jack_lsp; do
  command -v "$tool" >/dev/null || { echo "$bench_name: $tool missing (bash scripts/install-deps)" >&2; exit 1; }
done

tmp=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

# ---- Servers ------------------------------------------------------------------
Xvfb -displayfd 1 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp >"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
pids+=("$xvfb_pid")
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "$bench_name: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"

export JACK_DEFAULT_SERVER="kd19-measure-$$"
export JACK_NO_START_SERVER=1
# JACK allows a few servers per machine; other runs may hold them for a while.
for attempt in $(seq 10); do
  jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 256 >"$tmp/jackd.log" 2>&1 &
  jackd_pid=$!
  for _ in $(seq 50); do
    [ "$(jack_wait -c 2>/dev/null)" = "running" ] && break
    kill -0 "$jackd_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ "$(jack_wait -c 2>/dev/null)" = "running" ] && break
  kill -TERM "$jackd_pid" 2>/dev/null; wait "$jackd_pid" 2>/dev/null
  sleep 3
done
[ "$(jack_wait -c 2>/dev/null)" = "running" ] || { echo "$bench_name: jackd did not start" >&2; cat "$tmp/jackd.log" >&2; exit 1; }
pids+=("$jackd_pid")

jack_metro -n metro -f 880 -A 0.8 -D 100 -b 240 >"$tmp/metro.log" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do jack_lsp 2>/dev/null | grep '^metro:' >/dev/null && break; sleep 0.1; done
metro_port=$(jack_lsp 2>/dev/null | awk '/^metro:/ && !n { print; n = 1 }')
[ -n "$metro_port" ] || { echo "$bench_name: no metronome port" >&2; exit 1; }


# write_limiting_state FILE: KD19's state with both thresholds at 10 (heavy
# limiting: its meters show the gain reduction), everything else default.
write_limiting_state() {
  mkdir -p "$(dirname "$1")"
  {
    printf '<!-- Plugin Preset File -->\n<preset>\n    <name>KD19_compressor</name>\n'
    printf '    <type>QuillmarDSP-JACK</type>\n    <plugin>KD19</plugin>\n'
    for kv in meter_sel_left=0.64646 meter_sel_right=0.64646 input_gain_left=0.30000 input_gain_right=0.30000 \
              threshold_left=1.00000 threshold_right=1.00000 time_const_left=0.00000 time_const_right=0.00000 \
              mode=0.64646 bypass_switch=1.00000; do
      printf '    <parameter>\n        <name>%s</name>\n        <value>%s</value>\n    </parameter>\n' \
        "${kv%%=*}" "${kv#*=}"
    done
    printf '</preset>\n'
  } >"$1"
}
