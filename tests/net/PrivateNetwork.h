// A small private network of three namespaces, built for a test run and torn
// down after it:
//
//   client 10.77.1.2 --- 10.77.1.1 router 10.77.2.1 --- 10.77.2.2 far
//          fd77:1::2 --- fd77:1::1        fd77:2::1 --- fd77:2::2
//
// For IPv6 the router has no route for fd77:9::/64 (it answers "no route"),
// and fd77:2::99 is on its link but nobody's (neighbour discovery fails
// after a few seconds and it answers "address unreachable"). Duplicate
// address detection is off, so the addresses work at once.
//
// The router forwards and sends "host unreachable" for 10.77.9.0/24, and
// drops whatever goes to 10.77.8.0/24 without a word (a lost host). Its
// ICMP errors keep the kernel's rate limit: one error per second per client
// with a burst of five. (Switching the limit off would not help: the route
// error path shares the same token bucket and would then find it empty.) The far host's kernel ignores echo
// requests, so only a responder started there answers them. The client
// allows ICMP datagram sockets for every group.
#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>

namespace net_test {

inline constexpr const char* kRouterAddress = "10.77.1.1";
inline constexpr const char* kFarAddress = "10.77.2.2";
inline constexpr const char* kUnreachableAddress = "10.77.9.9";
inline constexpr const char* kLostAddress = "10.77.8.8";
inline constexpr const char* kRouter6Address = "fd77:1::1";
inline constexpr const char* kFar6Address = "fd77:2::2";
inline constexpr const char* kNoRoute6Address = "fd77:9::9";
inline constexpr const char* kAbsent6Address = "fd77:2::99";

// Removes the namespaces named prefix + pid (+ "-" + anything) whose pid is
// gone: an earlier run that died before its clean-up, so crashes do not
// pile them up.
void removeOrphanedNamespaces(const std::string& prefix);

class PrivateNetwork {
 public:
  // The network, or null with the reason in whyNot when this machine cannot
  // create network namespaces (not root, no ip, no veth).
  static std::unique_ptr<PrivateNetwork> build(std::string& whyNot);
  ~PrivateNetwork();
  PrivateNetwork(const PrivateNetwork&) = delete;
  PrivateNetwork& operator=(const PrivateNetwork&) = delete;

  const std::string& client() const { return client_; }
  const std::string& router() const { return router_; }
  const std::string& far() const { return far_; }

  // Starts the delaying responder on the far host; a forging one changes a
  // byte of every reply's data. inet6: it answers ICMPv6 echoes instead.
  BackgroundProgram startResponder(int delayMs, std::string& error, bool forging = false,
                                   bool inet6 = false) const;
  // Makes the router (the client's default gateway) a slow one: its kernel
  // stops answering echoes and the delaying responder answers them instead.
  // Forwarding is untouched, so echoes to the far host pass at full speed.
  BackgroundProgram startRouterResponder(int delayMs, std::string& error) const;

  // Opens or closes ICMP datagram ("ping") sockets in the client namespace
  // (net.ipv4.ping_group_range, which governs ICMPv6 ones too). Closed,
  // echoes there go through the raw-socket helper.
  bool allowPingSockets(bool allowed, std::string& error) const;

  // Moves the calling thread into a namespace until the guard goes; sockets
  // opened meanwhile belong to that namespace.
  class Inside {
   public:
    Inside(const std::string& name, std::string& error);
    ~Inside();
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
    bool entered() const { return entered_; }

   private:
    int home_ = -1;
    bool entered_ = false;
  };

 private:
  struct Key {};  // only build() makes networks

 public:
  explicit PrivateNetwork(Key) {}

 private:
  bool run(const std::vector<std::string>& argv, std::string& whyNot) const;

  std::string client_;
  std::string router_;
  std::string far_;
  int created_ = 0;
};

// Where the build put our programs.
std::string echoToolPath();
std::string responderPath();
// The raw-socket helper, which the programs find beside themselves and the
// tests name.
std::string helperPath();

}  // namespace net_test
