#include "platform/icmp/SystemNetworkApi.h"

#include "platform/icmp/IpStatus.h"
#include "platform/icmp/PermissionHint.h"
#include "platform/icmp/PollEngine.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits.h>

namespace platform::icmp {
namespace {

// Winsock's own error numbers, reported through lastError().
constexpr int WSAEFAULT = 10014;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int ERROR_INVALID_HANDLE = 6;
constexpr int ERROR_BUSY = 170;
constexpr int EAI_NONAME_WINSOCK = WSAHOST_NOT_FOUND;

// The highest version we speak, and the limits a 1.1 caller was given.
constexpr std::uint16_t kHighestVersion = 0x0202;
constexpr std::uint16_t kMaxSockets11 = 32767;
constexpr std::uint16_t kMaxUdpDatagram11 = 65467;

// A blocking call's wait polls the engine for at most this long at a time;
// the engine's own deadline usually ends each round sooner.
constexpr auto kLongestPoll = std::chrono::seconds(1);

std::uint8_t major(std::uint16_t version) { return static_cast<std::uint8_t>(version & 0xFF); }
std::uint8_t minor(std::uint16_t version) { return static_cast<std::uint8_t>(version >> 8); }

std::string localHostName() {
  std::array<char, HOST_NAME_MAX + 1> name{};
  if (::gethostname(name.data(), name.size()) != 0) return {};
  name.back() = '\0';
  return name.data();
}

}  // namespace

SystemNetworkApi::SystemNetworkApi(SocketPreference preference, std::string helperPath)
    : broker_(std::move(helperPath)), engine_(preference, &broker_) {}

SystemNetworkApi::~SystemNetworkApi() = default;

int SystemNetworkApi::WSAStartup(std::uint16_t versionRequested, WsaData& data) {
  data = WsaData{};
  if (major(versionRequested) < 1) {
    lastError_ = WSAVERNOTSUPPORTED;
    return WSAVERNOTSUPPORTED;
  }
  // The version used is the lower of what was asked and what we speak.
  const bool asksAbove = major(versionRequested) > major(kHighestVersion) ||
                         (major(versionRequested) == major(kHighestVersion) &&
                          minor(versionRequested) > minor(kHighestVersion));
  data.wVersion = asksAbove ? kHighestVersion : versionRequested;
  data.wHighVersion = kHighestVersion;
  data.szDescription = "WinSock 2.0";
  data.szSystemStatus = "Running";
  // Version 2 callers are told no limits; 1.x callers get the old ones.
  if (major(data.wVersion) < 2) {
    data.iMaxSockets = kMaxSockets11;
    data.iMaxUdpDg = kMaxUdpDatagram11;
  }
  ++startups_;
  return 0;
}

int SystemNetworkApi::WSACleanup() {
  if (startups_ == 0) {
    lastError_ = WSANOTINITIALISED;
    return -1;
  }
  --startups_;
  return 0;
}

std::optional<HostEntry> SystemNetworkApi::gethostbyname(const char* name) {
  if (startups_ == 0) {
    lastError_ = WSANOTINITIALISED;
    return std::nullopt;
  }
  // The empty name stands for the local computer.
  const std::string wanted = (name == nullptr || *name == '\0') ? localHostName() : name;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;  // one entry per address, not one per socket type
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  if (wanted.empty() || ::getaddrinfo(wanted.c_str(), nullptr, &hints, &found) != 0 || !found) {
    lastError_ = WSAHOST_NOT_FOUND;
    return std::nullopt;
  }
  HostEntry entry;
  entry.h_name = found->ai_canonname ? found->ai_canonname : wanted;
  for (const addrinfo* at = found; at; at = at->ai_next) {
    if (at->ai_family != AF_INET) continue;
    std::array<std::uint8_t, 4> address{};
    std::memcpy(address.data(), &reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr, 4);
    if (std::find(entry.h_addr_list.begin(), entry.h_addr_list.end(), address) ==
        entry.h_addr_list.end())
      entry.h_addr_list.push_back(address);
  }
  ::freeaddrinfo(found);
  if (entry.h_addr_list.empty()) {
    lastError_ = WSAHOST_NOT_FOUND;
    return std::nullopt;
  }
  return entry;
}

int SystemNetworkApi::gethostname(char* buffer, int size) {
  if (startups_ == 0) {
    lastError_ = WSANOTINITIALISED;
    return -1;
  }
  const std::string name = localHostName();
  if (buffer == nullptr || size <= 0 || name.size() + 1 > static_cast<std::size_t>(size)) {
    lastError_ = WSAEFAULT;
    return -1;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return 0;
}

IcmpHandle SystemNetworkApi::IcmpCreateFile() {
  // The handle exists even when no socket could be opened: the echo then
  // reports the failure, which the user sees, instead of a silent timeout.
  return createHandle(false);
}

IcmpHandle SystemNetworkApi::Icmp6CreateFile() {
  // As for IPv4, the handle exists even without a socket; its echoes say so.
  return createHandle(true);
}

namespace {

ProbeAnswer refusedWith(std::uint32_t status) {
  ProbeAnswer answer;
  answer.answered = true;
  answer.status = status;
  return answer;
}

std::uint32_t wholeMilliseconds(std::chrono::microseconds roundTrip) {
  // The fraction dropped, as the reply record has always had it.
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(roundTrip).count());
}

// What every blocking call passes on the same way.
EchoCall callOn(IcmpHandle handle, const IpOptionInformation* options, void* replyBuffer, std::uint32_t replySize,
                std::uint32_t timeoutMs) {
  EchoCall call;
  call.handle = handle;
  call.options = options;
  call.replyBuffer = replyBuffer;
  call.replySize = replySize;
  call.timeoutMs = timeoutMs;
  return call;
}

}  // namespace

ProbeRequest SystemNetworkApi::echoRequest(const IpAddress& destination, const void* requestData,
                                           std::uint16_t requestSize, const IpOptionInformation* options,
                                           std::uint32_t timeoutMs) {
  ProbeRequest request;
  request.destination = destination;
  request.ttl = options ? options->Ttl : 0;
  const auto* bytes = static_cast<const std::uint8_t*>(requestData);
  if (bytes) request.data.assign(bytes, bytes + requestSize);
  request.timeout = std::chrono::milliseconds(timeoutMs);
  return request;
}

std::uint32_t SystemNetworkApi::IcmpSendEcho(IcmpHandle handle, std::uint32_t destination,
                                             const void* requestData, std::uint16_t requestSize,
                                             const IpOptionInformation* options, void* replyBuffer,
                                             std::uint32_t replySize, std::uint32_t timeoutMs) {
  EchoCall call = callOn(handle, options, replyBuffer, replySize, timeoutMs);
  call.destination = destination;
  call.requestData = requestData;
  call.requestSize = requestSize;
  return waitForEcho(call);
}

std::uint32_t SystemNetworkApi::Icmp6SendEcho2(IcmpHandle handle, const SockaddrIn6& source,
                                               const SockaddrIn6& destination,
                                               const void* requestData, std::uint16_t requestSize,
                                               const IpOptionInformation* options,
                                               void* replyBuffer, std::uint32_t replySize,
                                               std::uint32_t timeoutMs) {
  EchoCall call = callOn(handle, options, replyBuffer, replySize, timeoutMs);
  call.inet6 = true;
  call.source6 = source;
  call.destination6 = destination;
  call.requestData = requestData;
  call.requestSize = requestSize;
  return waitForEcho(call);
}

std::uint32_t SystemNetworkApi::waitForEcho(const EchoCall& call) {
  std::optional<std::uint32_t> replies;
  startEcho(call, [&replies](std::uint32_t count) { replies = count; });
  // Only the engine is served meanwhile: nothing of the caller's can run
  // inside the call, so nothing can reach this handle or its reply area.
  while (!replies) pollEngine(engine_, ProbeEngine::Clock::now() + kLongestPoll);
  return *replies;
}

void SystemNetworkApi::startEcho(const EchoCall& call, EchoDone done) {
  const std::size_t recordSize = EchoReplyRecord::of(call.inet6).size;
  OpenHandle* const open = handleForEcho(call.handle, call.replyBuffer, call.replySize, recordSize);
  if (!open) {
    done(0);
    return;
  }
  const IpAddress destination = call.inet6 ? IpAddress::inet6(call.destination6) : IpAddress::inet(call.destination);
  auto* const reply = static_cast<std::uint8_t*>(call.replyBuffer);
  // A timed connect echoes nothing: its record alone is written.
  const std::uint32_t replySize = call.tcpPort ? static_cast<std::uint32_t>(recordSize) : call.replySize;
  const bool inet6 = call.inet6;
  const bool connect = call.tcpPort.has_value();
  Settle settle = [this, done = std::move(done), reply, replySize, inet6, connect,
                   destination](std::optional<ProbeAnswer> answer) {
    // A connect's answer comes from the host asked, or for errors from on
    // the way; the kernel does not tell which router, so the destination
    // (with its scope) stands.
    if (answer && connect) answer->from = destination;
    done(writeEchoReply(inet6, answer, reply, replySize));
  };
  if (std::optional<ProbeAnswer> known = answerKnownAtOnce(*open, call, destination)) {
    settle(std::move(known));
    return;
  }
  ProbeRequest request = connect ? echoRequest(destination, nullptr, 0, call.options, call.timeoutMs)
                                 : echoRequest(destination, call.requestData, call.requestSize, call.options,
                                               call.timeoutMs);
  if (connect) {
    request.kind = ProbeKind::TcpConnect;
    request.port = *call.tcpPort;
  }
  submitEcho(*open, std::move(request), std::move(settle));
}

std::optional<ProbeAnswer> SystemNetworkApi::answerKnownAtOnce(const OpenHandle& open, const EchoCall& call,
                                                               const IpAddress& destination) {
  if (call.tcpPort) {
    // As for an echo: 0.0.0.0 or "::" would quietly connect to this computer.
    if (destination.unspecified()) return refusedWith(IP_BAD_DESTINATION);
    return std::nullopt;
  }
  // A handle of the other family: this call cannot use it.
  if (open.inet6 != call.inet6) return refusedWith(IP_BAD_REQ);
  // The system always picks the source; a chosen one would be silently
  // ignored, so it is refused instead. The program never asks for one.
  if (call.inet6 && call.source6.sin6_addr != Ipv6Address{}) return refusedWith(IP_BAD_REQ);
  const bool noSocket = open.channel.kind == SocketKind::None;
  // 0.0.0.0 and "::" name no host; this system would deliver them to itself.
  // The IPv4 call has always told a missing socket first.
  if (destination.unspecified() && (call.inet6 || !noSocket)) return refusedWith(IP_BAD_DESTINATION);
  if (noSocket) {
    printSocketPermissionHintOnce(open.channel.datagramError, open.channel.rawError);
    return refusedWith(IP_GENERAL_FAILURE);
  }
  return std::nullopt;
}

void SystemNetworkApi::submitEcho(OpenHandle& open, ProbeRequest request, Settle settle) {
  open.sending = true;
  open.settle = std::move(settle);
  // The handle cannot be closed while it sends, so open outlives the probe.
  open.probe = engine_.submit(std::move(request), [this, &open](const ProbeAnswer& arrived) {
    open.probe.reset();
    settleEcho(open, arrived.answered ? std::optional<ProbeAnswer>(arrived) : std::nullopt);
  });
}

void SystemNetworkApi::settleEcho(OpenHandle& open, std::optional<ProbeAnswer> answer) {
  open.sending = false;
  if (answer && answer->status == IP_SUCCESS) open.measured = answer->roundTrip;
  Settle settle = std::move(open.settle);
  open.settle = nullptr;
  // Last: the caller may close the handle or send on it again from here.
  settle(std::move(answer));
}

std::uint32_t SystemNetworkApi::writeEchoReply(bool inet6, const std::optional<ProbeAnswer>& answer,
                                               std::uint8_t* reply, std::uint32_t replySize) {
  const EchoReplyRecord record = EchoReplyRecord::of(inet6);
  std::memset(reply, 0, record.size);
  if (!answer) {
    writeLe32(reply + record.status, IP_REQ_TIMED_OUT);
    lastError_ = IP_REQ_TIMED_OUT;
    return 0;
  }
  // Where the records differ: the answering address (IPv6 with its scope),
  // and the answer's TTL, which only the IPv4 record carries.
  if (inet6) {
    std::memcpy(reply + echo6_reply::Address, answer->from.bytes().data(), answer->from.bytes().size());
    if (answer->from.scopeId() != 0) writeLe32(reply + echo6_reply::ScopeId, answer->from.scopeId());
  } else {
    writeLe32(reply + echo_reply::Address, answer->from.inetValue());
    reply[echo_reply::OptionsTtl] = answer->ttl;
  }
  writeLe32(reply + record.status, answer->status);
  writeLe32(reply + record.roundTripTime, wholeMilliseconds(answer->roundTrip));
  // The echoed bytes follow the record, as many as the area holds.
  const std::size_t copied = std::min<std::size_t>(replySize - record.size, answer->data.size());
  if (copied) std::memcpy(reply + record.size, answer->data.data(), copied);
  if (!inet6) writeLe16(reply + echo_reply::DataSize, static_cast<std::uint16_t>(copied));
  return 1;
}

std::optional<std::chrono::microseconds> SystemNetworkApi::IcmpMeasuredRoundTrip(IcmpHandle handle) {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return std::nullopt;
  return found->second->measured;
}

bool SystemNetworkApi::IcmpCanSend(IcmpHandle handle) {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return false;
  const EchoChannelState& channel = found->second->channel;
  if (channel.kind != SocketKind::None) return true;
  printSocketPermissionHintOnce(channel.datagramError, channel.rawError);
  return false;
}

std::uint32_t SystemNetworkApi::TcpConnectEcho(IcmpHandle handle, std::uint32_t destination,
                                               std::uint16_t port, const IpOptionInformation* options,
                                               void* replyBuffer, std::uint32_t replySize,
                                               std::uint32_t timeoutMs) {
  EchoCall call = callOn(handle, options, replyBuffer, replySize, timeoutMs);
  call.destination = destination;
  call.tcpPort = port;
  return waitForEcho(call);
}

std::uint32_t SystemNetworkApi::TcpConnectEcho6(IcmpHandle handle, const SockaddrIn6& destination,
                                                std::uint16_t port, const IpOptionInformation* options,
                                                void* replyBuffer, std::uint32_t replySize,
                                                std::uint32_t timeoutMs) {
  EchoCall call = callOn(handle, options, replyBuffer, replySize, timeoutMs);
  call.inet6 = true;
  call.destination6 = destination;
  call.tcpPort = port;
  return waitForEcho(call);
}

bool SystemNetworkApi::IcmpAbandonEcho(IcmpHandle handle) {
  const auto found = handles_.find(handle);
  if (found == handles_.end() || !found->second->sending) return false;
  OpenHandle& open = *found->second;
  // Whatever comes for it now is nobody's.
  if (open.probe) engine_.cancel(*open.probe);
  open.probe.reset();
  settleEcho(open, std::nullopt);
  return true;
}

bool SystemNetworkApi::IcmpCloseHandle(IcmpHandle handle) {
  // Closing a handle whose echo is still out would leave its answer nowhere
  // to go; it is answered or given up first, and the handle closed then.
  if (!idleHandle(handle)) return false;
  handles_.erase(handle);
  return true;
}

SystemNetworkApi::OpenHandle* SystemNetworkApi::idleHandle(IcmpHandle handle) {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) {
    lastError_ = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  if (found->second->sending) {
    lastError_ = ERROR_BUSY;
    return nullptr;
  }
  return found->second.get();
}

IcmpHandle SystemNetworkApi::createHandle(bool inet6) {
  auto handle = std::make_unique<OpenHandle>();
  handle->inet6 = inet6;
  handle->channel = engine_.openEchoChannel(Family::of(inet6));
  const IcmpHandle id = nextHandle_++;
  if (nextHandle_ < 1) nextHandle_ = 1;
  handles_[id] = std::move(handle);
  return id;
}

SystemNetworkApi::OpenHandle* SystemNetworkApi::handleForEcho(IcmpHandle handle,
                                                              const void* replyBuffer,
                                                              std::uint32_t replySize,
                                                              std::size_t recordSize) {
  // While an echo is out the caller's loop runs, and something it runs could
  // try to send on the same handle; that would share the first echo's reply
  // area, so it is turned away.
  OpenHandle* const open = idleHandle(handle);
  if (!open) return nullptr;
  if (replyBuffer == nullptr || replySize < recordSize) {
    lastError_ = IP_BUF_TOO_SMALL;
    return nullptr;
  }
  return open;
}

int SystemNetworkApi::getaddrinfo(const char* nodeName, std::vector<SockaddrIn6>& addresses) {
  addresses.clear();
  if (startups_ == 0) {
    lastError_ = WSANOTINITIALISED;
    return WSANOTINITIALISED;
  }
  const std::string wanted =
      (nodeName == nullptr || *nodeName == '\0') ? localHostName() : nodeName;
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_DGRAM;  // one entry per address, not one per socket type
  addrinfo* found = nullptr;
  if (wanted.empty() || ::getaddrinfo(wanted.c_str(), nullptr, &hints, &found) != 0 || !found) {
    lastError_ = EAI_NONAME_WINSOCK;
    return EAI_NONAME_WINSOCK;
  }
  for (const addrinfo* at = found; at; at = at->ai_next) {
    if (at->ai_family != AF_INET6) continue;
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(at->ai_addr);
    SockaddrIn6 address;
    std::memcpy(address.sin6_addr.data(), &in6->sin6_addr, address.sin6_addr.size());
    address.sin6_scope_id = in6->sin6_scope_id;
    if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
      addresses.push_back(address);
  }
  ::freeaddrinfo(found);
  if (addresses.empty()) {
    lastError_ = EAI_NONAME_WINSOCK;
    return EAI_NONAME_WINSOCK;
  }
  return 0;
}

}  // namespace platform::icmp
