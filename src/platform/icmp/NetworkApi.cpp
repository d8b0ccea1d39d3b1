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

std::uint32_t NetworkApi::TcpConnectEcho6(IcmpHandle handle, const SockaddrIn6& destination, std::uint16_t port,
                                          const IpOptionInformation* options, void* replyBuffer,
                                          std::uint32_t replySize, std::uint32_t timeoutMs) {
  (void)handle, (void)destination, (void)port, (void)options, (void)timeoutMs;
  if (replyBuffer == nullptr || replySize < echo6_reply::RecordSize) return 0;
  auto* reply = static_cast<std::uint8_t*>(replyBuffer);
  std::memset(reply, 0, echo6_reply::RecordSize);
  writeLe32(reply + echo6_reply::Status, IP_GENERAL_FAILURE);
  return 1;
}

void NetworkApi::startEcho(const EchoCall& call, EchoDone done) {
  std::uint32_t replies = 0;
  if (call.tcpPort && call.inet6)
    replies = TcpConnectEcho6(call.handle, call.destination6, *call.tcpPort, call.options, call.replyBuffer,
                              call.replySize, call.timeoutMs);
  else if (call.tcpPort)
    replies = TcpConnectEcho(call.handle, call.destination, *call.tcpPort, call.options, call.replyBuffer,
                             call.replySize, call.timeoutMs);
  else if (call.inet6)
    replies = Icmp6SendEcho2(call.handle, call.source6, call.destination6, call.requestData, call.requestSize,
                             call.options, call.replyBuffer, call.replySize, call.timeoutMs);
  else
    replies = IcmpSendEcho(call.handle, call.destination, call.requestData, call.requestSize, call.options,
                           call.replyBuffer, call.replySize, call.timeoutMs);
  if (done) done(replies);
}

}  // namespace platform::icmp
