#!/usr/bin/env bash
# Measures the running program on a private X display with a tray host:
#   1. start to overlay: from exec to the overlay window being mapped, against
#      the first window of the same run (the tray icon) as the reference;
#   2. resident memory after a minute of pinging the loopback address once a
#      second, against the same process two seconds after its start;
#   3. CPU used while idle between pings (5 s period, loopback);
#   4. responsiveness during a 2500 ms echo timeout: how long a right click
#      on the tray icon takes to bring up its menu while the echo waits for
#      a host that never answers, against the same with a loopback target.
# The silent host lives in a private network namespace (needs root); without
# it step 4 is skipped. Usage: bench/app/measure-program.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/confine.sh
confine_run "$PWD/bench/app/measure-program.sh" "$@"
build="${1:-build}"
velmora="$PWD/$build/bin/velmora"
[ -x "$velmora" ] || { echo "no $velmora: build first"; exit 1; }

work=$(mktemp -d /tmp/velmora-measure-XXXXXX)
pids=()
netns_made=0
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "$netns_made" = 1 ]; then
    ip netns del velmora-measure-near 2>/dev/null || true
    ip netns del velmora-measure-far 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
export DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/velmora-measure"
trayer --edge top --align right --widthtype request --height 24 --SetDockType true >"$work/trayer.log" 2>&1 &
pids+=($!)
sleep 1

now_ms() { date +%s%3N; }

# config DIR NAME=VALUE...: a fresh store for one run, the gateway probe off.
config() {
  local dir=$1; shift
  mkdir -p "$dir/velmora"
  {
    printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestrune\\Velmora]\n'
    printf '"Probe Gateway"="False"\n'  # never the machine's router
    for kv in "$@"; do printf '"%s"="%s"\n' "${kv%%=*}" "${kv#*=}"; done
  } >"$dir/velmora/registry.reg"
}

# Waits until the program (pid) maps a window matching size WxH; prints ms.
wait_window() {
  local pid=$1 size=$2 start=$3
  for _ in $(seq 1000); do
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      if xdotool getwindowgeometry "$w" 2>/dev/null | grep -q "Geometry: $size\$"; then
        echo $(($(now_ms) - start)); return 0
      fi
    done
    sleep 0.01
  done
  echo "timeout"; return 1
}

tray_window() {
  local pid=$1
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    if xdotool getwindowgeometry "$w" 2>/dev/null | grep -qE "Geometry: (1[0-9]|2[0-9]|3[0-2])x"; then echo "$w"; return; fi
  done
}

echo "== 1. start to overlay (5 runs, normal run, loopback target)"
for i in 1 2 3 4 5; do
  dir="$work/start$i"
  config "$dir" "Not First Run=True" "IP=127.0.0.1"
  t0=$(now_ms)
  XDG_CONFIG_HOME="$dir" "$velmora" >"$dir/log" 2>&1 &
  pid=$!
  tray=$(wait_window "$pid" "22x22" "$t0" || true)
  overlay=$(wait_window "$pid" "122x48" "$t0" || true)
  echo "run $i: tray icon after ${tray} ms, overlay after ${overlay} ms"
  kill "$pid"; wait "$pid" 2>/dev/null || true
done

echo "== 2. resident memory (loopback, one echo a second)"
dir="$work/rss"
config "$dir" "Not First Run=True" "IP=127.0.0.1" "Sec=1"
XDG_CONFIG_HOME="$dir" "$velmora" >"$dir/log" 2>&1 &
pid=$!
pids+=($pid)
sleep 2
rss_start=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
sleep 60
rss_minute=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
echo "VmRSS at 2 s: ${rss_start} kB; after 62 s: ${rss_minute} kB; growth $((rss_minute - rss_start)) kB"
kill "$pid"; wait "$pid" 2>/dev/null || true

echo "== 3. CPU while idle between pings (5 s period, 30 s window)"
dir="$work/cpu"
config "$dir" "Not First Run=True" "IP=127.0.0.1" "Sec=5"
XDG_CONFIG_HOME="$dir" "$velmora" >"$dir/log" 2>&1 &
pid=$!
pids+=($pid)
sleep 3
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
c0=$(ticks "$pid"); t0=$(now_ms)
sleep 30
c1=$(ticks "$pid"); t1=$(now_ms)
awk -v c=$((c1 - c0)) -v hz="$hz" -v ms=$((t1 - t0)) \
  'BEGIN { printf "CPU: %.1f ms over %.1f s = %.3f %%\n", c * 1000 / hz, ms / 1000, c * 100000 / hz / ms }'
kill "$pid"; wait "$pid" 2>/dev/null || true

echo "== 4. tray menu latency while an echo waits 2500 ms"
if [ "$(id -u)" != 0 ] || ! ip netns add velmora-measure-far 2>/dev/null; then
  echo "skipped: needs root for a private network namespace"
  exit 0
fi
netns_made=1
ip netns add velmora-measure-near
ip link add vm-near type veth peer name vm-far
ip link set vm-near netns velmora-measure-near
ip link set vm-far netns velmora-measure-far
ip -n velmora-measure-near addr add 10.231.0.1/24 dev vm-near
ip -n velmora-measure-far addr add 10.231.0.2/24 dev vm-far
ip -n velmora-measure-near link set vm-near up
ip -n velmora-measure-far link set vm-far up
ip -n velmora-measure-near link set lo up
# The far host is there (ARP answers) but never answers an echo.
ip netns exec velmora-measure-far sysctl -qw net.ipv4.icmp_echo_ignore_all=1

menu_latency() {  # target: prints the menu latencies of 8 right clicks
  local target=$1 dir="$work/menu-$1"
  config "$dir" "Not First Run=True" "IP=$target" "Sec=3" "Timeout=2500"
  XDG_CONFIG_HOME="$dir" ip netns exec velmora-measure-near "$velmora" >"$dir/log" 2>&1 &
  local pid=$!
  sleep 4.3  # the first echo is under way
  local tray; tray=$(tray_window "$pid")
  local geo; geo=$(xdotool getwindowgeometry --shell "$tray")
  local x y; x=$(echo "$geo" | awk -F= '/^X=/ {print $2}'); y=$(echo "$geo" | awk -F= '/^Y=/ {print $2}')
  xdotool mousemove $((x + 11)) $((y + 11))
  local out=""
  for i in 1 2 3 4 5 6 7 8; do
    local before; before=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)
    local t0; t0=$(now_ms)
    xdotool click 3
    local n=0
    while [ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)" -le "$before" ] && [ $n -lt 500 ]; do
      sleep 0.005; n=$((n + 1))
    done
    out="$out $(($(now_ms) - t0))"
    xdotool key Escape
    sleep 0.37
  done
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$out"
}
echo "loopback (reference), ms:   $(menu_latency 10.231.0.1)"
echo "silent host (timeouts), ms: $(menu_latency 10.231.0.2)"
