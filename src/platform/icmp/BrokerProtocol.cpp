/*
 * Turns probe requests, answers and the hello record into fixed-size big-endian byte records and
 * back, and reads the helper's command line. Each encoder writes its fields at the offsets named
 * in the two enums below into a zeroed array, so reserved bytes go out as zero. Each parser checks
 * the exact size and the version first, then every range, and rejects a record whose reserved
 * bytes are not zero. parseRequest also applies destinationAllowed and reports through its out
 * parameter why a request failed.
 */
#include "platform/icmp/BrokerProtocol.h"

#include <algorithm>
#include <charconv>

namespace platform::icmp::broker {
namespace {

// Most significant byte first; put32, get16 and get32 use the same order, so 0x01020304 lies as 01
// 02 03 04.
void put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value);
}

void put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

std::uint16_t get16(const std::uint8_t* at) { return static_cast<std::uint16_t>((at[0] << 8) | at[1]); }

std::uint32_t get32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
         static_cast<std::uint32_t>(at[2]) << 8 | static_cast<std::uint32_t>(at[3]);
}

bool allZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Any byte other than 4 or 6 gives nullopt, which every parser treats as a malformed record.
std::optional<Family> familyOfByte(std::uint8_t value) {
  if (value == static_cast<std::uint8_t>(Family::Inet)) return Family::Inet;
  if (value == static_cast<std::uint8_t>(Family::Inet6)) return Family::Inet6;
  return std::nullopt;
}

std::optional<Family> familyOfName(std::string_view name) {
  if (name == "inet") return Family::Inet;
  if (name == "inet6") return Family::Inet6;
  return std::nullopt;
}

// Offsets of the request record.
enum RequestField : std::size_t {
  kReqVersion = 0, kReqKind = 1, kReqFamily = 2, kReqTtl = 3, kReqId = 4, kReqSequence = 8,
  kReqPayload = 10, kReqTimeout = 12, kReqDestination = 16, kReqScope = 32, kReqFill = 36,
  // Everything from this offset to the end of the 40-byte record, bytes 37 to 39, is reserved.
  kReqReserved = 37,
};

// Offsets of the answer record.
enum AnswerField : std::size_t {
  kAnsVersion = 0, kAnsKind = 1, kAnsFamily = 2, kAnsTtl = 3, kAnsId = 4, kAnsStatus = 8,
  kAnsRoundTrip = 12, kAnsFrom = 16, kAnsNonce = 32, kAnsRefusal = 40, kAnsReserved = 41,
};

// The hello record's first byte after the version tells it from an answer
// even if one were read in its place.
constexpr std::uint8_t kHelloKind = 0x48;

}  // namespace

std::array<std::uint8_t, kRequestSize> encodeRequest(const ProbeRequest& request) {
  std::array<std::uint8_t, kRequestSize> bytes{};
  bytes[kReqVersion] = kVersion;
  bytes[kReqKind] = static_cast<std::uint8_t>(request.kind);
  bytes[kReqFamily] = static_cast<std::uint8_t>(request.family);
  bytes[kReqTtl] = request.ttl;
  put32(&bytes[kReqId], request.requestId);
  put16(&bytes[kReqSequence], request.sequence);
  put16(&bytes[kReqPayload], request.payloadSize);
  put32(&bytes[kReqTimeout], request.timeoutMs);
  std::copy(request.destination.begin(), request.destination.end(), &bytes[kReqDestination]);
  put32(&bytes[kReqScope], request.scopeId);
  bytes[kReqFill] = request.fill;
  return bytes;
}

std::optional<ProbeRequest> parseRequest(std::span<const std::uint8_t> message, Refusal& why) {
  // Set before any check so every early return reports Malformed; only the destination check and
  // success overwrite it.
  why = Refusal::Malformed;
  if (message.size() != kRequestSize) return std::nullopt;
  if (message[kReqVersion] != kVersion) return std::nullopt;
  if (message[kReqKind] != static_cast<std::uint8_t>(ProbeKind::Echo)) return std::nullopt;
  const auto family = familyOfByte(message[kReqFamily]);
  if (!family) return std::nullopt;
  // This subspan is bytes 37 to 39; any set bit there refuses the record.
  if (!allZero(message.subspan(kReqReserved))) return std::nullopt;
  ProbeRequest request;
  request.kind = ProbeKind::Echo;
  request.family = *family;
  request.ttl = message[kReqTtl];
  request.requestId = get32(&message[kReqId]);
  request.sequence = get16(&message[kReqSequence]);
  request.payloadSize = get16(&message[kReqPayload]);
  request.timeoutMs = get32(&message[kReqTimeout]);
  std::copy_n(&message[kReqDestination], request.destination.size(), request.destination.begin());
  request.scopeId = get32(&message[kReqScope]);
  request.fill = message[kReqFill];
  // Range checks come after decoding: a zero TTL, request number or timeout, a payload over 65507
  // bytes or a timeout over ten minutes is malformed.
  if (request.ttl == 0 || request.requestId == 0 || request.payloadSize > kMaxPayload ||
      request.timeoutMs == 0 || request.timeoutMs > kMaxTimeoutMs)
    return std::nullopt;
  // An IPv4 request carries its address in the first four bytes only; a scope id or any of bytes 4
  // to 15 set makes it malformed.
  if (request.family == Family::Inet &&
      (request.scopeId != 0 || !allZero(std::span(request.destination).subspan(4))))
    return std::nullopt;
  if (!destinationAllowed(request.family, request.destination)) {
    why = Refusal::BadDestination;
    return std::nullopt;
  }
  why = Refusal::None;
  return request;
}

bool destinationAllowed(Family family, const std::array<std::uint8_t, 16>& destination) {
  if (family == Family::Inet) {
    const std::uint8_t first = destination[0];
    // 0/8 is "this network" (0.0.0.0 reaches this host), 224/4 multicast,
    // 240/4 reserved with 255.255.255.255 the limited broadcast in it.
    return first != 0 && first < 224;
  }
  if (destination[0] == 0xFF) return false;  // multicast
  const std::array<std::uint8_t, 16> unspecified{};
  if (destination == unspecified) return false;
  // ::ffff:a.b.c.d would be an IPv4 packet by a path these checks never saw.
  const std::array<std::uint8_t, 12> mappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  // Refuses when the first twelve bytes are ten zeros followed by ff ff, whatever the last four
  // are.
  return !std::equal(mappedPrefix.begin(), mappedPrefix.end(), destination.begin());
}

std::array<std::uint8_t, kAnswerSize> encodeAnswer(const ProbeAnswer& answer) {
  std::array<std::uint8_t, kAnswerSize> bytes{};
  bytes[kAnsVersion] = kVersion;
  bytes[kAnsKind] = static_cast<std::uint8_t>(answer.kind);
  bytes[kAnsFamily] = static_cast<std::uint8_t>(answer.family);
  bytes[kAnsTtl] = answer.ttl;
  put32(&bytes[kAnsId], answer.requestId);
  put32(&bytes[kAnsStatus], answer.status);
  put32(&bytes[kAnsRoundTrip], answer.roundTripUs);
  std::copy(answer.from.begin(), answer.from.end(), &bytes[kAnsFrom]);
  std::copy(answer.nonce.begin(), answer.nonce.end(), &bytes[kAnsNonce]);
  bytes[kAnsRefusal] = static_cast<std::uint8_t>(answer.refusal);
  return bytes;
}

std::optional<ProbeAnswer> parseAnswer(std::span<const std::uint8_t> message) {
  // Size and version come first, so the field reads below stay within the 48 bytes.
  if (message.size() != kAnswerSize || message[kAnsVersion] != kVersion) return std::nullopt;
  const std::uint8_t kind = message[kAnsKind];
  // Only kinds 1 to 5 pass, which keeps the cast to AnswerKind below within the enum.
  if (kind < static_cast<std::uint8_t>(AnswerKind::Reply) || kind > static_cast<std::uint8_t>(AnswerKind::Refused))
    return std::nullopt;
  const auto family = familyOfByte(message[kAnsFamily]);
  const std::uint8_t refusal = message[kAnsRefusal];
  // Refusal bytes 0 to 6 map onto the enum; anything higher, an unknown family or a set reserved
  // byte rejects the answer.
  if (!family || refusal > static_cast<std::uint8_t>(Refusal::FamilyUnavailable) ||
      !allZero(message.subspan(kAnsReserved)))
    return std::nullopt;
  ProbeAnswer answer;
  answer.kind = static_cast<AnswerKind>(kind);
  answer.family = *family;
  answer.ttl = message[kAnsTtl];
  answer.requestId = get32(&message[kAnsId]);
  answer.status = get32(&message[kAnsStatus]);
  answer.roundTripUs = get32(&message[kAnsRoundTrip]);
  std::copy_n(&message[kAnsFrom], answer.from.size(), answer.from.begin());
  std::copy_n(&message[kAnsNonce], answer.nonce.size(), answer.nonce.begin());
  answer.refusal = static_cast<Refusal>(refusal);
  // A refusal names its reason, and only a refusal does.
  if ((answer.kind == AnswerKind::Refused) != (answer.refusal != Refusal::None)) return std::nullopt;
  return answer;
}

std::array<std::uint8_t, kHelloSize> encodeHello(const Hello& hello) {
  std::array<std::uint8_t, kHelloSize> bytes{};
  bytes[0] = kVersion;
  bytes[1] = kHelloKind;
  // Bit 0 means IPv4 is available and bit 1 IPv6; both together give 3, the largest byte
  // parseHello accepts.
  bytes[2] = static_cast<std::uint8_t>((hello.inet ? 1 : 0) | (hello.inet6 ? 2 : 0));
  put32(&bytes[4], hello.inetError);
  put32(&bytes[8], hello.inet6Error);
  return bytes;
}

std::optional<Hello> parseHello(std::span<const std::uint8_t> message) {
  // Byte 3 is padding and must be zero; the two errno values follow at bytes 4 and 8.
  if (message.size() != kHelloSize || message[0] != kVersion || message[1] != kHelloKind ||
      message[2] > 3 || message[3] != 0)
    return std::nullopt;
  Hello hello;
  hello.inet = (message[2] & 1) != 0;
  hello.inet6 = (message[2] & 2) != 0;
  hello.inetError = get32(&message[4]);
  hello.inet6Error = get32(&message[8]);
  return hello;
}

std::vector<std::uint8_t> payloadOf(std::uint16_t size, std::uint8_t fill,
                                    const std::array<std::uint8_t, kNonceSize>& nonce) {
  // Size 20 gives the 8 nonce bytes then 12 fill bytes; size 5 gives only the first 5 nonce bytes,
  // and size 0 an empty payload.
  std::vector<std::uint8_t> payload(size, fill);
  std::copy_n(nonce.begin(), std::min<std::size_t>(size, nonce.size()), payload.begin());
  return payload;
}

std::string_view familyName(Family family) { return family == Family::Inet ? "inet" : "inet6"; }

std::optional<HelperArguments> parseHelperArguments(std::span<const std::string_view> args,
                                                    std::string& error) {
  HelperArguments request;
  // Reads options in pairs, each --socket-fd or --family followed by its value; the first error
  // fills error and returns nullopt, and families keep the order given.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view option = args[i];
    if (option != "--socket-fd" && option != "--family") {
      error = "unknown argument";
      return std::nullopt;
    }
    if (i + 1 >= args.size()) {
      error = "missing value";
      return std::nullopt;
    }
    const std::string_view value = args[++i];
    if (option == "--socket-fd") {
      int fd = -1;
      const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), fd);
      // A second --socket-fd, a non-number, trailing characters as in "4x", or a value below 3 are
      // all refused; socketFd still being -1 marks the first one.
      if (request.socketFd != -1 || failure != std::errc() || end != value.data() + value.size() ||
          fd < 3) {
        error = "bad --socket-fd";
        return std::nullopt;
      }
      request.socketFd = fd;
    } else {
      const auto family = familyOfName(value);
      // Repeating a family, as in --family inet --family inet, is refused.
      if (!family || std::find(request.families.begin(), request.families.end(), *family) !=
                         request.families.end()) {
        error = "bad --family";
        return std::nullopt;
      }
      request.families.push_back(*family);
    }
  }
  // Both options are required, so a line with only families or only a socket fails here.
  if (request.socketFd == -1 || request.families.empty()) {
    error = "need --socket-fd and at least one --family";
    return std::nullopt;
  }
  return request;
}

}  // namespace platform::icmp::broker
