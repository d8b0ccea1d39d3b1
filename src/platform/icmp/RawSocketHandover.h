// What velmora-icmp-helper and the program say to each other. The helper is
// started with one end of a Unix socket pair, opens raw ICMP sockets (the one
// thing its capability is for) and sends them back in a single message: this
// short text naming the address family of each passed descriptor, with the
// descriptors themselves attached as SCM_RIGHTS. Plain C++ without Qt, so the
// privileged helper links nothing it does not need.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::icmp::handover {

// "VLMRAW1 inet inet6\n": a magic word with the format's version, then one
// family name per attached descriptor, in the order they are attached.
inline constexpr std::string_view kMagic = "VLMRAW1";
// The most descriptors one handover carries (one per family).
inline constexpr std::size_t kMaxSockets = 2;
// Longest message: the magic word and two family names with their blanks.
inline constexpr std::size_t kMaxMessageSize = 64;

enum class Family : std::uint8_t { Inet, Inet6 };

std::string_view familyName(Family family);
std::optional<Family> familyOfName(std::string_view name);

std::string encode(std::span<const Family> families);

// The families of a received message, or none when the text is not exactly
// what encode writes for as many descriptors as arrived (a different count,
// an unknown or repeated family, a wrong magic word or version).
std::optional<std::vector<Family>> parse(std::span<const std::uint8_t> message,
                                         std::size_t descriptorCount);

// The helper's command line:
//   velmora-icmp-helper --socket-fd N --family inet|inet6 [--family ...]
// N is the descriptor of the Unix socket to answer on (3 or above; 0-2 are
// the standard streams). At least one family, each at most once.
struct HelperRequest {
  int socketFd = -1;
  std::vector<Family> families;
};
std::optional<HelperRequest> parseHelperArguments(std::span<const std::string_view> args,
                                                  std::string& error);

}  // namespace platform::icmp::handover
