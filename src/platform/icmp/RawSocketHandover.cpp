/*
 * Encodes and checks the one-line text sent along with raw sockets handed to the helper, and
 * parses the helper's command line. encode writes kMagic, then each family name after a space,
 * then a newline; parse accepts only that exact shape, with each family at most once and one name
 * per descriptor received. parseHelperArguments takes --socket-fd and --family pairs in any order.
 */
#include "platform/icmp/RawSocketHandover.h"

#include <algorithm>
#include <charconv>

namespace platform::icmp::handover {

std::string_view familyName(Family family) { return family == Family::Inet ? "inet" : "inet6"; }

std::optional<Family> familyOfName(std::string_view name) {
  if (name == "inet") return Family::Inet;
  if (name == "inet6") return Family::Inet6;
  return std::nullopt;
}

std::string encode(std::span<const Family> families) {
  std::string text(kMagic);
  for (const Family family : families) {
    text += ' ';
    text += familyName(family);
  }
  text += '\n';
  return text;
}

std::optional<std::vector<Family>> parse(std::span<const std::uint8_t> message,
                                         std::size_t descriptorCount) {
  // Oversized messages and descriptor counts of zero or above kMaxSockets are refused before any
  // text is examined.
  if (message.size() > kMaxMessageSize || descriptorCount == 0 || descriptorCount > kMaxSockets)
    return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(message.data()), message.size());
  if (text.empty() || text.back() != '\n') return std::nullopt;
  // The trailing newline is dropped, so kMagic followed by " inet inet6\n" leaves " inet inet6"
  // after the magic; each loop pass takes one space and one name.
  std::string_view rest = text.substr(0, text.size() - 1);
  if (rest.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  rest.remove_prefix(kMagic.size());
  std::vector<Family> families;
  while (!rest.empty()) {
    if (rest.front() != ' ') return std::nullopt;
    rest.remove_prefix(1);
    // find gives npos on the last name, and min turns that into the remaining length.
    const std::size_t end = std::min(rest.find(' '), rest.size());
    const auto family = familyOfName(rest.substr(0, end));
    if (!family || std::find(families.begin(), families.end(), *family) != families.end())
      return std::nullopt;
    families.push_back(*family);
    rest.remove_prefix(end);
  }
  if (families.size() != descriptorCount) return std::nullopt;
  return families;
}

std::optional<HelperRequest> parseHelperArguments(std::span<const std::string_view> args,
                                                  std::string& error) {
  HelperRequest request;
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
      // Only one --socket-fd is allowed, the whole value must be digits, and descriptors 0 to 2
      // are refused.
      if (request.socketFd != -1 || failure != std::errc() || end != value.data() + value.size() ||
          fd < 3) {
        error = "bad --socket-fd";
        return std::nullopt;
      }
      request.socketFd = fd;
    } else {
      const auto family = familyOfName(value);
      if (!family || std::find(request.families.begin(), request.families.end(), *family) !=
                         request.families.end()) {
        error = "bad --family";
        return std::nullopt;
      }
      request.families.push_back(*family);
    }
  }
  // An empty argument list also ends here with this error.
  if (request.socketFd == -1 || request.families.empty()) {
    error = "need --socket-fd and at least one --family";
    return std::nullopt;
  }
  return request;
}

}  // namespace platform::icmp::handover
