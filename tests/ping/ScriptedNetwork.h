// A scripted Winsock + ICMP service for the echo cycle: answers from tables
// the test fills in and keeps a log of every call, so a test states what the
// network says and checks what the cycle did with it.
#pragma once

#include "platform/icmp/NetworkApi.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ping_test {

struct ScriptedEcho {
  std::uint32_t replies = 1;  // 0: the echo call reports no reply
  std::uint32_t status = 0;
  std::uint32_t roundTripMs = 0;
};

struct SentEcho {
  std::int32_t handle = 0;
  std::uint32_t destination = 0;
  std::string destination6;  // printed, for an ICMPv6 echo; empty for IPv4
  std::string data;
  std::uint8_t ttl = 0;
  std::uint32_t timeoutMs = 0;
  std::uint32_t replySize = 0;
  std::optional<std::uint16_t> tcpPort;  // set for a timed TCP connect
};

class ScriptedNetwork final : public platform::icmp::NetworkApi {
 public:
  // Names that resolve, with their first address as "a.b.c.d".
  std::map<std::string, std::string> hosts;
  // Names with IPv6 addresses, with their first address in text form.
  std::map<std::string, std::string> hosts6;
  std::string localName = "workstation";
  int startupResult = 0;
  std::uint16_t startupVersion = 0x0101;
  std::uint16_t startupMaxSockets = 32767;
  ScriptedEcho nextEcho;                  // what every echo answers
  std::function<void()> whileSending;    // runs inside the echo call, as the wait's event loop
  // Whether an abandoned echo then reports no reply; when false its call
  // returns nextEcho all the same, as an answer that lands just then would.
  bool abandonedEchoAnswers = false;
  // Whether an ICMP socket can be had; false as for a user allowed none.
  bool icmpAllowed = true;
  // What a timed connect to a port answers; ports not listed answer nextEcho.
  std::map<std::uint16_t, ScriptedEcho> tcpAnswers;

  std::vector<std::string> log;
  std::vector<SentEcho> sent;
  int openHandles = 0;

  static std::uint32_t address(const std::string& dotted);

  int WSAStartup(std::uint16_t versionRequested, platform::icmp::WsaData& data) override;
  int WSACleanup() override;
  std::optional<platform::icmp::HostEntry> gethostbyname(const char* name) override;
  int gethostname(char* buffer, int size) override;
  platform::icmp::IcmpHandle IcmpCreateFile() override;
  std::uint32_t IcmpSendEcho(platform::icmp::IcmpHandle handle, std::uint32_t destination,
                             const void* requestData, std::uint16_t requestSize,
                             const platform::icmp::IpOptionInformation* options, void* replyBuffer,
                             std::uint32_t replySize, std::uint32_t timeoutMs) override;
  bool IcmpCloseHandle(platform::icmp::IcmpHandle handle) override;
  int getaddrinfo(const char* nodeName, std::vector<platform::icmp::SockaddrIn6>& addresses) override;
  platform::icmp::IcmpHandle Icmp6CreateFile() override;
  std::uint32_t Icmp6SendEcho2(platform::icmp::IcmpHandle handle,
                               const platform::icmp::SockaddrIn6& source,
                               const platform::icmp::SockaddrIn6& destination,
                               const void* requestData, std::uint16_t requestSize,
                               const platform::icmp::IpOptionInformation* options,
                               void* replyBuffer, std::uint32_t replySize,
                               std::uint32_t timeoutMs) override;
  bool IcmpAbandonEcho(platform::icmp::IcmpHandle handle) override;
  bool IcmpCanSend(platform::icmp::IcmpHandle handle) override;
  std::uint32_t TcpConnectEcho(platform::icmp::IcmpHandle handle, std::uint32_t destination, std::uint16_t port,
                               const platform::icmp::IpOptionInformation* options, void* replyBuffer,
                               std::uint32_t replySize, std::uint32_t timeoutMs) override;

 private:
  // Records the echo and plays its scripted answer (tcpAnswers for a timed
  // connect to a listed port, else nextEcho); the reply area's layout is the caller's.
  std::uint32_t answerEcho(SentEcho echo, std::uint8_t* reply, std::size_t statusAt,
                           std::size_t roundTripAt);
  int nextHandle_ = 100;
  int sendingOn_ = 0;       // the handle whose echo call is running
  bool abandoned_ = false;  // that echo was given up
};

}  // namespace ping_test
