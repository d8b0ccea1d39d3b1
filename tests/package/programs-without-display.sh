#!/usr/bin/env bash
# Every program answers --help and --version in a shell without any display
# (as over SSH) and exits 0; velmora itself, started there, says in one line
# that it is a desktop program and which tool works without one, and exits 1
# instead of Qt's abort.
#
#   programs-without-display.sh VERSION PROGRAM...
set -uo pipefail
version=$1
shift
failures=0 checks=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A shell with no display and no Qt platform chosen; HOME and the XDG folders
# are empty ones of our own, so nothing the programs might read is the user's.
run() {
  env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config" \
    XDG_DATA_HOME="$work/data" "$@" >"$work/out" 2>"$work/err" </dev/null
}

for program in "$@"; do
  name=$(basename "$program")
  for option in --help --version; do
    checks=$((checks + 1))
    run "$program" "$option"
    status=$?
    if [ "$status" -ne 0 ]; then
      fail "$name $option exits $status: $(head -c 400 "$work/err")"
      continue
    fi
    [ -s "$work/out" ] || fail "$name $option prints nothing on stdout"
    [ -s "$work/err" ] && fail "$name $option writes to stderr: $(head -c 400 "$work/err")"
  done
  # help2man reads the version from the first line of --version.
  run "$program" --version
  first=$(head -n 1 "$work/out")
  [ "$first" = "$name (Velmora) $version" ] || fail "$name --version says \"$first\", not \"$name (Velmora) $version\""
done

velmora=$1
# No display at all: one line on stderr, nothing on stdout, status 1.
checks=$((checks + 1))
run "$velmora"
status=$?
lines=$(wc -l <"$work/err")
[ "$status" -eq 1 ] || fail "velmora without a display exits $status, not 1: $(head -c 400 "$work/err")"
[ "$lines" -eq 1 ] || fail "velmora without a display prints $lines lines, not one: $(cat "$work/err")"
[ -s "$work/out" ] && fail "velmora without a display prints on stdout: $(cat "$work/out")"
grep -q "desktop program" "$work/err" || fail "velmora without a display does not say it is a desktop program: $(cat "$work/err")"
grep -q "velmora-echo" "$work/err" || fail "velmora without a display names no tool that works without one: $(cat "$work/err")"

# A display that is named but answers nobody (a stale DISPLAY over SSH): Qt
# gives up, and the end is still our line and status 1, not an abort.
checks=$((checks + 1))
display=
for n in $(seq 900 999); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
if [ -n "$display" ]; then
  run env DISPLAY="$display" "$velmora"
  status=$?
  [ "$status" -eq 1 ] || fail "velmora with the dead display $display exits $status, not 1: $(head -c 600 "$work/err")"
  tail -n 1 "$work/err" | grep -q "desktop program" ||
    fail "velmora with the dead display $display does not end with our line: $(cat "$work/err")"
else
  fail "no free X display number from :900 to :999 to try"
fi

echo "$checks checks, $failures failures"
[ "$failures" -eq 0 ]
