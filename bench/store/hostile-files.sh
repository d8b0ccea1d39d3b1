#!/usr/bin/env bash
# Time and peak memory of velmora-reg on hostile settings files, for two
# builds in the same run: a reference (e.g. the main branch's build) and a
# candidate. Each file is generated here, then for each build:
#   query KEY /v IP            (read: open, query, close)
#   add KEY /v Sec /d 5 /f     (write: on a fresh copy of the file)
# and /usr/bin/time -v gives elapsed time and maximum resident size; the size
# of the file after the add shows what a rewrite made of it. A command is
# stopped after LIMIT seconds (default 300).
#
#   bench/store/hostile-files.sh REFERENCE/velmora-reg CANDIDATE/velmora-reg [LIMIT]
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib/confine.sh"
confine_run "$(realpath "$0")" "$@"
reference="$1"
candidate="$2"
limit="${3:-300}"
work=$(mktemp -d /tmp/velmora-hostile-XXXXXX)
trap 'rm -rf "$work"' EXIT
key='HKCU\SOFTWARE\Kestrune\Velmora'
header='Windows Registry Editor Version 5.00'
good="[HKEY_CURRENT_USER\\SOFTWARE\\Kestrune\\Velmora]"

deep() {  # LEVELS: one key that many levels deep
  { printf '%s\n\n%s\n"IP"="8.8.8.8"\n\n[HKEY_CURRENT_USER' "$header" "$good"
    awk -v n="$1" 'BEGIN { s = "\\a"; r = ""; while (n > 0) { if (n % 2) r = r s; s = s s; n = int(n / 2) } printf "%s", r }'
    printf ']\n"x"="y"\n\n'; }
}
wide() {  # COUNT: that many sibling keys with a value each
  { printf '%s\n\n%s\n"IP"="8.8.8.8"\n\n' "$header" "$good"
    awk -v n="$1" 'BEGIN { for (i = 0; i < n; ++i) printf "[HKEY_CURRENT_USER\\Wide\\Key%d]\n\"v\"=\"x\"\n\n", i }'; }
}
longname() {  # LENGTH: one key name that long
  { printf '%s\n\n%s\n"IP"="8.8.8.8"\n\n[HKEY_CURRENT_USER\\' "$header" "$good"
    awk -v n="$1" 'BEGIN { s = "n"; r = ""; while (n > 0) { if (n % 2) r = r s; s = s s; n = int(n / 2) } printf "%s", r }'
    printf ']\n"x"="y"\n\n'; }
}

deep 1000000 >"$work/deep-1000000.reg"
deep 30000 >"$work/deep-30000.reg"
wide 20000 >"$work/wide-20000.reg"
longname 1000000 >"$work/longname-1000000.reg"
wide 200000 >"$work/wide-200000-9MB.reg"

run() {  # BUILD-NAME BINARY FILE COMMAND...
  local name="$1" bin="$2" file="$3"
  shift 3
  local home="$work/home-$name"
  rm -rf "$home"
  mkdir -p "$home/velmora"
  cp "$file" "$home/velmora/registry.reg"
  local status=0
  XDG_CONFIG_HOME="$home" /usr/bin/time -v -o "$work/time" timeout "$limit" "$bin" "$@" \
    </dev/null >/dev/null 2>"$work/err" || status=$?
  local elapsed rss after
  elapsed=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
  after=$(stat -c %s "$home/velmora/registry.reg")
  case "$status" in
    124) status="124 (stopped after ${limit}s)" ;;
    134 | 139) status="$status (crashed)" ;;
  esac
  printf '%-22s %-9s %-5s exit %-26s %10s  %9s KB max RSS  file after: %s bytes\n' \
    "$(basename "$file" .reg)" "$name" "$1" "$status" "$elapsed" "$rss" "$after"
  rm -rf "$home"
}

printf 'reference: %s\ncandidate: %s\n\n' "$reference" "$candidate"
for file in "$work"/*.reg; do
  printf '%s: %s bytes\n' "$(basename "$file")" "$(stat -c %s "$file")"
done
echo
for file in "$work"/*.reg; do
  for build in reference candidate; do
    bin="$reference"
    [ "$build" = candidate ] && bin="$candidate"
    run "$build" "$bin" "$file" query "$key" /v IP
    run "$build" "$bin" "$file" add "$key" /v Sec /d 5 /f
  done
done
