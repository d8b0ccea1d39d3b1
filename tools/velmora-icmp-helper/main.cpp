// velmora-icmp-helper: the only part of Velmora that may hold cap_net_raw.
// It opens raw ICMP sockets for the requested families, gives up every
// capability and then serves its caller over the Unix socket named on its
// command line: it takes fixed, checked probe requests, sends the packets
// itself and returns only the answers to them (IcmpBroker). The sockets never
// leave this process, so whoever starts it can do no more than a ping socket
// allows. It reads no environment variable, loads nothing at run time and
// links no toolkit, so the capability never meets code or input the user
// controls beyond the few words parsed here. It ends when its caller closes
// its end.
#include "platform/icmp/BrokerProtocol.h"
#include "platform/icmp/CapabilityDrop.h"
#include "platform/icmp/IcmpBroker.h"
#include "platform/files/UniqueFd.h"

#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace broker = platform::icmp::broker;
using broker::Family;

bool isUnixSocket(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) return false;
  int domain = 0;
  socklen_t length = sizeof domain;
  return ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 && domain == AF_UNIX;
}

// Nothing the caller left open reaches the privileged part but the answer socket.
void closeAllBut(int keep) {
  if (keep > 3) ::syscall(SYS_close_range, 3U, static_cast<unsigned>(keep - 1), 0U);
  ::syscall(SYS_close_range, static_cast<unsigned>(keep + 1), ~0U, 0U);
}

int openRaw(Family family) {
  return family == Family::Inet ? ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP)
                                : ::socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6);
}

// Empties every set once the sockets are open; they keep working, nothing
// else is allowed any more.
bool dropEveryCapability() {
  if (!platform::icmp::dropAllCapabilities()) return false;
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

bool sendHello(int to, const broker::Hello& hello) {
  const auto bytes = broker::encodeHello(hello);
  for (;;) {
    if (::send(to, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before anything is opened, so a packager's or a curious user's
  // look at the helper never reaches the privileged part.
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "--version")) {
    if (std::string_view(argv[1]) == "--version") {
      std::printf("velmora-icmp-helper (Velmora) %s\n", VELMORA_VERSION);
    } else {
      std::printf("Usage: velmora-icmp-helper [OPTION]...\n"
                  "Does for velmora and velmora-echo the ICMP work that needs cap_net_raw, over a\n"
                  "Unix socket they pass; started by them, not meant to be run by hand.\n");
    }
    return 0;
  }
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::string error;
  const auto request = broker::parseHelperArguments(args, error);
  if (!request) {
    std::fprintf(stderr,
                 "velmora-icmp-helper: %s\n"
                 "usage: velmora-icmp-helper --socket-fd N --family inet|inet6 [--family ...]\n"
                 "(started by velmora and velmora-echo; not meant to be run by hand)\n",
                 error.c_str());
    return 2;
  }
  if (!isUnixSocket(request->socketFd)) {
    std::fprintf(stderr, "velmora-icmp-helper: descriptor %d is not a Unix socket\n", request->socketFd);
    return 2;
  }
  closeAllBut(request->socketFd);

  broker::Hello hello;
  platform::files::UniqueFd inet, inet6;
  for (const Family family : request->families) {
    const int fd = openRaw(family);
    if (fd < 0) {
      const int error = errno;
      (family == Family::Inet ? hello.inetError : hello.inet6Error) = static_cast<std::uint32_t>(error);
      // A refusal (no capability) is what the program expects and tells the
      // user once itself; it starts this helper again every half minute, so
      // saying it here would repeat it all session. Anything else is news.
      if (error != EPERM && error != EACCES)
        std::fprintf(stderr, "velmora-icmp-helper: raw %s socket: %s\n",
                     std::string(broker::familyName(family)).c_str(), std::strerror(error));
      continue;
    }
    (family == Family::Inet ? inet : inet6) = platform::files::UniqueFd(fd);
  }
  if (!dropEveryCapability()) {
    std::fprintf(stderr, "velmora-icmp-helper: cannot drop capabilities: %s\n", std::strerror(errno));
    return 1;
  }
  hello.inet = inet.valid();
  hello.inet6 = inet6.valid();
  if (!sendHello(request->socketFd, hello)) return 1;
  if (!hello.inet && !hello.inet6) return 1;
  broker::IcmpBroker(request->socketFd, inet.get(), inet6.get()).serve();
  return 0;
}
