// The privileged helper's command line: the input split at NUL bytes into
// arguments.
#include "platform/icmp/BrokerProtocol.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::icmp::broker;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args;
  std::size_t start = 0;
  // The loop runs to i == size so the last piece is pushed: "a\0b" gives "a" and "b", a trailing
  // NUL adds an empty argument, and empty input gives one empty argument.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\0') {
      args.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  std::string error;
  if (const auto request = parseHelperArguments(args, error)) {
    // A parsed request must name a descriptor above 0 to 2 and one or two families.
    if (request->socketFd < 3 || request->families.empty() || request->families.size() > 2)
      __builtin_trap();
  }
  return 0;
}
