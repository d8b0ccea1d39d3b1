#!/usr/bin/env bash
# Measures the history window in the running program, on a private X display
# with a tray host, over thirty days of probes at one a second (2.6 million,
# made by bench_history_window, which also reports its in-process opening
# times): resident memory of the program before the window was ever opened
# (the reference, same process), with it open on the thirty days, and after
# closing it; and how long the window takes from the menu's Return to being
# mapped; and after a second opening and closing. Usage: bench/app/measure-history-window.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/confine.sh
confine_run "$PWD/bench/app/measure-history-window.sh" "$@"
build="${1:-build}"
velmora="$PWD/$build/bin/velmora"
generator="$PWD/$build/bench/history/bench_history_window"
[ -x "$velmora" ] && [ -x "$generator" ] || { echo "build velmora and bench_history_window first"; exit 1; }

work=$(mktemp -d /tmp/velmora-measure-history-XXXXXX)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "generating thirty days of probes (and timing the window in-process)..."
mkdir -p "$work/generated" "$work/data/velmora" "$work/config/velmora"
VELMORA_BENCH_HISTORY_DIR="$work/generated" QT_QPA_PLATFORM=offscreen \
  "$generator" --benchmark_filter='BM_OpenWindowOn' 2>/dev/null | grep BM_ || true
mv "$work/generated/30-days.sqlite3" "$work/data/velmora/history.sqlite3"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
export DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/velmora-measure"
trayer --edge top --align right --widthtype request --height 24 --SetDockType true >"$work/trayer.log" 2>&1 &
pids+=($!)
sleep 1

printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestrune\\Velmora]\n"Not First Run"="True"\n"IP"="127.0.0.1"\n"Sec"="1"\n"Probe Gateway"="False"\n' \
  >"$work/config/velmora/registry.reg"
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" "$velmora" >"$work/velmora.log" 2>&1 &
app=$!
pids+=($app)

rss() {
  awk '/^VmRSS:/ { total = $2 } /^RssAnon:/ { anon = $2 } /^RssFile:/ { file = $2 }
       END { printf "%s kB (anonymous %s kB, file-backed %s kB)", total, anon, file }' "/proc/$app/status"
}
window_named() {
  for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return 0; }
  done
  return 1
}
icon() {
  for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    xdotool getwindowgeometry "$w" 2>/dev/null | grep -q "Geometry: 22x22" && { echo "$w"; return 0; }
  done
  return 1
}

for _ in $(seq 100); do icon >/dev/null && break; sleep 0.1; done
tray=$(icon)
sleep 10
before=$(rss)

eval "$(xdotool getwindowgeometry --shell "$tray")"
xdotool mousemove $((X + 11)) $((Y + 11)) click 3
sleep 1
start=$(date +%s%3N)
xdotool key Down Down Return
for _ in $(seq 500); do window_named "History - Velmora" >/dev/null && break; sleep 0.01; done
opened=$(($(date +%s%3N) - start))
history=$(window_named "History - Velmora")
sleep 2
open_hour=$(rss)
xdotool windowfocus "$history" key Down Down Down
sleep 3
open_month=$(rss)
xdotool windowfocus "$history" key Escape
for _ in $(seq 100); do window_named "History - Velmora" >/dev/null || break; sleep 0.1; done
sleep 3
after=$(rss)

# A second opening on thirty days and closing: what stays after the first
# is kept once (fonts, style), not per opening.
xdotool mousemove $((X + 11)) $((Y + 11)) click 3
sleep 1
xdotool key Down Down Return
for _ in $(seq 500); do window_named "History - Velmora" >/dev/null && break; sleep 0.01; done
history=$(window_named "History - Velmora")
sleep 1
xdotool windowfocus "$history" key Down Down Down
sleep 3
xdotool windowfocus "$history" key Escape
for _ in $(seq 100); do window_named "History - Velmora" >/dev/null || break; sleep 0.1; done
sleep 3
again=$(rss)

echo "history window mapped ${opened} ms after the menu's Return (opens on the last hour)"
echo "resident memory before opening (reference): ${before}"
echo "resident memory, window open on the last hour: ${open_hour}"
echo "resident memory, window open on thirty days: ${open_month}"
echo "resident memory after closing it: ${after}"
echo "resident memory after opening and closing it a second time: ${again}"
