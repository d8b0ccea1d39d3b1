#!/usr/bin/env bash
# velmora-agent as a program: its exits for help and for a faulty config,
# a SIGHUP that changes the target list (and one that is refused), SIGTERM,
# and, as root, a run as nobody in a namespace whose ping sockets are
# closed, which still measures (by TCP connect).
#
#   agent-program-test.sh AGENT
set -uo pipefail
agent=$1
work=$(mktemp -d /tmp/velmora-agent-test-XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

scrape() {
  bash -c "exec 3<>/dev/tcp/127.0.0.1/$1 && printf 'GET /metrics HTTP/1.0\r\n\r\n' >&3 && cat <&3" 2>/dev/null
}
# Waits (a hang guard, not a timing) until a scrape holds the text.
wait_for() {
  local port=$1 text=$2
  for _ in $(seq 1 100); do
    scrape "$port" | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  return 1
}
free_port() { echo $((30000 + RANDOM % 20000)); }

"$agent" --help | grep -q '^Usage: velmora-agent' || fail "--help"
"$agent" --version | grep -q '^velmora-agent (Velmora) ' || fail "--version"

printf '[agent]\nperiod = 1s\ncolour = red\n' >"$work/bad.conf"
"$agent" --config "$work/bad.conf" 2>"$work/err"
[ $? = 2 ] || fail "a faulty config exits 2"
grep -qF "$work/bad.conf:3: unknown key \"colour\" in [agent]" "$work/err" || fail "the faulty line is named: $(cat "$work/err")"

# SIGHUP: a new list is taken, a faulty one refused with the old one kept.
port=$(free_port)
printf '[agent]\nlisten = 127.0.0.1:%s\nperiod = 100ms\nmethod = tcp:9\n[target]\nhost = 127.0.0.1\n' "$port" >"$work/agent.conf"
"$agent" --config "$work/agent.conf" 2>"$work/run.log" &
pid=$!
wait_for "$port" 'velmora_probes_total{target="127.0.0.1"' || fail "the first target is probed"
printf '[agent]\nlisten = 127.0.0.1:%s\nperiod = 100ms\nmethod = tcp:9\n[target]\nhost = 127.0.0.2\nlabel = second\n' "$port" >"$work/agent.conf"
kill -HUP $pid
wait_for "$port" 'velmora_probes_total{target="127.0.0.2",label="second"' || fail "the changed list is taken on SIGHUP"
printf '[agent]\nperiod = 1\n' >"$work/agent.conf"
kill -HUP $pid
for _ in $(seq 1 50); do grep -q 'configuration not reloaded' "$work/run.log" && break; sleep 0.1; done
grep -qF "$work/agent.conf:2: \"period\" cannot be \"1\"" "$work/run.log" || fail "a faulty reload is reported: $(cat "$work/run.log")"
kill -0 $pid 2>/dev/null || fail "a faulty reload keeps the agent running"
wait_for "$port" 'velmora_probes_total{target="127.0.0.2"' || fail "the running list is kept"
kill -TERM $pid
for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "SIGTERM ends the agent"
wait $pid
[ $? = 0 ] || fail "SIGTERM is a clean exit"

# As nobody where ping sockets are closed: "auto" times TCP connects (a
# refused one is a reply) and says so in the method.
if [ "$(id -u)" = 0 ]; then
  port=$(free_port)
  chmod 755 "$work"
  unshare -n bash -c "
    ip link set lo up
    sysctl -q -w net.ipv4.ping_group_range='1 0'
    setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all \
      '$agent' --listen 127.0.0.1:$port --period 100ms 127.0.0.1 >/dev/null 2>&1 &
    trap \"kill \$! 2>/dev/null\" EXIT
    for _ in \$(seq 1 100); do
      out=\$(bash -c 'exec 3<>/dev/tcp/127.0.0.1/$port && printf \"GET /metrics HTTP/1.0\r\n\r\n\" >&3 && cat <&3' 2>/dev/null)
      grep -qE 'velmora_probes_total\\{target=\"127.0.0.1\",address=\"127.0.0.1\",result=\"success\"\\} [1-9]' <<<\"\$out\" &&
        grep -q 'method=\"tcp:443\"' <<<\"\$out\" && exit 0
      sleep 0.1
    done
    echo \"\$out\"
    exit 1
  " || fail "as nobody without ping sockets the agent measures by TCP connect"
fi
exit $status
