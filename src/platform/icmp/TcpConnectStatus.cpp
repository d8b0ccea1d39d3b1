#include "platform/icmp/TcpConnectStatus.h"

#include "platform/icmp/IcmpErrorMapping.h"
#include "platform/icmp/IpStatus.h"

#include <cerrno>

namespace platform::icmp {

std::optional<std::uint32_t> statusForConnectResult(int error, bool inet6) {
  // Over IPv6 the kernel turns the ICMPv6 refusals (administratively
  // prohibited, source address policy, reject route) and a local "prohibit"
  // route into EACCES: a refusal on the way, which the ICMPv6 echo shows as
  // the host being out of reach, not a destination that names no host.
  if (inet6 && error == EACCES) return IP_DEST_HOST_UNREACHABLE;
  switch (error) {
    case 0:             // SYN-ACK: the port listens
    case ECONNREFUSED:  // RST: the host is there, the port closed
      return IP_SUCCESS;
    case ETIMEDOUT:     // the kernel's own retries ran out
      return std::nullopt;
    default:
      return statusForErrno(error);
  }
}

}  // namespace platform::icmp
