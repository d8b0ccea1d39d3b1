#include "platform/icmp/ProbeEngine.h"

#include "platform/icmp/EchoBytes.h"
#include "platform/icmp/EchoRandom.h"
#include "platform/icmp/IcmpErrorMapping.h"
#include "platform/icmp/KernelReceive.h"
#include "platform/icmp/IpStatus.h"
#include "platform/icmp/TcpConnectStatus.h"

#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <span>

namespace platform::icmp {
namespace {

using Clock = ProbeEngine::Clock;

// Large enough for any datagram.
constexpr std::size_t kReceiveBufferSize = 65536;
// A socket that never runs dry must not keep the host's loop from its other
// work; what is left is read on the next wake-up.
constexpr int kReadsPerWake = 64;

// Sequence numbers run on from a random start, shared by every engine of the
// process, so two engines' echoes to one host never look alike.
std::uint16_t nextSequence() {
  static std::atomic<std::uint16_t> sequence = random16();
  return static_cast<std::uint16_t>(sequence.fetch_add(1) + 1);
}

using echo_bytes::readBe16;
using namespace kernel_receive;

// A datagram socket's identifier is the "port" it is bound to; one the
// kernel picks runs on from the last, so we pick it ourselves at random and
// let the kernel choose only when a few random ones are taken.
bool bindRandomIdentifier(int fd, const Family& family, std::uint16_t& identifier) {
  constexpr int kRandomTries = 4;
  const IpAddress any = family.inet6 ? IpAddress::inet6(Ipv6Address{}) : IpAddress{};
  for (int attempt = 0; attempt <= kRandomTries; ++attempt) {
    std::uint16_t port = 0;
    if (attempt < kRandomTries) {
      port = random16();
      if (port == 0) continue;
    }
    sockaddr_storage wanted{};
    const socklen_t length = any.toSockaddr(wanted, port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&wanted), length) == 0) {
      sockaddr_storage bound{};
      socklen_t boundLength = sizeof bound;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) return false;
      identifier = portOf(bound);
      return true;
    }
    if (errno != EADDRINUSE) return false;
  }
  return false;
}

// The helper sends the nonce and then one byte repeated; that is the data of
// every caller here (blanks, or zeros), and data of another shape is refused
// rather than sent altered. The fill byte, or none.
std::optional<std::uint8_t> fillOf(std::span<const std::uint8_t> data) {
  if (data.size() <= broker::kNonceSize) return std::uint8_t{0};
  const auto tail = data.subspan(broker::kNonceSize);
  if (!std::all_of(tail.begin(), tail.end(), [&](std::uint8_t b) { return b == tail.front(); }))
    return std::nullopt;
  return tail.front();
}

ProbeAnswer answeredWith(std::uint32_t status) {
  ProbeAnswer answer;
  answer.answered = true;
  answer.status = status;
  return answer;
}

}  // namespace

struct ProbeEngine::Probe {
  ProbeRequest request;
  Completion done;
  Clock::time_point deadline;
  std::optional<ProbeAnswer> known;  // answered before anything left

  // An echo on a ping socket: what identifies its answer.
  bool echoListed = false;
  std::uint16_t sequence = 0;
  std::vector<std::uint8_t> sent;
  timespec sentAt{};  // realtime, against the kernel's receive timestamps

  // An echo through the helper.
  std::optional<std::uint32_t> brokerId;
  std::uint16_t payloadSize = 0;
  std::uint8_t fill = 0;

  // A TCP connect.
  files::UniqueFd connectFd;
  // A UDP probe, answered through udp_.
  bool udpListed = false;
  Clock::time_point connectAt;
};

ProbeEngine::ProbeEngine(SocketPreference preference, IcmpBrokerClient* broker)
    : preference_(preference), broker_(broker) {}

ProbeEngine::~ProbeEngine() {
  if (broker_)
    for (const auto& [requestId, id] : brokered_) broker_->forget(requestId);
}

EchoChannelState ProbeEngine::openEchoChannel(const Family& family) {
  EchoChannel& open = channel(family);
  if (open.state.kind == SocketKind::Datagram) return open.state;
  EchoChannelState state;
  if (preference_ != SocketPreference::RawOnly) {
    files::UniqueFd fd(::socket(family.domain, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, family.icmpProtocol));
    const int on = 1;
    std::uint16_t identifier = 0;
    if (fd.valid() && bindRandomIdentifier(fd.get(), family, identifier) &&
        ::setsockopt(fd.get(), family.level, family.receiveErrorOption, &on, sizeof on) == 0) {
      ::setsockopt(fd.get(), family.level, family.receiveHopsOption, &on, sizeof on);
      // Without receive timestamps the time is taken when the answer is read.
      ::setsockopt(fd.get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
      open.fd = std::move(fd);
      open.identifier = identifier;
      open.hops = -2;
      state.kind = SocketKind::Datagram;
      open.state = state;
      return state;
    }
    state.datagramError = errno;
  }
  if (preference_ != SocketPreference::DatagramOnly) {
    int error = EPERM;
    if (broker_ && broker_->ready(family.brokerFamily, error)) {
      state.kind = SocketKind::Raw;
      open.state = state;
      return state;
    }
    state.rawError = error;
  }
  open.state = state;
  return state;
}

ProbeEngine::ProbeId ProbeEngine::submit(ProbeRequest request, Completion done) {
  const ProbeId id = nextId_++;
  auto owned = std::make_unique<Probe>();
  Probe& probe = *owned;
  probe.request = std::move(request);
  probe.done = std::move(done);
  probe.deadline = Clock::now() + probe.request.timeout;
  probes_.emplace(id, std::move(owned));
  switch (probe.request.kind) {
    case ProbeKind::IcmpEcho:
    case ProbeKind::TtlLimitedEcho:
      sendEcho(id, probe);
      break;
    case ProbeKind::TcpConnect:
      startConnect(id, probe);
      break;
    case ProbeKind::Udp:
      probe.known = udp_.send(id, probe.request);
      probe.udpListed = !probe.known;
      break;
  }
  return id;
}

void ProbeEngine::sendEcho(ProbeId id, Probe& probe) {
  const Family& family = Family::of(probe.request.destination);
  EchoChannel& open = channel(family);
  if (open.state.kind == SocketKind::None) openEchoChannel(family);
  if (open.state.kind == SocketKind::None) {
    probe.known = answeredWith(IP_GENERAL_FAILURE);
    return;
  }
  if (open.state.kind == SocketKind::Raw) {
    sendThroughBroker(id, probe);
    return;
  }

  // 0 asks for the system's default, which -1 sets.
  const int hops = probe.request.ttl != 0 ? probe.request.ttl : -1;
  if (open.hops != hops) {
    ::setsockopt(open.fd.get(), family.level, family.hopsOption, &hops, sizeof hops);
    open.hops = hops;
  }
  std::array<std::uint8_t, kEchoNonceSize> nonce;
  fillRandom(nonce);
  probe.sent = dataWithNonce(probe.request.data, nonce);
  do {
    probe.sequence = nextSequence();
  } while (echoes_.contains({family.inet6, probe.sequence}));
  const auto packet = family.buildEchoRequest(open.identifier, probe.sequence, probe.sent);
  sockaddr_storage to{};
  const socklen_t toLength = probe.request.destination.toSockaddr(to);

  probe.sentAt = realtimeNow();
  if (sendProbe(open.fd.get(), packet, to, toLength) < 0) {
    // Refused before it left (no route, message too long, ...): that is the
    // answer, from our own stack.
    probe.known = answeredWith(statusForErrno(errno));
    return;
  }
  echoes_[{family.inet6, probe.sequence}] = id;
  probe.echoListed = true;
}

void ProbeEngine::sendThroughBroker(ProbeId id, Probe& probe) {
  const Family& family = Family::of(probe.request.destination);
  const auto& data = probe.request.data;
  // More than one datagram holds: what a ping socket's send says.
  if (data.size() > broker::kMaxPayload) {
    probe.known = answeredWith(IP_PACKET_TOO_BIG);
    return;
  }
  const auto fill = fillOf(data);
  if (!fill) {
    probe.known = answeredWith(IP_BAD_REQ);
    return;
  }
  broker::ProbeRequest request;
  request.family = family.brokerFamily;
  request.ttl = probe.request.ttl != 0 ? probe.request.ttl : family.systemDefaultHops();
  request.sequence = nextSequence();
  request.payloadSize = static_cast<std::uint16_t>(data.size());
  // The helper ends the wait no later than ours; 0 still gets one look.
  const auto timeoutMs = std::clamp<std::int64_t>(probe.request.timeout.count(), 1, broker::kMaxTimeoutMs);
  request.timeoutMs = static_cast<std::uint32_t>(timeoutMs);
  request.destination = probe.request.destination.bytes();
  request.scopeId = probe.request.destination.scopeId();
  request.fill = *fill;
  int error = 0;
  if (!broker_ || !broker_->submit(request, error)) {
    probe.known = answeredWith(IP_GENERAL_FAILURE);
    return;
  }
  probe.brokerId = request.requestId;
  probe.payloadSize = request.payloadSize;
  probe.fill = request.fill;
  brokered_[request.requestId] = id;
}

void ProbeEngine::startConnect(ProbeId id, Probe& probe) {
  const Family& family = Family::of(probe.request.destination);
  files::UniqueFd fd(::socket(family.domain, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
  if (!fd.valid()) {
    probe.known = answeredWith(statusForErrno(errno));
    return;
  }
  if (probe.request.ttl != 0) {
    const int value = probe.request.ttl;
    ::setsockopt(fd.get(), family.level, family.hopsOption, &value, sizeof value);
  }
  sockaddr_storage to{};
  const socklen_t toLength = probe.request.destination.toSockaddr(to, probe.request.port);
  probe.connectAt = Clock::now();
  const int error = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), toLength) == 0 ? 0 : errno;
  if (error != EINPROGRESS) {
    probe.connectFd = std::move(fd);
    probe.known = connectAnswer(probe, error);
    probe.connectFd.reset();
    return;
  }
  connects_[fd.get()] = id;
  probe.connectFd = std::move(fd);
}

ProbeAnswer ProbeEngine::connectAnswer(const Probe& probe, int error) const {
  ProbeAnswer answer;
  const std::optional<std::uint32_t> status = statusForConnectResult(error, probe.request.destination.isInet6());
  if (!status) return answer;  // the kernel gave up: no answer at all
  answer.answered = true;
  answer.status = *status;
  // The answer comes from the host asked, or for errors from on the way;
  // the kernel does not tell which router, so the destination stands.
  answer.from = probe.request.destination;
  if (*status != IP_SUCCESS) return answer;
  // A connection made carries the kernel's own measure of the handshake
  // (SYN to SYN-ACK); a reset only the time we saw it at.
  tcp_info info{};
  socklen_t length = sizeof info;
  if (error == 0 && probe.connectFd.valid() &&
      ::getsockopt(probe.connectFd.get(), IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_rtt > 0) {
    answer.roundTrip = std::chrono::microseconds(info.tcpi_rtt);
  } else {
    answer.roundTrip = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - probe.connectAt);
  }
  return answer;
}

bool ProbeEngine::cancel(ProbeId id) {
  const auto found = probes_.find(id);
  if (found == probes_.end()) return false;
  release(id, *found->second);
  probes_.erase(found);
  return true;
}

void ProbeEngine::release(ProbeId id, Probe& probe) {
  if (probe.echoListed) echoes_.erase({probe.request.destination.isInet6(), probe.sequence});
  if (probe.brokerId) {
    brokered_.erase(*probe.brokerId);
    if (broker_) broker_->forget(*probe.brokerId);
  }
  if (probe.connectFd.valid()) connects_.erase(probe.connectFd.get());
  if (probe.udpListed) udp_.forget(id);
}

std::vector<pollfd> ProbeEngine::fds() const {
  std::vector<pollfd> wanted;
  for (const EchoChannel& open : channels_)
    if (open.fd.valid()) wanted.push_back({open.fd.get(), POLLIN, 0});
  if (broker_ && !brokered_.empty() && broker_->descriptor() >= 0)
    wanted.push_back({broker_->descriptor(), POLLIN, 0});
  for (const auto& [fd, id] : connects_) wanted.push_back({fd, POLLOUT, 0});
  udp_.addDescriptors(wanted);
  return wanted;
}

std::optional<ProbeEngine::Clock::time_point> ProbeEngine::nextDeadline() const {
  std::optional<Clock::time_point> soonest;
  for (const auto& [id, probe] : probes_) {
    // An answer known at submit is due at once (the clock's epoch is long
    // past, and unlike min() leaves room to subtract from).
    const auto at = probe->known ? Clock::time_point{} : probe->deadline;
    if (!soonest || at < *soonest) soonest = at;
  }
  return soonest;
}

void ProbeEngine::onReady(int fd) {
  for (const bool inet6 : {false, true})
    if (channels_[inet6 ? 1 : 0].fd.valid() && channels_[inet6 ? 1 : 0].fd.get() == fd) {
      readEchoes(Family::of(inet6));
      return;
    }
  if (broker_ && fd == broker_->descriptor()) {
    readBrokerAnswers();
    return;
  }
  if (udp_.owns(fd)) {
    for (auto& [id, answer] : udp_.read(fd)) complete(id, std::move(answer));
    return;
  }
  const auto found = connects_.find(fd);
  if (found != connects_.end()) finishConnect(found->second);
}

void ProbeEngine::onDeadline(Clock::time_point now) {
  std::vector<ProbeId> due;
  for (const auto& [id, probe] : probes_)
    if (probe->known || probe->deadline <= now) due.push_back(id);
  for (const ProbeId id : due) {
    const auto found = probes_.find(id);
    if (found == probes_.end()) continue;  // an earlier completion cancelled it
    complete(id, found->second->known.value_or(ProbeAnswer{}));
  }
}

void ProbeEngine::complete(ProbeId id, ProbeAnswer answer) {
  const auto found = probes_.find(id);
  if (found == probes_.end()) return;
  std::unique_ptr<Probe> probe = std::move(found->second);
  probes_.erase(found);
  release(id, *probe);
  // Last: the completion may submit or cancel probes.
  if (probe->done) probe->done(answer);
}

ProbeEngine::ProbeId ProbeEngine::echoProbe(const Family& family, std::uint16_t sequence) const {
  const auto found = echoes_.find({family.inet6, sequence});
  return found == echoes_.end() ? 0 : found->second;
}

void ProbeEngine::readEchoes(const Family& family) {
  EchoChannel& open = channel(family);
  readQueuedErrors(family);
  std::array<std::uint8_t, kReceiveBufferSize> buffer;
  for (int reads = 0; reads < kReadsPerWake; ++reads) {
    sockaddr_storage from{};
    alignas(cmsghdr) std::array<char, 256> control{};
    msghdr message{};
    const ssize_t received = receiveMessage(open.fd.get(), 0, buffer, control, from, message);
    if (received < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // A pending error of ours is reported this way; it is read from the
      // error queue.
      readQueuedErrors(family);
      continue;
    }
    Received about;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level == family.level && c->cmsg_type == family.hopsMessage) {
        int value = 0;
        std::memcpy(&value, CMSG_DATA(c), sizeof value);
        about.hops = static_cast<std::uint8_t>(value);
      }
      readTimestamp(c, about);
    }
    const std::span<const std::uint8_t> bytes(buffer.data(), static_cast<std::size_t>(received));
    if (bytes.size() < kIcmpHeaderSize) continue;
    const ProbeId id = echoProbe(family, readBe16(&bytes[6]));
    if (id == 0) continue;  // late, or not ours
    const Probe& probe = *probes_.at(id);
    const EchoMatch match = family.matchMessage(bytes, addressIn(family, from), about.hops, open.identifier,
                                                probe.sequence, probe.request.destination, probe.sent);
    if (match.kind == EchoMatch::Kind::Ignore) continue;
    ProbeAnswer answer = answeredWith(match.status);
    answer.from = family.answerer(match);
    answer.ttl = match.ttl;
    answer.data.assign(match.data.begin(), match.data.end());
    answer.roundTrip = between(probe.sentAt, about.at.value_or(realtimeNow()));
    complete(id, std::move(answer));
  }
}

void ProbeEngine::readQueuedErrors(const Family& family) {
  EchoChannel& open = channel(family);
  std::array<std::uint8_t, 1024> quoted;
  for (int reads = 0; reads < kReadsPerWake; ++reads) {
    sockaddr_storage target{};
    alignas(cmsghdr) std::array<char, 512> control{};
    msghdr message{};
    const ssize_t received = receiveMessage(open.fd.get(), MSG_ERRQUEUE, quoted, control, target, message);
    if (received < 0) {
      if (errno == EINTR) continue;
      return;
    }
    const std::span<const std::uint8_t> request(quoted.data(), static_cast<std::size_t>(received));
    const IpAddress to = addressIn(family, target);
    Received about;
    std::optional<sock_extended_err> error;
    sockaddr_storage offender{};
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      readTimestamp(c, about);
      readQueuedError(c, family, error, offender);
    }
    if (!error) continue;

    ProbeId id = 0;
    ProbeAnswer answer;
    if (error->ee_origin == family.icmpOrigin && request.size() >= kIcmpHeaderSize) {
      id = echoProbe(family, readBe16(&request[6]));
      if (id == 0) continue;
      const Probe& probe = *probes_.at(id);
      const EchoMatch match =
          family.matchQueuedError(request, to, error->ee_type, error->ee_code, addressIn(family, offender),
                                  open.identifier, probe.sequence, probe.request.destination, probe.sent);
      if (match.kind == EchoMatch::Kind::Ignore) continue;
      answer = answeredWith(match.status);
      answer.from = family.answerer(match);
    } else if (error->ee_origin == SO_EE_ORIGIN_LOCAL) {
      // Our own stack gave up on a request (no neighbour answered, say) and
      // quotes none of it: it is about the oldest echo to that host.
      for (const auto& [key, listed] : echoes_)
        if (key.first == family.inet6 && probes_.at(listed)->request.destination.sameHost(to) &&
            (id == 0 || listed < id))
          id = listed;
      if (id == 0) continue;
      answer = answeredWith(statusForErrno(static_cast<int>(error->ee_errno)));
      answer.from = family.inet6 ? IpAddress::inet6(Ipv6Address{}) : IpAddress{};
    } else {
      continue;
    }
    answer.roundTrip = between(probes_.at(id)->sentAt, about.at.value_or(realtimeNow()));
    complete(id, std::move(answer));
  }
}

void ProbeEngine::readBrokerAnswers() {
  if (!broker_) return;
  std::vector<std::pair<std::uint32_t, ProbeId>> waiting(brokered_.begin(), brokered_.end());
  for (const auto& [requestId, id] : waiting) {
    const std::optional<broker::ProbeAnswer> taken = broker_->take(requestId);
    if (!taken) continue;
    const auto found = probes_.find(id);
    if (found == probes_.end()) continue;
    const Probe& probe = *found->second;
    ProbeAnswer answer;
    if (taken->kind != broker::AnswerKind::TimedOut) {
      answer = answeredWith(taken->status);
      answer.ttl = taken->ttl;
      // The helper times with its own clock from its send to its read.
      answer.roundTrip = std::chrono::microseconds(taken->roundTripUs);
      answer.from = probe.request.destination.isInet6() ? IpAddress::inet6(taken->from)
                                                        : IpAddress::inet([&] {
                                                            std::uint32_t v4 = 0;
                                                            std::memcpy(&v4, taken->from.data(), 4);
                                                            return v4;
                                                          }());
      // The helper checked the echoed bytes against what it sent.
      if (taken->kind == broker::AnswerKind::Reply)
        answer.data = broker::payloadOf(probe.payloadSize, probe.fill, taken->nonce);
    }
    complete(id, std::move(answer));
  }
}

void ProbeEngine::finishConnect(ProbeId id) {
  const auto found = probes_.find(id);
  if (found == probes_.end()) return;
  const Probe& probe = *found->second;
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(probe.connectFd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  complete(id, connectAnswer(probe, error));
}

}  // namespace platform::icmp
