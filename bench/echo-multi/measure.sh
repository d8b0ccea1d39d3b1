#!/usr/bin/env bash
# velmora-echo with 50 hosts against fping -l -p 1000 on the same hosts, in
# one run: 50 addresses on the far end of a veth pair in a network
# namespace of the run's own (nothing leaves the machine), each prober
# running for DURATION seconds (60 by default), ROUNDS times in turn (2 by
# default) so a busy moment of the machine does not land on one side only.
# Prints CPU seconds, CPU per probe, peak resident memory and the replies
# each got, and the CPU ratio velmora-echo is held to (goal <= 1.5).
#
#   bench/echo-multi/measure.sh [build-dir]     (root; DURATION=seconds ROUNDS=n)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/confine.sh
source bench/lib/far-end.sh
confine_run "$PWD/bench/echo-multi/measure.sh" "$@"
build="${1:-build}"
echo_tool="$PWD/$build/bin/velmora-echo"
[ -x "$echo_tool" ] || { echo "no $echo_tool: build first"; exit 1; }
command -v fping >/dev/null || { echo "no fping: scripts/bootstrap installs it"; exit 1; }
[ "$(id -u)" = 0 ] || { echo "echo-multi: needs root for its namespace"; exit 1; }
duration=${DURATION:-60}
rounds=${ROUNDS:-2}
ticks=$(getconf CLK_TCK)

work=$(mktemp -d /tmp/velmora-echo-multi-XXXXXX)
far=vbench-echo-$$
cleanup() {
  kill $(jobs -p) 2>/dev/null || true
  wait 2>/dev/null || true
  far_end_down "$far" vecho$$
  rm -rf "$work"
}
trap cleanup EXIT

far_end_up "$far" vecho$$ 10.233 50
targets=("${far_targets[@]}")
# Both probers' first probes find the neighbour known.
fping -q -c 1 "${targets[@]}" >/dev/null 2>&1 || true

# Runs a prober for the duration after a settling second; prints
# "cpu_seconds peak_rss_kb". Its output stays in $work/$1.log.
measure() {
  local name=$1
  shift
  "$@" >"$work/$name.log" 2>&1 &
  local pid=$!
  sleep 1
  local start_ticks
  start_ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  sleep "$duration"
  local cpu peak
  cpu=$(awk -v s="$start_ticks" -v t="$ticks" '{ printf "%.3f", ($14 + $15 - s) / t }' "/proc/$pid/stat")
  peak=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status")
  # SIGINT: both print their summary on the way out.
  kill -INT "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$cpu $peak"
}

# Replies counted from the summary lines both print (xmt/rcv/%loss = s/r/l%).
replies() { grep -ho 'xmt/rcv/%loss = [0-9]*/[0-9]*' "$1" | awk -F'[/= ]+' '{ s += $(NF - 1); r += $NF } END { printf "%d/%d", r, s }'; }

echo "50 hosts at 1 s, ${duration} s each, ${rounds} rounds"
v_total=0 f_total=0
printf '%-28s %10s %14s %12s %12s\n' "" "CPU s" "CPU/probe us" "peak RSS MB" "replies"
for round in $(seq 1 "$rounds"); do
  read -r v_cpu v_rss < <(measure velmora "$echo_tool" -q -i 1 -W 1 "${targets[@]}")
  v_replies=$(replies "$work/velmora.log")
  read -r f_cpu f_rss < <(measure fping fping -q -l -p 1000 -t 1000 "${targets[@]}")
  f_replies=$(replies "$work/fping.log")
  per_probe() { awk -v c="$1" -v d="$duration" 'BEGIN { printf "%.1f", c / (50 * d) * 1e6 }'; }
  printf '%-28s %10s %14s %12.1f %12s\n' "velmora-echo (round $round)" "$v_cpu" "$(per_probe "$v_cpu")" \
    "$(awk -v k="$v_rss" 'BEGIN { print k / 1024 }')" "$v_replies"
  printf '%-28s %10s %14s %12.1f %12s\n' "fping -l -p 1000 (round $round)" "$f_cpu" "$(per_probe "$f_cpu")" \
    "$(awk -v k="$f_rss" 'BEGIN { print k / 1024 }')" "$f_replies"
  v_total=$(awk -v a="$v_total" -v b="$v_cpu" 'BEGIN { print a + b }')
  f_total=$(awk -v a="$f_total" -v b="$f_cpu" 'BEGIN { print a + b }')
done
echo "velmora-echo / fping CPU:    $(awk -v a="$v_total" -v b="$f_total" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')   (goal <= 1.5)"
