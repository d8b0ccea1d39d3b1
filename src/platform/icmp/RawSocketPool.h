// Raw ICMP sockets for a program that holds no capability. They come either
// straight from socket() (when the process may open them, as root does) or
// from velmora-icmp-helper, which alone carries cap_net_raw, opens them and
// hands them over. Once had they are kept for the life of the process and lent
// to one echo at a time: a raw socket sees every ICMP message of the host, so
// two echoes waiting on one socket would read each other's answers away. A
// second echo that wants one while the first still waits gets a socket of its
// own.
#pragma once

#include "platform/files/UniqueFd.h"
#include "platform/icmp/RawSocketHandover.h"

#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform::icmp {

class RawSocketPool;

// One kept socket, lent to its holder until the lease goes.
class RawSocketLease {
 public:
  RawSocketLease() = default;
  RawSocketLease(RawSocketLease&& other) noexcept
      : pool_(std::exchange(other.pool_, nullptr)), fd_(std::exchange(other.fd_, -1)) {}
  RawSocketLease& operator=(RawSocketLease&& other) noexcept;
  RawSocketLease(const RawSocketLease&) = delete;
  RawSocketLease& operator=(const RawSocketLease&) = delete;
  ~RawSocketLease() { giveBack(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  friend class RawSocketPool;
  RawSocketLease(RawSocketPool* pool, int fd) : pool_(pool), fd_(fd) {}
  void giveBack();
  RawSocketPool* pool_ = nullptr;
  int fd_ = -1;
};

class RawSocketPool {
 public:
  // The process's pool, finding the helper beside the running program.
  static RawSocketPool& shared();

  explicit RawSocketPool(std::string helperPath) : helperPath_(std::move(helperPath)) {}

  // A raw IPv4 ICMP socket for one echo; an invalid lease with error set
  // (an errno value) when none can be had.
  RawSocketLease borrowInet(int& error);
  // The same for a raw ICMPv6 socket.
  RawSocketLease borrowInet6(int& error);

  // The helper's installed place relative to a program: <dir>/../libexec/velmora.
  static std::string helperBeside(const std::string& programPath);

  // How many sockets the pool has received so far, idle or lent (for tests).
  std::size_t socketsHeld() const {
    std::lock_guard lock(mutex_);
    return held_.size();
  }

 private:
  friend class RawSocketLease;
  void giveBack(int fd);
  RawSocketLease borrow(handover::Family family, int& error);
  // Gets one more socket of family (and one of the other family on the way
  // when the helper is asked); returns its descriptor or -1 with error set.
  int acquire(handover::Family family, int& error);
  int acquireFromHelper(handover::Family family, int& error);

  struct Held {
    files::UniqueFd fd;
    handover::Family family;
    bool lent = false;
  };
  std::string helperPath_;
  // The target's echoes and the gateway's run on different threads and
  // borrow from the one pool of the process.
  mutable std::mutex mutex_;
  std::vector<Held> held_;
  // A failed attempt is not repeated on every tick: starting a program each
  // period to hear the same refusal helps nobody.
  // Kept per family: a system without IPv6 must not hold IPv4 off.
  struct Failure {
    std::chrono::steady_clock::time_point at{};
    int error = 0;
  };
  Failure failures_[2];
};

}  // namespace platform::icmp
