// What the privileged helper reads from whoever started it: probe requests,
// and (on the caller's side) the helper's answers and hello. Whatever parses
// must be in range and encode back to the very bytes it came from, so no
// byte of a request can be ignored on its way to a packet.
#include "platform/icmp/BrokerProtocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::icmp::broker;
  const std::span<const std::uint8_t> bytes(data, size);
  Refusal why = Refusal::None;
  if (const auto request = parseRequest(bytes, why)) {
    if (why != Refusal::None || request->ttl == 0 || request->requestId == 0 ||
        request->payloadSize > kMaxPayload || request->timeoutMs == 0 || request->timeoutMs > kMaxTimeoutMs ||
        !destinationAllowed(request->family, request->destination))
      __builtin_trap();
    const auto again = encodeRequest(*request);
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) __builtin_trap();
  } else if (why == Refusal::None) {
    __builtin_trap();
  }
  if (const auto answer = parseAnswer(bytes)) {
    const auto again = encodeAnswer(*answer);
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) __builtin_trap();
  }
  if (const auto hello = parseHello(bytes)) {
    const auto again = encodeHello(*hello);
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) __builtin_trap();
  }
  return 0;
}
