#include "platform/icmp/IcmpErrorMapping.h"

#include "platform/icmp/Icmp6Packet.h"
#include "platform/icmp/IcmpPacket.h"
#include "platform/icmp/IpStatus.h"

#include <cerrno>

namespace platform::icmp {

std::uint32_t statusForIcmpError(std::uint8_t type, std::uint8_t code) {
  switch (type) {
    case icmp_type::DestinationUnreachable:
      switch (code) {
        case 0: return IP_DEST_NET_UNREACHABLE;    // net unreachable
        case 1: return IP_DEST_HOST_UNREACHABLE;   // host unreachable
        case 2: return IP_DEST_PROT_UNREACHABLE;   // protocol unreachable
        case 3: return IP_DEST_PORT_UNREACHABLE;   // port unreachable
        case 4: return IP_PACKET_TOO_BIG;          // fragmentation needed and DF set
        case 5: return IP_BAD_ROUTE;               // source route failed
        // The remaining codes say the same thing with a reason attached;
        // the user cares whether the network or the host is out of reach.
        case 6:                                    // destination network unknown
        case 9:                                    // network administratively prohibited
        case 11:                                   // network unreachable for this TOS
          return IP_DEST_NET_UNREACHABLE;
        default:                                   // 7 host unknown, 8 source isolated,
          return IP_DEST_HOST_UNREACHABLE;         // 10/13 prohibited, 12 TOS, 14/15 precedence
      }
    case icmp_type::TimeExceeded:
      return code == 1 ? IP_TTL_EXPIRED_REASSEM : IP_TTL_EXPIRED_TRANSIT;
    case icmp_type::ParameterProblem: return IP_PARAM_PROBLEM;
    case icmp_type::SourceQuench: return IP_SOURCE_QUENCH;
    default: return IP_GENERAL_FAILURE;  // no closer number for anything else
  }
}

std::uint32_t statusForIcmp6Error(std::uint8_t type, std::uint8_t code) {
  switch (type) {
    case icmp6_type::DestinationUnreachable:
      switch (code) {
        case 0:                                    // no route to destination
        case 2:                                    // beyond the scope of the source address
        case 6:                                    // reject route to destination
          return IP_DEST_NET_UNREACHABLE;
        case 4: return IP_DEST_PORT_UNREACHABLE;   // port unreachable
        case 7: return IP_BAD_ROUTE;               // error in the source routing header
        case 8: return IP_PARAM_PROBLEM;           // headers too long
        // As for IPv4, a refusal counts as the host being out of reach.
        default:                                   // 1 administratively prohibited,
          return IP_DEST_HOST_UNREACHABLE;         // 3 address unreachable, 5 source policy
      }
    case icmp6_type::PacketTooBig: return IP_PACKET_TOO_BIG;
    case icmp6_type::TimeExceeded:
      return code == 1 ? IP_TTL_EXPIRED_REASSEM : IP_TTL_EXPIRED_TRANSIT;
    case icmp6_type::ParameterProblem: return IP_PARAM_PROBLEM;
    default: return IP_GENERAL_FAILURE;
  }
}

std::uint32_t statusForErrno(int error) {
  switch (error) {
    case ENETUNREACH:
    case ENETDOWN: return IP_DEST_NET_UNREACHABLE;
    case EHOSTUNREACH:
    case EHOSTDOWN: return IP_DEST_HOST_UNREACHABLE;
    case EPROTO:
    case ENOPROTOOPT: return IP_DEST_PROT_UNREACHABLE;
    case ECONNREFUSED: return IP_DEST_PORT_UNREACHABLE;
    case EMSGSIZE: return IP_PACKET_TOO_BIG;
    case ENOBUFS:
    case ENOMEM:
    case EAGAIN: return IP_NO_RESOURCES;
    // Broadcast without permission, or an address that is no destination.
    case EACCES:
    case EADDRNOTAVAIL:
    case EDESTADDRREQ: return IP_BAD_DESTINATION;
    default: return IP_GENERAL_FAILURE;
  }
}

}  // namespace platform::icmp
