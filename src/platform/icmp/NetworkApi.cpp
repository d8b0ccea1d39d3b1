/*
 * Default bodies for NetworkApi services without TCP or waiting echoes: both timed-connect calls
 * write a General Failure reply record, and startEcho routes one EchoCall to the matching blocking
 * call, then hands its count to done. The calls are virtual, so startEcho reaches a derived
 * service's overrides.
 */
#include "platform/icmp/NetworkApi.h"

#include "platform/icmp/IpStatus.h"

#include <cstring>

namespace platform::icmp {

namespace {

// A service without TCP answers every timed connect with General Failure in
// the family's reply record.
std::uint32_t answerGeneralFailure(bool inet6, void* replyBuffer, std::uint32_t replySize) {
  const EchoReplyRecord record = EchoReplyRecord::of(inet6);
  // Returns 0 (no reply) when there is no reply area or it is smaller than the family's record;
  // otherwise the whole record is zeroed, so only the status field is set, and the count is 1.
  if (replyBuffer == nullptr || replySize < record.size) return 0;
  auto* reply = static_cast<std::uint8_t*>(replyBuffer);
  std::memset(reply, 0, record.size);
  writeLe32(reply + record.status, IP_GENERAL_FAILURE);
  return 1;
}

}  // namespace

std::uint32_t NetworkApi::TcpConnectEcho(IcmpHandle handle, std::uint32_t destination, std::uint16_t port,
                                         const IpOptionInformation* options, void* replyBuffer,
                                         std::uint32_t replySize, std::uint32_t timeoutMs) {
  (void)handle, (void)destination, (void)port, (void)options, (void)timeoutMs;
  return answerGeneralFailure(false, replyBuffer, replySize);
}

std::uint32_t NetworkApi::TcpConnectEcho6(IcmpHandle handle, const SockaddrIn6& destination, std::uint16_t port,
                                          const IpOptionInformation* options, void* replyBuffer,
                                          std::uint32_t replySize, std::uint32_t timeoutMs) {
  (void)handle, (void)destination, (void)port, (void)options, (void)timeoutMs;
  return answerGeneralFailure(true, replyBuffer, replySize);
}

void NetworkApi::startEcho(const EchoCall& call, EchoDone done) {
  std::uint32_t replies = 0;
  // A set tcpPort wins over ICMP, and inet6 then picks the family, so an IPv6 TCP call reaches
  // TcpConnectEcho6 and a plain IPv4 call reaches IcmpSendEcho.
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
  // done runs only after the blocking call has returned; an empty done is skipped.
  if (done) done(replies);
}

}  // namespace platform::icmp
