#!/usr/bin/env bash
# The agent's unit as systemd reads it: `systemd-analyze verify` finds
# nothing to say (with the built agent standing in for /usr/bin's and its
# manual page on the MANPATH), and `systemd-analyze security` rates its
# exposure low. Fails when someone loosens the unit.
#
#   systemd-unit-test.sh UNIT AGENT MANPAGE
set -euo pipefail
unit=$1
agent=$2
manpage=$3
work=$(mktemp -d /tmp/velmora-unit-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/man/man1"
cp "$manpage" "$work/man/man1/"
sed "s#^ExecStart=/usr/bin/velmora-agent#ExecStart=$agent#" "$unit" >"$work/velmora-agent.service"

if ! out=$(MANPATH="$work/man" systemd-analyze verify "$work/velmora-agent.service" 2>&1) || [ -n "$out" ]; then
  echo "FAIL: systemd-analyze verify: $out"
  exit 1
fi
report=$(systemd-analyze security --offline=true --no-pager "$work/velmora-agent.service" 2>&1)
score=$(sed -n 's/.*Overall exposure level for velmora-agent.service: \([0-9.]*\).*/\1/p' <<<"$report")
echo "exposure: $score"
if [ -z "$score" ] || ! awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }'; then
  echo "$report"
  echo "FAIL: exposure ${score:-unknown}, more than 2.0"
  exit 1
fi
