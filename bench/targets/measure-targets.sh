#!/usr/bin/env bash
# The desktop program with 50 targets against itself with one, in one run:
# each at a 1 s period for DURATION seconds (60 by default), the targets
# being 50 addresses on the far end of a veth pair in a network namespace of
# the run's own (nothing leaves the machine; the gateway probe is off). The
# far end's kernel answers every echo; a sniffer there notes when each echo
# arrives, so how late a probe left is measured outside the program.
# Prints CPU per probe, resident memory, and the lateness of the probes
# against each target's own schedule (median, p99, worst).
#
#   bench/targets/measure-targets.sh [build-dir]     (root; DURATION=seconds)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/confine.sh
source bench/lib/far-end.sh
confine_run "$PWD/bench/targets/measure-targets.sh" "$@"
build="${1:-build}"
program="$PWD/$build/bin/velmora"
reg="$PWD/$build/tools/velmora-reg/velmora-reg"
[ -x "$program" ] && [ -x "$reg" ] || { echo "no $program or $reg: build first"; exit 1; }
[ "$(id -u)" = 0 ] || { echo "measure-targets: needs root for its namespace"; exit 1; }
duration=${DURATION:-60}
ticks=$(getconf CLK_TCK)

work=$(mktemp -d /tmp/velmora-targets-bench-XXXXXX)
far=vtbench-far-$$
cleanup() {
  kill $(jobs -p) 2>/dev/null || true
  wait 2>/dev/null || true
  far_end_down "$far" vtbench$$
  rm -rf "$work"
}
trap cleanup EXIT

far_end_up "$far" vtbench$$ 10.233 50
targets=("${far_targets[@]}")

# Arrival times of the echo requests at the far end, "address seconds" a
# line, on the kernel's receive clock of the sniffer's socket.
cat >"$work/sniff.py" <<'PY'
import socket, struct, sys, time
s = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(0x0800))
s.bind(("eth0", 0))
out = open(sys.argv[1], "w", buffering=1)
while True:
    data = s.recv(128)
    if len(data) >= 21 and data[9] == 1 and data[20] == 8:
        out.write("%s %.6f\n" % (socket.inet_ntoa(data[16:20]), time.monotonic()))
PY

# A run of the program with the first count targets: its own settings, data
# and runtime folders; prints "cpu_seconds rss_kb".
measure() {
  local count=$1 home="$work/run$1"
  mkdir -p "$home/config" "$home/data" "$home/runtime"
  chmod 700 "$home/runtime"
  export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime"
  local key='HKCU\SOFTWARE\Kestrune\Velmora'
  local name data
  for pair in "Not First Run=True" "IP=${targets[0]}" "Sec=1" "Timeout=1000" "Probe Gateway=False" "Probe=icmp"; do
    name=${pair%%=*}; data=${pair#*=}
    "$reg" add "$key" /v "$name" /t REG_SZ /d "$data" /f >/dev/null
  done
  for ((i = 1; i < count; i++)); do
    "$reg" add "$key\\Targets" /v "$i" /t REG_SZ /d "${targets[$i]};icmp" /f >/dev/null
  done
  ip netns exec "$far" python3 "$work/sniff.py" "$work/arrivals$count" &
  local sniffer=$!
  "$program" -platform offscreen >"$work/program$count.log" 2>&1 &
  local pid=$!
  sleep 3
  local start_ticks
  start_ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  : >"$work/arrivals$count"
  sleep "$duration"
  local cpu rss
  cpu=$(awk -v s="$start_ticks" -v t="$ticks" '{ printf "%.2f", ($14 + $15 - s) / t }' "/proc/$pid/stat")
  rss=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  kill "$sniffer"
  wait "$sniffer" 2>/dev/null || true
  echo "$cpu $rss"
}

# Lateness of every echo against its target's own 1 s schedule: the slot
# each arrival belongs to, its offset from that slot, and the offsets taken
# from the target's earliest (its schedule's own phase). Prints
# "count median_ms p99_ms worst_ms".
lateness() {
  python3 - "$1" <<'PY'
import collections, sys
times = collections.defaultdict(list)
for line in open(sys.argv[1]):
    a, t = line.split()
    times[a].append(float(t))
late = []
for a, ts in times.items():
    base = ts[0]
    offsets = [t - base - round(t - base) for t in ts]
    low = min(offsets)
    late += [(o - low) * 1000 for o in offsets]
late.sort()
if not late:
    print("0 0 0 0")
else:
    q = lambda p: late[min(len(late) - 1, int(p * len(late)))]
    print(len(late), "%.1f" % q(0.5), "%.1f" % q(0.99), "%.1f" % late[-1])
PY
}

echo "the program with 1 and with 50 targets at 1 s for ${duration} s each"
read -r one_cpu one_rss < <(measure 1)
read -r many_cpu many_rss < <(measure 50)
read -r one_n one_median one_p99 one_worst < <(lateness "$work/arrivals1")
read -r many_n many_median many_p99 many_worst < <(lateness "$work/arrivals50")
per_probe() { awk -v c="$1" -v n="$2" 'BEGIN { printf "%.1f", (n > 0 ? c / n * 1e6 : 0) }'; }
one_pp=$(per_probe "$one_cpu" "$one_n")
many_pp=$(per_probe "$many_cpu" "$many_n")
printf '%-14s %8s %8s %14s %9s %11s %9s %10s\n' "" "probes" "CPU s" "CPU/probe us" "RSS MB" "late p50" "late p99" "late max"
printf '%-14s %8s %8s %14s %9.1f %11s %9s %10s\n' "1 target" "$one_n" "$one_cpu" "$one_pp" "$(awk -v r="$one_rss" 'BEGIN { print r / 1024 }')" "$one_median" "$one_p99" "$one_worst"
printf '%-14s %8s %8s %14s %9.1f %11s %9s %10s\n' "50 targets" "$many_n" "$many_cpu" "$many_pp" "$(awk -v r="$many_rss" 'BEGIN { print r / 1024 }')" "$many_median" "$many_p99" "$many_worst"
echo "CPU per probe, 50 / 1:  $(awk -v a="$many_pp" -v b="$one_pp" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')   (goal <= 1.2)"
echo "RSS over one target:    $(awk -v a="$many_rss" -v b="$one_rss" 'BEGIN { printf "%+.1f MB", (a - b) / 1024 }')   (goal <= +4 MB)"
echo "lateness p99, 50:       ${many_p99} ms   (goal <= 50 ms)"
