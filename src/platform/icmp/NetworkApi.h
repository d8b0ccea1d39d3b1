// The Winsock and ICMP library calls the echo cycle makes, one named call per
// operation, so the cycle runs unchanged over the real network
// (SystemNetworkApi) or over a scripted service in tests.
#pragma once

#include "platform/icmp/WinsockTypes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace platform::icmp {

class ProbeEngine;

// The arguments of one echo call (IcmpSendEcho, Icmp6SendEcho2, or a timed
// connect in their place), for the call that returns before its answer.
struct EchoCall {
  IcmpHandle handle = INVALID_HANDLE_VALUE;
  bool inet6 = false;
  std::uint32_t destination = 0;  // IPv4: the four address bytes in network order
  SockaddrIn6 source6;            // IPv6: unspecified lets the system choose
  SockaddrIn6 destination6;
  std::optional<std::uint16_t> tcpPort;  // set: TcpConnectEcho(6) to this port
  const void* requestData = nullptr;
  std::uint16_t requestSize = 0;
  const IpOptionInformation* options = nullptr;
  void* replyBuffer = nullptr;
  std::uint32_t replySize = 0;
  std::uint32_t timeoutMs = 0;
};

class NetworkApi {
 public:
  virtual ~NetworkApi() = default;

  // 0 on success with data filled in; otherwise an error number and data
  // left zeroed.
  virtual int WSAStartup(std::uint16_t versionRequested, WsaData& data) = 0;
  // Releases one start-up: 0, or -1 when none was left.
  virtual int WSACleanup() = 0;

  // An IPv4 host entry for a name or a dotted address, none when the name
  // does not resolve. The empty name is the local computer.
  virtual std::optional<HostEntry> gethostbyname(const char* name) = 0;
  // 0 with the NUL-terminated local name in buffer, -1 when it does not fit.
  virtual int gethostname(char* buffer, int size) = 0;

  virtual IcmpHandle IcmpCreateFile() = 0;
  // Sends one echo request and waits up to timeoutMs for its answer. Returns
  // the number of replies written to the reply area (1), or 0 when none came.
  // destination holds the four address bytes in network order, as read from
  // memory.
  virtual std::uint32_t IcmpSendEcho(IcmpHandle handle, std::uint32_t destination,
                                     const void* requestData, std::uint16_t requestSize,
                                     const IpOptionInformation* options, void* replyBuffer,
                                     std::uint32_t replySize, std::uint32_t timeoutMs) = 0;
  virtual bool IcmpCloseHandle(IcmpHandle handle) = 0;

  // The IPv6 counterparts. A service that knows no IPv6 keeps these
  // defaults: no name has an IPv6 address there, so nothing is ever sent.

  // getaddrinfo asked for AF_INET6 only: 0 with the name's IPv6 addresses
  // (each once, in the resolver's order), or an error number (EAI_NONAME,
  // WSANOTINITIALISED, ...) and none. The empty name is the local computer.
  virtual int getaddrinfo(const char* nodeName, std::vector<SockaddrIn6>& addresses) {
    (void)nodeName;
    addresses.clear();
    return kNoSuchName;
  }
  virtual IcmpHandle Icmp6CreateFile() { return INVALID_HANDLE_VALUE; }
  // Icmp6SendEcho2 without its event and completion routine (the call waits,
  // serving events meanwhile): sends one ICMPv6 echo request from source
  // (the unspecified address lets the system choose) to destination and
  // waits up to timeoutMs. The reply area gets an ICMPV6_ECHO_REPLY record
  // (echo6_reply offsets) and the echoed data. options->Ttl is the hop limit.
  // Returns 1 when the area was written, 0 when nothing came.
  virtual std::uint32_t Icmp6SendEcho2(IcmpHandle handle, const SockaddrIn6& source,
                                       const SockaddrIn6& destination, const void* requestData,
                                       std::uint16_t requestSize, const IpOptionInformation* options,
                                       void* replyBuffer, std::uint32_t replySize,
                                       std::uint32_t timeoutMs) {
    (void)handle, (void)source, (void)destination, (void)requestData, (void)requestSize;
    (void)options, (void)replyBuffer, (void)replySize, (void)timeoutMs;
    return 0;
  }

  // Winsock's WSAHOST_NOT_FOUND, which getaddrinfo reports as EAI_NONAME.
  static constexpr int kNoSuchName = 11001;

  // Not one of the original calls: makes the echo waiting on handle (one
  // startEcho began) give up now and report 0 as if nothing had come; its
  // done runs from here (or, for the default startEcho, once the blocking
  // call returns). True when such an echo was waiting. A
  // service whose echoes never wait has nothing to abandon.
  virtual bool IcmpAbandonEcho(IcmpHandle handle) {
    (void)handle;
    return false;
  }

  // Not an original call: the round trip of the last echo answered on
  // handle as it was measured, finer than the reply's whole milliseconds.
  // None where only those are known.
  virtual std::optional<std::chrono::microseconds> IcmpMeasuredRoundTrip(IcmpHandle handle) {
    (void)handle;
    return std::nullopt;
  }

  // Not an original call: the engine this service's echoes run on, for
  // probes an event loop drives instead of a blocking call; none for a
  // service without one.
  virtual ProbeEngine* probeEngine() { return nullptr; }

  // Not an original call: what IcmpSendEcho2 with a completion routine is
  // on the original system. Starts the echo the call's blocking form would
  // make and returns; done gets that form's return value once the reply
  // area holds the answer, from the host's loop as the engine is driven, or
  // before this returns when the outcome is known at once. The reply area
  // must stay put until then; IcmpAbandonEcho on the handle ends it early
  // (done then runs from there). This default makes the blocking call and
  // calls done after it, for services whose echoes never wait.
  using EchoDone = std::function<void(std::uint32_t replies)>;
  virtual void startEcho(const EchoCall& call, EchoDone done);

  // Not original calls either: for systems where the user may open no ICMP
  // socket at all. Whether an echo on handle could leave as ICMP; a service
  // that can always send says yes.
  virtual bool IcmpCanSend(IcmpHandle handle) {
    (void)handle;
    return true;
  }
  // Times a TCP connect to destination:port in place of an echo and writes
  // its outcome into the reply area as IcmpSendEcho does (Status,
  // RoundTripTime, Address); same return, same waiting, same abandoning
  // through IcmpAbandonEcho on handle. A service without TCP answers every
  // one with General Failure.
  virtual std::uint32_t TcpConnectEcho(IcmpHandle handle, std::uint32_t destination, std::uint16_t port,
                                       const IpOptionInformation* options, void* replyBuffer,
                                       std::uint32_t replySize, std::uint32_t timeoutMs);
  // The same to an IPv6 destination: the outcome goes into the reply area as
  // Icmp6SendEcho2 writes it (echo6_reply: Address, Status, RoundTripTime),
  // options->Ttl is the hop limit. A service without TCP over IPv6 answers
  // every one with General Failure.
  virtual std::uint32_t TcpConnectEcho6(IcmpHandle handle, const SockaddrIn6& destination, std::uint16_t port,
                                        const IpOptionInformation* options, void* replyBuffer,
                                        std::uint32_t replySize, std::uint32_t timeoutMs);
};

}  // namespace platform::icmp
