#!/usr/bin/env bash
# What recording the history, the metrics endpoint and the gateway probe cost
# the running program, on a private X display with the trayer tray host:
#   1. idle CPU over 60 s at a 5 s period, recording on (clock ticks of the
#      process and its exact CPU time, per window; and per thread the
#      wake-ups: voluntary context switches),
#      with the metrics endpoint and the gateway probe on, then off (the
#      program always records; the gateway is a stand-in router in a
#      namespace of ours, so this needs root to measure the probe);
#   2. resident memory (VmRSS) after a minute at a 1 s period with history,
#      metrics and the gateway probe on, then with the last two off;
#   3. CPU per probe with recording off, on, and on with the gateway probe:
#      bench_history's tick benchmarks over loopback.
# Usage: bench/app/measure-insight.sh [build-dir]; STEPS="1 2 3" (the default)
# picks the steps; BASELINE=/path/to/an/older/velmora adds that program to
# step 1 (as "baseline", metrics and gateway off), for before and after.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/confine.sh
confine_run "$PWD/bench/app/measure-insight.sh" "$@"
build="${1:-build}"
velmora="$PWD/$build/bin/velmora"
[ -x "$velmora" ] || { echo "no $velmora: build first"; exit 1; }

work=$(mktemp -d /tmp/velmora-insight-XXXXXX)
pids=()
router=""
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "$router" ]; then ip netns del "$router" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The gateway probe echoes a stand-in router: a namespace of ours behind a
# veth pair, made the default route of the confined namespace this runs in.
# Unconfined there is no such place, and the probe stays off rather than
# echo this machine's real router.
gateway_probe=False
if [ "${VELMORA_CONFINED:-0}" = 1 ]; then
  router="vlm-insight-$$-router"
  ip netns add "$router"
  ip link add vi-host type veth peer name vi-router netns "$router"
  ip addr add 10.79.0.1/24 dev vi-host
  ip link set vi-host up
  ip -n "$router" addr add 10.79.0.2/24 dev vi-router
  ip -n "$router" link set vi-router up
  ip -n "$router" link set lo up
  ip route add default via 10.79.0.2
  gateway_probe=True
else
  echo "measure-insight: not confined, so the gateway probe stays off in every mode"
fi

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
export DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/velmora-measure"
trayer --edge top --align right --widthtype request --height 24 --SetDockType true >"$work/trayer.log" 2>&1 &
pids+=($!)
sleep 1

port=$((20000 + $$ % 20000))
steps=" ${STEPS:-1 2 3} "
# Step 1 starts measuring once the program has settled (its history file
# opened and first written, the day's clean-up done) and measures WINDOWS
# minutes one after another: a clock tick is 10 ms of CPU, so a program that
# uses a few milliseconds a minute reads 0 or 1 tick depending on where its
# total happens to cross a tick; the exact CPU time is printed beside it.
settle="${SETTLE:-20}"
windows="${WINDOWS:-3}"

# start NAME SEC on|off: the program with its own store and history, with or
# without metrics and gateway probe; prints the pid.
start() {
  local name=$1 sec=$2 insight=$3 dir="$work/$1" program="${4:-$velmora}"
  mkdir -p "$dir/config/velmora" "$dir/data"
  {
    printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestrune\\Velmora]\n'
    printf '"Not First Run"="True"\n"IP"="127.0.0.1"\n"Sec"="%s"\n' "$sec"
    if [ "$insight" = on ]; then
      printf '"Metrics Listen"="127.0.0.1:%s"\n"Probe Gateway"="%s"\n' "$port" "$gateway_probe"
      port=$((port + 1))
    else
      printf '"Probe Gateway"="False"\n'
    fi
  } >"$dir/config/velmora/registry.reg"
  XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" "$program" >"$dir/log" 2>&1 &
  echo $!
}

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
threads() {  # pid: "tid name cpu-ns wake-ups" per thread (schedstat: exact CPU time)
  for t in /proc/"$1"/task/*; do
    printf '%s %s %s %s\n' "${t##*/}" "$(tr ' ' '_' <"$t/comm")" "$(awk '{print $1}' "$t/schedstat")" \
      "$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status")"
  done | sort
}

[[ "$steps" == *" 1 "* ]] && echo "== 1. idle CPU over 60 s at a 5 s period, $windows windows after ${settle} s"
idle_modes="on off"
[ -n "${BASELINE:-}" ] && idle_modes="$idle_modes baseline"
[[ "$steps" == *" 1 "* ]] && for mode in $idle_modes; do
  if [ "$mode" = baseline ]; then
    pid=$(start "idle-$mode" 5 off "$BASELINE"); pids+=($pid)
  else
    pid=$(start "idle-$mode" 5 "$mode"); pids+=($pid)
  fi
  sleep "$settle"
  threads "$pid" >"$work/first-$mode"
  for ((w = 1; w <= windows; ++w)); do
    c0=$(ticks "$pid"); threads "$pid" >"$work/th0-$mode"
    sleep 60
    c1=$(ticks "$pid"); threads "$pid" >"$work/th1-$mode"
    cpu=$(join "$work/th0-$mode" "$work/th1-$mode" 2>/dev/null | awk '{s += $6 - $3} END {printf "%.3f", s / 1e6}')
    echo "insight $mode, window $w: $((c1 - c0)) clock ticks ($(getconf CLK_TCK) a second), $cpu ms CPU"
  done
  echo "insight $mode, all $windows windows, per thread:"
  join "$work/first-$mode" "$work/th1-$mode" 2>/dev/null |
    awk '{printf "    %-7s %-16s %8.3f ms CPU %5d wake-ups\n", $1, $2, ($6 - $3) / 1e6, $7 - $4}' || true
  kill "$pid"; wait "$pid" 2>/dev/null || true
done

[[ "$steps" == *" 2 "* ]] && echo "== 2. resident memory after a minute at a 1 s period"
[[ "$steps" == *" 2 "* ]] && for mode in on off; do
  pid=$(start "rss-$mode" 1 "$mode"); pids+=($pid)
  sleep 62
  if [ "$mode" = on ]; then curl -s "http://127.0.0.1:$((port - 1))/metrics" >/dev/null || true; fi
  echo "insight $mode: VmRSS $(awk '/VmRSS/ {print $2}' "/proc/$pid/status") kB," \
       "RssAnon $(awk '/RssAnon/ {print $2}' "/proc/$pid/status") kB," \
       "RssFile $(awk '/RssFile/ {print $2}' "/proc/$pid/status") kB," \
       "Pss $(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup") kB; the largest mappings (kB):"
  awk '/^[0-9a-f]+-[0-9a-f]+ / {name = $6 ? $6 : "[anonymous]"} /^Rss:/ {rss[name] += $2}
       END {for (n in rss) print rss[n], n}' "/proc/$pid/smaps" | sort -rn | head -"${MAPPINGS:-8}" | sed 's/^/    /'

  kill "$pid"; wait "$pid" 2>/dev/null || true
done

[[ "$steps" == *" 3 "* ]] && echo "== 3. CPU per probe (bench_history, loopback)" &&
"$PWD/$build/bench/history/bench_history" --benchmark_filter='TickOverLoopback' 2>/dev/null | grep -E '^BM_' || true
