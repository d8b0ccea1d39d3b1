// What velmora-icmp-helper and its caller say to each other. The helper holds
// the raw ICMP sockets and never lets them go: the caller asks for one probe
// at a time in a small record of fixed size, the helper builds and sends the
// packet itself and returns only what answers it. Every field is checked
// before anything is sent, so whoever can start the helper can do no more
// than a ping socket allows: no header of theirs, no source address, no
// broadcast or multicast, no other traffic read back. Plain C++ without Qt,
// so the privileged helper links nothing it does not need.
//
// All numbers travel big-endian. Over a SOCK_SEQPACKET pair one message is
// one record, so a record's size tells its kind as much as its fields do.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::icmp::broker {

inline constexpr std::uint8_t kVersion = 1;

enum class Family : std::uint8_t { Inet = 4, Inet6 = 6 };

// What a request asks for. Only echoes exist so far; the TTL-limited path
// probes will be another kind of the same record.
enum class ProbeKind : std::uint8_t { Echo = 1 };

// The helper's limits. The payload is what follows the ICMP header: at most
// what fits one IPv4 datagram (65535 - 20 - 8). Timeouts end within ten
// minutes; the caller gives up sooner when it wants to. A caller may have
// this many probes out at once.
inline constexpr std::uint16_t kMaxPayload = 65507;
inline constexpr std::uint32_t kMaxTimeoutMs = 600000;
inline constexpr std::size_t kMaxInFlight = 64;
// The first bytes of every payload are the helper's random nonce; the rest
// is the caller's fill byte repeated.
inline constexpr std::size_t kNonceSize = 8;

// One probe asked for. The ICMP identifier and the nonce are the helper's
// own choice, never the caller's; the caller numbers its requests (any
// number but 0) to tell the answers apart.
struct ProbeRequest {
  ProbeKind kind = ProbeKind::Echo;
  Family family = Family::Inet;
  std::uint8_t ttl = 64;  // TTL or hop limit, 1-255
  std::uint32_t requestId = 0;
  std::uint16_t sequence = 0;
  std::uint16_t payloadSize = 0;
  std::uint32_t timeoutMs = 0;  // 1..kMaxTimeoutMs
  // An IPv4 address takes the first four bytes (network order), the rest zero.
  std::array<std::uint8_t, 16> destination{};
  std::uint32_t scopeId = 0;  // the interface of an IPv6 link-local address; 0 for IPv4
  std::uint8_t fill = 0;
  bool operator==(const ProbeRequest&) const = default;
};

inline constexpr std::size_t kRequestSize = 40;
std::array<std::uint8_t, kRequestSize> encodeRequest(const ProbeRequest& request);

// Why a request was turned away without anything being sent.
enum class Refusal : std::uint8_t {
  None = 0,
  Malformed,        // wrong size, version, kind, family, a reserved byte set, a field out of range
  BadDestination,   // unspecified, broadcast, multicast, reserved
  RateLimited,      // more requests than a ping would send
  TooManyInFlight,  // kMaxInFlight still waiting
  DuplicateId,      // the request number or sequence is already waiting
  FamilyUnavailable // the helper has no socket of that family
};

// The request in message, or the reason it is refused. A request parses only
// when it has exactly kRequestSize bytes and every field is in range with the
// reserved bytes zero, so nothing the caller adds can reach a packet.
std::optional<ProbeRequest> parseRequest(std::span<const std::uint8_t> message, Refusal& why);

// Destinations no probe may go to, whatever the kernel would allow: the
// unspecified address, broadcast, multicast and reserved ranges (IPv4
// 0/8, 224/4, 240/4; IPv6 ::, ff00::/8, IPv4-mapped). A subnet's broadcast
// address is refused by the kernel itself, since the helper never sets
// SO_BROADCAST.
bool destinationAllowed(Family family, const std::array<std::uint8_t, 16>& destination);

enum class AnswerKind : std::uint8_t {
  Reply = 1,     // the echo reply, its data checked byte for byte
  Error = 2,     // an ICMP error quoting our request
  Local = 3,     // the request never left (the kernel's refusal, as status)
  TimedOut = 4,  // nothing answered within the request's timeout
  Refused = 5,   // the request was turned away (see refusal)
};

struct ProbeAnswer {
  AnswerKind kind = AnswerKind::TimedOut;
  Family family = Family::Inet;
  std::uint8_t ttl = 0;  // of the answer, when known
  Refusal refusal = Refusal::None;
  std::uint32_t requestId = 0;
  std::uint32_t status = 0;  // IP status number of a Reply, Error or Local answer
  std::uint32_t roundTripUs = 0;
  std::array<std::uint8_t, 16> from{};  // who answered; IPv4 in the first four bytes
  std::array<std::uint8_t, kNonceSize> nonce{};  // what the request's payload began with
  bool operator==(const ProbeAnswer&) const = default;
};

inline constexpr std::size_t kAnswerSize = 48;
std::array<std::uint8_t, kAnswerSize> encodeAnswer(const ProbeAnswer& answer);
std::optional<ProbeAnswer> parseAnswer(std::span<const std::uint8_t> message);

// The helper's first message: which families it can probe, and for the ones
// it cannot, the errno its socket() gave (for the user's hint).
struct Hello {
  bool inet = false;
  bool inet6 = false;
  std::uint32_t inetError = 0;
  std::uint32_t inet6Error = 0;
  bool operator==(const Hello&) const = default;
};

inline constexpr std::size_t kHelloSize = 12;
std::array<std::uint8_t, kHelloSize> encodeHello(const Hello& hello);
std::optional<Hello> parseHello(std::span<const std::uint8_t> message);

// The payload a request puts on the wire: the nonce, then fill.
std::vector<std::uint8_t> payloadOf(std::uint16_t size, std::uint8_t fill,
                                    const std::array<std::uint8_t, kNonceSize>& nonce);

// The helper's command line:
//   velmora-icmp-helper --socket-fd N --family inet|inet6 [--family ...]
// N is the descriptor of the Unix socket pair's end it serves (3 or above;
// 0-2 are the standard streams). At least one family, each at most once.
struct HelperArguments {
  int socketFd = -1;
  std::vector<Family> families;
};
std::optional<HelperArguments> parseHelperArguments(std::span<const std::string_view> args,
                                                    std::string& error);
std::string_view familyName(Family family);

}  // namespace platform::icmp::broker
