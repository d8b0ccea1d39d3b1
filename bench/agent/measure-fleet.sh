#!/usr/bin/env bash
# The agent against the probers people run today, in one run: 200 targets
# at a 1 s period for DURATION seconds (120 by default), scraped every 5 s,
# first by velmora-agent, then by prometheus-smokeping-prober (--privileged),
# and fping -l -p 1000 on 50 of them. The targets are 200 addresses on the
# far end of a veth pair in a network namespace of the run's own; nothing
# leaves the machine. Prints CPU per probe, peak resident memory, the scrape
# time and size, and the ratios the agent is held to.
#
#   bench/agent/measure-fleet.sh [build-dir]     (root; DURATION=seconds)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/confine.sh
source bench/lib/far-end.sh
confine_run "$PWD/bench/agent/measure-fleet.sh" "$@"
build="${1:-build}"
agent="$PWD/$build/bin/velmora-agent"
[ -x "$agent" ] || { echo "no $agent: build first"; exit 1; }
[ "$(id -u)" = 0 ] || { echo "measure-fleet: needs root for its namespace"; exit 1; }
duration=${DURATION:-120}
ticks=$(getconf CLK_TCK)

work=$(mktemp -d /tmp/velmora-fleet-bench-XXXXXX)
far=vbench-far-$$
cleanup() {
  kill $(jobs -p) 2>/dev/null || true
  wait 2>/dev/null || true
  far_end_down "$far" vbench$$
  rm -rf "$work"
}
trap cleanup EXIT

far_end_up "$far" vbench$$ 10.232 200
targets=("${far_targets[@]}")

# Runs a prober for the duration, scraping every 5 s when it serves
# metrics; prints "cpu_seconds peak_rss_kb scrape_ms_median scrape_bytes".
measure() {
  local port=$1
  shift
  "$@" >"$work/out.log" 2>&1 &
  local pid=$!
  sleep 2
  local start_ticks
  start_ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  local times=() bytes=0
  local end=$((SECONDS + duration))
  while ((SECONDS < end)); do
    sleep 5
    if [ "$port" != 0 ]; then
      # Timed in this shell from connect to the last byte, nothing forked
      # but the one cat that reads the answer.
      local t0=$EPOCHREALTIME
      exec 3<>"/dev/tcp/127.0.0.1/$port"
      printf 'GET /metrics HTTP/1.0\r\n\r\n' >&3
      cat <&3 >"$work/scrape"
      exec 3<&-
      local t1=$EPOCHREALTIME
      times+=($(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%d", (b - a) * 1e6 }'))
      bytes=$(sed '1,/^\r$/d' "$work/scrape" | wc -c)
    fi
  done
  local cpu peak
  cpu=$(awk -v s="$start_ticks" -v t="$ticks" '{ printf "%.2f", ($14 + $15 - s) / t }' "/proc/$pid/stat")
  peak=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  local median=0
  if ((${#times[@]})); then
    median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1000 }')
  fi
  echo "$cpu $peak $median $bytes"
}

{
  echo "[agent]"
  echo "listen = 127.0.0.1:9374"
  echo "period = 1s"
  echo "method = icmp"
  for t in "${targets[@]}"; do printf '[target]\nhost = %s\n' "$t"; done
} >"$work/agent.conf"

echo "200 targets at 1 s for ${duration} s, scraped every 5 s; fping on 50 of them"
read -r a_cpu a_rss a_scrape a_bytes < <(measure 9374 "$agent" --config "$work/agent.conf")
read -r s_cpu s_rss s_scrape s_bytes < <(measure 9375 prometheus-smokeping-prober --privileged \
  --web.listen-address=127.0.0.1:9375 -i 1s "${targets[@]}")
read -r f_cpu f_rss _ _ < <(measure 0 fping -q -l -p 1000 "${targets[@]:0:50}")

per_probe() { awk -v c="$1" -v n="$2" -v d="$duration" 'BEGIN { printf "%.1f", c / (n * d) * 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
a_pp=$(per_probe "$a_cpu" 200)
s_pp=$(per_probe "$s_cpu" 200)
f_pp=$(per_probe "$f_cpu" 50)
printf '%-30s %10s %14s %12s %12s %12s\n' "" "CPU s" "CPU/probe us" "peak RSS MB" "scrape ms" "scrape KB"
printf '%-30s %10s %14s %12.1f %12s %12.1f\n' velmora-agent "$a_cpu" "$a_pp" "$(ratio "$a_rss" 1024)" "$a_scrape" "$(ratio "$a_bytes" 1024)"
printf '%-30s %10s %14s %12.1f %12s %12.1f\n' prometheus-smokeping-prober "$s_cpu" "$s_pp" "$(ratio "$s_rss" 1024)" "$s_scrape" "$(ratio "$s_bytes" 1024)"
printf '%-30s %10s %14s %12.1f\n' "fping (50 targets)" "$f_cpu" "$f_pp" "$(ratio "$f_rss" 1024)"
echo "agent / prober CPU:          $(ratio "$a_cpu" "$s_cpu")   (goal <= 0.1)"
echo "agent / fping CPU per probe: $(ratio "$a_pp" "$f_pp")   (goal <= 1.5)"
echo "agent / prober peak RSS:     $(ratio "$a_rss" "$s_rss")   (goal <= 0.5)"
echo "agent / prober scrape size:  $(ratio "$a_bytes" "$s_bytes")   (goal <= 1.2)"
