// velmora-delay-responder: answers ICMP echo requests after a chosen delay.
// It stands in for a distant host in the network tests, since these kernels
// have no netem to delay packets: the far namespace switches its own echo
// replies off and runs this instead.
//
//   velmora-delay-responder --delay-ms N [--alter-data]
// Prints "ready" once it listens; runs until terminated. With --alter-data it
// plays a forger who sees the requests' identifier and sequence but cannot
// know their data: the first data byte of every reply is changed.
#include <arpa/inet.h>
#include <linux/icmp.h>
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
  sockaddr_in to{};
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
  const bool alterData = argc == 4 && std::strcmp(argv[3], "--alter-data") == 0;
  if ((argc != 3 && !alterData) || std::strcmp(argv[1], "--delay-ms") != 0) {
    std::fprintf(stderr, "usage: velmora-delay-responder --delay-ms N [--alter-data]\n");
    return 2;
  }
  const auto delay = std::chrono::milliseconds(std::atoi(argv[2]));

  const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    std::perror("velmora-delay-responder: raw socket");
    return 1;
  }
  icmp_filter onlyRequests{};
  onlyRequests.data = ~(1U << ICMP_ECHO);
  ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &onlyRequests, sizeof onlyRequests);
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
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (got > 20) {
        const std::size_t headerLength = static_cast<std::size_t>(buffer[0] & 0x0F) * 4;
        if (static_cast<std::size_t>(got) >= headerLength + 8 && buffer[headerLength] == ICMP_ECHO) {
          PendingReply reply;
          reply.due = Clock::now() + delay;
          reply.to = from;
          reply.message.assign(buffer.begin() + static_cast<std::ptrdiff_t>(headerLength),
                               buffer.begin() + got);
          reply.message[0] = ICMP_ECHOREPLY;
          if (alterData && reply.message.size() > 8) reply.message[8] ^= 0x01;
          reply.message[2] = reply.message[3] = 0;
          const std::uint16_t sum = checksum(reply.message);
          reply.message[2] = static_cast<std::uint8_t>(sum >> 8);
          reply.message[3] = static_cast<std::uint8_t>(sum);
          pending.push_back(std::move(reply));
        }
      }
    }
    while (!pending.empty() && pending.front().due <= Clock::now()) {
      const PendingReply& reply = pending.front();
      ::sendto(fd, reply.message.data(), reply.message.size(), 0,
               reinterpret_cast<const sockaddr*>(&reply.to), sizeof reply.to);
      pending.pop_front();
    }
  }
}
