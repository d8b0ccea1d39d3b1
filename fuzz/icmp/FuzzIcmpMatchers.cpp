// What the network can send to the echo's matchers: raw IPv4 datagrams,
// ping-socket messages and error-queue entries, ICMPv6 messages, and the
// ICMP type and code the error mapping turns into a status. The first bytes
// choose the request the answer is matched against (identifier, sequence,
// destination, the length of its data), the rest is the packet. Beyond not
// crashing: a reply counts only when it echoes the request's data from its
// destination, and every error maps to one of the IP status numbers.
#include "platform/icmp/Icmp6Packet.h"
#include "platform/icmp/IcmpErrorMapping.h"
#include "platform/icmp/IcmpPacket.h"
#include "platform/icmp/IpStatus.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace {

using namespace platform::icmp;

constexpr std::size_t kKeySize = 2 + 2 + 16 + 1 + 2 + 1;

bool isStatus(std::uint32_t status) { return status >= IP_BUF_TOO_SMALL && status <= IP_GENERAL_FAILURE; }

void checkReply(const EchoMatch& match, std::span<const std::uint8_t> data) {
  if (match.kind == EchoMatch::Kind::Reply &&
      (match.status != IP_SUCCESS || !std::equal(match.data.begin(), match.data.end(), data.begin(), data.end())))
    __builtin_trap();
  if (match.kind == EchoMatch::Kind::Error && !isStatus(match.status)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < kKeySize) return 0;
  const std::uint16_t identifier = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
  const std::uint16_t sequence = static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3]);
  Ipv6Address destination6{};
  std::memcpy(destination6.data(), bytes + 4, 16);
  std::uint32_t destination = 0;
  std::memcpy(&destination, bytes + 4, 4);
  // The request's data: a run of one byte, as the program sends.
  const std::vector<std::uint8_t> data(bytes[20], bytes[21]);
  const std::uint8_t type = bytes[22];
  const std::uint8_t code = bytes[23];
  const std::span<const std::uint8_t> packet(bytes + kKeySize, size - kKeySize);

  EchoRequestKey key;
  key.identifier = identifier;
  key.sequence = sequence;
  key.destination = destination;
  key.data = data;
  const EchoMatch raw = matchRawDatagram(packet, key);
  checkReply(raw, data);
  if (raw.kind == EchoMatch::Kind::Reply && raw.from != destination) __builtin_trap();
  const EchoMatch datagram = matchDatagram(packet, destination, 64, key);
  checkReply(datagram, data);
  checkReply(matchQueuedError(packet, destination, type, code, destination, key), data);

  Echo6RequestKey key6;
  key6.identifier = identifier;
  key6.sequence = sequence;
  key6.destination = destination6;
  key6.data = data;
  const EchoMatch six = matchIcmp6Message(packet, destination6, 64, key6);
  checkReply(six, data);
  checkReply(matchQueuedIcmp6Error(packet, destination6, type, code, destination6, key6), data);

  if (!isStatus(statusForIcmpError(type, code)) || !isStatus(statusForIcmp6Error(type, code))) __builtin_trap();
  const std::uint32_t local = statusForErrno(static_cast<int>(type) | static_cast<int>(code) << 8);
  if (!isStatus(local)) __builtin_trap();
  return 0;
}
