// The records the Winsock and ICMP calls exchange, laid out the way their
// callers read them: the start-up data record, the host entry, the request's
// option record and the reply area's ICMP_ECHO_REPLY fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::icmp {

// What WSAStartup reports. The version words keep the platform's packing:
// low byte major, high byte minor.
struct WsaData {
  std::uint16_t wVersion = 0;
  std::uint16_t wHighVersion = 0;
  std::string szDescription;
  std::string szSystemStatus;
  std::uint16_t iMaxSockets = 0;
  std::uint16_t iMaxUdpDg = 0;
};

// A looked-up host: its name and its IPv4 addresses, each four bytes in
// network order, as a host entry's address list holds them.
struct HostEntry {
  std::string h_name;
  std::vector<std::array<std::uint8_t, 4>> h_addr_list;
};

// sixteen IPv6 address bytes in network order.
using Ipv6Address = std::array<std::uint8_t, 16>;

// sockaddr_in6 as getaddrinfo hands it out and Icmp6SendEcho2 takes it: the
// address, and the scope (interface) a link-local address is meant on.
struct SockaddrIn6 {
  std::uint16_t sin6_port = 0;
  std::uint32_t sin6_flowinfo = 0;
  Ipv6Address sin6_addr{};
  std::uint32_t sin6_scope_id = 0;
  bool operator==(const SockaddrIn6&) const = default;
};

// IP_OPTION_INFORMATION: only Ttl is acted on; the rest are sent as zero, so
// no IP options go out.
struct IpOptionInformation {
  std::uint8_t Ttl = 0;
  std::uint8_t Tos = 0;
  std::uint8_t Flags = 0;
  std::uint8_t OptionsSize = 0;
  std::uint32_t OptionsData = 0;
};

// Handles are small numbers from our own table; -1 is the invalid handle.
using IcmpHandle = std::int32_t;
inline constexpr IcmpHandle INVALID_HANDLE_VALUE = -1;

// Offsets of the ICMP_ECHO_REPLY record at the start of a reply area, as a
// 32-bit caller lays it out (little-endian fields). Data is a pointer there;
// we write 0 into it because a 32-bit field cannot hold one of ours, and the
// echoed bytes simply follow the record.
namespace echo_reply {
inline constexpr std::size_t Address = 0;
inline constexpr std::size_t Status = 4;
inline constexpr std::size_t RoundTripTime = 8;
inline constexpr std::size_t DataSize = 12;
inline constexpr std::size_t Reserved = 14;
inline constexpr std::size_t Data = 16;
inline constexpr std::size_t OptionsTtl = 20;
inline constexpr std::size_t OptionsTos = 21;
inline constexpr std::size_t OptionsFlags = 22;
inline constexpr std::size_t OptionsSize = 23;
inline constexpr std::size_t OptionsData = 24;
inline constexpr std::size_t RecordSize = 28;
}  // namespace echo_reply

// Offsets of the ICMPV6_ECHO_REPLY record an IPv6 echo writes at the start
// of its reply area: the answering address as a packed IPV6_ADDRESS_EX
// (port, flow info, eight address words, scope id), then Status and
// RoundTripTime, each four bytes aligned. The echoed bytes follow the record.
namespace echo6_reply {
inline constexpr std::size_t Port = 0;
inline constexpr std::size_t FlowInfo = 2;
inline constexpr std::size_t Address = 6;
inline constexpr std::size_t ScopeId = 22;
inline constexpr std::size_t Status = 28;
inline constexpr std::size_t RoundTripTime = 32;
inline constexpr std::size_t RecordSize = 36;
}  // namespace echo6_reply

// What both records share, by family: where Status and RoundTripTime lie and
// where the echoed bytes start.
struct EchoReplyRecord {
  std::size_t status;
  std::size_t roundTripTime;
  std::size_t size;
  static constexpr EchoReplyRecord of(bool inet6) {
    return inet6 ? EchoReplyRecord{echo6_reply::Status, echo6_reply::RoundTripTime, echo6_reply::RecordSize}
                 : EchoReplyRecord{echo_reply::Status, echo_reply::RoundTripTime, echo_reply::RecordSize};
  }
};

// Little-endian access to a reply area.
std::uint32_t readLe32(const std::uint8_t* at);
void writeLe32(std::uint8_t* at, std::uint32_t value);
void writeLe16(std::uint8_t* at, std::uint16_t value);

}  // namespace platform::icmp
