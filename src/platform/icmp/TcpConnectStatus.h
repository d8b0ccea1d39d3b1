// What the end of a timed TCP connect means as an echo. The connect's SYN
// and whatever answers it (SYN-ACK, or RST from a closed port) make one
// round trip, so both count as a reply; ICMP errors the kernel reports for
// the SYN become the IP status an echo would have had.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::icmp {

// What a connect that ended with error (an errno value; 0 for a connection
// made) means as an echo: the IP status of the answer, or nothing when it
// amounts to no answer at all (the kernel gave up waiting). inet6: the
// connect went to an IPv6 destination, where a few errors mean otherwise.
std::optional<std::uint32_t> statusForConnectResult(int error, bool inet6 = false);

}  // namespace platform::icmp
