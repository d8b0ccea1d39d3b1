// velmora-delay-link: a link that delays every packet, for kernels without
// netem. Two persistent TUN devices, one in each of two network namespaces,
// are the link's ends; this program is the wire between them, holding each
// packet for the delay before it writes it out at the other end. Being the
// wire and not a router, it adds no hop.
//
//   velmora-delay-link --delay-ms N NETNS DEVICE NETNS DEVICE
//
// Prints "ready" once both ends are attached; runs until terminated.
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Attaches to the TUN device name in namespace netns.
int attach(const std::string& netns, const std::string& name) {
  const int ns = ::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
  if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) return -1;
  ::close(ns);
  const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  ifreq request{};
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
  if (::ioctl(fd, TUNSETIFF, &request) != 0) return -1;
  return fd;
}

struct Held {
  Clock::time_point due;
  std::vector<char> bytes;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 7 || std::string(argv[1]) != "--delay-ms") {
    std::fprintf(stderr, "usage: velmora-delay-link --delay-ms N NETNS DEVICE NETNS DEVICE\n");
    return 2;
  }
  const auto delay = std::chrono::milliseconds(std::atoi(argv[2]));
  const int ends[2] = {attach(argv[3], argv[4]), attach(argv[5], argv[6])};
  if (ends[0] < 0 || ends[1] < 0) {
    std::perror("velmora-delay-link: attach");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  // Per direction, in arrival order, which is also due order.
  std::deque<Held> held[2];
  std::vector<char> buffer(65536);
  for (;;) {
    int waitMs = -1;
    const auto now = Clock::now();
    for (const auto& queue : held)
      if (!queue.empty()) {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(queue.front().due - now).count();
        const int clamped = ms < 0 ? 0 : static_cast<int>(ms);
        if (waitMs < 0 || clamped < waitMs) waitMs = clamped;
      }
    pollfd watched[2] = {{ends[0], POLLIN, 0}, {ends[1], POLLIN, 0}};
    ::poll(watched, 2, waitMs);
    const auto arrived = Clock::now();
    for (int side = 0; side < 2; ++side) {
      if (!(watched[side].revents & POLLIN)) continue;
      for (;;) {
        const ssize_t n = ::read(ends[side], buffer.data(), buffer.size());
        if (n <= 0) break;
        held[side].push_back({arrived + delay, std::vector<char>(buffer.begin(), buffer.begin() + n)});
      }
    }
    const auto later = Clock::now();
    for (int side = 0; side < 2; ++side)
      while (!held[side].empty() && held[side].front().due <= later) {
        const auto& packet = held[side].front().bytes;
        [[maybe_unused]] const ssize_t n = ::write(ends[1 - side], packet.data(), packet.size());
        held[side].pop_front();
      }
  }
}
