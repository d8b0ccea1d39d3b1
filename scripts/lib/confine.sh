# Keeps a run of the tests, the fuzzers or a benchmark on this machine.
#
# As root, confine_run re-runs the calling script inside a fresh network
# namespace whose only interface is loopback: nothing the run starts (the
# program with its design defaults, a tool, a test's slip) has a route off
# the machine, so an echo to a public address fails as unreachable instead of
# leaving. Namespaces the tests build themselves (ip netns, veth) work inside
# it as anywhere; so do the X servers, session buses and Wayland sockets they
# start, which live in it with them. Without root no namespace can be made:
# the run says so and goes on unconfined, and outgoing_packets lets the
# caller notice traffic on the machine's real interfaces afterwards.
#
# Source it, then call `confine_run "$0" "$@"` where the run may no longer
# need the network (after packages are installed). VELMORA_CONFINED is 1
# inside the namespace and 0 for a run that could not be confined.

confine_run() {
  local script=$1; shift
  case "${VELMORA_CONFINED:-}" in 1 | 0) return 0 ;; esac
  if [ "$(id -u)" -ne 0 ]; then
    echo "$(basename "$script"): not root, so this run is not confined to loopback: nothing stops a test from reaching the network" >&2
    export VELMORA_CONFINED=0
    return 0
  fi
  if ! unshare --net true 2>/dev/null; then
    echo "$(basename "$script"): no network namespace can be made here: this run is not confined to loopback" >&2
    export VELMORA_CONFINED=0
    return 0
  fi
  echo "$(basename "$script"): confined to a network namespace with only a loopback interface" >&2
  export VELMORA_CONFINED=1
  exec unshare --net -- bash -c 'ip link set lo up && exec "$@"' confine "$script" "$@"
}

# "interface packets" for every interface but loopback, from the kernel's
# transmit counters of the current network namespace.
outgoing_packets() {
  awk 'NR > 2 { sub(/^ +/, ""); split($0, f, /[: ]+/); if (f[1] != "lo") print f[1], f[11] }' /proc/net/dev
}

# Compares two outgoing_packets snapshots; prints what was sent on each
# interface in between and returns 1 when anything was.
packets_sent_between() {
  local before=$1 after=$2
  awk 'NR == FNR { seen[$1] = $2; next }
       { sent = $2 - ($1 in seen ? seen[$1] : 0); if (sent > 0) { print $1 ": " sent " packets"; any = 1 } }
       END { exit any }' <(printf '%s\n' "$before") <(printf '%s\n' "$after")
}
