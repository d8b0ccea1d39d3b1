// A path of four routers in private namespaces, built for a test run and
// torn down after it:
//
//   client --0-- r1 --1-- r2 ==2== r3 --3-- r4 --4-- target
//             \-10-- r2b --11--/  (the spare, for a route change)
//
// Link k joins its left end 10.78.k.1 / fd78:k::1 to its right end
// 10.78.k.2 / fd78:k::2, so hop i answers from 10.78.(i-1).2 and the
// target is 10.78.4.2 (fd78:4::2). Link 2 is a pair of TUN devices with
// our delaying program as the wire (these kernels have no netem); it runs
// from the start without delay. No router limits its ICMP answers per peer,
// so every probe is answered unless a test says otherwise; the client
// allows ping sockets to every group.
#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>
#include <vector>

namespace path_test {

class RouterChain {
 public:
  static std::unique_ptr<RouterChain> build(std::string& whyNot);
  ~RouterChain();
  RouterChain(const RouterChain&) = delete;
  RouterChain& operator=(const RouterChain&) = delete;

  const std::string& client() const { return names_[0]; }
  // Router 1..4, 5 the target, 6 the spare r2b.
  const std::string& node(int index) const { return names_[static_cast<std::size_t>(index)]; }
  static std::string hopAddress(int hop, bool inet6 = false);  // hop 5 is the target
  static std::string targetAddress(bool inet6 = false) { return hopAddress(5, inet6); }
  static constexpr const char* kSpareAddress = "10.78.10.2";
  static constexpr const char* kSpareNextAddress = "10.78.11.2";  // router 3 behind the spare

  // Runs a command in a node's namespace (ip netns exec).
  bool inNode(int index, std::vector<std::string> argv, std::string& error) const;
  // Restarts link 2's wire with delayMs each way.
  bool delayLink(int delayMs, std::string& error);
  // Router index limits its ICMP errors to one per intervalMs per peer
  // (after the kernel's burst).
  bool limitIcmpAnswers(int index, int intervalMs, std::string& error) const;
  // Router index drops percent of what it forwards from the client: the
  // hops after it lose that share, its own answers nothing.
  bool dropForwardedFromClient(int index, int percent, std::string& error) const;
  // Sends the path through r2b instead of r2, or back through r2.
  bool swapSecondRouter(bool toSpare, std::string& error) const;
  bool allowPingSockets(bool allowed, std::string& error) const;

  struct Key {};
  explicit RouterChain(Key) {}

 private:
  bool run(const std::vector<std::string>& argv, std::string& whyNot) const;

  std::vector<std::string> names_;
  int created_ = 0;
  net_test::BackgroundProgram wire_;
};

std::string pathToolPath();
std::string delayLinkPath();

}  // namespace path_test
