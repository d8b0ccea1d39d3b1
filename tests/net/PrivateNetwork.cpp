/*
 * Builds three network namespaces for the tests with the ip tool and tears them down again. Each
 * namespace is named from a fixed prefix plus this process's pid, which lets a later run find and
 * delete those left by a run that died. build first clears such orphans, creates the namespaces
 * while counting them in created_, and then applies the link, address, route and sysctl steps in
 * order; the destructor deletes exactly the counted namespaces. run turns a failed command into a
 * readable reason. Inside moves the calling thread into a namespace for its own lifetime.
 */
#include "PrivateNetwork.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace net_test {
namespace {

// Shared by build, to name namespaces, and by the orphan clean-up, to find them.
const std::string kPrefix = "vlm-echo-";

}  // namespace

void removeOrphanedNamespaces(const std::string& prefix) {
  DIR* dir = ::opendir("/run/netns");
  if (!dir) return;
  std::vector<std::string> orphans;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind(prefix, 0) != 0) continue;
    // The owner's pid follows the prefix (and a dash, where more follows).
    const pid_t owner = static_cast<pid_t>(std::atol(name.c_str() + prefix.size()));
    // kill with signal 0 sends nothing and only checks the pid. ESRCH means no such process, while
    // EPERM means it is alive, so that name is kept.
    if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH) orphans.push_back(name);
  }
  ::closedir(dir);
  // Deletion waits until the directory is closed, so /run/netns does not change while it is being
  // read.
  for (const auto& name : orphans) runProgram({"ip", "netns", "del", name});
}

std::string echoToolPath() { return std::string(VELMORA_BINARY_DIR) + "/bin/velmora-echo"; }
std::string responderPath() { return std::string(VELMORA_BINARY_DIR) + "/tests/net/velmora-delay-responder"; }

std::string helperPath() { return std::string(VELMORA_BINARY_DIR) + "/libexec/velmora/velmora-icmp-helper"; }

// "0 2147483647" admits every group. "1 0" has its minimum above its maximum, so it admits none.
bool PrivateNetwork::allowPingSockets(bool allowed, std::string& error) const {
  return run({"ip", "netns", "exec", client_, "sysctl", "-qw",
              allowed ? "net.ipv4.ping_group_range=0 2147483647" : "net.ipv4.ping_group_range=1 0"},
             error);
}

// On failure whyNot becomes the command line followed by stderr, for example "ip netns add x
// failed: <stderr>".
bool PrivateNetwork::run(const std::vector<std::string>& argv, std::string& whyNot) const {
  const RunResult result = runProgram(argv, 10000);
  if (result.exitCode == 0) return true;
  whyNot.clear();
  for (const auto& a : argv) whyNot += a + " ";
  whyNot += "failed: " + result.err;
  return false;
}

std::unique_ptr<PrivateNetwork> PrivateNetwork::build(std::string& whyNot) {
  if (::geteuid() != 0) {
    whyNot = "network namespaces need root";
    return nullptr;
  }
  removeOrphanedNamespaces(kPrefix);
  auto net = std::make_unique<PrivateNetwork>(Key{});
  // With pid 4321 the stem is "vlm-echo-4321-", which gives "vlm-echo-4321-client" and so on.
  const std::string stem = kPrefix + std::to_string(::getpid()) + "-";
  net->client_ = stem + "client";
  net->router_ = stem + "router";
  net->far_ = stem + "far";
  for (const std::string* name : {&net->client_, &net->router_, &net->far_}) {
    if (!net->run({"ip", "netns", "add", *name}, whyNot)) return nullptr;
    // Counted only after a successful add. On an early return the unique_ptr's destructor then
    // deletes just the namespaces that exist.
    ++net->created_;
  }
  const std::string& c = net->client_;
  const std::string& r = net->router_;
  const std::string& f = net->far_;
  const std::vector<std::vector<std::string>> steps = {
      // Before any link exists, so every interface starts without DAD.
      {"ip", "netns", "exec", c, "sysctl", "-qw", "net.ipv6.conf.default.accept_dad=0"},
      {"ip", "netns", "exec", r, "sysctl", "-qw", "net.ipv6.conf.default.accept_dad=0"},
      {"ip", "netns", "exec", f, "sysctl", "-qw", "net.ipv6.conf.default.accept_dad=0"},
      {"ip", "-n", c, "link", "add", "c0", "type", "veth", "peer", "name", "r0", "netns", r},
      {"ip", "-n", f, "link", "add", "f0", "type", "veth", "peer", "name", "r1", "netns", r},
      {"ip", "-n", c, "addr", "add", "10.77.1.2/24", "dev", "c0"},
      {"ip", "-n", r, "addr", "add", "10.77.1.1/24", "dev", "r0"},
      {"ip", "-n", r, "addr", "add", "10.77.2.1/24", "dev", "r1"},
      {"ip", "-n", f, "addr", "add", "10.77.2.2/24", "dev", "f0"},
      {"ip", "-n", c, "link", "set", "lo", "up"},
      {"ip", "-n", r, "link", "set", "lo", "up"},
      {"ip", "-n", f, "link", "set", "lo", "up"},
      {"ip", "-n", c, "link", "set", "c0", "up"},
      {"ip", "-n", r, "link", "set", "r0", "up"},
      {"ip", "-n", r, "link", "set", "r1", "up"},
      {"ip", "-n", f, "link", "set", "f0", "up"},
      {"ip", "-n", c, "route", "add", "default", "via", "10.77.1.1"},
      {"ip", "-n", f, "route", "add", "default", "via", "10.77.2.1"},
      {"ip", "-n", r, "route", "add", "unreachable", "10.77.9.0/24"},
      {"ip", "-n", r, "route", "add", "blackhole", "10.77.8.0/24"},
      {"ip", "netns", "exec", r, "sysctl", "-qw", "net.ipv4.ip_forward=1"},
      {"ip", "netns", "exec", f, "sysctl", "-qw", "net.ipv4.icmp_echo_ignore_all=1"},
      {"ip", "netns", "exec", c, "sysctl", "-qw", "net.ipv4.ping_group_range=0 2147483647"},
      {"ip", "-n", c, "-6", "addr", "add", "fd77:1::2/64", "dev", "c0", "nodad"},
      {"ip", "-n", r, "-6", "addr", "add", "fd77:1::1/64", "dev", "r0", "nodad"},
      {"ip", "-n", r, "-6", "addr", "add", "fd77:2::1/64", "dev", "r1", "nodad"},
      {"ip", "-n", f, "-6", "addr", "add", "fd77:2::2/64", "dev", "f0", "nodad"},
      {"ip", "netns", "exec", r, "sysctl", "-qw", "net.ipv6.conf.all.forwarding=1"},
      {"ip", "-n", c, "-6", "route", "add", "default", "via", "fd77:1::1"},
      {"ip", "-n", f, "-6", "route", "add", "default", "via", "fd77:2::1"},
      {"ip", "-n", r, "-6", "route", "add", "unreachable", "fd77:9::/64"},
      {"ip", "netns", "exec", f, "sysctl", "-qw", "net.ipv6.icmp.echo_ignore_all=1"},
      // The router's ICMPv6 errors are not rate-limited per peer, so tests
      // that draw one each need not wait for the next.
      {"ip", "netns", "exec", r, "sysctl", "-qw", "net.ipv6.icmp.ratelimit=0"},
  };
  // The first failing step ends the build with its reason in whyNot, and the namespaces are
  // already created_ so they are removed.
  for (const auto& step : steps)
    if (!net->run(step, whyNot)) return nullptr;
  return net;
}

PrivateNetwork::~PrivateNetwork() {
  // Deleting a namespace removes its end of each veth pair, and with it the pair.
  const std::string* names[] = {&client_, &router_, &far_};
  // names follows the creation order (client, router, far), so the first created_ entries are
  // exactly the namespaces that exist.
  for (int i = 0; i < created_; ++i) runProgram({"ip", "netns", "del", *names[i]});
}

BackgroundProgram PrivateNetwork::startResponder(int delayMs, std::string& error, bool forging,
                                                 bool inet6) const {
  std::vector<std::string> argv = {"ip", "netns", "exec", far_, responderPath(), "--delay-ms",
                                   std::to_string(delayMs)};
  if (forging) argv.push_back("--alter-data");
  if (inet6) argv.push_back("--inet6");
  // "ready" is passed to BackgroundProgram::start together with the command.
  return BackgroundProgram::start(argv, "ready", error);
}

BackgroundProgram PrivateNetwork::startRouterResponder(int delayMs, std::string& error) const {
  // The kernel's own echo answers are turned off first, so that only the delaying responder
  // replies. On failure a default BackgroundProgram is returned, with the reason in error.
  if (!run({"ip", "netns", "exec", router_, "sysctl", "-qw", "net.ipv4.icmp_echo_ignore_all=1"}, error)) return {};
  return BackgroundProgram::start(
      {"ip", "netns", "exec", router_, responderPath(), "--delay-ms", std::to_string(delayMs)}, "ready", error);
}

PrivateNetwork::Inside::Inside(const std::string& name, std::string& error) {
  // The thread's current namespace is opened first so that the destructor can return to it. The
  // target descriptor can be closed after setns, because the thread stays in the namespace.
  home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  const int target = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (home_ < 0 || target < 0 || ::setns(target, CLONE_NEWNET) != 0) {
    error = "cannot enter namespace " + name + ": " + std::strerror(errno);
  } else {
    entered_ = true;
  }
  if (target >= 0) ::close(target);
}

PrivateNetwork::Inside::~Inside() {
  // Returns to the saved namespace only if the move succeeded.
  if (entered_) ::setns(home_, CLONE_NEWNET);
  if (home_ >= 0) ::close(home_);
}

}  // namespace net_test
