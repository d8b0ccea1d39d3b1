// The Winsock and ICMP library calls provided by this system: start-up
// counting as Winsock keeps it, IPv4 and IPv6 lookups through getaddrinfo,
// and echoes as probes on one ProbeEngine. The calls block as the originals
// do: the wait polls the engine and runs serveEvents every few milliseconds,
// so the caller's event loop keeps going. A handle sends one echo at a time,
// so no two echoes ever share its reply area; all handles share the sockets.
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
  // serveEvents runs while an echo waits for its answer (the host's "process
  // pending messages"); it may be empty. Raw ICMP goes through the helper at
  // helperPath, started when first needed (empty: the installed one beside
  // the running program).
  explicit SystemNetworkApi(std::function<void()> serveEvents = {},
                            SocketPreference preference = SocketPreference::Automatic,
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
  struct OpenHandle {
    bool inet6 = false;
    EchoChannelState channel;  // as it was when the handle was made
    bool sending = false;
    bool abandoned = false;  // the waiting echo was given up
    std::optional<std::chrono::microseconds> measured;  // of the last answered echo
  };

  std::function<void()> serveEvents_;
  // Declared before the engine, which uses it, so it outlives it.
  IcmpBrokerClient broker_;
  ProbeEngine engine_;
  int startups_ = 0;
  int lastError_ = 0;
  IcmpHandle createHandle(bool inet6);
  // The checks every echo call makes before it sends: the handle's, the
  // reply area's. The open handle, or null with lastError_ set.
  OpenHandle* handleForEcho(IcmpHandle handle, const void* replyBuffer, std::uint32_t replySize,
                            std::size_t recordSize);
  // Submits request for handle's echo and waits for its answer, serving
  // events meanwhile; the handle counts as sending (a second echo is turned
  // away, IcmpAbandonEcho ends the wait). None: no answer, or given up.
  std::optional<ProbeAnswer> awaitProbe(OpenHandle& open, ProbeRequest request);
  // A timed connect in place of an echo, for either family's call.
  std::uint32_t connectEcho(IcmpHandle handle, const IpAddress& destination, std::uint16_t port,
                            const IpOptionInformation* options, void* replyBuffer, std::uint32_t replySize,
                            std::uint32_t timeoutMs);
  // The echo request of the call's arguments.
  static ProbeRequest echoRequest(const IpAddress& destination, const void* requestData, std::uint16_t requestSize,
                                  const IpOptionInformation* options, std::uint32_t timeoutMs);
  // Fills the reply area's record for answer (none: timed out); the call's return value.
  std::uint32_t writeEchoReply(const std::optional<ProbeAnswer>& answer, std::uint8_t* reply,
                               std::uint32_t replySize);
  std::uint32_t writeEcho6Reply(const std::optional<ProbeAnswer>& answer, std::uint8_t* reply,
                                std::uint32_t replySize);

  IcmpHandle nextHandle_ = 1;
  std::map<IcmpHandle, std::unique_ptr<OpenHandle>> handles_;
};

}  // namespace platform::icmp
