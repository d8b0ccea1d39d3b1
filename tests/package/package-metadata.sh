#!/usr/bin/env bash
# The desktop entry and the AppStream entry as their validators see them
# (no network: the screenshot's address is not fetched). A hint from
# desktop-file-validate counts too: it names a real fault, such as two main
# categories showing the program twice in a menu.
#
#   package-metadata.sh DESKTOP_FILE METAINFO_FILE VERSION
set -uo pipefail
desktop=$1 metainfo=$2 version=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

output=$(desktop-file-validate "$desktop" 2>&1)
status=$?
[ "$status" -eq 0 ] && [ -z "$output" ] || fail "desktop-file-validate $desktop (status $status): $output"

output=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)
status=$?
echo "$output"
[ "$status" -eq 0 ] || fail "appstreamcli validate --no-net $metainfo (status $status)"
# Pedantic remarks do not fail appstreamcli; they fail us.
echo "$output" | grep -q '^[EWIP]: ' && fail "appstreamcli has remarks on $metainfo"

grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"/>" "$metainfo" ||
  fail "$metainfo has no release $version with a date"
grep -q '<screenshot type="default">' "$metainfo" || fail "$metainfo has no default screenshot"
grep -q '<launchable type="desktop-id">'"$(basename "$desktop")"'</launchable>' "$metainfo" ||
  fail "$metainfo does not launch $(basename "$desktop")"

echo "$failures failures"
[ "$failures" -eq 0 ]
