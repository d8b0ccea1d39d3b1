// What velmora-icmp-helper reads from its command line and what the program
// reads back from it: only the exact forms are taken, everything else is
// refused whole.
#include "platform/icmp/RawSocketHandover.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace platform::icmp::handover;

// The text's raw bytes, as parse receives them from the socket.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(RawSocketHandover, MessagesRoundTripAndNothingElseParses) {
  const std::vector<Family> both = {Family::Inet, Family::Inet6};
  // encode writes the magic, each family name after a single blank, and a closing newline.
  EXPECT_EQ(encode(both), "VLMRAW1 inet inet6\n");
  // The second argument is the number of descriptors that came with the message; it must equal the
  // number of names.
  EXPECT_EQ(parse(bytes(encode(both)), 2), both);
  EXPECT_EQ(parse(bytes("VLMRAW1 inet6\n"), 1), std::vector<Family>{Family::Inet6});

  struct Case {
    const char* what;
    std::string text;
    std::size_t descriptors;
  };
  // All refused alike: a descriptor count that differs, zero or three names, a repeated or unknown
  // family, another version, any deviation in the blanks or the line end, an embedded NUL, and an
  // over-long line.
  const Case refused[] = {
      {"fewer descriptors than names", "VLMRAW1 inet inet6\n", 1},
      {"more descriptors than names", "VLMRAW1 inet\n", 2},
      {"no descriptors", "VLMRAW1\n", 0},
      {"too many descriptors", "VLMRAW1 inet inet6 inet\n", 3},
      {"a family twice", "VLMRAW1 inet inet\n", 2},
      {"unknown family", "VLMRAW1 packet\n", 1},
      {"other version", "VLMRAW2 inet\n", 1},
      {"no line end", "VLMRAW1 inet", 1},
      {"two blanks", "VLMRAW1  inet\n", 1},
      {"trailing blank", "VLMRAW1 inet \n", 1},
      {"magic glued to the name", "VLMRAW1inet\n", 1},
      {"NUL inside", std::string("VLMRAW1 inet\0\n", 14), 1},
      {"empty", "", 1},
      {"too long", "VLMRAW1 inet" + std::string(100, ' ') + "\n", 1},
  };
  for (const Case& c : refused) EXPECT_FALSE(parse(bytes(c.text), c.descriptors)) << c.what;
}

TEST(RawSocketHandover, HelperArgumentsTakeOneSocketAndDistinctFamilies) {
  std::string error;
  const std::vector<std::string_view> good = {"--socket-fd", "3", "--family", "inet", "--family", "inet6"};
  // The helper's command line takes one --socket-fd and one --family option per distinct family.
  const auto request = parseHelperArguments(good, error);
  ASSERT_TRUE(request) << error;
  EXPECT_EQ(request->socketFd, 3);
  EXPECT_EQ(request->families, (std::vector<Family>{Family::Inet, Family::Inet6}));

  // The = form is not understood; each option's value must be the next argument.
  const std::vector<std::vector<std::string_view>> refused = {
      {},
      {"--socket-fd", "3"},
      {"--family", "inet"},
      {"--socket-fd", "2", "--family", "inet"},    // a standard stream
      {"--socket-fd", "-4", "--family", "inet"},
      {"--socket-fd", "3x", "--family", "inet"},
      {"--socket-fd", "", "--family", "inet"},
      {"--socket-fd", "99999999999", "--family", "inet"},
      {"--socket-fd", "3", "--socket-fd", "4", "--family", "inet"},
      {"--socket-fd", "3", "--family", "inet", "--family", "inet"},
      {"--socket-fd", "3", "--family", "unix"},
      {"--socket-fd", "3", "--family"},
      {"--socket-fd", "3", "--family", "inet", "--verbose"},
      {"--socket-fd=3", "--family", "inet"},
  };
  for (const auto& args : refused) {
    std::string why;
    EXPECT_FALSE(parseHelperArguments(args, why)) << args.size();
    // An empty reason fails the test even when the parse refused.
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
