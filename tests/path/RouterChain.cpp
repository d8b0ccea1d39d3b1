/*
 * Builds seven network namespaces (a client, four routers, a target and a spare second router)
 * joined into one chain, and gives the path tests ways to change that chain while it runs. build
 * names each namespace, then runs a list of ip and sysctl commands through run, and gives up at
 * the first one that fails. Link 2 is a pair of TUN devices that only the delay-link program
 * connects, so that program's process is the wire, and delayLink restarts it with a new delay. The
 * other helpers change one node through inNode. The destructor stops the wire and deletes the
 * namespaces that were made.
 */
#include "RouterChain.h"

#include "PrivateNetwork.h"

#include <unistd.h>


namespace path_test {
namespace {

using net_test::runProgram;

// Every namespace name starts with this, so removeOrphanedNamespaces can clear ones left behind by
// an earlier run.
const std::string kPrefix = "vlm-path-";

// Link number is the third octet and end 1 or 2 the left or right side; end 0 gives the network
// for routes, e.g. v4(3, 0) is 10.78.3.0.
std::string v4(int link, int end) { return "10.78." + std::to_string(link) + "." + std::to_string(end); }
// Written as the kernel prints them (fd78::2, not fd78:0::2), so they
// compare with answers as text.
std::string v6(int link, int end) {
  return (link == 0 ? std::string("fd78::") : "fd78:" + std::to_string(link) + "::") + std::to_string(end);
}

}  // namespace

std::string pathToolPath() { return std::string(VELMORA_BINARY_DIR) + "/bin/velmora-path"; }
std::string delayLinkPath() { return std::string(VELMORA_BINARY_DIR) + "/tests/path/velmora-delay-link"; }

std::string RouterChain::hopAddress(int hop, bool inet6) { return inet6 ? v6(hop - 1, 2) : v4(hop - 1, 2); }

// On success whyNot is left alone; on failure it holds the command line and its stderr.
bool RouterChain::run(const std::vector<std::string>& argv, std::string& whyNot) const {
  const net_test::RunResult result = runProgram(argv, 10000);
  if (result.exitCode == 0) return true;
  whyNot.clear();
  for (const auto& a : argv) whyNot += a + " ";
  whyNot += "failed: " + result.err;
  return false;
}

// argv is taken by value, so putting the namespace prefix on it does not change the caller's
// vector.
bool RouterChain::inNode(int index, std::vector<std::string> argv, std::string& error) const {
  argv.insert(argv.begin(), {"ip", "netns", "exec", node(index)});
  return run(argv, error);
}

std::unique_ptr<RouterChain> RouterChain::build(std::string& whyNot) {
  if (::geteuid() != 0) {
    whyNot = "network namespaces need root";
    return nullptr;
  }
  if (::access("/dev/net/tun", R_OK | W_OK) != 0) {
    whyNot = "no /dev/net/tun for the delaying link";
    return nullptr;
  }
  net_test::removeOrphanedNamespaces(kPrefix);
  auto chain = std::make_unique<RouterChain>(Key{});
  const std::string stem = kPrefix + std::to_string(::getpid()) + "-";
  // The order fixes the indexes used everywhere: 0 client, 1 to 4 the routers, 5 target, 6 spare.
  // created_ lets the destructor delete only the namespaces made, even when build returns early
  // and drops the chain.
  for (const char* name : {"client", "r1", "r2", "r3", "r4", "target", "r2b"}) {
    chain->names_.push_back(stem + name);
    if (!chain->run({"ip", "netns", "add", chain->names_.back()}, whyNot)) return nullptr;
    ++chain->created_;
  }
  const auto& n = chain->names_;
  std::vector<std::vector<std::string>> steps;
  for (const auto& name : n) {
    // Before any link exists, so every interface starts without DAD.
    steps.push_back({"ip", "netns", "exec", name, "sysctl", "-qw", "net.ipv6.conf.default.accept_dad=0"});
    steps.push_back({"ip", "-n", name, "link", "set", "lo", "up"});
    steps.push_back({"ip", "netns", "exec", name, "sysctl", "-qw", "net.ipv4.ip_forward=1"});
    steps.push_back({"ip", "netns", "exec", name, "sysctl", "-qw", "net.ipv6.conf.all.forwarding=1"});
    // With no ICMP rate limit, every probe gets its Time Exceeded; limitIcmpAnswers sets a limit
    // again for one node.
    steps.push_back({"ip", "netns", "exec", name, "sysctl", "-qw", "net.ipv4.icmp_ratelimit=0"});
    steps.push_back({"ip", "netns", "exec", name, "sysctl", "-qw", "net.ipv6.icmp.ratelimit=0"});
  }
  // Links: {left node, right node, link number}; link 2 is the TUN pair.
  struct Link {
    int left, right, number;
  };
  // Links 0 to 4 chain nodes 0 to 5; links 10 and 11 go from r1 to the spare and from the spare to
  // r3, the detour swapSecondRouter uses.
  const Link links[] = {{0, 1, 0}, {1, 2, 1}, {2, 3, 2}, {3, 4, 3}, {4, 5, 4}, {1, 6, 10}, {6, 3, 11}};
  for (const Link& l : links) {
    const std::string a = "l" + std::to_string(l.number) + "a";
    const std::string b = "l" + std::to_string(l.number) + "b";
    // Two separate TUN devices, one in r2 and one in r3, with nothing joining them in the kernel:
    // packets cross only while the delay-link program runs, which is why build ends by starting
    // it.
    if (l.number == 2) {
      steps.push_back({"ip", "-n", n[l.left], "tuntap", "add", "dev", a, "mode", "tun"});
      steps.push_back({"ip", "-n", n[l.right], "tuntap", "add", "dev", b, "mode", "tun"});
    } else {
      steps.push_back({"ip", "-n", n[l.left], "link", "add", a, "type", "veth", "peer", "name", b, "netns",
                       n[l.right]});
    }
    steps.push_back({"ip", "-n", n[l.left], "addr", "add", v4(l.number, 1) + "/24", "dev", a});
    steps.push_back({"ip", "-n", n[l.right], "addr", "add", v4(l.number, 2) + "/24", "dev", b});
    steps.push_back({"ip", "-n", n[l.left], "-6", "addr", "add", v6(l.number, 1) + "/64", "dev", a, "nodad"});
    steps.push_back({"ip", "-n", n[l.right], "-6", "addr", "add", v6(l.number, 2) + "/64", "dev", b, "nodad"});
    steps.push_back({"ip", "-n", n[l.left], "link", "set", a, "up"});
    steps.push_back({"ip", "-n", n[l.right], "link", "set", b, "up"});
  }
  // Towards the target: each node's default is its right neighbour. Back:
  // every link left of a node's own is reached through its left neighbour.
  for (int node = 0; node <= 5; ++node) {
    if (node < 5) {
      steps.push_back({"ip", "-n", n[node], "route", "add", "default", "via", v4(node, 2)});
      steps.push_back({"ip", "-n", n[node], "-6", "route", "add", "default", "via", v6(node, 2)});
    }
    for (int link = 0; link + 1 < node; ++link) {
      steps.push_back({"ip", "-n", n[node], "route", "add", v4(link, 0) + "/24", "via", v4(node - 1, 1)});
      steps.push_back({"ip", "-n", n[node], "-6", "route", "add", v6(link, 0) + "/64", "via", v6(node - 1, 1)});
    }
  }
  // The spare gets IPv4 routes only: a default towards r3 and the client's link back through r1.
  steps.push_back({"ip", "-n", n[6], "route", "add", "default", "via", v4(11, 2)});
  steps.push_back({"ip", "-n", n[6], "route", "add", v4(0, 0) + "/24", "via", v4(10, 1)});
  // The widest group range lets any user in the client open ping sockets; allowPingSockets turns
  // this off and on.
  steps.push_back({"ip", "netns", "exec", n[0], "sysctl", "-qw", "net.ipv4.ping_group_range=0 2147483647"});
  for (const auto& step : steps)
    if (!chain->run(step, whyNot)) return nullptr;
  if (!chain->delayLink(0, whyNot)) return nullptr;
  return chain;
}

RouterChain::~RouterChain() {
  wire_.stop();
  for (int i = 0; i < created_; ++i) runProgram({"ip", "netns", "del", names_[static_cast<std::size_t>(i)]});
}

bool RouterChain::delayLink(int delayMs, std::string& error) {
  wire_.stop();
  wire_ = net_test::BackgroundProgram::start(
      {delayLinkPath(), "--delay-ms", std::to_string(delayMs), node(2), "l2a", node(3), "l2b"}, "ready", error);
  return wire_.running();
}

// The value is the interval in milliseconds; 0 removes the limit. It is IPv4 only.
bool RouterChain::limitIcmpAnswers(int index, int intervalMs, std::string& error) const {
  return inNode(index, {"sysctl", "-qw", "net.ipv4.icmp_ratelimit=" + std::to_string(intervalMs)}, error);
}

// Drops the given share of forwarded packets from the client, e.g. 30 drops random draws 0 to 29
// of 100. The caller must delete table lossy.
bool RouterChain::dropForwardedFromClient(int index, int percent, std::string& error) const {
  return inNode(index, {"nft", "add table ip lossy; add chain ip lossy passing { type filter hook forward priority 0; }; "
                               "add rule ip lossy passing ip saddr 10.78.0.1 counter numgen random mod 100 < " +
                               std::to_string(percent) + " counter drop"},
                error);
}

// If the first route change fails, the second is not run; false puts both routes back through r2.
bool RouterChain::swapSecondRouter(bool toSpare, std::string& error) const {
  return inNode(1, {"ip", "route", "replace", "default", "via", toSpare ? v4(10, 2) : v4(1, 2)}, error) &&
         inNode(3, {"ip", "route", "replace", v4(0, 0) + "/24", "via", toSpare ? v4(11, 1) : v4(2, 1)}, error);
}

// The range "1 0" is empty, so no group may open ping sockets.
bool RouterChain::allowPingSockets(bool allowed, std::string& error) const {
  return inNode(0, {"sysctl", "-qw", allowed ? "net.ipv4.ping_group_range=0 2147483647" : "net.ipv4.ping_group_range=1 0"},
                error);
}

}  // namespace path_test
