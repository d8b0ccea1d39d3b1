#!/usr/bin/env bash
# Two agents in two network namespaces, each probing the host across its
# own veth link, one link dropping a share of the echo replies; one real
# Prometheus scrapes both. Checks what Prometheus stored: each target's
# series from each agent, and the loss ratio each link should show; then
# promtool on a scrape and on the example configuration.
#
#   fleet-test.sh AGENT PROMETHEUS_EXAMPLE_CONFIG
set -euo pipefail
agent=$1
example=$2
if [ "$(id -u)" != 0 ]; then
  echo "fleet-test: network namespaces need root; not run"
  exit 77
fi

tag=$$
work=$(mktemp -d /tmp/velmora-fleet-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for side in a b; do ip netns del "vfleet-$side-$tag" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Host side 10.231.N.1, agent side 10.231.N.2, one /30 per agent.
net=1
for side in a b; do
  ns="vfleet-$side-$tag"
  ip netns add "$ns"
  ip link add "vf$side$tag" type veth peer name eth0 netns "$ns"
  ip addr add "10.231.$net.1/30" dev "vf$side$tag"
  ip link set "vf$side$tag" up
  ip -n "$ns" addr add "10.231.$net.2/30" dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$ns" link set lo up
  ip netns exec "$ns" sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
  net=$((net + 1))
done
# Agent b's link loses three in ten echo replies on their way in.
ip netns exec "vfleet-b-$tag" nft -f - <<'NFT'
table inet loss {
  chain input {
    type filter hook input priority 0;
    icmp type echo-reply numgen random mod 10 < 3 drop
  }
}
NFT

ip netns exec "vfleet-a-$tag" "$agent" --listen 10.231.1.2:9374 --period 100ms 10.231.1.1 >"$work/a.log" 2>&1 &
pids+=($!)
ip netns exec "vfleet-b-$tag" "$agent" --listen 10.231.2.2:9374 --period 100ms 10.231.2.1 >"$work/b.log" 2>&1 &
pids+=($!)

port=$((20000 + tag % 20000))
cat >"$work/prometheus.yml" <<YML
global:
  scrape_interval: 1s
  evaluation_interval: 1s
scrape_configs:
  - job_name: velmora
    static_configs:
      - targets: ['10.231.1.2:9374', '10.231.2.2:9374']
YML
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/data" \
  --web.listen-address="127.0.0.1:$port" >"$work/prometheus.log" 2>&1 &
pids+=($!)
server="http://127.0.0.1:$port"

query() { promtool query instant "$server" "$1" 2>/dev/null || true; }

# Enough probes for the loss share to show (about 80 per agent), and every
# agent scraped at least twice after that.
sleep 8
for _ in $(seq 1 60); do
  scrapes=$(query 'count(count_over_time(up{job="velmora"}[1m]) >= 2)')
  [[ "$scrapes" == *"=> 2 @"* ]] && break
  sleep 1
done
echo "$scrapes"

status=0
series=$(query 'velmora_probes_total{result="success"}')
echo "$series"
for pair in "10.231.1.2:9374 10.231.1.1" "10.231.2.2:9374 10.231.2.1"; do
  set -- $pair
  if [[ "$series" != *"instance=\"$1\""*"target=\"$2\""* && "$series" != *"target=\"$2\""*"instance=\"$1\""* ]]; then
    echo "FAIL: no series of target $2 from the agent at $1"
    status=1
  fi
done

loss=$(query 'sum by (instance) (velmora_probes_total{result!="success"}) / sum by (instance) (velmora_probes_total)')
echo "$loss"
share() { sed -n "s/.*instance=\"$1\".* => \([0-9.e+-]*\) @.*/\1/p" <<<"$loss"; }
a=$(share 10.231.1.2:9374)
b=$(share 10.231.2.2:9374)
# a: nothing dropped; b: three in ten, within what chance allows over ~80.
if ! awk -v a="$a" -v b="$b" 'BEGIN { exit !(a != "" && b != "" && a + 0 == 0 && b > 0.12 && b < 0.5) }'; then
  echo "FAIL: loss ratios a=$a b=$b (expected 0, and about 0.3)"
  status=1
fi

ip netns exec "vfleet-a-$tag" bash -c 'exec 3<>/dev/tcp/10.231.1.2/9374; printf "GET /metrics HTTP/1.0\r\n\r\n" >&3; cat <&3' \
  | sed '1,/^\r$/d' >"$work/scrape.txt"
if ! promtool check metrics <"$work/scrape.txt"; then
  echo "FAIL: promtool check metrics"
  status=1
fi
if ! promtool check config "$example" >/dev/null; then
  echo "FAIL: promtool check config $example"
  status=1
fi
[ $status = 0 ] || { echo "--- agent a"; cat "$work/a.log"; echo "--- agent b"; cat "$work/b.log"; tail -20 "$work/prometheus.log"; }
exit $status
