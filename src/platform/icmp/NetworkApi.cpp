#include "platform/icmp/NetworkApi.h"

#include "platform/icmp/IpStatus.h"

#include <cstring>

namespace platform::icmp {

std::uint32_t NetworkApi::TcpConnectEcho(IcmpHandle handle, std::uint32_t destination, std::uint16_t port,
                                         const IpOptionInformation* options, void* replyBuffer,
                                         std::uint32_t replySize, std::uint32_t timeoutMs) {
  (void)handle, (void)destination, (void)port, (void)options, (void)timeoutMs;
  if (replyBuffer == nullptr || replySize < echo_reply::RecordSize) return 0;
  auto* reply = static_cast<std::uint8_t*>(replyBuffer);
  std::memset(reply, 0, echo_reply::RecordSize);
  writeLe32(reply + echo_reply::Status, IP_GENERAL_FAILURE);
  return 1;
}

}  // namespace platform::icmp
