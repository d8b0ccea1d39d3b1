// Every probe of the process in one place: submit() sends at once and
// returns; the answer comes later through the probe's completion, called
// from onReady() or onDeadline(). The host's loop drives it: it waits on
// fds() until nextDeadline() (a QSocketNotifier and a single-shot timer in
// the programs, poll() in the tools and tests) and never waits inside the
// engine. One ICMP socket per family serves every probe in flight, each
// told apart by its sequence number and a random nonce in its data.
//
// Echoes go out on an ICMP datagram ("ping") socket, which needs no
// privilege where the system allows it, or else through the raw-socket
// helper (IcmpBrokerClient); TCP connects on a socket of their own each;
// UDP probes on one socket per family of their own (UdpProbeChannel).
#pragma once

#include "platform/files/UniqueFd.h"
#include "platform/icmp/Family.h"
#include "platform/icmp/IcmpBrokerClient.h"
#include "platform/icmp/ProbeRequest.h"
#include "platform/icmp/UdpProbeChannel.h"

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform::icmp {

// Raw: echoes go through the helper's raw sockets.
enum class SocketKind { None, Datagram, Raw };

// Which kinds may be tried; tests pin one kind to exercise both paths.
enum class SocketPreference { Automatic, DatagramOnly, RawOnly };

// How a family's echoes leave, and why not when they cannot.
struct EchoChannelState {
  SocketKind kind = SocketKind::None;
  int datagramError = 0;  // errno of the failed attempts, for the user's hint
  int rawError = 0;
};

class ProbeEngine {
 public:
  using Clock = std::chrono::steady_clock;
  using ProbeId = std::uint64_t;
  using Completion = std::function<void(const ProbeAnswer&)>;

  // Raw ICMP goes through broker, which must outlive the engine; without
  // one only ping sockets are tried.
  explicit ProbeEngine(SocketPreference preference = SocketPreference::Automatic,
                       IcmpBrokerClient* broker = nullptr);
  ~ProbeEngine();
  ProbeEngine(const ProbeEngine&) = delete;
  ProbeEngine& operator=(const ProbeEngine&) = delete;

  // Opens the family's echo socket if it is not open yet (a failed or raw
  // one is tried again, so a permission granted meanwhile is taken up).
  EchoChannelState openEchoChannel(const Family& family);

  // Sends the probe now. done is called exactly once, from onReady() or
  // onDeadline(), never from submit() itself, unless the probe is cancelled.
  ProbeId submit(ProbeRequest request, Completion done);
  // Forgets a probe; its completion never runs. False when it had finished.
  bool cancel(ProbeId id);
  std::size_t inFlight() const { return probes_.size(); }

  // What to wait on, and until when (none: nothing in flight).
  std::vector<pollfd> fds() const;
  std::optional<Clock::time_point> nextDeadline() const;
  // fd has something for us (readable, or a connect finished).
  void onReady(int fd);
  // Ends the probes whose time is up by now (and hands out answers that
  // were known when they were submitted).
  void onDeadline(Clock::time_point now = Clock::now());

 private:
  struct Probe;
  struct EchoChannel {
    files::UniqueFd fd;
    EchoChannelState state;
    std::uint16_t identifier = 0;
    int hops = -2;  // the TTL the socket is set to; -2: not set yet
  };

  EchoChannel& channel(const Family& family) { return channels_[family.inet6 ? 1 : 0]; }
  void sendEcho(ProbeId id, Probe& probe);
  void sendThroughBroker(ProbeId id, Probe& probe);
  void startConnect(ProbeId id, Probe& probe);
  // What a connect that ended with error (0: made) answers.
  ProbeAnswer connectAnswer(const Probe& probe, int error) const;
  // Drops the probe from the tables that lead answers to it.
  void release(ProbeId id, Probe& probe);
  void readEchoes(const Family& family);
  void readQueuedErrors(const Family& family);
  void readBrokerAnswers();
  void finishConnect(ProbeId id);
  // Takes the probe out and runs its completion with answer.
  void complete(ProbeId id, ProbeAnswer answer);
  ProbeId echoProbe(const Family& family, std::uint16_t sequence) const;

  SocketPreference preference_;
  IcmpBrokerClient* broker_;
  EchoChannel channels_[2];
  ProbeId nextId_ = 1;
  std::map<ProbeId, std::unique_ptr<Probe>> probes_;
  // Answers on the shared echo sockets are found by family and sequence.
  std::map<std::pair<bool, std::uint16_t>, ProbeId> echoes_;
  std::map<std::uint32_t, ProbeId> brokered_;  // by the helper's request number
  std::map<int, ProbeId> connects_;            // by the connect's socket
  UdpProbeChannel udp_;
};

}  // namespace platform::icmp
