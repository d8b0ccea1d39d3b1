#include "platform/icmp/EchoRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace platform::icmp {

void fillRandom(std::span<std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Without the kernel's source every echo would be forgeable; that is
      // not a state to run on quietly.
      std::abort();
    }
    done += static_cast<std::size_t>(got);
  }
}

std::uint16_t random16() {
  std::uint8_t bytes[2];
  fillRandom(bytes);
  return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

}  // namespace platform::icmp
