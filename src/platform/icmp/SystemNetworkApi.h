// The Winsock and ICMP library calls provided by this system: start-up
// counting as Winsock keeps it, IPv4 and IPv6 lookups through getaddrinfo,
// and echoes as probes on one ProbeEngine. startEcho hands an echo to the
// engine and returns; whoever drives the engine (the program's event loop)
// gets the answer to it. The blocking calls wait as the originals do, with
// poll on the engine alone: nothing of the caller's runs inside them. A
// handle has one echo out at a time, so no two echoes ever share its reply
// area; all handles share the sockets.
#pragma once

#include "platform/icmp/NetworkApi.h"
#include "platform/icmp/ProbeEngine.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform::icmp {

class SystemNetworkApi final : public NetworkApi {
 public:
  // Raw ICMP goes through the helper at helperPath, started when first
  // needed (empty: the installed one beside the running program).
  explicit SystemNetworkApi(SocketPreference preference = SocketPreference::Automatic,
                            std::string helperPath = {});
  ~SystemNetworkApi() override;

  int WSAStartup(std::uint16_t versionRequested, WsaData& data) override;
  int WSACleanup() override;
  std::optional<HostEntry> gethostbyname(const char* name) override;
  int gethostname(char* buffer, int size) override;
  IcmpHandle IcmpCreateFile() override;
  std::uint32_t IcmpSendEcho(IcmpHandle handle, std::uint32_t destination, const void* requestData,
                             std::uint16_t requestSize, const IpOptionInformation* options,
                             void* replyBuffer, std::uint32_t replySize,
                             std::uint32_t timeoutMs) override;
  bool IcmpCloseHandle(IcmpHandle handle) override;
  int getaddrinfo(const char* nodeName, std::vector<SockaddrIn6>& addresses) override;
  IcmpHandle Icmp6CreateFile() override;
  std::uint32_t Icmp6SendEcho2(IcmpHandle handle, const SockaddrIn6& source,
                               const SockaddrIn6& destination, const void* requestData,
                               std::uint16_t requestSize, const IpOptionInformation* options,
                               void* replyBuffer, std::uint32_t replySize,
                               std::uint32_t timeoutMs) override;
  void startEcho(const EchoCall& call, EchoDone done) override;
  bool IcmpAbandonEcho(IcmpHandle handle) override;
  std::optional<std::chrono::microseconds> IcmpMeasuredRoundTrip(IcmpHandle handle) override;
  // False when neither a ping socket nor a raw one could be had for handle;
  // then tells the user once how to allow them.
  bool IcmpCanSend(IcmpHandle handle) override;
  std::uint32_t TcpConnectEcho(IcmpHandle handle, std::uint32_t destination, std::uint16_t port,
                               const IpOptionInformation* options, void* replyBuffer,
                               std::uint32_t replySize, std::uint32_t timeoutMs) override;
  std::uint32_t TcpConnectEcho6(IcmpHandle handle, const SockaddrIn6& destination, std::uint16_t port,
                                const IpOptionInformation* options, void* replyBuffer,
                                std::uint32_t replySize, std::uint32_t timeoutMs) override;

  // The error of the last failing call, as Winsock's / the ICMP library's
  // last-error value (WSANOTINITIALISED, IP_REQ_TIMED_OUT, ...).
  int lastError() const { return lastError_; }
  int startupCount() const { return startups_; }

  ProbeEngine* probeEngine() override { return &engine_; }

 private:
  // The answer an echo settles with: none when nothing came or it was given up.
  using Settle = std::function<void(std::optional<ProbeAnswer>)>;
  struct OpenHandle {
    bool inet6 = false;
    EchoChannelState channel;  // as it was when the handle was made
    bool sending = false;
    std::optional<ProbeEngine::ProbeId> probe;  // the echo out on the engine
    Settle settle;                              // what its answer goes to
    std::optional<std::chrono::microseconds> measured;  // of the last answered echo
  };

  // Declared before the engine, which uses it, so it outlives it.
  IcmpBrokerClient broker_;
  ProbeEngine engine_;
  int startups_ = 0;
  int lastError_ = 0;
  IcmpHandle createHandle(bool inet6);
  // The open handle when it has no echo out, or null with lastError_ set.
  OpenHandle* idleHandle(IcmpHandle handle);
  // The checks every echo call makes before it sends: the handle's, the
  // reply area's. The open handle, or null with lastError_ set.
  OpenHandle* handleForEcho(IcmpHandle handle, const void* replyBuffer, std::uint32_t replySize,
                            std::size_t recordSize);
  // The answer the call gets without sending, if its arguments or the
  // handle's sockets already decide it.
  static std::optional<ProbeAnswer> answerKnownAtOnce(const OpenHandle& open, const EchoCall& call,
                                                      const IpAddress& destination);
  // Puts request out for open's echo; the handle counts as sending until
  // settle has been called (the answer, the deadline or IcmpAbandonEcho).
  void submitEcho(OpenHandle& open, ProbeRequest request, Settle settle);
  void settleEcho(OpenHandle& open, std::optional<ProbeAnswer> answer);
  // A blocking call: starts call and serves the engine until it is done.
  std::uint32_t waitForEcho(const EchoCall& call);
  // The echo request of the call's arguments.
  static ProbeRequest echoRequest(const IpAddress& destination, const void* requestData, std::uint16_t requestSize,
                                  const IpOptionInformation* options, std::uint32_t timeoutMs);
  // Fills the reply area's record of the family (ICMP_ECHO_REPLY or
  // ICMPV6_ECHO_REPLY) for answer (none: timed out); the call's return value.
  std::uint32_t writeEchoReply(bool inet6, const std::optional<ProbeAnswer>& answer, std::uint8_t* reply,
                               std::uint32_t replySize);

  IcmpHandle nextHandle_ = 1;
  std::map<IcmpHandle, std::unique_ptr<OpenHandle>> handles_;
};

}  // namespace platform::icmp
