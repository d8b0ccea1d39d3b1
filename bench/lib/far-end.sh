# A far end for the probing benchmarks: COUNT addresses on the far side of a
# veth pair, in a network namespace of the run's own, so every probe stays on
# this machine. Source it from a confined benchmark (root).
#
#   far_end_up NAME LINK PREFIX COUNT
#       makes namespace NAME and the veth LINK (this side PREFIX.0.1/16),
#       puts PREFIX.1.2, PREFIX.1.3, … (COUNT of them) on the far side, and
#       lists them in the array far_targets
#   far_end_down NAME LINK
#       removes both again (from the benchmark's exit trap)

far_end_up() {
  local name=$1 link=$2 prefix=$3 count=$4 i address
  ip link set lo up 2>/dev/null || true
  # Ping sockets for every group, so each prober sends as fast as it likes.
  sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
  ip netns add "$name"
  ip link add "$link" type veth peer name eth0 netns "$name"
  ip addr add "$prefix.0.1/16" dev "$link"
  ip link set "$link" up
  ip -n "$name" link set eth0 up
  ip -n "$name" link set lo up
  far_targets=()
  for i in $(seq 1 "$count"); do
    address="$prefix.$((i / 250 + 1)).$((i % 250 + 1))"
    ip -n "$name" addr add "$address/16" dev eth0
    far_targets+=("$address")
  done
  # Neither side limits its ICMP answers for the run.
  ip netns exec "$name" sysctl -q -w net.ipv4.icmp_ratelimit=0
  sysctl -q -w net.ipv4.icmp_ratelimit=0
}

far_end_down() {
  ip netns del "$1" 2>/dev/null || true
  ip link del "$2" 2>/dev/null || true
}
