// The echo framing ICMP and ICMPv6 share: a request's bytes, and whether
// an error's quote is of our request. Only the message type numbers differ.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace platform::icmp::echo_bytes {

inline constexpr std::size_t kHeaderSize = 8;

inline std::uint16_t readBe16(const std::uint8_t* at) { return static_cast<std::uint16_t>((at[0] << 8) | at[1]); }

// Type, code 0, checksum left 0, identifier, sequence, data.
inline std::vector<std::uint8_t> request(std::uint8_t type, std::uint16_t identifier, std::uint16_t sequence,
                                         std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> packet(kHeaderSize + data.size(), 0);
  packet[0] = type;
  packet[4] = static_cast<std::uint8_t>(identifier >> 8);
  packet[5] = static_cast<std::uint8_t>(identifier);
  packet[6] = static_cast<std::uint8_t>(sequence >> 8);
  packet[7] = static_cast<std::uint8_t>(sequence);
  if (!data.empty()) std::memcpy(packet.data() + kHeaderSize, data.data(), data.size());
  return packet;
}

// Whether quoted (an ICMP message an error quotes) is our echo request: its
// type, identifier and sequence, and as much of our data as it quotes (a
// quote longer than the request is not ours).
template <class Key>
bool quotesRequest(std::span<const std::uint8_t> quoted, std::uint8_t requestType, const Key& key) {
  if (quoted.size() < kHeaderSize || quoted[0] != requestType || readBe16(&quoted[4]) != key.identifier ||
      readBe16(&quoted[6]) != key.sequence)
    return false;
  const auto quotedData = quoted.subspan(kHeaderSize);
  if (quotedData.size() > key.data.size()) return false;
  return std::equal(quotedData.begin(), quotedData.end(), key.data.begin());
}

}  // namespace platform::icmp::echo_bytes
