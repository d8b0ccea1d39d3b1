/*
 * Sends UDP probes from one lazily opened socket per family and matches what comes back to them.
 * send picks a free port in the probe block, sets the hop limit only when it changes, sends the
 * data with a random nonce, and records the probe under its id and under its (family, port) pair.
 * When the caller's poll finds a socket readable, read drains the error queue first and then the
 * ordinary datagrams. It matches each message to a probe by port, destination host and, for
 * errors, the quoted payload, and forgets every probe it answers. Probes given up must be passed
 * to forget, or their port stays taken.
 */
#include "platform/icmp/UdpProbeChannel.h"

#include "platform/icmp/EchoRandom.h"
#include "platform/icmp/IcmpPacket.h"
#include "platform/icmp/IcmpErrorMapping.h"
#include "platform/icmp/IpStatus.h"
#include "platform/icmp/KernelReceive.h"

#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>

namespace platform::icmp {
namespace {

using namespace kernel_receive;

// Caps the messages read per queue on each call. poll reports the socket as readable again while
// anything is left, so the rest is read on the next wake.
constexpr int kReadsPerWake = 64;

// Only answered and status are set; every other field of the answer keeps its default.
ProbeAnswer answeredWith(std::uint32_t status) {
  ProbeAnswer answer;
  answer.answered = true;
  answer.status = status;
  return answer;
}

// Whether quoted (as much of a datagram's payload as the complaint quotes)
// is the start of ours. Routers that quote only the UDP header leave the
// port alone to tell probes apart.
bool quotesPayload(std::span<const std::uint8_t> quoted, const std::vector<std::uint8_t>& payload) {
  // A quote longer than the payload cannot be ours. An empty quote matches any payload, which
  // leaves the port alone to decide.
  return quoted.size() <= payload.size() && std::equal(quoted.begin(), quoted.end(), payload.begin());
}

}  // namespace

// Index 0 holds the IPv4 socket and index 1 the IPv6 one. A socket that cannot queue errors could
// never hear Time Exceeded, so it is not kept. The hop-count and timestamp options are best
// effort.
UdpProbeChannel::Socket* UdpProbeChannel::open(const Family& family) {
  Socket& socket = sockets_[family.inet6 ? 1 : 0];
  if (socket.fd.valid()) return &socket;
  files::UniqueFd fd(::socket(family.domain, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP));
  const int on = 1;
  if (!fd.valid() || ::setsockopt(fd.get(), family.level, family.receiveErrorOption, &on, sizeof on) != 0)
    return nullptr;
  ::setsockopt(fd.get(), family.level, family.receiveHopsOption, &on, sizeof on);
  // Without receive timestamps the time is taken when the answer is read.
  ::setsockopt(fd.get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  socket.fd = std::move(fd);
  // Matches no real hop value, so the first send always sets the TTL.
  socket.hops = -2;
  return &socket;
}

// With first 33434 and rotation_ 5, the search starts at 33439. If that is taken and 33440 is
// free, 33440 is returned and rotation_ becomes 7, so the next search starts at 33441. When all
// 100 ports are taken, the result is nothing.
std::optional<std::uint16_t> UdpProbeChannel::freePort(bool inet6, std::uint16_t first) {
  // Ports are taken in turn rather than lowest first, so a late answer to a
  // probe given up does not meet the next probe on the same port at once.
  for (std::uint16_t tried = 0; tried < kPorts; ++tried) {
    const auto port = static_cast<std::uint16_t>(first + (rotation_ + tried) % kPorts);
    if (!byPort_.contains({inet6, port})) {
      rotation_ = static_cast<std::uint16_t>((rotation_ + tried + 1) % kPorts);
      return port;
    }
  }
  return std::nullopt;
}

std::optional<ProbeAnswer> UdpProbeChannel::send(ProbeId id, const ProbeRequest& request) {
  const Family& family = Family::of(request.destination);
  Socket* socket = open(family);
  if (!socket) return answeredWith(IP_GENERAL_FAILURE);
  // A requested port starts the block only when all kPorts ports fit below 65536: 65435 is
  // accepted, while 65500 falls back to kFirstPort.
  const std::uint16_t first =
      request.port != 0 && request.port <= 65535 - kPorts ? request.port : kFirstPort;
  const auto port = freePort(family.inet6, first);
  if (!port) return answeredWith(IP_NO_RESOURCES);

  // A TTL of 0 becomes -1, which the kernel takes as its default. The value is cached on the
  // socket to save a setsockopt for each probe.
  const int hops = request.ttl != 0 ? request.ttl : -1;
  if (socket->hops != hops) {
    ::setsockopt(socket->fd.get(), family.level, family.hopsOption, &hops, sizeof hops);
    socket->hops = hops;
  }
  Sent sent;
  sent.port = *port;
  sent.destination = request.destination;
  // The random nonce makes each payload distinct, so a quoted payload can tell apart probes that
  // reuse a port.
  std::array<std::uint8_t, kEchoNonceSize> nonce;
  fillRandom(nonce);
  sent.payload = dataWithNonce(request.data, nonce);
  sockaddr_storage to{};
  const socklen_t toLength = request.destination.toSockaddr(to, *port);
  // Taken just before sending, on the same clock the kernel's receive timestamps are compared with
  // in between.
  sent.sentAt = realtimeNow();
  // A send that fails is never registered, so it needs no forget.
  if (sendProbe(socket->fd.get(), sent.payload, to, toLength) < 0)
    return answeredWith(statusForErrno(errno));
  byPort_[{family.inet6, *port}] = id;
  sent_[id] = std::move(sent);
  return std::nullopt;
}

// An unknown id does nothing. The port is freed under the family of the probe's destination.
void UdpProbeChannel::forget(ProbeId id) {
  const auto found = sent_.find(id);
  if (found == sent_.end()) return;
  byPort_.erase({found->second.destination.isInet6(), found->second.port});
  sent_.erase(found);
}

void UdpProbeChannel::addDescriptors(std::vector<pollfd>& into) const {
  for (const Socket& socket : sockets_)
    if (socket.fd.valid()) into.push_back({socket.fd.get(), POLLIN, 0});
}

bool UdpProbeChannel::owns(int fd) const {
  return std::any_of(std::begin(sockets_), std::end(sockets_),
                     [fd](const Socket& s) { return s.fd.valid() && s.fd.get() == fd; });
}

std::vector<UdpProbeChannel::Answered> UdpProbeChannel::read(int fd) {
  std::vector<Answered> answered;
  for (const bool inet6 : {false, true}) {
    const Socket& socket = sockets_[inet6 ? 1 : 0];
    if (!socket.fd.valid() || socket.fd.get() != fd) continue;
    readQueuedErrors(Family::of(inet6), answered);
    readDatagrams(Family::of(inet6), answered);
  }
  return answered;
}

// 0 means no probe, so probe ids must be nonzero.
UdpProbeChannel::ProbeId UdpProbeChannel::probeAt(bool inet6, std::uint16_t port) const {
  const auto found = byPort_.find({inet6, port});
  return found == byPort_.end() ? 0 : found->second;
}

// EINTR retries within the read cap; any other failure, such as an empty queue, ends the loop.
void UdpProbeChannel::readQueuedErrors(const Family& family, std::vector<Answered>& into) {
  const int fd = sockets_[family.inet6 ? 1 : 0].fd.get();
  std::array<std::uint8_t, 1024> quoted;
  for (int reads = 0; reads < kReadsPerWake; ++reads) {
    sockaddr_storage target{};
    alignas(cmsghdr) std::array<char, 512> control{};
    msghdr message{};
    const ssize_t received = receiveMessage(fd, MSG_ERRQUEUE, quoted, control, target, message);
    if (received < 0) {
      if (errno == EINTR) continue;
      return;
    }
    Received about;
    std::optional<sock_extended_err> error;
    sockaddr_storage offender{};
    // Gathers the kernel's receive timestamp, the hop count the error packet arrived with, and the
    // extended error with its offender's address.
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      readTimestamp(c, about);
      if (c->cmsg_level == family.level && c->cmsg_type == family.hopsMessage) {
        int value = 0;
        std::memcpy(&value, CMSG_DATA(c), sizeof value);
        about.hops = static_cast<std::uint8_t>(value);
      }
      readQueuedError(c, family, error, offender);
    }
    if (!error) continue;
    // The kernel names the datagram's destination and port; the port is
    // the probe's own.
    const ProbeId id = probeAt(family.inet6, portOf(target));
    if (id == 0) continue;  // late, or not ours
    const Sent& sent = sent_.at(id);
    // Drops late answers: for example, a complaint about a freed port that now carries a probe to
    // another host, or one whose quote differs because of a different nonce.
    if (!sent.destination.sameHost(addressIn(family, target)) ||
        !quotesPayload(std::span(quoted.data(), static_cast<std::size_t>(received)), sent.payload))
      continue;
    ProbeAnswer answer;
    // An ICMP complaint is mapped by family.errorStatus, and its sender, the router or the target,
    // becomes the answering address.
    if (error->ee_origin == family.icmpOrigin) {
      answer = answeredWith(family.errorStatus(error->ee_type, error->ee_code));
      answer.from = addressIn(family, offender);
      answer.ttl = about.hops;
    } else if (error->ee_origin == SO_EE_ORIGIN_LOCAL) {
      // Our own stack gave up on it (no neighbour answered, too long).
      answer = answeredWith(statusForErrno(static_cast<int>(error->ee_errno)));
      // No remote host answered, so the answering address is left at the family's default address.
      answer.from = family.inet6 ? IpAddress::inet6(Ipv6Address{}) : IpAddress{};
    } else {
      continue;
    }
    // The kernel's receive timestamp is used when present; otherwise, the time of reading.
    answer.roundTrip = between(sent.sentAt, about.at.value_or(realtimeNow()));
    into.push_back({id, std::move(answer)});
    // forget comes last because sent refers into sent_.
    forget(id);
  }
}

void UdpProbeChannel::readDatagrams(const Family& family, std::vector<Answered>& into) {
  const int fd = sockets_[family.inet6 ? 1 : 0].fd.get();
  std::array<std::uint8_t, 2048> bytes;
  for (int reads = 0; reads < kReadsPerWake; ++reads) {
    sockaddr_storage from{};
    alignas(cmsghdr) std::array<char, 256> control{};
    msghdr message{};
    const ssize_t received = receiveMessage(fd, 0, bytes, control, from, message);
    // On a socket with error reporting on, a pending queued error can make a plain receive fail,
    // so the error queue is drained and reading goes on.
    if (received < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // A pending error stands for an entry of the error queue.
      readQueuedErrors(family, into);
      continue;
    }
    // A service that does listen on the port answered: the target is
    // reached all the same.
    const ProbeId id = probeAt(family.inet6, portOf(from));
    if (id == 0) continue;
    const Sent& sent = sent_.at(id);
    const IpAddress source = addressIn(family, from);
    // A datagram from another host that happens to reach a probe port is ignored. No hop count is
    // read here, so the answer's ttl keeps its default.
    if (!sent.destination.sameHost(source)) continue;
    Received about;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) readTimestamp(c, about);
    ProbeAnswer answer = answeredWith(IP_SUCCESS);
    answer.from = source;
    answer.roundTrip = between(sent.sentAt, about.at.value_or(realtimeNow()));
    into.push_back({id, std::move(answer)});
    forget(id);
  }
}

}  // namespace platform::icmp
