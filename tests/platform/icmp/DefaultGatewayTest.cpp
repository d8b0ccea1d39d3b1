// The default gateway read from the kernel's routing table text.
#include "platform/icmp/DefaultGateway.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// The column header of the kernel's routing table text. It is prepended to each case's rows and is
// not itself a route.
constexpr const char* kHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// The bytes a.b.c.d in memory, as the routing table and IcmpSendEcho hold them.
std::uint32_t address(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
  // Built from bytes in memory order. The table's hex is the 32-bit value as stored, so on a
  // little-endian host 010200C0 holds the bytes C0 00 02 01, which is 192.0.2.1.
  const unsigned char bytes[4] = {a, b, c, d};
  std::uint32_t value;
  std::memcpy(&value, bytes, 4);
  return value;
}

TEST(DefaultGateway, TheUsableDefaultRouteWithTheLowestMetric) {
  struct Case {
    const char* name;
    std::string rows;
    std::optional<std::uint32_t> expected;
  };
  // Flags 0003 mark a route as up and going through a gateway. A row with 0002 lacks up and one
  // with 0001 lacks a gateway, and either is passed over. A default route needs both its
  // destination and its mask to be zero.
  const std::vector<Case> cases = {
      {"one default route", "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                            "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
       address(192, 0, 2, 1)},
      {"lowest metric wins, whatever the order",
       "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
       "eth0\t00000000\t01014D0A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
       "usb0\t00000000\t012A000A\t0003\t0\t0\t700\t00000000\t0\t0\t0\n",
       address(10, 77, 1, 1)},
      {"a route that is down is no way out",
       "eth0\t00000000\t01014D0A\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"
       "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n",
       address(192, 168, 1, 1)},
      {"default straight out of an interface has no gateway",
       "ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", std::nullopt},
      {"a gateway to a network is not the default",
       "eth0\t0000000A\t01014D0A\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n", std::nullopt},
      {"no routes", "", std::nullopt},
      {"damaged lines are passed over",
       "eth0\t00000000\tZZZZ\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
       "eth0\t00000000\n"
       "eth0\t00000000\t0101A8C0\t0003\t0\t0\t5\t00000000\t0\t0\t0\n",
       address(192, 168, 1, 1)},
  };
  for (const Case& c : cases) {
    // Names the failing case in every message from this iteration.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::icmp::defaultGatewayIn(kHeader + c.rows), c.expected);
  }
}

}  // namespace
