// Where the metrics endpoint listens, read from the text a user writes:
// "127.0.0.1:9105", "[::1]:9105", "0.0.0.0:9105", or a bare port (":9105"
// or "9105"), which listens on loopback only. Names are not looked up: the
// endpoint listens where the text says. Plain C++, so the desktop program
// and the headless agent read the text by the same rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace history {

struct ListenAddressText {
  std::string host;  // numeric IPv4 or IPv6 address, without brackets
  std::uint16_t port = 0;
  bool inet6 = false;
  bool operator==(const ListenAddressText&) const = default;
};

std::optional<ListenAddressText> parseListenAddressText(std::string_view text);

// "127.0.0.1:9105" or "[::1]:9105".
std::string listenAddressText(const ListenAddressText& address);

}  // namespace history
