#include "platform/icmp/DefaultGateway.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace platform::icmp {
namespace {

constexpr unsigned kRouteUp = 0x1;       // RTF_UP
constexpr unsigned kRouteGateway = 0x2;  // RTF_GATEWAY

std::optional<std::uint32_t> hexField(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> decimalField(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::uint32_t> defaultGatewayIn(std::string_view routeTable) {
  // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT,
  // tab-separated, one header line. Addresses are the 32 bits as they lie
  // in memory, printed as one hexadecimal number on this machine, so they
  // come back as the same bytes here.
  std::optional<std::uint32_t> best;
  std::uint32_t bestMetric = 0;
  std::istringstream lines{std::string(routeTable)};
  std::string line;
  bool header = true;
  while (std::getline(lines, line)) {
    if (header) {
      header = false;
      continue;
    }
    std::istringstream fields(line);
    const std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    if (f.size() < 8) continue;
    const auto destination = hexField(f[1]), gateway = hexField(f[2]), flags = hexField(f[3]);
    const auto metric = decimalField(f[6]);
    const auto mask = hexField(f[7]);
    if (!destination || !gateway || !flags || !metric || !mask) continue;
    if (*destination != 0 || *mask != 0 || *gateway == 0) continue;
    if ((*flags & (kRouteUp | kRouteGateway)) != (kRouteUp | kRouteGateway)) continue;
    if (!best || *metric < bestMetric) {
      best = *gateway;
      bestMetric = *metric;
    }
  }
  return best;
}

std::optional<std::uint32_t> defaultGateway() {
  // thread-self: the namespace of the thread asking, which is the one its
  // echoes go out in.
  std::ifstream file("/proc/thread-self/net/route");
  if (!file) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return defaultGatewayIn(text);
}

}  // namespace platform::icmp
