/*
 * Splits the user's listen text into host and port, checks the port as plain decimal digits and
 * the host as a numeric IPv4 or IPv6 address with inet_pton, and writes a parsed address back in
 * the same form. IPv6 hosts are bracketed on output, and an empty host becomes loopback.
 */
#include "history/ListenAddressText.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

namespace history {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Digits only (no sign, no blanks), 1 to 65535.
std::optional<std::uint16_t> portOf(std::string_view digits) {
  // More than five digits can never be at most 65535, and refusing them first keeps the sum below
  // from growing past the range check.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  unsigned long port = 0;
  for (char c : digits) port = port * 10 + static_cast<unsigned long>(c - '0');
  if (port == 0 || port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

}  // namespace

std::optional<ListenAddressText> parseListenAddressText(std::string_view text) {
  const std::string_view t = trimmed(text);
  std::string_view host;
  std::string_view port;
  // Bracketed form: the host is everything between '[' and the first "]:", so "[::1]:9105" gives
  // host "::1" and port "9105". A '[' without "]:" is refused.
  if (!t.empty() && t.front() == '[') {
    const std::size_t close = t.find("]:");
    if (close == std::string_view::npos) return std::nullopt;
    host = t.substr(1, close - 1);
    port = t.substr(close + 2);
  } else if (std::count(t.begin(), t.end(), ':') == 1) {
    // Exactly one colon splits host from port. Text with two or more colons and no brackets is
    // refused further down.
    const std::size_t colon = t.find(':');
    host = t.substr(0, colon);
    port = t.substr(colon + 1);
  } else if (t.find(':') == std::string_view::npos) {
    // No colon at all: the whole text is the port, as in "9105".
    port = t;
  } else {
    return std::nullopt;
  }
  const std::optional<std::uint16_t> number = portOf(port);
  if (!number) return std::nullopt;
  ListenAddressText address;
  address.port = *number;
  // Both ":9105" and "9105" reach here with an empty host and so listen on 127.0.0.1.
  if (host.empty()) {
    address.host = "127.0.0.1";
    return address;
  }
  const std::string hostText(host);
  in_addr v4{};
  in6_addr v6{};
  // IPv4 is tried first, and inet6 is set only when the IPv6 parse is the one that succeeds.
  if (inet_pton(AF_INET, hostText.c_str(), &v4) == 1) {
    address.host = hostText;
  } else if (inet_pton(AF_INET6, hostText.c_str(), &v6) == 1) {
    address.host = hostText;
    address.inet6 = true;
  } else {
    return std::nullopt;
  }
  return address;
}

std::string listenAddressText(const ListenAddressText& address) {
  const std::string port = std::to_string(address.port);
  return address.inet6 ? "[" + address.host + "]:" + port : address.host + ":" + port;
}

}  // namespace history
