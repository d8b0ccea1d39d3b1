// velmora-delay-responder: answers ICMP echo requests after a chosen delay.
// It stands in for a distant host in the network tests, since these kernels
// have no netem to delay packets: the far namespace switches its own echo
// replies off and runs this instead.
//
//   velmora-delay-responder --delay-ms N [--alter-data] [--inet6]
// Prints "ready" once it listens; runs until terminated. With --alter-data it
// plays a forger who sees the requests' identifier and sequence but cannot
// know their data: the first data byte of every reply is changed. With
// --inet6 it answers ICMPv6 echo requests instead of IPv4 ones.
#include <arpa/inet.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct PendingReply {
  Clock::time_point due;
  sockaddr_in6 to{};  // large enough for either family
  socklen_t toLength = 0;
  std::vector<std::uint8_t> message;
};

std::uint16_t checksum(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) sum += static_cast<std::uint32_t>((bytes[i] << 8) | bytes[i + 1]);
  if (i < bytes.size()) sum += static_cast<std::uint32_t>(bytes[i] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

}  // namespace

int main(int argc, char* argv[]) {
  bool alterData = false;
  bool inet6 = false;
  int delayMs = -1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--delay-ms") == 0 && i + 1 < argc) {
      delayMs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--alter-data") == 0) {
      alterData = true;
    } else if (std::strcmp(argv[i], "--inet6") == 0) {
      inet6 = true;
    } else {
      delayMs = -1;
      break;
    }
  }
  if (delayMs < 0) {
    std::fprintf(stderr, "usage: velmora-delay-responder --delay-ms N [--alter-data] [--inet6]\n");
    return 2;
  }
  const auto delay = std::chrono::milliseconds(delayMs);

  const int fd = inet6 ? ::socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6)
                       : ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    std::perror("velmora-delay-responder: raw socket");
    return 1;
  }
  if (inet6) {
    icmp6_filter onlyRequests;
    ICMP6_FILTER_SETBLOCKALL(&onlyRequests);
    ICMP6_FILTER_SETPASS(ICMP6_ECHO_REQUEST, &onlyRequests);
    ::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &onlyRequests, sizeof onlyRequests);
  } else {
    icmp_filter onlyRequests{};
    onlyRequests.data = ~(1U << ICMP_ECHO);
    ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &onlyRequests, sizeof onlyRequests);
  }
  std::printf("ready\n");
  std::fflush(stdout);

  std::deque<PendingReply> pending;  // the delay is fixed, so due times arrive in order
  std::vector<std::uint8_t> buffer(65536);
  for (;;) {
    int waitMs = -1;
    if (!pending.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pending.front().due - Clock::now());
      waitMs = left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
    }
    pollfd watched{fd, POLLIN, 0};
    ::poll(&watched, 1, waitMs);

    if (watched.revents & POLLIN) {
      PendingReply reply;
      socklen_t fromLength = sizeof reply.to;
      const ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&reply.to), &fromLength);
      reply.toLength = fromLength;
      // An IPv4 raw socket hands over the IP header; an ICMPv6 one only the message.
      std::size_t headerLength = 0;
      if (!inet6 && got > 20) headerLength = static_cast<std::size_t>(buffer[0] & 0x0F) * 4;
      const std::uint8_t request = inet6 ? ICMP6_ECHO_REQUEST : ICMP_ECHO;
      if (got > 0 && (inet6 || got > 20) && static_cast<std::size_t>(got) >= headerLength + 8 &&
          buffer[headerLength] == request) {
        reply.due = Clock::now() + delay;
        reply.message.assign(buffer.begin() + static_cast<std::ptrdiff_t>(headerLength),
                             buffer.begin() + got);
        reply.message[0] = inet6 ? ICMP6_ECHO_REPLY : ICMP_ECHOREPLY;
        if (alterData && reply.message.size() > 8) reply.message[8] ^= 0x01;
        reply.message[2] = reply.message[3] = 0;
        if (!inet6) {  // the kernel sums ICMPv6 messages itself
          const std::uint16_t sum = checksum(reply.message);
          reply.message[2] = static_cast<std::uint8_t>(sum >> 8);
          reply.message[3] = static_cast<std::uint8_t>(sum);
        }
        pending.push_back(std::move(reply));
      }
    }
    while (!pending.empty() && pending.front().due <= Clock::now()) {
      const PendingReply& reply = pending.front();
      ::sendto(fd, reply.message.data(), reply.message.size(), 0,
               reinterpret_cast<const sockaddr*>(&reply.to), reply.toLength);
      pending.pop_front();
    }
  }
}
